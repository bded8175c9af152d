/*
 * Builds the sign-in card and drives one attempt at a time from the fields to the hand-over.
 * Nearly all visible state is derived in refreshState(), which runs on each change signal of the
 * two view models and after each change of the screen's own flags. submit() validates and starts
 * the asynchronous sign-in, finishSubmit() judges its result, and endSubmit() opens the form
 * again. Three flags hold back overlapping work: submitting_, handOverPending_ and
 * fallbackScheduled_. Work that is deferred or may outlive the screen holds it through a QPointer
 * and checks that before touching members. Size and colours run separately, through applyLayout()
 * and applyColors().
 */
#include "presentation/screens/auth/login_screen.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFrame>
#include <QFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

#include "models/store_settings.h"
#include "presentation/screens/auth/device_admin_prompt.h"
#include "presentation/screens/auth/sync_account_dialog.h"
#include "utils/background.h"
#include "utils/responsive.h"
#include "utils/validators.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/app_card.h"
#include "viewmodels/sync_account_rules.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/icons.h"
#include "widgets/surface.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace {

// Adapts the shared rule to a field validator: "no problem" becomes an empty string, otherwise the
// message is passed on. The label is captured by value because the returned function outlives this
// call.
FieldValidator required(const QString& label) {
    return [label](const QString& text) { return Validators::requiredField(text, label).value_or(QString()); };
}

// Labels start centred and wrapping; callers that need another alignment set it afterwards, as the
// title, the hint and the greeting do. The role is stored as a dynamic property, and a null role
// or name is skipped.
QLabel* makeLabel(const QString& text, const char* role, QWidget* parent, const char* name = nullptr) {
    auto* l = new QLabel(text, parent);
    if (role) l->setProperty("role", QString::fromLatin1(role));
    if (name) l->setObjectName(QString::fromLatin1(name));
    l->setAlignment(Qt::AlignHCenter);
    l->setWordWrap(true);
    return l;
}

}  // namespace

