// The settings screen's categories that act or lead elsewhere: Users &
// Permissions, Devices & Terminals, the kitchen and display category, Sync &
// Backend and Advanced with its account actions, the password change and the
// danger zone. Clearing data goes through DataResetService, which checks
// the actor, the typed phrase and the administrator secret, writes the
// safety backup (here on a worker) and records the clear.
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <memory>

#include "presentation/screens/settings/settings_blocks.h"
#include "presentation/screens/settings/settings_dialog_parts.h"
#include "presentation/screens/settings/settings_screen.h"
#include "services/data_reset_service.h"
#include "services/local_host/local_host_network.h"
#include "utils/app_error.h"
#include "utils/worker.h"
#include "viewmodels/route_catalog.h"
#include "viewmodels/settings_actions_rules.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/modal_panel.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace sa = settings_actions;

namespace {

// The object name lets a text be found from outside, since no pointer to it is kept; word wrap
// lets a long text grow in height instead of widening its section or dialog.
QLabel* note(const QString& text, const QString& name, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setWordWrap(true);
    setTextStyle(l, TextStyle::bodyMedium, 400, TextTone::muted);
    return l;
}

// The action button of these sections: 190 to 260 wide, 46 high, the
// danger ones in the error colours.
AppButton* actionButton(const QString& name, const char* icon, const QString& label, bool filled, bool danger,
                        QWidget* parent) {
    // The danger role wins over filled, so a caller passing both still gets the error colours;
    // with neither flag set the button is tonal. Of the account buttons "save" passes filled and
    // the others come out tonal.
    auto* b = new AppButton(danger ? AppButton::Role::danger : filled ? AppButton::Role::filled : AppButton::Role::tonal, name,
                            label, icon, parent);
    b->setMinimumWidth(190);
    b->setMaximumWidth(260);
    b->setFixedHeight(46);
    return b;
}

}  // namespace

// The rights are read while the content is built. A user without them still sees both buttons,
// disabled, under the text that sa::usersText picks for that case.
QWidget* SettingsScreen::buildUsersPermissions() {
    // The std::function is tested before it is called, because calling an empty one throws
    // std::bad_function_call. An unset callback therefore counts as "no": with neither isAdmin nor
    // can supplied, mayManageUsers gets two false values.
    const bool admin = deps_.isAdmin && deps_.isAdmin();
    const bool allowed = sa::mayManageUsers(admin, deps_.can && deps_.can(QStringLiteral("admin.manage_users")));
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(note(sa::usersText(allowed), QStringLiteral("settingsUsersText"), content));
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    const struct {
        const char* name;
        const char* icon;
        QString label;
        QLatin1String route;
    } links[] = {
        {"settingsLinkuser-management", "account-multiple", QStringLiteral("Open User Management"),
         routes::userManagement},
        {"settingsLinkrole-permissions", "account-key", QStringLiteral("Open Roles & Permissions"),
         routes::rolePermissions},
    };
    for (const auto& link : links) {
        auto* b = new AppButton(AppButton::Role::outlined, QString::fromLatin1(link.name),
                                link.label, link.icon, content);
        b->setEnabled(allowed);
        // Copied into a QString of its own for the lambda to capture: the links array is local and
        // is gone by the time the button is pressed.
        const QString route = link.route;
        connect(b, &QPushButton::clicked, this, [this, route] {
            if (deps_.openRoute) deps_.openRoute(route);
        });
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    return sectionCard("account-multiple", QStringLiteral("Users & Permissions"), content);
}

// The text and the link come first, then the active sessions list in its Devices & Terminals form;
// buildAppearance asks for the same section with false.
QWidget* SettingsScreen::buildDevicesTerminals() {
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(note(sa::kDevicesText, QStringLiteral("settingsDevicesText"), content));
    auto* buttons = new QHBoxLayout();
    auto* open = new AppButton(AppButton::Role::outlined, QStringLiteral("settingsLinkbranch-terminals"),
                               QStringLiteral("Open Branches & Terminals"), "store", content);
    connect(open, &QPushButton::clicked, this, [this] {
        if (deps_.openRoute) deps_.openRoute(QString(routes::branchTerminals));
    });
    buttons->addWidget(open);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addWidget(buildActiveSessionsSection(true));
    return sectionCard("cellphone-link", QStringLiteral("Devices & Terminals"), content);
}

// Stacks the kitchen display and promotions panels over the sessions list, then follows the local
// host's server, so parts that depend on it are filled again without the category being reopened.
QWidget* SettingsScreen::buildAppearance() {
    auto* box = new QWidget();
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new SettingsPanelGrid({buildKitchenDisplaySection(), buildPromotionsSection()}, box));
    column->addWidget(buildActiveSessionsSection(false));
    // Without a local network there is nothing to follow and the parts keep what they were built
    // with. The connection belongs to the screen, not to the box, so it can outlive the widgets;
    // that is why the parts are reached through lists of QPointer, where a deleted one reads as
    // null and the cast skips it.
    if (deps_.localNetwork)
        connect(&deps_.localNetwork->server(), &LocalHostServer::changed, this, [this] {
            // The host's address appears once it runs; sessions come and go.
            // A part being typed in is left alone.
            const QWidget* focus = QApplication::focusWidget();
            // Kitchen parts are refilled only while the form has the local host switched on, and a
            // box holding the focused widget is passed over because a rebuild would replace the
            // field under the cursor. With no focused widget in the application, none is passed
            // over.
            if (form_.kdsLocalHostEnabled)
                for (const auto& part : kitchenParts_)
                    if (auto* b = qobject_cast<SettingsRebuildBox*>(part.data()))
                        if (!focus || !b->isAncestorOf(focus)) b->rebuild();
            // Session lists are refilled whatever the host switch says, and without the focus test
            // made for the kitchen parts.
            for (const auto& part : sessionParts_)
                if (auto* b = qobject_cast<SettingsRebuildBox*>(part.data())) b->rebuild();
        });
    return box;
}

