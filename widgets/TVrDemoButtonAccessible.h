#pragma once

#include <QAccessibleWidget>

class TVrDemoButton;

// What assistive technology sees of a hover button: a push button named by its caption, with one
// action, "press", that runs its click. The hover highlight is for the eye only.
class TVrDemoButtonAccessible : public QAccessibleWidget
{
public:
    explicit TVrDemoButtonAccessible(TVrDemoButton *button);

    TVrDemoButton *button() const;

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;

    // QAccessibleActionInterface
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
};
