/*
 * Builds the modal dialogs for user accounts: the editor for a new or existing user, the password
 * change, the delete question and the switches for one user's permissions. An opener builds its
 * content, hands it to showPanel and returns the open panel, so the outcome arrives later through
 * signals. The editor and the password dialog save while open and accept their panel only once the
 * save succeeded. The delete and permissions dialogs work the other way round: they accept first,
 * and a handler on the panel's accepted signal does the work. Failures are shown as messages.
 */
#include "presentation/screens/users/user_dialogs.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "models/role_registry.h"
#include "services/role_permission_service.h"
#include "utils/app_error.h"
#include "utils/shown_text.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/user_management_rules.h"
#include "widgets/app_button.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/icons.h"
#include "widgets/keyboard_action_scope.h"
#include "widgets/modal_panel.h"
#include "widgets/status_pill.h"
#include "widgets/surface.h"
#include "widgets/switch_button.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace {

// Widths for the two larger dialogs; the password and delete dialogs pass their own, 420 and 400.
constexpr int kEditorWidth = 460;
constexpr int kPermissionsWidth = 520;

// The format is fixed to rich text because setBadge always writes markup, so nothing depends on Qt
// guessing the format from the content.
QLabel* badge(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    return label;
}

// Icon and text share one label: the glyph sits in a span with the icon font, the words follow in
// bold. Both are HTML-escaped, since the label reads markup. The three-argument arg() fills all
// places in one pass, so a "%1" inside the text would stay as it is.
void setBadge(QLabel* label, const char* icon, const QString& text, StatusTone tone) {
    label->setText(QStringLiteral("<span style=\"font-family:'%1'; font-size:14px;\">%2</span>&nbsp;<b>%3</b>")
                       .arg(iconFontFamily(), iconText(icon).toHtmlEscaped(), text.toHtmlEscaped()));
    setPillTone(label, tone);
}

// A switch with its title and the line under it.
QWidget* switchRow(SwitchButton* sw, const QString& title, const QString& line, QWidget* parent) {
    // The switch is created by the caller without a parent and is handed to the row here, so it is
    // deleted with the row. An empty line leaves out the second label, as the permission list
    // does.
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 4, 0, 4);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(themedLabel(title, TextStyle::bodyLarge, 600, false, row));
    if (!line.isEmpty()) texts->addWidget(themedLabel(line, TextStyle::bodySmall, 400, true, row));
    h->addLayout(texts, 1);
    sw->setParent(row);
    h->addWidget(sw, 0, Qt::AlignVCenter);
    return row;
}

// The layout comes back without a parent; the caller has to add it to its own layout, which then
// owns it. The buttons already belong to the widget the caller created them in.
QHBoxLayout* buttonRow(QPushButton* cancel, QPushButton* confirm) {
    auto* h = new QHBoxLayout;
    h->addStretch(1);
    h->addWidget(cancel);
    h->addWidget(confirm);
    return h;
}

ModalPanel* showPanel(QWidget* host, QWidget* content, const QString& name, int width) {
    return ModalPanel::openCentred(host, content, name, width);
}

}  // namespace

// ---------------------------------------------------------------- user editor