// Advanced shows the same section. Both call the builder, so each category owns its own widgets,
// as a widget can have just one parent.
QWidget* SettingsScreen::buildSyncBackend() { return buildSystemBackendSection(); }

QWidget* SettingsScreen::buildAdvanced() {
    auto* box = new QWidget();
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(buildSystemBackendSection());
    column->addWidget(buildActionsSection());
    // The gate is given the finished box and is returned in its place, so the category page holds
    // the gate and the sections are reached through it. Returning the box instead would show them
    // without the gate.
    advancedGate_ = new AdvancedSettingsGate(box);
    return advancedGate_;
}

// Builds the account buttons from the table sa::accountButtons gives for this user, and adds the
// danger zone as a second panel when the rules allow it. Administrator status is read once, here,
// and decides both.
QWidget* SettingsScreen::buildActionsSection() {
    const bool admin = deps_.isAdmin && deps_.isAdmin();
    auto* account = new QWidget();
    auto* wrap = new QGridLayout(account);
    wrap->setContentsMargins(0, 0, 0, 0);
    wrap->setSpacing(10);
    int i = 0;
    for (const sa::AccountButton& a : sa::accountButtons(admin)) {
        auto* b = actionButton(QStringLiteral("settingsAction_") + a.key, a.icon, a.label,
                               a.key == QLatin1String("save"), false, account);
        if (a.key == QLatin1String("save")) {
            // The section may be built while a save is already running, so the button takes its
            // first state from saving_. actionSave_ keeps it within reach afterwards, and being a
            // QPointer it turns null if the section is deleted.
            b->setEnabled(!saving_);
            connect(b, &QPushButton::clicked, this, &SettingsScreen::save);
            actionSave_ = b;
        } else if (a.key == QLatin1String("password")) {
            connect(b, &QPushButton::clicked, this, [this] { showChangePasswordDialog(); });
        } else {
            // Any key other than "save" and "password" ends up here and is treated as a link, so a
            // new entry in the table needs either a route or a branch of its own above.
            const QString route = a.route;
            connect(b, &QPushButton::clicked, this, [this, route] {
                if (deps_.openRoute) deps_.openRoute(route);
            });
        }
        // Fills two columns row by row: the first button (i = 0) goes to row 0, column 0, the
        // second to row 0, column 1, and the third (i = 2) to row 1, column 0.
        wrap->addWidget(b, i / 2, i % 2);
        ++i;
    }
    QList<QWidget*> panels{sectionCard("account-key", QStringLiteral("Account & Admin"), account)};
    // When the rules say no, the danger buttons are not created at all, rather than hidden or
    // disabled.
    if (sa::showsDangerZone(admin)) {
        auto* danger = new QWidget();
        auto* row = new QHBoxLayout(danger);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        auto* clear = actionButton(QStringLiteral("settingsClearSalesButton"), "delete",
                                   QStringLiteral("Clear Sales Data"), false, true, danger);
        connect(clear, &QPushButton::clicked, this, [this] { confirmDangerAction(false); });
        auto* reset = actionButton(QStringLiteral("settingsFactoryResetButton"), "alert",
                                   QStringLiteral("Factory Reset"), false, true, danger);
        connect(reset, &QPushButton::clicked, this, [this] { confirmDangerAction(true); });
        row->addWidget(clear);
        row->addWidget(reset);
        row->addStretch(1);
        panels << sectionCard("alert", QStringLiteral("Danger Zone"), danger);
    }
    return new SettingsPanelGrid(panels);
}

