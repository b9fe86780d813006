#pragma once

#include <QMessageBox>

// A modal message box of the program: captioned with the application title, plain text, one
// "OK" button that Enter and Esc both press, centred on the monitor of the window it belongs to.
class TMessageForm : public QMessageBox
{
    Q_OBJECT

public:
    explicit TMessageForm(const QString &text, Icon icon = NoIcon);

protected:
    void showEvent(QShowEvent *event) override;
};