UserEditorForm::UserEditorForm(const UserDialogContext& context, const std::optional<User>& user,
                               const QStringList& roleChoices, QWidget* parent)
    : QWidget(parent), context_(context), user_(user), backendSynced_(user && isBackendSyncedUser(*user)) {
    // The form is built in full for both cases, new and existing; user_ and backendSynced_ only
    // change texts, start values and whether the username can be edited. backendSynced_ is false
    // for a new user, because there is no record to test.
    setObjectName(QStringLiteral("userEditorForm"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(themedLabel(title(), TextStyle::titleLarge, 800, false, this));
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("userEditorScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    body->setAutoFillBackground(false);
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 8, 8, 8);
    v->setSpacing(10);

    auto* info =
        themedLabel(backendSynced_ ? QStringLiteral("This user was synced from backend. You can allow offline "
                                                    "login on this device for backup access.")
                                   : QStringLiteral("This user is stored locally and can login without backend "
                                                    "connection."),
                    TextStyle::bodyMedium, 500, false, body);
    info->setObjectName(QStringLiteral("userEditorInfo"));
    setSurface(info, Surface::tinted(backendSynced_ ? StatusTone::info : StatusTone::primary));
    info->setContentsMargins(Spacing::sm + 2, Spacing::sm + 2, Spacing::sm + 2, Spacing::sm + 2);
    v->addWidget(info);

    auto* badges = new QHBoxLayout;
    auto* origin = badge(body);
    setBadge(origin, backendSynced_ ? "cloud-check" : "cellphone",
             backendSynced_ ? QStringLiteral("Backend Synced") : QStringLiteral("Local User"), StatusTone::primary);
    // The origin badge never changes while the form is open, so it stays a local variable. This
    // one is a member because updateBadges rewrites it with every flip of the Active switch; it
    // gets its first text at the end of the constructor.
    activeBadge_ = badge(body);
    activeBadge_->setObjectName(QStringLiteral("userEditorActiveBadge"));
    badges->addWidget(origin);
    badges->addWidget(activeBadge_);
    badges->addStretch(1);
    v->addLayout(badges);

    AppTextFieldOptions nameOptions;
    nameOptions.name = QStringLiteral("userNameField");
    name_ = new AppTextField(QStringLiteral("Full Name"), nameOptions, body);
    v->addWidget(name_);
    AppTextFieldOptions usernameOptions;
    usernameOptions.name = QStringLiteral("userUsernameField");
    username_ = new AppTextField(QStringLiteral("Username"), usernameOptions, body);
    // The username can be typed only while creating a user. For an existing one it is shown but
    // locked, and save() still reads it back from the field.
    username_->setReadOnly(user_.has_value());
    v->addWidget(username_);
    AppTextFieldOptions passwordOptions;
    passwordOptions.name = QStringLiteral("userPasswordField");
    passwordOptions.obscureText = true;
    // Three cases share the field: a new user, a synced user who may get an offline password, and
    // a local user whose password stays when the field is blank. The field is never prefilled, so
    // for an existing user it starts blank.
    password_ = new AppTextField(!user_           ? QStringLiteral("Password")
                                 : backendSynced_ ? QStringLiteral("New Offline Password (optional)")
                                                  : QStringLiteral("New Password (leave blank to keep)"),
                                 passwordOptions, body);
    v->addWidget(password_);

    v->addWidget(themedLabel(QStringLiteral("Role"), TextStyle::bodySmall, 600, true, body));
    role_ = new QComboBox(body);
    role_->setObjectName(QStringLiteral("userRoleCombo"));
    // The label is what the user sees, the key is stored as item data. save() and the description
    // read the data, so the label can change without touching the stored role.
    for (const QString& key : roleChoices) role_->addItem(RoleRegistry::label(key), key);
    const QString startRole = user_ ? RoleRegistry::normalize(user_->role) : QStringLiteral("cashier");
    // findData gives -1 for a role that is not among the choices, and qMax turns that into 0, so
    // the first choice is selected instead of none. A role found at index 2 stays at 2.
    role_->setCurrentIndex(qMax(0, role_->findData(startRole)));
    v->addWidget(role_);
    roleDescription_ = themedLabel(roleDescription(startRole), TextStyle::bodySmall, 400, true, body);
    roleDescription_->setObjectName(QStringLiteral("userRoleDescription"));
    v->addWidget(roleDescription_);
    // Connected after the start index is set, so only later changes arrive here; the first
    // description was given to the label directly.
    connect(role_, &QComboBox::currentIndexChanged, this,
            [this] { roleDescription_->setText(roleDescription(role_->currentData().toString())); });

    active_ = new SwitchButton;
    active_->setObjectName(QStringLiteral("userActiveSwitch"));
    // A new user starts active, and further down with offline login allowed; an existing user
    // shows what the record holds.
    active_->setChecked(user_ ? user_->isActive : true);
    v->addWidget(
        switchRow(active_, QStringLiteral("Active"), QStringLiteral("Inactive users cannot login offline."), body));
    // The switch gets its start state before this connection exists, so that state sends no signal
    // here. The constructor therefore calls updateBadges and updateOfflineFields once itself at
    // the end.
    connect(active_, &QAbstractButton::toggled, this, &UserEditorForm::updateBadges);

    auto* divider = new QFrame(body);
    divider->setFrameShape(QFrame::HLine);
    v->addWidget(divider);
    v->addWidget(themedLabel(QStringLiteral("Offline Access"), TextStyle::titleSmall, 800, false, body));
    offline_ = new SwitchButton;
    offline_->setObjectName(QStringLiteral("userOfflineSwitch"));
    offline_->setChecked(user_ ? user_->offlineLoginAllowed : true);
    v->addWidget(switchRow(offline_, QStringLiteral("Allow Offline Login"),
                           backendSynced_ ? QStringLiteral("Allow this user to login on this device when internet or "
                                                           "backend is unavailable.")
                                          : QStringLiteral("Local users can already login offline."),
                           body));
    connect(offline_, &QAbstractButton::toggled, this, &UserEditorForm::updateOfflineFields);

    // Both PIN fields and their note sit in one container, so a single setVisible shows or hides
    // them together.
    offlineFields_ = new QWidget(body);
    auto* pins = new QVBoxLayout(offlineFields_);
    pins->setContentsMargins(0, 0, 0, 0);
    AppTextFieldOptions pinOptions;
    pinOptions.name = QStringLiteral("userPinField");
    pinOptions.obscureText = true;
    pinOptions.keyboard = KeyboardType::number;
    pinOptions.hint = QStringLiteral("Example: 1234");
    pin_ = new AppTextField(backendSynced_ ? QStringLiteral("Set Offline PIN") : QStringLiteral("Set PIN (Optional)"),
                            pinOptions, offlineFields_);
    pins->addWidget(pin_);
    // The confirm field copies the PIN options to stay masked and numeric like the first one; only
    // its name and the example hint differ.
    AppTextFieldOptions confirmOptions = pinOptions;
    confirmOptions.name = QStringLiteral("userConfirmPinField");
    confirmOptions.hint.clear();
    confirmPin_ = new AppTextField(QStringLiteral("Confirm Offline PIN"), confirmOptions, offlineFields_);
    pins->addWidget(confirmPin_);
    pins->addWidget(themedLabel(QStringLiteral("PINs and passwords are saved as local hashes, not plain text."),
                                TextStyle::bodySmall, 400, true, offlineFields_));
    // These hints steer an input method, such as an on-screen keyboard; by themselves they do not
    // check the text. Whether the entries are acceptable is decided in save() through editorSave.
    for (AppTextField* f : {pin_, confirmPin_}) {
        if (QLineEdit* e = f->lineEdit()) e->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData);
    }
    if (QLineEdit* e = password_->lineEdit()) e->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    v->addWidget(offlineFields_);
    v->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    // Both buttons are created with empty text and get it from bindLabel, which is given the words
    // and the key together with the settings.
    auto* cancel = new AppButton(AppButton::Role::text, QStringLiteral("userEditorCancel"), QString(), nullptr, this);
    saveButton_ = new AppButton(AppButton::Role::filled, QStringLiteral("userEditorSave"), QString(), nullptr, this);
    KeyboardActionScope::bindLabel(cancel, context_.settings, QStringLiteral("Cancel"), QStringLiteral("Esc"));
    KeyboardActionScope::bindLabel(saveButton_, context_.settings, QStringLiteral("Save"), QStringLiteral("S"));
    connect(cancel, &QPushButton::clicked, this, &UserEditorForm::cancelled);
    // The lambda drops the result of save() and the checked flag of the signal. Progress and
    // refusals are shown by save() itself.
    connect(saveButton_, &QPushButton::clicked, this, [this] { save(); });
    outer->addLayout(buttonRow(cancel, saveButton_));

    // Only name and username are filled in. The password and PIN fields stay blank, as the record
    // is not used to show any credential.
    if (user_) {
        name_->setText(user_->name);
        username_->setText(user_->username);
    }
    // Brings the badge and the PIN fields in line with the start state of the switches, whose
    // signals were not connected when that state was set.
    updateBadges();
    updateOfflineFields();
}

// Used for the heading inside the form and, through openUserEditor, for the window title of the
// panel, so both say the same.
QString UserEditorForm::title() const {
    return user_ ? QStringLiteral("Edit User") : QStringLiteral("Create Local User");
}

void UserEditorForm::updateBadges() {
    if (active_->isChecked())
        setBadge(activeBadge_, "check-circle", QStringLiteral("Active"), StatusTone::success);
    else
        setBadge(activeBadge_, "block-helper", QStringLiteral("Inactive"), StatusTone::error);
}

// Hidden PIN fields keep their text: a PIN typed before switching offline
// login off is still saved.
void UserEditorForm::updateOfflineFields() { offlineFields_->setVisible(offline_->isChecked()); }

// Returns true when a save was started, not when it has finished; the end is told by the saved
// signal or by an error message. False means that a save is already running or that editorSave
// refused the input. In both of those cases the form stays open with its text.
bool UserEditorForm::save() {
    if (saving_) return false;
    UserEditorInput input;
    input.name = name_->text();
    input.username = username_->text();
    input.password = password_->text();
    input.role = role_->currentData().toString();
    input.isActive = active_->isChecked();
    input.allowOfflineLogin = offline_->isChecked();
    input.pin = pin_->text();
    input.confirmPin = confirmPin_->text();
    // editorSave weighs the input against the existing user, if there is one, and returns either a
    // refusal to show or the record and password to store. Nothing has been changed at this point,
    // so a refusal needs no undoing.
    const UserEditorSave plan = editorSave(user_, input);
    if (!plan.refusal.isEmpty()) {
        AppMessenger::showMessage(plan.refusal, true);
        return false;
    }
    // The credential derivations run on a worker; the form shows that it is
    // busy and takes no second save meanwhile.
    saving_ = true;
    // The disabled button only stops clicks. The keyboard actions call save() directly, and for
    // them saving_ is the lock.
    saveButton_->setEnabled(false);
    saveButton_->setText(QStringLiteral("Saving..."));
    // The panel can be closed while the worker runs. Passing this as context brings the
    // continuation back to the form's thread, and the guarded pointer is tested before any member
    // is touched.
    QPointer<UserEditorForm> self(this);
    context_.auth->saveUserAsync(plan.record, plan.newPassword)
        .then(this, [self](QFuture<std::optional<QString>> done) {
            if (!self) return;
            std::optional<QString> failure;
            try {
                // result() rethrows an exception from the worker, so a thrown error and a returned
                // failure text end in the same variable. An empty optional means success.
                failure = done.result();
            } catch (const std::exception& e) {
                failure = shownErrorText(e);
            }
            if (!failure) {
                // saving_ stays true on success, so a second save cannot start while the panel is
                // being closed by the handler of this signal.
                emit self->saved();
                return;
            }
            // After a failure the lock, the button and its label are all put back, and the typed
            // text is still there for another try.
            self->saving_ = false;
            self->saveButton_->setEnabled(true);
            // "Saving..." replaced the bound label, so it is made again from the same words and
            // key as in the constructor.
            self->saveButton_->setText(
                KeyboardActionScope::label(self->context_.settings, QStringLiteral("Save"), QStringLiteral("S")));
            AppMessenger::showMessage(*failure, true);
        });
    return true;
}

ModalPanel* openUserEditor(const UserDialogContext& context, const std::optional<User>& user) {
    // The guard is taken before roles() and tested after it: if the host is destroyed during that
    // call, no form is built and the caller gets null.
    QPointer<QWidget> host(context.host);
    const QList<QVariantMap> rows = context.roles->roles();
    if (!host) return nullptr;
    // The user's present role is passed along with the rows; for a new user there is none, hence
    // the empty optional.
    const QStringList choices = editorRoleChoices(rows, user ? std::optional<QString>(user->role) : std::nullopt);
    auto* form = new UserEditorForm(context, user, choices);
    // The keyboard actions lead to the same save() and cancelled signal as the buttons, so both
    // ways share the busy lock and the closing of the panel.
    auto* scope = new KeyboardActionScope(
        form, context.settings, [form] { form->save(); }, [form] { emit form->cancelled(); }, [form] { form->save(); });
    ModalPanel* panel = showPanel(context.host, scope, QStringLiteral("userEditorDialog"), kEditorWidth);
    panel->setWindowTitle(form->title());
    QPointer<ModalPanel> guard = panel;
    // The form does not know its panel; it only emits, and these two connections turn saved into
    // accept and cancelled into reject. With the panel as context they end when the panel is
    // destroyed.
    QObject::connect(form, &UserEditorForm::saved, panel, [guard] {
        if (guard) guard->accept();
    });
    QObject::connect(form, &UserEditorForm::cancelled, panel, [guard] {
        if (guard) guard->reject();
    });
    return panel;
}

// ---------------------------------------------------------------- password dialog

ModalPanel* openPasswordDialog(const UserDialogContext& context, const User& user) {
    // Unlike the editor this dialog has no class of its own: its state lives in the lambdas below,
    // and the disabled Save button stands for "a save is running".
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("passwordDialogContent"));
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    v->addWidget(
        themedLabel(QStringLiteral("Change Password - ") + user.name, TextStyle::titleLarge, 800, false, content));
    AppTextFieldOptions options;
    options.name = QStringLiteral("newPasswordField");
    options.obscureText = true;
    auto* field = new AppTextField(QStringLiteral("New Password"), options, content);
    v->addWidget(field);
    auto* cancel =
        new AppButton(AppButton::Role::text, QStringLiteral("passwordDialogCancel"), QString(), nullptr, content);
    auto* save =
        new AppButton(AppButton::Role::filled, QStringLiteral("passwordDialogSave"), QString(), nullptr, content);
    KeyboardActionScope::bindLabel(cancel, context.settings, QStringLiteral("Cancel"), QStringLiteral("Esc"));
    KeyboardActionScope::bindLabel(save, context.settings, QStringLiteral("Save"), QStringLiteral("S"));
    v->addLayout(buttonRow(cancel, save));

    // The lambdas are made before the panel exists, because the panel is opened with the scope
    // that holds them. They share this cell, which is filled once showPanel returns; it reads as
    // null before that and again after the panel is destroyed.
    auto panelGuard = std::make_shared<QPointer<ModalPanel>>();
    AuthViewModel* auth = context.auth;
    const QString userId = user.id;
    // The new credentials are derived on a worker; meanwhile the dialog
    // takes no second save.
    QPointer<AppButton> saveButton(save);
    // The id and the view model are captured on their own, since the context and user references
    // may be gone when Save is pressed.
    auto doSave = [panelGuard, auth, userId, field, saveButton] {
        // The button's enabled state is checked here too, because the keyboard actions reach this
        // code without going through the button.
        if (!*panelGuard || !saveButton || !saveButton->isEnabled()) return;
        saveButton->setEnabled(false);
        // Blanks around the password are removed before it is sent: " abc " is stored as "abc".
        auth->resetUserPasswordAsync(userId, field->text().trimmed())
            .then(saveButton.data(), [panelGuard, saveButton](QFuture<std::optional<QString>> done) {
                // The button is freed before the outcome is looked at, so every failure path
                // leaves a dialog that can save again. If the panel is gone by then, the result is
                // dropped without a message.
                if (saveButton) saveButton->setEnabled(true);
                if (!*panelGuard) return;
                std::optional<QString> failure;
                try {
                    failure = done.result();
                } catch (const std::exception& e) {
                    failure = shownErrorText(e);
                }
                if (failure)
                    AppMessenger::showMessage(*failure, true);
                else
                    (*panelGuard)->accept();
            });
    };
    auto doCancel = [panelGuard] {
        if (*panelGuard) (*panelGuard)->reject();
    };
    auto* scope = new KeyboardActionScope(content, context.settings, doSave, doCancel, doSave);
    QObject::connect(save, &QPushButton::clicked, content, doSave);
    QObject::connect(cancel, &QPushButton::clicked, content, doCancel);
    *panelGuard = showPanel(context.host, scope, QStringLiteral("passwordDialog"), 420);
    // Focus is requested after the panel is open, so the user can type the password at once.
    if (field->lineEdit()) field->lineEdit()->setFocus(Qt::PopupFocusReason);
    return *panelGuard;
}

