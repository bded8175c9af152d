/*
 * Puts together the button row, the centred dialog and the load-error banner used by the inventory
 * views, with setLoadError() later filling and showing a banner made by errorBanner() or clearing
 * and hiding it.
 */
#include "presentation/screens/inventory/inventory_ui.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "widgets/app_button.h"
#include "widgets/surface.h"
#include "widgets/modal_panel.h"

namespace qpos::inventory_ui {

// The layout has no parent, so the caller must add it to one, which then takes ownership.
QHBoxLayout* buttonRow(QPushButton* cancel, QPushButton* confirm) {
    auto* h = new QHBoxLayout;
    h->setSpacing(8);
    h->addStretch(1);
    h->addWidget(cancel);
    h->addWidget(confirm);
    return h;
}

// The panel is returned already open, so callers connect to its signals after this call.
ModalPanel* openDialog(QWidget* host, QWidget* content, const QString& objectName, int width) {
    auto* panel = new ModalPanel(host, content, ModalPanel::Placement::centredDialog);
    panel->setObjectName(objectName);
    panel->setContentWidth(width);
    panel->open();
    return panel;
}

QWidget* errorBanner(const QString& prefix, const std::function<void()>& retry, QWidget* parent) {
    auto* banner = new QFrame(parent);
    banner->setObjectName(prefix + QStringLiteral("ErrorBanner"));
    setSurface(banner, Surface::tinted(StatusTone::error));
    auto* h = new QHBoxLayout(banner);
    h->setContentsMargins(14, 8, 8, 8);
    auto* text = themedLabel({}, TextStyle::bodyMedium, 600, false, banner);
    text->setObjectName(prefix + QStringLiteral("ErrorText"));
    auto* again = new AppButton(AppButton::Role::filled, prefix + QStringLiteral("RetryButton"),
                                QStringLiteral("Retry"), nullptr, banner);
    h->addWidget(text, 1);
    h->addWidget(again);
    // The banner is the context object, so the retry connection ends when the banner is destroyed.
    QObject::connect(again, &QPushButton::clicked, banner, retry);
    banner->hide();
    return banner;
}

void setLoadError(QWidget* banner, const QString& what, const QString& message) {
    // Takes the first label found under the banner, so the message text must stay its first
    // QLabel.
    if (auto* text = banner->findChild<QLabel*>())
        text->setText(message.isEmpty() ? QString() : what + QStringLiteral(" could not be loaded: ") + message);
    banner->setVisible(!message.isEmpty());
}

QColor goodColor(const ColorTokens& t) { return t.success; }

QColor warningColor(const ColorTokens& t) { return t.warning; }

}  // namespace qpos::inventory_ui