// The view models are kept by reference and by raw pointer and are not owned, so both must outlive
// the screen. The order inside matters: applyColors(), refreshState() and applyLayout() touch
// widgets from all over the card, so they run only once everything has been created.
LoginScreen::LoginScreen(AuthViewModel& auth, SettingsViewModel* settings, std::function<void()> onSignedIn,
                         std::function<void()> onSignedInRefresh, QWidget* parent)
    : QWidget(parent),
      auth_(auth),
      settings_(settings),
      onSignedIn_(std::move(onSignedIn)),
      onSignedInRefresh_(std::move(onSignedInRefresh)),
      dark_(isDarkTheme()) {
    setObjectName(QStringLiteral("loginScreen"));
    onThemeChanged(this, [this](bool dark) {
        dark_ = dark;
        applyColors();
        update();
    });

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("loginScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither the viewport nor the body may fill its own background, or it would cover the
    // backdrop that paintEvent() draws on the screen behind them.
    scroll_->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll_);

    body_ = new QWidget;
    body_->setObjectName(QStringLiteral("loginBody"));
    body_->setAutoFillBackground(false);
    bodyLayout_ = new QVBoxLayout(body_);
    scroll_->setWidget(body_);

    card_ = new QFrame(body_);
    card_->setObjectName(QStringLiteral("loginCard"));
    auto* col = new QVBoxLayout(card_);
    col->setSpacing(10);
    col->addStretch(1);  // the compact card is taller than its content: centre it
    bodyLayout_->addWidget(card_, 0, Qt::AlignCenter);

    logo_ = new IconTile("store", 86, 24, 43, card_);
    logo_->setObjectName(QStringLiteral("loginLogo"));
    col->addWidget(logo_, 0, Qt::AlignHCenter);
    col->addSpacing(6);  // the greeting clear of the logo's tile

    auto* welcome = makeLabel(QStringLiteral("Welcome to"), "muted", card_, "loginWelcome");
    QFont italic = welcome->font();
    italic.setItalic(true);
    welcome->setFont(italic);
    // Squeezed by a short window, the greeting gives up space above it, never
    // its distance from the logo.
    welcome->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    col->addWidget(welcome);
    col->addWidget(makeLabel(QStringLiteral("Quorvel POS"), "headline", card_, "loginProductName"));
    col->addWidget(
        makeLabel(QStringLiteral("Smart retail operations for\nmodern businesses"), "muted", card_, "loginTagline"));
    col->addSpacing(8);

    auto* title = makeLabel(QStringLiteral("Login to your account"), "title", card_, "loginTitle");
    title->setAlignment(Qt::AlignLeft);
    col->addWidget(title);
    hint_ = makeLabel(QString(), "muted", card_, "loginHint");
    hint_->setAlignment(Qt::AlignLeft);
    col->addWidget(hint_);

    modeToggle_ = new QWidget(card_);
    modeToggle_->setObjectName(QStringLiteral("loginModeToggle"));
    auto* toggle = new QHBoxLayout(modeToggle_);
    toggle->setContentsMargins(0, 4, 0, 4);
    toggle->setSpacing(8);
    modeGroup_ = new QButtonGroup(this);
    // Exclusive checking keeps exactly one of the two buttons down once one is checked;
    // refreshState() relies on this when it moves the check.
    modeGroup_->setExclusive(true);
    passwordMode_ = new QPushButton(modeToggle_);
    passwordMode_->setObjectName(QStringLiteral("loginModePassword"));
    pinMode_ = new QPushButton(modeToggle_);
    pinMode_->setObjectName(QStringLiteral("loginModePin"));
    for (QPushButton* b : {passwordMode_, pinMode_}) {
        b->setCheckable(true);
        b->setAutoDefault(false);
        b->setMinimumHeight(44);
        modeGroup_->addButton(b);
        toggle->addWidget(b, 1);
    }
    // Bound to clicked, not toggled: refreshState() calls setChecked() itself, and that must not
    // lead back into setMode().
    connect(passwordMode_, &QPushButton::clicked, this, [this] { setMode(Mode::password); });
    connect(pinMode_, &QPushButton::clicked, this, [this] { setMode(Mode::pin); });
    col->addWidget(modeToggle_);

    username_ = new AppTextField(QStringLiteral("Username"),
                                 {.hint = QStringLiteral("Enter your username"),
                                  .prefixIcon = "account-outline",
                                  .validator = required(QStringLiteral("Username")),
                                  .name = QStringLiteral("loginUsernameField")},
                                 card_);
    password_ = new AppTextField(QStringLiteral("Password"),
                                 {.hint = QStringLiteral("Enter your password"),
                                  .prefixIcon = "lock-outline",
                                  .validator = required(QStringLiteral("Password")),
                                  .obscureText = true,
                                  .name = QStringLiteral("loginPasswordField")},
                                 card_);
    pin_ = new AppTextField(QStringLiteral("PIN"),
                            {.hint = QStringLiteral("Enter your PIN"),
                             .prefixIcon = "dialpad",
                             .keyboard = KeyboardType::number,
                             .validator = required(QStringLiteral("PIN")),
                             .obscureText = true,
                             .name = QStringLiteral("loginPinField")},
                            card_);
    // The pattern lets through digits only, but also the empty text, so the user can clear the
    // field. An empty PIN is caught later by the field's own required rule, when submit()
    // validates.
    pin_->lineEdit()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), pin_->lineEdit()));
    for (AppTextField* f : {username_, password_, pin_}) {
        col->addWidget(f);
        connect(f, &AppTextField::submitted, this, [this] { submit(); });
    }

    // The administrator set-up offer, shown only while it is needed.
    adminSetupBox_ = new QFrame(card_);
    adminSetupBox_->setObjectName(QStringLiteral("loginAdminSetup"));
    auto* setupCol = new QVBoxLayout(adminSetupBox_);
    setupCol->setContentsMargins(14, 12, 14, 12);
    setupCol->setSpacing(8);
    auto* setupText = new QLabel(QStringLiteral("The administrator account \"quorveladmin\" has no password yet. "
                                                "Set it to sign in."),
                                 adminSetupBox_);
    setupText->setObjectName(QStringLiteral("loginAdminSetupText"));
    setupText->setWordWrap(true);
    setupCol->addWidget(setupText);
    adminSetupButton_ = new QPushButton(QStringLiteral("Set Administrator Password"), adminSetupBox_);
    adminSetupButton_->setObjectName(QStringLiteral("loginSetAdminPassword"));
    adminSetupButton_->setProperty("variant", QStringLiteral("outlined"));
    adminSetupButton_->setAutoDefault(false);
    adminSetupButton_->setMinimumHeight(44);
    // The callback is looked up at the click, not now, because setAdminSetup() supplies it after
    // construction and may replace it.
    connect(adminSetupButton_, &QPushButton::clicked, this, [this] {
        if (adminSetup_.open) adminSetup_.open();
    });
    setupCol->addWidget(adminSetupButton_);
    // The card may scroll, but the offer is never squeezed: its button stays whole.
    adminSetupBox_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Hidden explicitly from the start, since offersAdminSetup() reads this flag even before
    // anyone has called setAdminSetup().
    adminSetupBox_->hide();
    col->addWidget(adminSetupBox_);

    loginButton_ = new QPushButton(card_);
    loginButton_->setObjectName(QStringLiteral("loginButton"));
    loginButton_->setDefault(true);
    connect(loginButton_, &QPushButton::clicked, this, [this] { submit(); });
    col->addSpacing(4);
    col->addWidget(loginButton_);

    localHostButton_ = new AppButton(AppButton::Role::text, QStringLiteral("loginLocalHostButton"),
                                     QStringLiteral("Join Local Host Network"), "magnify", card_);
    connect(localHostButton_, &QPushButton::clicked, this, [this] {
        if (openLocalHostNetwork_) openLocalHostNetwork_();
    });
    col->addWidget(localHostButton_, 0, Qt::AlignHCenter);
    syncAccount_ = new QPushButton(QStringLiteral("Sync Account"), card_);
    syncAccount_->setObjectName(QStringLiteral("loginSyncAccount"));
    syncAccount_->setProperty("variant", QStringLiteral("outlined"));
    syncAccount_->setAutoDefault(false);
    syncAccount_->setMinimumHeight(46);
    connect(syncAccount_, &QPushButton::clicked, this, [this] { openSyncAccount(); });
    col->addSpacing(2);
    col->addWidget(syncAccount_);
    syncNote_ = makeLabel(QStringLiteral("Offline Only works without setup. To upgrade, sync with an 8-digit code and "
                                         "existing local data will upload when online."),
                          "caption", card_, "loginSyncNote");
    col->addWidget(syncNote_);

    status_ = makeLabel(QString(), "caption", card_, "loginStatus");
    col->addSpacing(4);
    col->addWidget(status_);
    col->addStretch(1);

    // Both signals lead to the same full refresh, so it does not matter which view model changes
    // first. The screen is the context object, so the connections end with it.
    connect(&auth_, &AuthViewModel::changed, this, [this] { refreshState(); });
    if (settings_) connect(settings_, &SettingsViewModel::changed, this, [this] { refreshState(); });

    applyColors();
    refreshState();
    applyLayout();
}