// ---------------------------------------------------------------- delete confirmation

ModalPanel* openDeleteConfirmation(const UserDialogContext& context, const User& user) {
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    v->addWidget(themedLabel(QStringLiteral("Delete ") + user.name + QStringLiteral("?"), TextStyle::titleLarge, 800,
                             false, content));
    v->addWidget(themedLabel(QStringLiteral("This removes the local user from this device."), TextStyle::bodyMedium,
                             400, false, content));
    auto* cancel =
        new AppButton(AppButton::Role::text, QStringLiteral("deleteUserCancel"), QString(), nullptr, content);
    auto* confirm =
        new AppButton(AppButton::Role::filled, QStringLiteral("deleteUserConfirm"), QString(), nullptr, content);
    KeyboardActionScope::bindLabel(cancel, context.settings, QStringLiteral("Cancel"), QStringLiteral("Esc"));
    KeyboardActionScope::bindLabel(confirm, context.settings, QStringLiteral("Delete"), QStringLiteral("Enter"));
    v->addLayout(buttonRow(cancel, confirm));
    auto panelGuard = std::make_shared<QPointer<ModalPanel>>();
    // Both answers only close the panel. The deletion hangs on the accepted signal below, so
    // button and keyboard lead to the same single place.
    auto yes = [panelGuard] {
        if (*panelGuard) (*panelGuard)->accept();
    };
    auto no = [panelGuard] {
        if (*panelGuard) (*panelGuard)->reject();
    };
    auto* scope = new KeyboardActionScope(content, context.settings, yes, no);
    QObject::connect(confirm, &QPushButton::clicked, content, yes);
    QObject::connect(cancel, &QPushButton::clicked, content, no);
    *panelGuard = showPanel(context.host, scope, QStringLiteral("deleteUserDialog"), 400);
    // Any way of closing other than "Delete" is a no.
    QPointer<QWidget> host(context.host);
    AuthViewModel* auth = context.auth;
    const QString userId = user.id;
    // The host is the context here, so the handler is dropped if the host is destroyed. The id was
    // copied, as the user reference need not outlive this function. deleteUser returns a text only
    // on failure, and success shows nothing here.
    QObject::connect(*panelGuard, &ModalPanel::accepted, context.host, [host, auth, userId] {
        if (!host) return;
        if (const auto failure = auth->deleteUser(userId)) AppMessenger::showMessage(*failure, true);
    });
    return *panelGuard;
}

