/*
 * Opens a widget in a modal panel and gives the caller a future for the result. The window's width
 * picks the form; closing from inside goes through finishWith(), which stores the value, and
 * done() then sends it out by signal to complete the promise.
 */
#include "widgets/smart_panel.h"

#include <QPromise>
#include <memory>

#include "utils/responsive.h"

namespace qpos {

SmartPanel::Presentation SmartPanel::presentationFor(int windowWidth) {
    return Responsive::isMobile(windowWidth) ? Presentation::bottomSheet : Presentation::dialog;
}

QFuture<QVariant> SmartPanel::show(QWidget* context, QWidget* child) {
    QWidget* window = context ? context->window() : nullptr;
    // With no window to measure, the desktop width is assumed.
    const int width = window ? window->width() : Responsive::kDesktopWidth;
    auto* dialog = new SmartPanelDialog(window, child, presentationFor(width));
    // Shared with the connection below, which keeps the promise alive after this function returns.
    // If the dialog is destroyed without closing, the promise goes with the connection and the
    // future ends cancelled, without a result.
    auto promise = std::make_shared<QPromise<QVariant>>();
    promise->start();
    QFuture<QVariant> future = promise->future();
    QObject::connect(dialog, &SmartPanelDialog::closedWith, dialog, [promise](const QVariant& value) {
        promise->addResult(value);
        promise->finish();
    });
    dialog->open();
    return future;
}

bool SmartPanel::close(QWidget* inside, const QVariant& value) {
    // The nearest enclosing panel wins, so with one panel inside another the inner one closes.
    for (QWidget* w = inside; w; w = w->parentWidget()) {
        if (auto* panel = qobject_cast<SmartPanelDialog*>(w)) {
            panel->finishWith(value);
            return true;
        }
    }
    return false;
}

namespace {
ModalPanel::Placement placementOf(SmartPanel::Presentation p) {
    return p == SmartPanel::Presentation::bottomSheet ? ModalPanel::Placement::bottomSheet
                                                      : ModalPanel::Placement::centredDialog;
}
}  // namespace

SmartPanelDialog::SmartPanelDialog(QWidget* window, QWidget* child, SmartPanel::Presentation presentation)
    : ModalPanel(window, child, placementOf(presentation)), presentation_(presentation) {
    setObjectName(QStringLiteral("smartPanel"));
    // The sheet may take the whole height for its content; the dialog's
    // content is at most 560 wide.
    if (presentation_ == SmartPanel::Presentation::dialog) setMaxContentWidth(SmartPanel::kDialogMaxWidth);
}

void SmartPanelDialog::finishWith(const QVariant& value) {
    // Stored before accept(), because done() sends out whatever value_ holds.
    value_ = value;
    accept();
}

void SmartPanelDialog::done(int result) {
    // A panel already closed must not send a second result.
    if (isClosed()) return;
    if (result != Accepted) value_ = QVariant();
    emit closedWith(value_);
    ModalPanel::done(result);
}

}  // namespace qpos