LoginScreen::~LoginScreen() = default;

// Returns a pointer into the settings view model's own data, not a copy, or null when there is no
// view model or nothing is loaded. Callers fetch it anew for each use; finishSubmit() does so
// right after reloading, because an older pointer might no longer hold.
const StoreSettings* LoginScreen::currentSettings() const {
    if (!settings_ || !settings_->settings()) return nullptr;
    return &*settings_->settings();
}

// True only for a terminal that joins somebody else's host: the mode must be local network, the
// terminal must not be the host itself, and a host address must be entered. An address of blanks
// alone counts as none, so "local_network" with "  " gives false.
bool LoginScreen::isLocalHostClient(const StoreSettings* s) {
    return s && s->kdsConnectionMode == QLatin1String("local_network") && !s->kdsLocalHostEnabled &&
           !s->kdsHostIp.trimmed().isEmpty();
}

// Either condition is enough, and null settings give false, which leaves only the password mode.
bool LoginScreen::pinAvailable(const StoreSettings* s) { return isLocalHostClient(s) || (s && s->enableBackendSync); }

// Choosing the current mode again still refreshes, so the buttons and fields are brought back in
// line with mode_. A real change first clears old error marks, as they belong to an attempt in the
// other mode. Focus moves only on a visible screen; otherwise showEvent() sets it when the screen
// appears.
void LoginScreen::setMode(Mode mode) {
    if (mode_ == mode) {
        refreshState();
        return;
    }
    mode_ = mode;
    for (AppTextField* f : {username_, password_, pin_}) f->clearError();
    refreshState();
    AppTextField* first = mode_ == Mode::pin ? pin_ : username_;
    if (isVisible()) first->setFocus(Qt::OtherFocusReason);
}