// ---------------------------------------------------------------- per-user permissions

ModalPanel* openUserPermissions(const UserDialogContext& context, const User& user) {
    // As in the editor, the host is tested after the service call, before its window is used for
    // the height.
    QPointer<QWidget> host(context.host);
    const PermissionMap effective = context.roles->effectivePermissions(user);
    if (!host) return nullptr;
    // A working copy shared by all the switches and the save handler. Flipping a switch changes
    // only this map; on Cancel it is let go and the stored permissions stay as they were.
    auto edited = std::make_shared<PermissionMap>(effective);
    const bool fixed = RolePermissionService::hasFixedGrants(user.role);
    // Trimmed and lower-cased, so " Owner " counts as owner. The flag only picks the text shown
    // for a role with fixed grants; whether grants are fixed is decided by hasFixedGrants.
    const bool owner = user.role.trimmed().toLower() == QLatin1String("owner");

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("userPermissionsContent"));
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    v->addWidget(themedLabel(QStringLiteral("Permissions - ") + user.name, TextStyle::titleLarge, 800, false, content));
    // The list takes 65 percent of the window height but at least 240: a window of 800 gives 520,
    // one of 300 would give 195 and so gets 240. The text for fixed roles uses half of the value.
    const int height = qMax(240, static_cast<int>(context.host->window()->height() * 0.65));
    if (fixed) {
        auto* text = themedLabel(owner ? QStringLiteral("Owner always has full access and cannot be restricted.")
                                       : roleDescription(QStringLiteral("admin")),
                                 TextStyle::bodyMedium, 500, false, content);
        text->setObjectName(QStringLiteral("userPermissionsFixed"));
        text->setAlignment(Qt::AlignCenter);
        text->setMinimumHeight(height / 2);
        v->addWidget(text);
    } else {
        auto* scroll = new QScrollArea(content);
        scroll->setObjectName(QStringLiteral("userPermissionsList"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setFixedHeight(height);
        auto* list = new QWidget(scroll);
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 8, 0);
        for (const QString& key : RolePermissionService::permissionKeys()) {
            auto* sw = new SwitchButton;
            sw->setObjectName(QStringLiteral("userPermission_") + key);
            // A key missing from the effective permissions shows as off. It enters the map only
            // when its switch is flipped, because the connection follows the first setChecked.
            sw->setChecked(edited->value(key, false));
            QObject::connect(sw, &QAbstractButton::toggled, sw, [edited, key](bool on) { edited->insert(key, on); });
            const QString label = RolePermissionService::permissionLabel(key);
            // A permission without a label is listed under its key, so its row never appears
            // without a title.
            rows->addWidget(switchRow(sw, label.isEmpty() ? key : label, {}, list));
        }
        rows->addStretch(1);
        scroll->setWidget(list);
        v->addWidget(scroll, 1);
    }
    auto* cancel =
        new AppButton(AppButton::Role::text, QStringLiteral("userPermissionsCancel"), QString(), nullptr, content);
    cancel->setText(QStringLiteral("Cancel"));
    auto* save =
        new AppButton(AppButton::Role::filled, QStringLiteral("userPermissionsSave"), QString(), nullptr, content);
    save->setText(QStringLiteral("Save"));
    // For a role with fixed grants there are no switches and so nothing to store; the dialog is
    // then for reading only and Save cannot be clicked.
    save->setEnabled(!fixed);
    v->addLayout(buttonRow(cancel, save));
    auto* panel = showPanel(context.host, content, QStringLiteral("userPermissionsDialog"), kPermissionsWidth);
    QObject::connect(cancel, &QPushButton::clicked, panel, &ModalPanel::reject);
    QObject::connect(save, &QPushButton::clicked, panel, &ModalPanel::accept);
    AuthViewModel* auth = context.auth;
    RolePermissionService* roles = context.roles;
    // Copied along with the pointers, because the handler runs after this function has returned
    // and must not reach back into the context reference.
    const auto changed = context.changed;
    QObject::connect(panel, &ModalPanel::accepted, context.host, [host, auth, roles, edited, user, changed] {
        if (!host) return;
        try {
            // The acting user is read when the panel is accepted, not when it was opened. Without
            // one the throw leaves the block before anything is saved.
            const auto& acting = auth->currentUser();
            if (!acting) throw AppError::state(QStringLiteral("No active user"));
            // The order matters: changed() and the success message come only after the save has
            // returned, so a save that throws reaches neither. The callback is optional and is
            // tested before the call.
            roles->saveUserPermissions(*acting, *edited, user);
            if (changed) changed();
            AppMessenger::showMessage(QStringLiteral("User permissions saved."));
        } catch (const std::exception&) {
            AppMessenger::showMessage(QStringLiteral("Unable to save user permissions."), true);
        }
    });
    return panel;
}

}  // namespace qpos
