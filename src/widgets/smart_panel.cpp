#include "widgets/smart_panel.h"

#include <QPainter>
#include <QPromise>
#include <QVBoxLayout>
#include <memory>

#include "utils/responsive.h"
#include "widgets/theme_context.h"

namespace qpos {

SmartPanel::Presentation SmartPanel::presentationFor(int windowWidth) {
    return Responsive::isMobile(windowWidth) ? Presentation::bottomSheet : Presentation::dialog;
}

QFuture<QVariant> SmartPanel::show(QWidget* context, QWidget* child) {
    QWidget* window = context ? context->window() : nullptr;
    const int width = window ? window->width() : Responsive::kDesktopWidth;
    auto* dialog = new SmartPanelDialog(window, child, presentationFor(width));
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
    for (QWidget* w = inside; w; w = w->parentWidget()) {
        if (auto* panel = qobject_cast<SmartPanelDialog*>(w)) {
            panel->finishWith(value);
            return true;
        }
    }
    return false;
}

SmartPanelDialog::SmartPanelDialog(QWidget* window, QWidget* child, SmartPanel::Presentation presentation)
    : QDialog(window), presentation_(presentation), anchor_(window) {
    setObjectName(QStringLiteral("smartPanel"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    auto* v = new QVBoxLayout(this);
    v->setSpacing(0);
    if (presentation_ == SmartPanel::Presentation::bottomSheet) {
        setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        setAttribute(Qt::WA_TranslucentBackground);
        v->setContentsMargins(16, 28, 16, 16);  // room for the drag handle
    } else {
        v->setContentsMargins(24, 24, 24, 24);
        setMaximumWidth(SmartPanel::kDialogMaxWidth + 48);
    }
    if (child) {
        child->setParent(this);
        if (presentation_ == SmartPanel::Presentation::dialog) child->setMaximumWidth(SmartPanel::kDialogMaxWidth);
        v->addWidget(child);
    }
}

void SmartPanelDialog::finishWith(const QVariant& value) {
    value_ = value;
    accept();
}

void SmartPanelDialog::done(int result) {
    if (!reported_) {
        reported_ = true;
        if (result != QDialog::Accepted) value_ = QVariant();
        emit closedWith(value_);
    }
    QDialog::done(result);
}

void SmartPanelDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (presentation_ == SmartPanel::Presentation::bottomSheet) placeSheet();
}

void SmartPanelDialog::placeSheet() {
    if (!anchor_) return;
    // As wide as the window, as tall as the content (up to the full height),
    // resting on the window's bottom edge.
    const QRect area(anchor_->mapToGlobal(QPoint(0, 0)), anchor_->size());
    const int height = qMin(area.height(), qMax(sizeHint().height(), minimumSizeHint().height()));
    setGeometry(area.left(), area.bottom() + 1 - height, area.width(), height);
}

void SmartPanelDialog::paintEvent(QPaintEvent* event) {
    if (presentation_ != SmartPanel::Presentation::bottomSheet) {
        QDialog::paintEvent(event);
        return;
    }
    const ColorTokens& t = currentTokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(t.dialog);
    // Rounded top corners, square bottom corners.
    QRectF r(rect());
    p.drawRoundedRect(r, 20, 20);
    p.drawRect(r.adjusted(0, 20, 0, 0));
    // The drag handle.
    p.setBrush(withOpacity(t.onSurfaceVariant, 0.4));
    p.drawRoundedRect(QRectF(r.center().x() - 16, 10, 32, 4), 2, 2);
}

}  // namespace qpos