// Recomputes every state-dependent text, visibility and enabled flag from the settings, the view
// model and the screen's flags. It may be called at any time and any number of times. Code that
// changes mode_, submitting_, handOverPending_ or adminCheck_ has to call it afterwards, or the
// card keeps showing the old state.
void LoginScreen::refreshState() {
    const StoreSettings* s = currentSettings();
    const bool hostClient = isLocalHostClient(s);
    const bool available = pinAvailable(s);
    // mode_ alone does not decide what is shown. If PIN login has just become unavailable, mode_
    // is still pin until the fallback below runs, but the password fields already appear.
    const bool pinActive = available && mode_ == Mode::pin;
    const bool syncOn = s && s->enableBackendSync;

    // The flag keeps several refreshes within one frame from queuing several fallbacks. The timer
    // checks the condition again, since the settings may have made PIN login available in the
    // meantime.
    if (!available && mode_ == Mode::pin && !fallbackScheduled_) {
        // Back to the password mode one frame later, if the screen still exists.
        fallbackScheduled_ = true;
        QPointer<LoginScreen> self(this);
        QTimer::singleShot(0, this, [self] {
            if (!self) return;
            self->fallbackScheduled_ = false;
            if (!pinAvailable(self->currentSettings()) && self->mode_ == Mode::pin) self->setMode(Mode::password);
        });
    }

    QString hint;
    // The first match wins. A joined terminal with no known users is therefore told to use a
    // backend-created account, not to switch to PIN, unless PIN mode is already active.
    if (pinActive)
        hint = hostClient ? QStringLiteral("Use PIN login from the local host.")
                          : QStringLiteral("Use your synced POS PIN.");
    else if (auth_.users().isEmpty())
        hint = QStringLiteral("Use a backend-created account to continue.");
    else if (hostClient)
        hint = QStringLiteral("Use Host login or switch to PIN.");
    else
        hint = syncOn ? QStringLiteral("Offline-ready synced users can login.")
                      : QStringLiteral("Use a local username and password.");
    hint_->setText(hint);

    modeToggle_->setVisible(available);
    passwordMode_->setText(QStringLiteral("Password"));
    pinMode_->setText(hostClient ? QStringLiteral("PIN via Host") : QStringLiteral("PIN"));
    // In an exclusive group the checked button cannot be unchecked directly, so going from
    // password to PIN the first call has no effect. It is the second call, checking the PIN
    // button, that releases the other one.
    passwordMode_->setChecked(!pinActive);
    pinMode_->setChecked(pinActive);
    for (QPushButton* b : {passwordMode_, pinMode_}) {
        const QString variant = b->isChecked() ? QString() : QStringLiteral("outlined");
        // A changed dynamic property does not restyle a widget by itself, so the style is removed
        // and applied again. The comparison saves that work on the many refreshes that change
        // nothing here; an unset property reads as empty and so equals the plain variant.
        if (b->property("variant").toString() != variant) {
            b->setProperty("variant", variant);
            b->style()->unpolish(b);
            b->style()->polish(b);
        }
    }

    username_->setVisible(!pinActive);
    password_->setVisible(!pinActive);
    pin_->setVisible(pinActive);

    const bool loading = auth_.isLoading();
    loginButton_->setText(loading     ? QStringLiteral("Signing in...")
                          : pinActive ? QStringLiteral("Login with PIN")
                                      : QStringLiteral("Login"));
    // handOverPending_ is needed besides submitting_: after a successful sign-in submitting_ is
    // already false while the hand-over still waits for its timer, and a second sign-in must not
    // start in that gap.
    loginButton_->setEnabled(!loading && !submitting_ && !handOverPending_);
    loginButton_->setCursor(loginButton_->isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    syncAccount_->setVisible(adminCheck_ != nullptr);
    syncNote_->setVisible(adminCheck_ != nullptr);
    syncAccount_->setEnabled(!loading && !submitting_ && !handOverPending_);

    QString status;
    // Backend sync is tested before the local host, so a terminal with both shows the sync text
    // here while the button below still reads as connected.
    if (syncOn)
        status = QStringLiteral("Offline-ready synced users can login.");
    else if (hostClient)
        status = QStringLiteral("Local Host network ready. PIN login is available.");
    else
        status = QStringLiteral("Using Offline Only local POS users.");
    status_->setText(status);
    localHostButton_->setLabel(hostClient ? QStringLiteral("Local Host Connected")
                                          : QStringLiteral("Join Local Host Network"));
    localHostButton_->setGlyph(hostClient ? "lan-connect" : "magnify");
}

// Starts one attempt with either the PIN or the user name and password. The guard is needed even
// though the button is disabled meanwhile, because the Enter key in a field and outside callers
// arrive here too.
void LoginScreen::submit() {
    if (submitting_ || handOverPending_ || auth_.isLoading()) return;
    const StoreSettings* s = currentSettings();
    const bool byPin = pinAvailable(s) && mode_ == Mode::pin;

    QList<AppTextField*> fields = byPin ? QList<AppTextField*>{pin_} : QList<AppTextField*>{username_, password_};
    AppTextField* firstInvalid = nullptr;
    // validate() stands first in the condition so that it runs for each field and each can show
    // its error. With both user name and password empty, both are marked and the user name gets
    // the focus.
    for (AppTextField* f : fields)
        if (!f->validate() && !firstInvalid) firstInvalid = f;
    if (firstInvalid) {
        firstInvalid->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Fields that are not part of this attempt lose any old error, so it does not reappear when
    // the mode is switched.
    for (AppTextField* f : {username_, password_, pin_})
        if (!fields.contains(f)) f->clearError();

    // Set before the call below, so that a change signal sent during that call finds the form
    // already locked.
    submitting_ = true;
    refreshState();

    QFuture<bool> attempt;
    // Covers only a failure while starting the attempt: the form is unlocked and the exception
    // goes on to the caller. A failure during the sign-in itself arrives through the future
    // instead.
    try {
        attempt =
            byPin ? auth_.loginWithPinAsync(pin_->text()) : auth_.loginAsync(username_->text(), password_->text());
    } catch (...) {
        endSubmit();
        throw;
    }
    QPointer<LoginScreen> self(this);
    // With the screen as context the continuation runs on the screen's thread, so it may touch
    // widgets. It takes the whole future rather than a bool, because a continuation taking the
    // plain value would be skipped if the sign-in threw, and submitting_ would then stay set.
    attempt.then(this, [self, byPin](QFuture<bool> done) {
        if (!self) return;
        try {
            const bool ok = done.result();  // rethrows a failure of the sign-in
            self->finishSubmit(ok, byPin);
        } catch (...) {
            // self is tested again because finishSubmit() also runs inside this try and calls out
            // to view models. The failure is reported whether or not the screen is still there.
            if (self) self->endSubmit();
            reportBackgroundFailure(QStringLiteral("Login"), std::current_exception(), FailureMode::CrashLog);
        }
    });
}

// Each way through ends in endSubmit(), except when the screen is destroyed during the logout. A
// new branch must keep to that, or the form stays locked.
void LoginScreen::finishSubmit(bool ok, bool byPin) {
    Q_UNUSED(byPin);
    if (!ok) {
        const auto& message = auth_.errorMessage();
        const QString text = message && !message->trimmed().isEmpty() ? *message : QStringLiteral("Login failed");
        showFailure(text);
        endSubmit();
        return;
    }

    // Reloaded before the checks below, so that the display flags are judged by the settings as
    // they stand after the sign-in. The pointer is fetched only after that.
    if (settings_) settings_->loadSettings();
    const StoreSettings* s = currentSettings();
    const QString role = auth_.role();
    const QString outputMode =
        s && !s->kitchenOutputMode.isEmpty() ? s->kitchenOutputMode : QStringLiteral("kitchen_device");
    // Needs the module, loaded settings, the display flag and an output mode other than printing.
    // With everything enabled but the output mode "print_kot", a kitchen user is still refused. An
    // empty output mode counts as "kitchen_device", which allows the display.
    const bool kitchenAllowed = auth_.isModuleEnabled(QStringLiteral("kitchen_display")) && s &&
                                s->enableKitchenDisplay && outputMode != QLatin1String("print_kot");
    const bool orderDisplayAllowed =
        auth_.isModuleEnabled(QStringLiteral("order_display")) && s && s->enableOrderDisplay;
    const bool kitchenUser = role == QLatin1String("kitchen");
    const bool orderDisplayUser = role == QLatin1String("order_display");

    // Only these two roles depend on the flags; for other roles both conditions are false and the
    // hand-over goes on. Without settings both flags are false, so these two roles are then
    // refused.
    if ((kitchenUser && !kitchenAllowed) || (orderDisplayUser && !orderDisplayAllowed)) {
        QPointer<LoginScreen> self(this);
        // The sign-in has already succeeded at this point, so it has to be undone before the
        // refusal is shown. Signing out may make listeners replace this screen, hence the check
        // right after it.
        auth_.logout();
        if (!self) return;
        showFailure(orderDisplayUser ? QStringLiteral("Order Display is currently disabled in Settings.")
                                     : QStringLiteral("Kitchen Display is currently disabled in Settings."));
        endSubmit();
        return;
    }

    // Set before endSubmit() below clears submitting_, so there is no moment at which the login
    // button is enabled between the two.
    handOverPending_ = true;
    QPointer<LoginScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        // Cleared before the callbacks run, so the form is usable again if the caller keeps this
        // screen.
        self->handOverPending_ = false;
        self->refreshState();
        // Copies: the callbacks may replace (and delete) this screen.
        auto refresh = self->onSignedInRefresh_;
        auto signedIn = self->onSignedIn_;
        if (refresh) refresh();
        if (signedIn) signedIn();
    });
    endSubmit();
}

