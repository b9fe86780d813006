#include "TMessageForm.h"

#include "TApplication.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QScreen>

namespace {

QScreen *ownerScreen()
{
    QWidget *window = TApplication::ownerWindow();
    return window ? window->screen() : QGuiApplication::primaryScreen();
}

} // namespace

TMessageForm::TMessageForm(const QString &text, Icon icon)
    : QMessageBox(icon, Application ? Application->title() : QString(), text, Ok)
{
    // A fixed dialog frame: a close button, nothing to minimize or maximize.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    setTextFormat(Qt::PlainText);
    setWindowModality(Qt::ApplicationModal);
    setDefaultButton(Ok);
    setEscapeButton(Ok);
    if (auto *buttons = findChild<QDialogButtonBox *>())
        buttons->setCenterButtons(true);
}

void TMessageForm::showEvent(QShowEvent *event)
{
    QMessageBox::showEvent(event);
    // Centred on its owner's monitor, never left of or above it.
    const QRect monitor = ownerScreen()->geometry();
    const QSize size = frameGeometry().size();
    move(monitor.left() + std::max(0, (monitor.width() - size.width()) / 2),
         monitor.top() + std::max(0, (monitor.height() - size.height()) / 2));
}
