#pragma once

#include <QWidget>

// A self-drawn push button whose caption turns from its FontLeave to its FontEnter while the
// pointer is over it. It is no tab stop and a mouse press leaves the focus where it was.
class TVrDemoButton : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ caption WRITE setCaption)
    Q_PROPERTY(QFont FontEnter READ fontEnter WRITE setFontEnter)
    Q_PROPERTY(QColor FontEnterColor READ fontEnterColor WRITE setFontEnterColor)
    Q_PROPERTY(QFont FontLeave READ fontLeave WRITE setFontLeave)
    Q_PROPERTY(QColor FontLeaveColor READ fontLeaveColor WRITE setFontLeaveColor)
    Q_PROPERTY(QColor Color READ color WRITE setColor)

public:
    explicit TVrDemoButton(QWidget *parent = nullptr);

    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);
    QFont fontEnter() const { return m_fontEnter; }
    void setFontEnter(const QFont &font);
    QColor fontEnterColor() const { return m_fontEnterColor; }
    void setFontEnterColor(const QColor &color);
    QFont fontLeave() const { return m_fontLeave; }
    void setFontLeave(const QFont &font);
    QColor fontLeaveColor() const { return m_fontLeaveColor; }
    void setFontLeaveColor(const QColor &color);
    QColor color() const;
    void setColor(const QColor &color);

    bool isMouseOver() const { return m_mouseOver; }
    bool isDown() const { return m_down; }

    void Click();

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Tracking { None, Mouse, Key };

    void setMouseOver(bool over);
    void setDown(bool down);
    void stopTracking();

    QString m_caption;
    QFont m_fontEnter;
    QFont m_fontLeave;
    QColor m_fontEnterColor = Qt::red;
    QColor m_fontLeaveColor = Qt::black;
    Tracking m_tracking = Tracking::None;
    bool m_mouseOver = false;
    bool m_down = false;
    // Space went down on this button and has not come up: the key's repeats need not say they
    // are (X11 sends them as presses).
    bool m_spaceHeld = false;
};