// The pointer is only stored and not owned: the check must outlive the screen or be withdrawn by
// passing null. The refresh shows or hides the sync action to match.
void LoginScreen::setDeviceAdminCheck(DeviceAdminCheck* check) {
    adminCheck_ = check;
    refreshState();
}

// Three steps in a chain: approval, code entry, then the follow-up after a successful pairing.
// Each step runs later than the one before it, and the screen may be gone by then, so each
// callback checks self first.
void LoginScreen::openSyncAccount() {
    if (!adminCheck_ || auth_.isLoading() || submitting_ || handOverPending_) return;
    QPointer<LoginScreen> self(this);
    DeviceAdminPrompt::ask(
        this, *adminCheck_,
        QStringLiteral(
            "Pairing ties this terminal to a backend account. An administrator of this terminal approves it."),
        [self](const PrivilegedApprover&) {
            if (!self) return;
            SyncAccountDialog::open(
                self,
                [self](const QString& code) -> QFuture<std::optional<QString>> {
                    // An empty optional would mean success, so a vanished screen answers with a
                    // present, though empty, failure text and the pairing does not count as done.
                    if (!self) return QtFuture::makeReadyFuture(std::optional<QString>(QString()));
                    return self->auth_.syncDeviceWithCode(code);
                },
                SyncAccountRules::failureMessage,
                [self] {
                    if (!self) return;
                    // The pairing may have changed the store settings, so they are read again,
                    // which can also open PIN mode. Reloading notifies listeners, so self is
                    // checked once more before the fields are touched.
                    if (self->settings_) self->settings_->loadSettings();
                    if (!self) return;
                    // Pairing signs nobody in. The fields are emptied so that the user enters an
                    // account afresh instead of sending leftovers of an earlier attempt.
                    self->username_->setText(QString());
                    self->password_->setText(QString());
                    AppMessenger::showSnackBar(QStringLiteral("Account sync successful. You can now login offline."),
                                               SnackBarStyle::Success);
                });
        });
}

