#pragma once

#include <QWidget>

class QToolButton;

// The title bar of a window that draws its own fixed dialog frame: the window's title, centred,
// and a close button; dragging the bar moves the window. It keeps itself across the top of the
// window, inside the frame's one-pixel outline, which the window draws.
class DialogTitleBar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int Outline = 1;

    explicit DialogTitleBar(QWidget *window);

    // The window width that shows the whole title between the close button and its mirror
    // image on the left.
    int windowWidthForTitle() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPalette::ColorRole titleRole() const;
    int sideWidth() const;

    QToolButton *m_close;
};
