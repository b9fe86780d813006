#pragma once

#include "TApplication.h"

#include <QScrollArea>

// A top-level window laid out at a fixed design density: its controls sit at fixed client
// positions inside a scrolling client area, and keep them when the window is resized.
//
// A subclass builds its controls from its form description, then calls Loaded().
class TForm : public QScrollArea
{
    Q_OBJECT
    Q_PROPERTY(QColor Color READ color WRITE setColor)

public:
    // The density the form description is drawn at; its point sizes are taken at this density.
    static constexpr int DesignDensity = 96;
    // The line height of the window font the form description's layout was drawn with, at the
    // design density; fonts on this system may measure otherwise at the same size.
    static constexpr int DesignLineHeight = 13;

    explicit TForm(QWidget *parent = nullptr);

    QColor color() const;
    void setColor(const QColor &color);

    // Closes the form; closing the main form ends the program.
    void Close();

    // Moves the keyboard focus to the control after (or before) `current` in tab order,
    // wrapping around; tab stops only if `tabStopsOnly`.
    void SelectNext(QWidget *current, bool forward, bool tabStopsOnly);

    // Scales the controls for a screen of `density` pixels per inch. Loaded() does it once for
    // the form's screen.
    void ScaleForDensity(int density);

    // `font` with its point size, taken at the design density, turned into pixels.
    static QFont atDesignDensity(QFont font);

    // round(value * numerator / denominator), halves away from zero.
    static int MulDiv(int value, int numerator, int denominator);

    // The controls of the form, in tab order.
    QList<QWidget *> controls() const;

protected:
    // Finishes building: fonts to design pixels, tab order, density scaling, scroll range.
    void Loaded();

    // Binds the click of `control` to `handler`, run under the error box's guard.
    template<class Form, class Control>
    void bindClick(Control *control, void (Form::*handler)(QObject *))
    {
        connect(control, &Control::clicked, this, [this, control, handler] {
            Application->HandleEvent([&] { (static_cast<Form *>(this)->*handler)(control); });
        });
    }

    void setVisible(bool visible) override;
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void placeOnDesktop();
    void fitOuterSize();
    void updateClientExtent();

    QSize m_outerSize;
    bool m_placed = false;
    bool m_outerSizeFitted = false;
};
