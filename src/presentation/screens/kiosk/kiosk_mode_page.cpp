/*
 * Builds the frame around a customer-facing kiosk and the panels shown on the way into and out of
 * it. The page puts a strip with the exit button above the kiosk widget and forwards the button's
 * click as a signal. The leave panel emits the person's answer and then closes the modal around
 * it; ask() stores that answer and passes it to the callback after the modal has finished. The
 * launch panel is a notice whose button runs the given start callback.
 */
#include "presentation/screens/kiosk/kiosk_mode_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <memory>

#include "widgets/app_button.h"
#include "widgets/modal_panel.h"
#include "widgets/notice_panel.h"
#include "widgets/switch_button.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace {
constexpr int kLeavePanelWidth = 440;
}

KioskModePage::KioskModePage(QWidget* kiosk, QWidget* parent) : QWidget(parent), kiosk_(kiosk) {
    setObjectName(QStringLiteral("kioskModePage"));
    // A plain QWidget subclass paints no style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground, true);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // A strip of its own, so the exit never covers the kiosk's cart button.
    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("kioskModeStrip"));
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(12, 4, 12, 0);
    row->addStretch(1);
    exit_ = new AppButton(AppButton::Role::text, QStringLiteral("kioskStaffExit"), QStringLiteral("Staff Exit"),
                          "lock-outline", strip);
    exit_->setToolTip(QStringLiteral("Leave the kiosk (administrator password or owner / admin PIN)"));
    connect(exit_, &QPushButton::clicked, this, &KioskModePage::exitRequested);
    row->addWidget(exit_);
    col->addWidget(strip);
    // The page becomes the Qt parent, so the kiosk is destroyed along with it. `kiosk` must not be
    // null.
    kiosk_->setParent(this);
    col->addWidget(kiosk_, 1);
}

LeaveKioskPanel::LeaveKioskPanel(bool offerTypeReset, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("leaveKioskPanel"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 22, 24, 20);
    col->setSpacing(12);
    auto* title = themedLabel(QStringLiteral("Leave the Kiosk"), TextStyle::titleLarge, 700, false, this);
    title->setObjectName(QStringLiteral("leaveKioskTitle"));
    col->addWidget(title);
    auto* text = themedLabel(QStringLiteral("The kiosk closes and this terminal shows the sign-in screen."),
                             TextStyle::bodyMedium, 400, true, this);
    text->setWordWrap(true);
    col->addWidget(text);
    // Without the offer reset_ stays null, and resetType() then answers false.
    if (offerTypeReset) {
        auto* resetRow = new QWidget(this);
        auto* h = new QHBoxLayout(resetRow);
        h->setContentsMargins(0, 4, 0, 4);
        h->setSpacing(12);
        auto* texts = new QWidget(resetRow);
        auto* tv = new QVBoxLayout(texts);
        tv->setContentsMargins(0, 0, 0, 0);
        tv->setSpacing(2);
        auto* label = themedLabel(QStringLiteral("Set this terminal back to Cashier POS"), TextStyle::bodyLarge, 600,
                                  false, texts);
        label->setWordWrap(true);
        tv->addWidget(label);
        auto* hint = themedLabel(QStringLiteral("Otherwise the kiosk opens again at the next start."),
                                 TextStyle::bodySmall, 400, true, texts);
        hint->setWordWrap(true);
        tv->addWidget(hint);
        h->addWidget(texts, 1);
        reset_ = new SwitchButton(resetRow);
        reset_->setObjectName(QStringLiteral("leaveKioskResetType"));
        reset_->setAccessibleName(QStringLiteral("Set this terminal back to Cashier POS"));
        h->addWidget(reset_, 0, Qt::AlignVCenter);
        col->addWidget(resetRow);
    }
    auto* cancel =
        new AppButton(AppButton::Role::text, QStringLiteral("leaveKioskCancel"), QStringLiteral("Cancel"), nullptr, this);
    auto* confirm = new AppButton(AppButton::Role::filled, QStringLiteral("leaveKioskConfirm"),
                                  QStringLiteral("Leave Kiosk"), "exit-to-app", this);
    // enclosing() is tested because the panel can also stand outside a modal; then it just emits.
    connect(cancel, &QPushButton::clicked, this, [this] {
        emit cancelled();
        if (ModalPanel* panel = ModalPanel::enclosing(this)) panel->reject();
    });
    // The signal comes before accept(): ask() stores the answer from it, and the handler of
    // finished needs that answer in place.
    connect(confirm, &QPushButton::clicked, this, [this] {
        emit leave(resetType());
        if (ModalPanel* panel = ModalPanel::enclosing(this)) panel->accept();
    });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    col->addLayout(buttons);
}

bool LeaveKioskPanel::resetType() const { return reset_ && reset_->isChecked(); }

// The answer is an optional shared by both handlers, so "no answer" differs from "no reset".
// Cancel leaves it empty and `leave` is not called; confirming with the switch off stores false,
// and leave(false) still runs.
ModalPanel* LeaveKioskPanel::ask(QWidget* host, bool offerTypeReset, std::function<void(bool resetType)> leave) {
    auto* content = new LeaveKioskPanel(offerTypeReset);
    auto chosen = std::make_shared<std::optional<bool>>();
    connect(content, &LeaveKioskPanel::leave, content, [chosen](bool reset) { *chosen = reset; });
    ModalPanel* panel = ModalPanel::openCentred(host, content, QStringLiteral("leaveKioskModal"), kLeavePanelWidth);
    // Becomes null if the host is destroyed while the panel is open; the callback is then dropped.
    QPointer<QWidget> guard(host);
    // Runs once the panel has closed: leaving replaces the page the panel covers.
    connect(panel, &ModalPanel::finished, panel, [chosen, leave = std::move(leave), guard](int) {
        // `!*chosen` asks whether the optional holds an answer, not whether that answer is false.
        if (!*chosen || !leave || !guard) return;
        leave(**chosen);
    });
    return panel;
}

QWidget* makeKioskLaunchPanel(std::function<void()> start, QWidget* parent) {
    auto* panel = new NoticePanel(
        "cursor-pointer", QStringLiteral("Self-Service Kiosk"),
        QStringLiteral("This terminal is set up as a self-service kiosk. Start the kiosk to hand the screen to "
                       "customers; you are signed out first."),
        parent);
    panel->setObjectName(QStringLiteral("kioskLaunchPanel"));
    auto* button =
        new AppButton(AppButton::Role::filled, QStringLiteral("kioskStart"), QStringLiteral("Start Kiosk"), "play");
    // The callback moves into the handler, which lives as long as the connection to the panel; an
    // empty one makes the click do nothing.
    QObject::connect(button, &QPushButton::clicked, panel, [start = std::move(start)] {
        if (start) start();
    });
    panel->addAction(button);
    return panel;
}

}  // namespace qpos