void LoginScreen::endSubmit() {
    submitting_ = false;
    refreshState();
}

void LoginScreen::showFailure(const QString& text) { AppMessenger::showMessage(text, true); }

void LoginScreen::setAdminSetup(AdminSetup setup) {
    adminSetup_ = std::move(setup);
    refreshAdminSetup();
}

// Both callbacks must be set, so a default AdminSetup hides the offer. needed() comes last, is
// called only when both exist, and its answer is not cached; a changed answer shows only after the
// next call of this method.
void LoginScreen::refreshAdminSetup() {
    adminSetupBox_->setVisible(adminSetup_.needed && adminSetup_.open && adminSetup_.needed());
}

// isHidden() reads the box's own flag, so the answer is right even while the whole screen is not
// on display; isVisible() would be false then.
bool LoginScreen::offersAdminSetup() const { return !adminSetupBox_->isHidden(); }

// Uses the same condition as refreshState(), so the focus never goes to a PIN field that is hidden
// because PIN login is unavailable.
QWidget* LoginScreen::initialFocusField() const {
    const AppTextField* field = pinAvailable(currentSettings()) && mode_ == Mode::pin ? pin_ : username_;
    return field->lineEdit();
}

void LoginScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // After the page's own focus step: the first field wins.
    QPointer<LoginScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible()) self->initialFocusField()->setFocus(Qt::OtherFocusReason);
    });
}

