#include "TVrDemoButtonAccessible.h"

#include "TVrDemoButton.h"

#include <QApplication>

TVrDemoButtonAccessible::TVrDemoButtonAccessible(TVrDemoButton *button)
    : QAccessibleWidget(button, QAccessible::Button)
{ }

TVrDemoButton *TVrDemoButtonAccessible::button() const
{
    return static_cast<TVrDemoButton *>(widget());
}

// The caption as drawn: "&&" shows as "&", a single "&" marks the mnemonic and shows as nothing.
QString TVrDemoButtonAccessible::text(QAccessible::Text t) const
{
    if (t != QAccessible::Name || !widget()->accessibleName().isEmpty())
        return QAccessibleWidget::text(t);
    const QString caption = button()->caption();
    QString name;
    name.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == u'&' && ++i == caption.size())
            break;
        name += caption.at(i);
    }
    return name;
}

QAccessible::State TVrDemoButtonAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    // The arrow keys move the focus onto the button, though Tab passes it by.
    state.focusable = true;
    state.pressed = button()->isDown();
    return state;
}

QStringList TVrDemoButtonAccessible::actionNames() const
{
    return {pressAction()};
}

// The reader's call returns before the click runs: a command's modal dialog must not hold the
// reply back until it closes.
void TVrDemoButtonAccessible::doAction(const QString &actionName)
{
    if (actionName != pressAction())
        return;
    TVrDemoButton *target = button();
    QMetaObject::invokeMethod(
        target,
        [target] {
            // Like a mouse click, none behind a modal window, though the press came before it.
            const QWidget *modal = QApplication::activeModalWidget();
            if (target->isEnabled() && (!modal || modal == target->window()))
                target->Click();
        },
        Qt::QueuedConnection);
}
