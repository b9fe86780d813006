#pragma once

#include <QPushButton>

// A push button: Space, or a plain Enter, presses it while it has the focus, and it shows the
// default-button outline only then. Arrow keys are left to the form.
class TButton : public QPushButton
{
    Q_OBJECT

public:
    explicit TButton(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