// Depends on both dark_ and layoutSize_, so it runs after a theme change and again when
// applyLayout() moves to another size class.
void LoginScreen::applyColors() {
    const ColorTokens& t = AppTheme::tokens(dark_);
    syncAccount_->setIcon(QIcon(glyphPixmap("cloud-sync", 20, t.primary)));
    // The corner radius and glyph follow the side in whole numbers: 86 gives 24 and 43, the values
    // the tile was created with, and 74 gives 20 and 37.
    const int side = layoutSize_ == LayoutSize::wide ? 86 : 74;
    // The brand's mark: its blue into its sky blue, the glyph on it.
    logo_->setShape(side, side * 28 / 100, side / 2);
    logo_->setGradient(t.primary, t.secondary);
    logo_->setIconColor(t.onPrimary);
    // Compact, the card is the page (the page paints the card's colour under it).
    const bool compact = layoutSize_ == LayoutSize::compact;
    setSurface(card_, compact ? Surface::none : Surface::card);
    setSurface(adminSetupBox_, Surface::tinted(StatusTone::primary));
    if (compact)
        removeShadow(card_);
    else
        applyShadow(card_, AppShadows::medium(t.dark), Radius::lg);
    update();
}

// Chooses the size class, then sets margins and card bounds. Each branch must undo what the other
// set, because the same card passes between them as the window is resized.
void LoginScreen::applyLayout() {
    const int windowWidth = window() ? window()->width() : width();
    const int available = width();
    LayoutSize size = LayoutSize::wide;
    // The window and the screen are measured separately, as the screen may fill only part of the
    // window. A screen 619 wide is compact even in a large window; at 620 it can be medium.
    if (Responsive::isMobile(windowWidth) || available < kCompactBelow)
        size = LayoutSize::compact;
    else if (available < Responsive::kDesktopWidth)
        size = LayoutSize::medium;
    const bool changedSize = size != layoutSize_;
    layoutSize_ = size;

    auto* col = static_cast<QVBoxLayout*>(card_->layout());
    const int viewportHeight = scroll_->viewport()->height();
    switch (size) {
    case LayoutSize::compact:
        bodyLayout_->setContentsMargins(0, 0, 0, 0);
        bodyLayout_->setAlignment(card_, Qt::Alignment());
        card_->setMinimumWidth(0);
        // Lifts the fixed width left by the other branch, so the card can fill the page. The
        // minimum height below stretches it to the viewport, while longer content can still grow
        // and scroll.
        card_->setMaximumWidth(QWIDGETSIZE_MAX);
        card_->setMinimumHeight(viewportHeight);
        col->setContentsMargins(20, 28, 20, 24);
        break;
    case LayoutSize::medium:
    case LayoutSize::wide: {
        const bool wide = size == LayoutSize::wide;
        const int sideMargin = wide ? 32 : 24;
        const int vMargin = wide ? 28 : 14;
        bodyLayout_->setContentsMargins(sideMargin, vMargin, sideMargin, vMargin);
        bodyLayout_->setAlignment(card_, Qt::AlignCenter);
        // The card keeps its full width where it fits: at 620 with side margins of 24 there is
        // room for 572, so it gets 560. The inner qMax keeps a very narrow screen from producing a
        // negative width.
        const int w = qMin(kCardWidth, qMax(0, available - 2 * sideMargin));
        card_->setFixedWidth(w);
        card_->setMinimumHeight(0);
        col->setContentsMargins(wide ? 36 : 28, wide ? 32 : 24, wide ? 36 : 28, wide ? 28 : 22);
        break;
    }
    }
    const int mainHeight = size == LayoutSize::wide ? 54 : 50;
    loginButton_->setMinimumHeight(mainHeight);
    loginButton_->setMaximumHeight(mainHeight);
    // Colours, surface and shadow depend only on the class, so ordinary resizing within one class
    // skips them.
    if (changedSize) {
        applyColors();
        // The card's new bounds reach the scroll area now: it fits the body
        // to the viewport again, not to the bounds of the size before.
        body_->updateGeometry();
    }
}

void LoginScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyLayout();
}


// Paints only the backdrop; the card and its content are child widgets drawn on top. Compact
// returns early with a plain fill, as the card has no surface of its own there.
void LoginScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorTokens& t = AppTheme::tokens(dark_);
    if (layoutSize_ == LayoutSize::compact) {
        p.fillRect(rect(), t.card);
        return;
    }
    QLinearGradient g(rect().topLeft(), rect().bottomRight());
    g.setColorAt(0, t.backdropStart);
    g.setColorAt(0.55, t.backdropMiddle);
    g.setColorAt(1, t.backdropEnd);
    p.fillRect(rect(), g);
    // Two large translucent circles reaching past the top-right and
    // bottom-left corners.
    p.setPen(Qt::NoPen);
    const QColor blobA = withOpacity(t.primary, dark_ ? 0.18 : 0.10);
    const QColor blobB = withOpacity(t.secondary, dark_ ? 0.14 : 0.11);
    p.setBrush(blobA);
    // The offsets put 80 of the 260 diameter past the top and the right edge. The lower circle
    // does the same with 100 of its 300 past the left and the bottom edge.
    p.drawEllipse(QRectF(width() - 260 + 80, -80, 260, 260));
    p.setBrush(blobB);
    p.drawEllipse(QRectF(-100, height() - 300 + 100, 300, 300));
}

}  // namespace qpos