// Sends both fields to deps_.changePassword and shows its answer as a message. Any answer closes
// the dialog, a refusal too, so another try starts from a newly opened one with empty fields.
void SettingsScreen::showChangePasswordDialog() {
    SettingsDialogFrame f = settingsDialogFrame(QStringLiteral("Change Password"),
                                                QStringLiteral("settingsChangePassword"), QStringLiteral("Save"));
    AppTextFieldOptions current;
    current.name = QStringLiteral("settingsCurrentPasswordField");
    current.obscureText = true;
    AppTextFieldOptions next;
    next.name = QStringLiteral("settingsNewPasswordField");
    next.obscureText = true;
    auto* currentField = new AppTextField(QStringLiteral("Current Password"), current, f.content);
    auto* nextField = new AppTextField(QStringLiteral("New Password"), next, f.content);
    f.body->addWidget(currentField);
    f.body->addWidget(nextField);
    ModalPanel* panel = openSettingsDialog(this, f, QStringLiteral("settingsChangePasswordDialog"), 400);
    // The answer can arrive after the dialog has been closed, so the lambdas hold the panel and
    // its button through QPointer and check them before use.
    QPointer<ModalPanel> open(panel);
    QPointer<QPushButton> confirm(f.confirm);
    connect(f.confirm, &QPushButton::clicked, this, [this, open, confirm, currentField, nextField] {
        if (!open) return;
        // The one way out for all answers. No reason means the password was changed: the message
        // rule then gets an empty string and the message is not marked as an error. A reason, even
        // an empty one, marks it as an error.
        auto shown = [open](const std::optional<QString>& reason) {
            if (!open) return;
            open->accept();
            AppMessenger::showMessage(sa::passwordChangeMessage(reason.value_or(QString())), reason.has_value());
        };
        if (!deps_.changePassword) return shown(QStringLiteral("No active user"));
        QFuture<std::optional<QString>> pending = deps_.changePassword(currentField->text(), nextField->text());
        // Takes the finished future rather than its value, because result() rethrows an exception
        // from the password check. It is caught here and shown as a refusal; a continuation taking
        // the plain value would not be run in that case.
        auto answered = [shown](QFuture<std::optional<QString>> done) {
            try {
                shown(done.result());
            } catch (...) {
                shown(worker_detail::failureText(std::current_exception()));
            }
        };
        // An answer already known is shown at once; otherwise the dialog
        // waits for it and takes no second press.
        if (pending.isFinished()) return answered(pending);
        // Not enabled again anywhere, since whatever answer comes closes the dialog.
        if (confirm) confirm->setEnabled(false);
        // Passing the screen as context makes the continuation run on the screen's thread, where
        // widgets may be touched, and drops it if the screen is destroyed first.
        pending.then(this, answered);
    });
}

