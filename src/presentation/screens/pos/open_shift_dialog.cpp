/*
 * Builds and runs the form with which a signed-in cashier starts a shift. The static open() checks
 * the right and the user first, then puts the form inside a keyboard scope inside a modal panel.
 * Start Shift leads to start(), which parses the fields, asks the shift view model to open the
 * shift and emits opened() only when nothing was refused. That signal accepts the panel and
 * cancelled() rejects it; once the panel is up, its finished signal carries the outcome to the
 * caller's done.
 */
#include "presentation/screens/pos/open_shift_dialog.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

#include "presentation/screens/pos/pos_dialog_parts.h"
#include "services/shift_figures.h"
#include "utils/app_formatters.h"
#include "utils/clock.h"
#include "viewmodels/cashier_shift_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/app_text_field.h"
#include "widgets/keyboard_action_scope.h"

namespace qpos {

OpenShiftDialog::OpenShiftDialog(Dependencies deps, User user, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)), user_(std::move(user)) {
    setObjectName(QStringLiteral("openShiftDialog"));
    const Clock& clock = deps_.clock ? *deps_.clock : Clock::system();
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    v->addWidget(pos_ui::text(QStringLiteral("Open Cashier Shift"), TextStyle::titleLarge, 800, false, this));
    auto* cashier = pos_ui::text(QStringLiteral("Cashier: ") + user_.name, TextStyle::bodyMedium, 600, false, this);
    cashier->setObjectName(QStringLiteral("openShiftCashier"));
    v->addWidget(cashier);
    auto* date = pos_ui::text(QStringLiteral("Date: ") + AppFormatters::date(clock.nowDateTime().date()),
                              TextStyle::bodyMedium, 500, true, this);
    date->setObjectName(QStringLiteral("openShiftDate"));
    v->addWidget(date);

    AppTextFieldOptions cash;
    cash.name = QStringLiteral("openShiftOpeningCashField");
    cash.keyboard = KeyboardType::decimal;
    openingCash_ = new AppTextField(QStringLiteral("Opening Cash / Starting Cash"), cash, this);
    v->addWidget(openingCash_);
    AppTextFieldOptions hours;
    hours.name = QStringLiteral("openShiftHoursField");
    hours.keyboard = KeyboardType::decimal;
    hours.hint = QStringLiteral("Example: 8");
    hours_ = new AppTextField(QStringLiteral("Expected Shift Hours (optional)"), hours, this);
    v->addWidget(hours_);
    AppTextFieldOptions notes;
    notes.name = QStringLiteral("openShiftNotesField");
    notes_ = new AppTextField(QStringLiteral("Notes"), notes, this);
    v->addWidget(notes_);

    auto* cancel = new AppButton(AppButton::Role::text, QStringLiteral("openShiftCancel"), QStringLiteral("Cancel"),
                                 nullptr, this);
    auto* startButton = new AppButton(AppButton::Role::filled, QStringLiteral("openShiftStart"),
                                      QStringLiteral("Start Shift"), "clock", this);
    connect(cancel, &QPushButton::clicked, this, &OpenShiftDialog::cancelled);
    connect(startButton, &QPushButton::clicked, this, [this] { start(); });
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(cancel);
    row->addWidget(startButton);
    v->addLayout(row);
}

void OpenShiftDialog::message(const QString& text) const { pos_ui::showMessage(deps_.showMessage, text); }

// The first refusal ends the attempt, so one message is shown at a time. Nothing reaches the view
// model until both numbers have parsed, and the typed text stays in place for another try.
bool OpenShiftDialog::start() {
    const std::optional<double> cash = shift_rules::parseCashText(openingCash_->text());
    if (!cash) {
        message(QString::fromLatin1(kBadOpeningCash));
        return false;
    }
    const shift_rules::ExpectedHoursText expected = shift_rules::parseExpectedHours(hours_->text());
    if (expected.refused) {
        message(QString::fromLatin1(CashierShiftViewModel::kBadExpectedHours));
        return false;
    }
    if (!deps_.shifts) return false;
    // openShift() answers with a refusal text or with nothing, so an empty optional is the success
    // case here.
    if (const std::optional<QString> refusal = deps_.shifts->openShift(notes_->text(), user_, *cash, expected.hours)) {
        message(*refusal);
        return false;
    }
    emit opened();
    return true;
}

// Both early exits return a null panel and still call done(false), so a caller must test the
// pointer before using it. A missing can callback counts as permission, a missing currentUser as
// nobody signed in.
ModalPanel* OpenShiftDialog::open(QWidget* host, Dependencies deps, std::function<void(bool opened)> done) {
    if (deps.can && !deps.can(QStringLiteral("shift.open"))) {
        pos_ui::showMessage(deps.showMessage, QString::fromLatin1(kNoRight));
        if (done) done(false);
        return nullptr;
    }
    const std::optional<User> user = deps.currentUser ? deps.currentUser() : std::nullopt;
    if (!user) {
        if (done) done(false);
        return nullptr;
    }
    // Both are copied out before deps is moved into the dialog; reading them from deps afterwards
    // would use a moved-from object.
    auto showMessage = deps.showMessage;
    SettingsViewModel* settings = deps.settings;
    auto* dialog = new OpenShiftDialog(std::move(deps), *user);
    // The scope needs its cancel callback before the panel exists, so the callbacks share a holder
    // that is filled once openPanel() returns. The QPointer inside turns null when the panel is
    // destroyed, which makes a late cancel do nothing.
    auto guard = std::make_shared<QPointer<ModalPanel>>();
    auto* scope = new KeyboardActionScope(
        dialog, settings, [dialog] { dialog->start(); },
        [guard] {
            if (*guard) (*guard)->reject();
        });
    *guard = pos_ui::openPanel(host, scope, QStringLiteral("openShiftPanel"), 420, false);
    QObject::connect(dialog, &OpenShiftDialog::opened, *guard, [guard] {
        if (*guard) (*guard)->accept();
    });
    QObject::connect(dialog, &OpenShiftDialog::cancelled, *guard, [guard] {
        if (*guard) (*guard)->reject();
    });
    // The host may be gone by the time the panel finishes, so it is tracked and tested before its
    // search field is looked up.
    QPointer<QWidget> screen(host);
    QObject::connect(*guard, &ModalPanel::finished, *guard, [done, showMessage, screen](int result) {
        const bool opened = result == ModalPanel::Accepted;
        if (opened) pos_ui::showMessage(showMessage, QString::fromLatin1(kOpened));
        // The shift is open: the first scan goes into the search field.
        if (opened && screen)
            if (QLineEdit* search = pos_ui::searchFieldOf(screen)) search->setFocus(Qt::OtherFocusReason);
        if (done) done(opened);
    });
    if (QLineEdit* first = dialog->openingCashField()->lineEdit()) first->setFocus(Qt::PopupFocusReason);
    return *guard;
}

}  // namespace qpos
