#pragma once

#include <QMessageBox>

class DialogPlacement;
class DialogTitleBar;

// A modal message box of the program: captioned with the application title, plain text, one
// "OK" button that Enter and Esc both press, centred on the monitor of the window it belongs to
// and transient for it. Its frame is a fixed dialog frame, wide enough for the whole caption,
// with a close button and nothing to minimize or maximize.
class TMessageForm : public QMessageBox
{
    Q_OBJECT

public:
    explicit TMessageForm(const QString &text, Icon icon = NoIcon);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int widthForCaption() const;

    DialogPlacement *m_placement;
    DialogTitleBar *m_titleBar = nullptr;
};