// Runs both danger actions in a fixed order: the dialog collects the secret and the phrase, the
// service approves the request, a worker writes the safety backup, and only then is the data
// cleared. A failure at any step ends the run before the clear is reached or reports the clear's
// own error.
void SettingsScreen::confirmDangerAction(bool factoryReset) {
    // One flag serves both actions, so a factory reset cannot be started while the backup for
    // clearing sales is still being written, or the other way round.
    if (dangerRunning_) return;
    const DataResetService::Kind kind =
        factoryReset ? DataResetService::Kind::factoryReset : DataResetService::Kind::salesData;
    // Starts the object names of the dialog's parts, which keeps the two variants apart: the
    // secret field is "settingsFactoryResetSecretField" in one and "settingsClearSalesSecretField"
    // in the other.
    const QString prefix = factoryReset ? QStringLiteral("settingsFactoryReset") : QStringLiteral("settingsClearSales");
    SettingsDialogFrame f = settingsDialogFrame(factoryReset ? sa::kResetTitle : sa::kClearSalesTitle, prefix,
                                                factoryReset ? QStringLiteral("Clear Data") : sa::kClearSalesTitle);
    f.confirm->setRole(AppButton::Role::danger);
    f.body->addWidget(
        note(factoryReset ? sa::kResetText : sa::kClearSalesText, prefix + QStringLiteral("Text"), f.content));
    f.body->addWidget(note(sa::kSafetyNote, prefix + QStringLiteral("Note"), f.content));
    AppTextFieldOptions secretOptions;
    secretOptions.name = prefix + QStringLiteral("SecretField");
    secretOptions.obscureText = true;
    auto* secret = new AppTextField(QStringLiteral("Administrator Password or PIN"), secretOptions, f.content);
    AppTextFieldOptions phraseOptions;
    phraseOptions.name = prefix + QStringLiteral("PhraseField");
    // The hint and the label both take the phrase from the service for this kind, so what the user
    // is told to type cannot drift from the service's own wording.
    phraseOptions.hint = DataResetService::phrase(kind);
    auto* phrase =
        new AppTextField(QStringLiteral("Type ") + DataResetService::phrase(kind) + QStringLiteral(" to confirm"),
                         phraseOptions, f.content);
    auto* error = new QLabel(f.content);
    error->setObjectName(prefix + QStringLiteral("Error"));
    error->setWordWrap(true);
    setTextStyle(error, TextStyle::bodySmall, 600, TextTone::error);
    error->hide();
    f.body->addWidget(secret);
    f.body->addWidget(phrase);
    f.body->addWidget(error);
    ModalPanel* panel = openSettingsDialog(this, f, prefix + QStringLiteral("Dialog"), 460);
    panel->setBarrierDismisses(false);
    QPointer<ModalPanel> open(panel);
    QPointer<AppButton> confirm(f.confirm);
    connect(f.confirm, &QPushButton::clicked, this, [this, open, confirm, kind, secret, phrase, error, factoryReset] {
        // The flag is tested again at the press, because it may have been set since the dialog was
        // opened. A disabled button means an approval is still pending.
        if (!open || dangerRunning_ || !confirm || !confirm->isEnabled()) return;
        if (!deps_.dataReset) {
            error->setText(QStringLiteral("Clearing data is not available on this terminal."));
            error->show();
            return;
        }
        DataResetService::Request request;
        request.kind = kind;
        // With no signed-in user the actor's id and name stay as Request creates them, and the
        // request still goes to the service.
        if (deps_.currentUser)
            if (const auto user = deps_.currentUser()) {
                request.actorId = user->id;
                request.actorName = user->name;
            }
        request.actorRole = deps_.role ? deps_.role() : QString();
        request.secret = secret->text();
        request.typedPhrase = phrase->text();
        // The secret leaves the field as soon as the request holds it. After a refusal it has to
        // be typed again, while the phrase is still there.
        secret->setText(QString());
        // The administrator check derives on a worker; meanwhile the dialog
        // takes no second press. Its answer is dropped once the dialog is gone.
        confirm->setEnabled(false);
        deps_.dataReset->approveWhileAlive(this, request, [this, open, confirm, kind, error, factoryReset](
                                                                     const Result<DataResetService::Approval>& approval) {
            // Done before the check on the dialog, so a refused request can be corrected and sent
            // again.
            if (confirm) confirm->setEnabled(true);
            if (!open) return;
            // A success that carries no approval is handled like a refusal, as the code below
            // dereferences the data.
            if (!approval.isSuccess() || !approval.data()) {
                error->setText(approval.message());
                error->show();
                // The error label was hidden until now, so the panel has to make room for it.
                open->relayout();
                return;
            }
            open->accept();
            // Held from here until the backup job reports back, on success or failure; meanwhile
            // confirmDangerAction returns at once.
            dangerRunning_ = true;
            AppMessenger::showMessage(QStringLiteral("Writing the safety backup..."));
            // The approval is passed by reference for this callback, but it is needed after the
            // worker has finished, so the lambda shares ownership of a copy.
            const auto granted = std::make_shared<DataResetService::Approval>(*approval.data());
            runOnWorker(
                this, QStringLiteral("safety backup before clearing data"), deps_.dataReset->safetyBackupJob(kind),
                [this, granted, factoryReset](const QString& backupPath) {
                    // Released before the clear is tried, so the early returns below cannot leave
                    // both danger buttons dead.
                    dangerRunning_ = false;
                    try {
                        deps_.dataReset->clear(*granted, backupPath);
                    } catch (const std::exception& e) {
                        // When the clear throws, the form is left as it is and the user stays
                        // signed in, even for a factory reset.
                        AppMessenger::showMessage(errorText(e), true);
                        emit dangerActionFinished();
                        return;
                    }
                    if (!factoryReset) {
                        AppMessenger::showMessage(sa::kClearSalesDone);
                        emit dangerActionFinished();
                        return;
                    }
                    // After a reset form_ still holds the values from before it, so it is filled
                    // again from the view model's settings when there are any.
                    if (deps_.settings && deps_.settings->settings())
                        form_ = settings_form::SettingsForm::fromSettings(*deps_.settings->settings());
                    AppMessenger::showMessage(sa::kResetDone);
                    emit dangerActionFinished();
                    // Last: the login screen replaces every route, this one included.
                    if (deps_.logoutToLogin) deps_.logoutToLogin();
                },
                [this](const QString& failure) {
                    // The approval was captured by the success callback alone, so trying again
                    // means going through the dialog, the secret and the phrase once more.
                    dangerRunning_ = false;
                    AppMessenger::showMessage(QStringLiteral("Nothing was cleared: the safety backup failed. ") + failure,
                                              true);
                    emit dangerActionFinished();
                });
        });
    });
}

}  // namespace qpos
