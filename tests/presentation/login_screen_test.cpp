/*
 * Drives the login screen through its named child widgets and checks what the user sees, what the
 * view model holds and which audit rows appear. A test first chooses its settings, then usually
 * calls build(), which creates and shows the screen and makes it the host of the message bar. A
 * sign-in ends later than the click that starts it, so tests wait on a condition and then drain
 * queued calls before claiming that nothing more happened. A derived fixture adds a backend and an
 * administrator check for the pairing dialog.
 */
#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "platform/in_memory_secret_store.h"
#include "presentation/screens/auth/device_admin_prompt.h"
#include "presentation/screens/auth/login_screen.h"
#include "repositories/settings_repository.h"
#include "services/device_admin_check.h"
#include "services/failed_attempt_throttle.h"
#include "services/local_host_control.h"
#include "services/login_service.h"
#include "services/privileged_pin_verifier.h"
#include "services/session_service.h"
#include "support/auth_fixture.h"
#include "support/event_loop.h"
#include "support/message_bar.h"
#include "support/qt_printers.h"
#include "support/theme_check.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"

using namespace qpos;

namespace {

// The members are declared in order of dependence: the login service takes the fixture's users,
// and the screen keeps using the view model and the settings. Destruction runs in reverse, so
// anything new has to stand below what it refers to.
class LoginScreenTest : public ::testing::Test {
protected:
    // The messenger is static state shared by the tests in this process, so it is emptied before
    // each one. Ana can sign in both ways, with the password "pass1" or the PIN "1234".
    void SetUp() override {
        AppMessenger::reset();
        vm = std::make_unique<AuthViewModel>(login, f.roles);
        ana = f.addUser("Ana", "ana", "cashier", "pass1", "1234");
    }
    // The messenger lets go of the screen before the screen is deleted. The last round of events
    // then runs while the view model and the services are still alive.
    void TearDown() override {
        AppMessenger::attachHost(nullptr);
        AppMessenger::reset();
        screen.reset();
        QCoreApplication::processEvents();
    }

    // Backend sync on without an endpoint: PIN mode available, sign-in stays local.
    void enablePin() {
        // settings() holds nothing until a load, and the next line dereferences it. Changing a
        // copy of the loaded settings leaves the other values as they were when the copy is saved.
        settings.loadSettings();
        StoreSettings s = *settings.settings();
        s.enableBackendSync = true;
        settings.save(s);
    }
    // Call this after the settings are chosen. It loads them only when none are held yet, so what
    // enablePin() saved stays in force. A second call replaces the screen with a new one.
    void build() {
        if (!settings.settings()) settings.loadSettings();
        // The two callbacks only count, so a test can tell "never called" from "called once" and
        // "called twice".
        screen = std::make_unique<LoginScreen>(
            *vm, &settings, [this] { ++signedIn; }, [this] { ++refreshed; });
        // At 1366 the screen is in its wide layout. The events processed below let the show and
        // the resize take effect before a test looks at positions or visibility.
        screen->resize(1366, 768);
        screen->show();
        AppMessenger::attachHost(screen.get());
        QCoreApplication::processEvents();
    }
    // Gives the raw editor, which is what simulated keys must be sent to. The result is null when
    // no line edit on the screen has that name.
    QLineEdit* input(const char* name) { return screen->findChild<QLineEdit*>(QString::fromLatin1(name)); }
    // Gives the whole field around the editor; this is where the error text is read.
    AppTextField* field(const char* name) { return screen->findChild<AppTextField*>(QString::fromLatin1(name)); }
    QPushButton* button(const char* name) { return screen->findChild<QPushButton*>(QString::fromLatin1(name)); }
    // A missing or hidden label reads as an empty string, so comparing with a non-empty text also
    // proves that the label is visible.
    QString labelText(const char* name) {
        auto* l = screen->findChild<QLabel*>(QString::fromLatin1(name));
        return l && l->isVisible() ? l->text() : QString();
    }

    test::AuthFixture f;
    // Used without a backend client here, so sign-ins are decided by the local users. The sync
    // fixture below sets one.
    LoginService login{*f.users};
    std::unique_ptr<AuthViewModel> vm;
    InMemorySecretStore secrets;
    SessionService session{secrets};
    SettingsRepository repository{f.db, session, f.audit};
    NoLocalHostControl host;
    SettingsViewModel settings{repository, host};
    std::unique_ptr<LoginScreen> screen;
    User ana;
    int signedIn = 0;
    int refreshed = 0;
};

}  // namespace

// Validation has to stop each of these inputs before a sign-in begins: no busy state, no callback
// and no failed attempt in the audit log.
TEST_F(LoginScreenTest, BlankFieldsShowTheRequiredMessagesAndSendNothing) {
    enablePin();
    build();
    // An empty expected error means that the field must show none, so each row checks the fields
    // that should stay quiet as well as the one that complains.
    struct Case {
        LoginScreen::Mode mode;
        const char* username;
        const char* password;
        const char* pin;
        const char* usernameError;
        const char* passwordError;
        const char* pinError;
    };
    const Case cases[] = {
        {LoginScreen::Mode::password, "", "", "", "Username is required", "Password is required", ""},
        {LoginScreen::Mode::password, "   ", "pass1", "", "Username is required", "", ""},
        {LoginScreen::Mode::password, "ana", "  ", "", "", "Password is required", ""},
        {LoginScreen::Mode::pin, "", "", "", "", "", "PIN is required"},
    };
    // The rows share one screen, so errors left by one row must be gone in the next. Row three
    // ends with "Password is required", and row four, in PIN mode, expects that field to be clear.
    // Spaces count as blank: "   " with "pass1" still gives "Username is required".
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.username) + "/" + c.password + "/" + c.pin);
        screen->setMode(c.mode);
        field("loginUsernameField")->setText(QString::fromLatin1(c.username));
        field("loginPasswordField")->setText(QString::fromLatin1(c.password));
        field("loginPinField")->setText(QString::fromLatin1(c.pin));
        QTest::mouseClick(button("loginButton"), Qt::LeftButton);
        EXPECT_EQ(field("loginUsernameField")->errorText(), c.usernameError);
        EXPECT_EQ(field("loginPasswordField")->errorText(), c.passwordError);
        EXPECT_EQ(field("loginPinField")->errorText(), c.pinError);
        // Checked straight after the click, with no events in between, so a sign-in that had been
        // started would still show as busy.
        EXPECT_FALSE(screen->isSubmitting());
        EXPECT_FALSE(vm->isLoading());
    }
    // Gives anything queued by the clicks a chance to run before the counter and the audit log are
    // read.
    QCoreApplication::processEvents();
    EXPECT_EQ(signedIn, 0);
    EXPECT_TRUE(f.auditRows("LOGIN_FAILED").isEmpty());
    EXPECT_TRUE(f.auditRows("INVALID_PIN").isEmpty());
}

TEST_F(LoginScreenTest, RefusedSignInShowsTheViewModelsMessageAndKeepsTheInput) {
    build();
    field("loginUsernameField")->setText("ana");
    field("loginPasswordField")->setText("wrong");
    // Taken before the failure, so that an error which pushed the card aside or made it taller
    // would show as a different rectangle.
    const QRect cardBefore = screen->findChild<QWidget*>("loginCard")->geometry();
    QTest::mouseClick(button("loginButton"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !screen->isSubmitting(); }));
    // Lets the message bar and any new layout settle before the text and the geometry are
    // compared.
    QCoreApplication::processEvents();
    // Has to stop the test on failure, because the next line dereferences the optional message.
    ASSERT_TRUE(vm->errorMessage().has_value());
    const QString expected = *vm->errorMessage();
    // Without a backend a wrong password reads as an unknown user would.
    EXPECT_EQ(expected, "Incorrect user name or password.");
    // Once, in the message bar: no second copy inside the card, which keeps its place.
    EXPECT_EQ(test::messageBarText(), expected);
    EXPECT_EQ(screen->findChild<QLabel*>("loginError"), nullptr);
    EXPECT_EQ(screen->findChild<QWidget*>("loginCard")->geometry(), cardBefore);
    EXPECT_EQ(field("loginUsernameField")->text(), "ana");
    EXPECT_EQ(field("loginPasswordField")->text(), "wrong");
    EXPECT_TRUE(button("loginButton")->isEnabled());
    QCoreApplication::processEvents();
    EXPECT_EQ(signedIn, 0);
    EXPECT_FALSE(vm->currentUser().has_value());
}

// The sign-in is asked for three times while only one may go through: one callback, one refresh
// and one LOGIN_SUCCESS row.
TEST_F(LoginScreenTest, PinSignInCallsOnSignedInOnceEvenWhenPressedTwice) {
    enablePin();
    build();
    QTest::mouseClick(button("loginModePin"), Qt::LeftButton);
    EXPECT_EQ(screen->mode(), LoginScreen::Mode::pin);
    EXPECT_EQ(button("loginButton")->text(), "Login with PIN");
    EXPECT_EQ(labelText("loginHint"), "Use your synced POS PIN.");
    EXPECT_EQ(labelText("loginStatus"), "Offline-ready synced users can login.");
    EXPECT_FALSE(input("loginUsernameInput")->isVisible());

    // Typed key by key into the editor, as a user would, so the digits pass through the input's
    // own filtering.
    QTest::keyClicks(input("loginPinInput"), "1234");
    QTest::mouseClick(button("loginButton"), Qt::LeftButton);
    QTest::mouseClick(button("loginButton"), Qt::LeftButton);
    // Calling submit() directly does not go through the button, so a disabled button cannot stop
    // it. The screen itself has to ignore a request while one is running.
    screen->submit();
    ASSERT_TRUE(test::waitUntil([&] { return signedIn == 1; }));
    EXPECT_EQ(refreshed, 1);
    ASSERT_TRUE(vm->currentUser().has_value());
    EXPECT_EQ(vm->currentUser()->id, ana.id);
    EXPECT_EQ(f.auditRows("LOGIN_SUCCESS").size(), 1);
    // A second sign-in would finish later than the first, so the queue is emptied before the count
    // is read again.
    test::drainQueuedCalls();
    EXPECT_EQ(signedIn, 1);
}

// The busy state is short, so it is recorded from inside the view model's signal instead of being
// looked for after the click.
TEST_F(LoginScreenTest, BusyStateDisablesTheButtonUntilTheSignInEnds) {
    build();
    field("loginUsernameField")->setText("ana");
    field("loginPasswordField")->setText("pass1");
    // What the button shows whenever the view model reports it is busy (the
    // screen, connected first, has already updated it).
    struct Seen {
        // One snapshot of the screen, taken at a moment when the view model was loading.
        bool submitting;
        bool enabled;
        QString text;
    };
    std::vector<Seen> seen;
    // Slots on the same signal run in the order they were connected. This one comes after the
    // screen's own, so it sees the button as already updated.
    QObject::connect(vm.get(), &AuthViewModel::changed, screen.get(), [&] {
        if (vm->isLoading())
            seen.push_back({screen->isSubmitting(), button("loginButton")->isEnabled(), button("loginButton")->text()});
    });
    QTest::mouseClick(button("loginButton"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return signedIn == 1; }));
    // With no snapshots the loop below would pass without checking anything.
    ASSERT_FALSE(seen.empty());
    for (const Seen& s : seen) {
        EXPECT_TRUE(s.submitting);
        EXPECT_FALSE(s.enabled);
        EXPECT_EQ(s.text, "Signing in...");
    }
    // Once the callback has run, the button must be back to its idle text and usable again.
    EXPECT_FALSE(screen->isSubmitting());
    EXPECT_TRUE(button("loginButton")->isEnabled());
    EXPECT_EQ(button("loginButton")->text(), "Login");
}

TEST_F(LoginScreenTest, EnterInAFieldSubmits) {
    build();
    field("loginUsernameField")->setText("ana");
    field("loginPasswordField")->setText("pass1");
    QLineEdit* password = input("loginPasswordInput");
    // The window is made active first, because focus only takes effect in an active window.
    screen->activateWindow();
    password->setFocus();
    QTest::keyClick(password, Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return signedIn == 1; }));
    EXPECT_EQ(refreshed, 1);
}

// Of the seven keys in "12a-3 4" the letter, the dash and the space are dropped, which leaves
// "1234".
TEST_F(LoginScreenTest, PinFieldMasksAndTakesDigitsOnly) {
    enablePin();
    build();
    screen->setMode(LoginScreen::Mode::pin);
    QLineEdit* pin = input("loginPinInput");
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->echoMode(), QLineEdit::Password);
    QTest::keyClicks(pin, "12a-3 4");
    EXPECT_EQ(pin->text(), "1234");
}

TEST_F(LoginScreenTest, WithoutSyncOrHostThereIsNoPinModeAndPinFallsBack) {
    build();
    // The toggle exists but is hidden, so its visibility is tested and not its absence.
    EXPECT_FALSE(screen->findChild<QWidget*>("loginModeToggle")->isVisible());
    screen->setMode(LoginScreen::Mode::pin);
    // The mode is waited for because the return to password mode need not have happened by the
    // time setMode() returns.
    ASSERT_TRUE(test::waitUntil([&] { return screen->mode() == LoginScreen::Mode::password; }));
    EXPECT_EQ(button("loginButton")->text(), "Login");
    EXPECT_TRUE(input("loginUsernameInput")->isVisible());
    EXPECT_EQ(labelText("loginStatus"), "Using Offline Only local POS users.");
    EXPECT_EQ(labelText("loginHint"), "Use a backend-created account to continue.");
}

// A client of a local host has PIN mode whether sync is on or off. Only the status line differs,
// and with sync on the text about synced users wins over the one about the host.
TEST_F(LoginScreenTest, LocalHostClientTexts) {
    settings.loadSettings();
    StoreSettings s = *settings.settings();
    struct Case {
        bool syncOn;
        const char* status;
    };
    for (const Case& c : {Case{false, "Local Host network ready. PIN login is available."},
                          Case{true, "Offline-ready synced users can login."}}) {
        // These three values together make the device a client: local network mode, not hosting
        // itself, and a host address. The spaces around the address show that padding does not
        // stop it from counting as one.
        s.kdsConnectionMode = "local_network";
        s.kdsLocalHostEnabled = false;
        s.kdsHostIp = " 192.168.1.20 ";
        s.enableBackendSync = c.syncOn;
        settings.save(s);
        // A new screen for each round, built after the save, so its texts come from the settings
        // of that round.
        build();
        EXPECT_TRUE(LoginScreen::isLocalHostClient(&*settings.settings()));
        EXPECT_EQ(button("loginModePin")->text(), "PIN via Host");
        EXPECT_EQ(labelText("loginStatus"), c.status);
        screen->setMode(LoginScreen::Mode::pin);
        EXPECT_EQ(labelText("loginHint"), "Use PIN login from the local host.");
    }
}

// The password is right, so the refusal comes after the sign-in itself. The user must be gone from
// the view model again and the callback never called, or the app would move on with a user who has
// nowhere to go.
TEST_F(LoginScreenTest, KitchenUserWithTheDisplayOffIsSignedOutAgain) {
    f.addUser("Kit", "kit", "KDS", "kitpass");
    build();
    field("loginUsernameField")->setText("kit");
    field("loginPasswordField")->setText("kitpass");
    QTest::mouseClick(button("loginButton"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !screen->isSubmitting(); }));
    EXPECT_EQ(test::messageBarText(), "Kitchen Display is currently disabled in Settings.");
    EXPECT_FALSE(vm->currentUser().has_value());
    test::drainQueuedCalls();
    EXPECT_EQ(signedIn, 0);
}

// The view model outlives the screen, so the sign-in runs to its end with nobody listening. Its
// result must not reach the callback, nor raise a message bar.
TEST_F(LoginScreenTest, LeavingDuringASignInRoutesNowhere) {
    build();
    field("loginUsernameField")->setText("ana");
    field("loginPasswordField")->setText("pass1");
    screen->submit();
    screen.reset();
    // The wait is on the view model, since the screen that would report isSubmitting() is gone.
    ASSERT_TRUE(test::waitUntil([&] { return !vm->isLoading(); }));
    test::drainQueuedCalls();
    EXPECT_EQ(signedIn, 0);
    EXPECT_FALSE(AppMessenger::currentBar());
}

// One screen is resized through all three sizes, so the layout has to change in place. On a narrow
// window the card fills the width, 390 of 390; at 900 and 1366 it keeps its fixed width.
TEST_F(LoginScreenTest, LayoutFollowsTheWidth) {
    build();
    struct Case {
        int width;
        LoginScreen::LayoutSize size;
    };
    for (const Case& c : {Case{390, LoginScreen::LayoutSize::compact}, Case{900, LoginScreen::LayoutSize::medium},
                          Case{1366, LoginScreen::LayoutSize::wide}}) {
        screen->resize(c.width, 800);
        QCoreApplication::processEvents();
        EXPECT_EQ(screen->layoutSize(), c.size) << c.width;
        auto* card = screen->findChild<QWidget*>("loginCard");
        if (c.size == LoginScreen::LayoutSize::compact)
            EXPECT_EQ(card->width(), c.width);
        else
            EXPECT_EQ(card->width(), LoginScreen::kCardWidth);
    }
}

// The screen is a page of the active main window: when it is shown there, the
// field of the mode takes the keyboard. (Shown as a window of its own, hidden
// and shown again, the offscreen platform never activates that window again,
// so no widget would hold the focus whatever the screen did.)
TEST_F(LoginScreenTest, TheFirstFieldTakesTheFocusWhenShown) {
    enablePin();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // Built by hand instead of with build(), which would show the screen as a window of its own.
    // enablePin() has already loaded the settings it needs.
    screen = std::make_unique<LoginScreen>(
        *vm, &settings, [this] { ++signedIn; }, [this] { ++refreshed; });
    layout->addWidget(screen.get());
    window.resize(1366, 768);
    window.show();
    window.activateWindow();
    QLineEdit* username = input("loginUsernameInput");
    QLineEdit* pin = input("loginPinInput");
    ASSERT_NE(username, nullptr);
    ASSERT_NE(pin, nullptr);
    // No mode was chosen, so this also shows that the screen starts in password mode.
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == username; }));

    // The mode changes while the screen is hidden, so it is the showing that has to move the focus
    // to the PIN field.
    screen->hide();
    screen->setMode(LoginScreen::Mode::pin);
    screen->show();
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == pin; }));
    // The window goes first; the fixture then deletes the screen it owns.
    layout->removeWidget(screen.get());
    // Without this the local window, as the parent, would delete the screen at the end of the test
    // and the fixture's pointer would delete it a second time.
    screen->setParent(nullptr);
}

TEST_F(LoginScreenTest, OffersTheAdministratorPasswordWhileItIsMissing) {
    build();
    bool missing = true;
    int opened = 0;
    // The first function tells whether the password is missing, the second opens the dialog. Both
    // read the locals above, so the test can change the answer later.
    screen->setAdminSetup({[&] { return missing; }, [&] { ++opened; }});
    ASSERT_TRUE(screen->offersAdminSetup());
    QTest::mouseClick(button("loginSetAdminPassword"), Qt::LeftButton);
    EXPECT_EQ(opened, 1);
    missing = false;
    // Changing the answer alone is not enough here: the screen is told to ask again, and then
    // withdraws the offer.
    screen->refreshAdminSetup();
    EXPECT_FALSE(screen->offersAdminSetup());
    // Without a way to open the dialog nothing is offered.
    missing = true;
    screen->setAdminSetup({[&] { return missing; }, {}});
    EXPECT_FALSE(screen->offersAdminSetup());
}

// With both required messages shown the fields and their messages stand one
// under the other, never over each other, at the desktop sizes.
TEST_F(LoginScreenTest, RequiredMessagesNeverMakeTheFieldsOverlap) {
    build();
    for (QSize size : {QSize(1366, 768), QSize(1024, 768), QSize(1024, 700), QSize(800, 600)}) {
        // The trace packs both sides into one number: 1366 by 768 reads as 13660768.
        SCOPED_TRACE(size.width() * 10000 + size.height());
        screen->resize(size);
        test::drainQueuedCalls();
        field("loginUsernameField")->setText(QString());
        field("loginPasswordField")->setText(QString());
        screen->submit();
        test::drainQueuedCalls();
        // Holds six rectangles per size, a label, an editor and an error for each of the two
        // fields, which makes fifteen pairs to compare.
        QList<QRect> parts;
        for (const char* name : {"loginUsernameField", "loginPasswordField"}) {
            // The messages must really be there, or the test would measure a form without them and
            // prove nothing.
            AppTextField* f = field(name);
            ASSERT_FALSE(f->errorText().isEmpty()) << name;
            // The names of the parts follow from the field's: "loginUsernameField" gives
            // "loginUsernameLabel" and "loginUsernameError". Each part is mapped to the screen's
            // coordinates, since rectangles relative to different parents cannot be compared.
            for (QWidget* part :
                 {static_cast<QWidget*>(f->findChild<QLabel*>(QString(name).replace("Field", "Label"))), f->editor(),
                  static_cast<QWidget*>(f->findChild<QLabel*>(QString(name).replace("Field", "Error")))})
                parts << QRect(part->mapTo(screen.get(), QPoint()), part->size());
        }
        for (int i = 0; i < parts.size(); ++i)
            for (int j = i + 1; j < parts.size(); ++j) EXPECT_FALSE(parts[i].intersects(parts[j])) << i << " and " << j;
    }
}

namespace {

// "Sync Account": the administrator check first, then the pairing dialog.
class LoginSyncAccountTest : public LoginScreenTest {
protected:
    // The backend client is in place before the screen is built, while the administrator check is
    // handed over afterwards because it needs a screen to receive it.
    void SetUp() override {
        LoginScreenTest::SetUp();
        login.setBackendClient(&backend);
        build();
        screen->setDeviceAdminCheck(&check);
        QCoreApplication::processEvents();
    }
    template <typename T>
    T* find(const char* name) {
        return screen->findChild<T*>(QString::fromLatin1(name));
    }
    // Types a secret into the open prompt and confirms it. The check ends later, so callers wait
    // for its outcome. A failed assertion in here leaves only this helper, not the test that
    // called it.
    void approve(const QString& secret) {
        auto* edit = find<QLineEdit>("deviceAdminSecretInput");
        ASSERT_NE(edit, nullptr);
        edit->setText(secret);
        QTest::mouseClick(find<QPushButton>("deviceAdminPromptConfirm"), Qt::LeftButton);
    }
    // TearDown() deletes the screen before these members go, so the screen's pointer to the check
    // stays valid for as long as it is used. The check comes last because it is built from the
    // verifier and the throttle.
    test::FakeBackend backend;
    UserPinVerifier pins{*f.users};
    FailedAttemptThrottle throttle{systemNow, 5, 30};
    DeviceAdminCheck check{{*f.users, pins, &throttle}};
};

TEST_F(LoginSyncAccountTest, TheButtonAsksForTheAdministratorBeforeThePairingDialog) {
    auto* sync = find<QPushButton>("loginSyncAccount");
    ASSERT_NE(sync, nullptr);
    EXPECT_TRUE(sync->isVisible());
    EXPECT_EQ(sync->text(), QStringLiteral("Sync Account"));
    QTest::mouseClick(sync, Qt::LeftButton);
    ASSERT_NE(find<QWidget>("deviceAdminPrompt"), nullptr);
    // A cashier's PIN is no administrator's.
    approve(QStringLiteral("1234"));
    // The prompt is looked up again on each pass and must still be open after a refusal, so that
    // the administrator can try once more.
    ASSERT_TRUE(test::waitUntil([&] { return !find<DeviceAdminPrompt>("deviceAdminPrompt")->isChecking(); }));
    EXPECT_EQ(find<DeviceAdminPrompt>("deviceAdminPrompt")->message(), DeviceAdminCheck::kRefused);
    EXPECT_EQ(find<QWidget>("syncAccountDialog"), nullptr);
    approve(QString::fromLatin1(test::AuthFixture::kAdminPassword));
    ASSERT_TRUE(test::waitUntil([&] { return find<QWidget>("syncAccountDialog") != nullptr; }));

    // Filled in beforehand so that the clearing after a successful pairing can be seen. The empty
    // user name is then the sign that the pairing has ended.
    field("loginUsernameField")->setText(QStringLiteral("someone"));
    field("loginPasswordField")->setText(QStringLiteral("secret"));
    auto* code = find<QLineEdit>("syncAccountCodeInput");
    code->setText(QStringLiteral("1234-5678"));
    QTest::mouseClick(find<QPushButton>("syncAccountPair"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return field("loginUsernameField")->text().isEmpty(); }));
    EXPECT_TRUE(field("loginPasswordField")->text().isEmpty());
    EXPECT_EQ(test::messageBarText(), QStringLiteral("Account sync successful. You can now login offline."));
}

TEST_F(LoginSyncAccountTest, WithoutTheCheckTheActionIsNotOffered) {
    // A null check withdraws the action at once from a screen that is already shown; the button
    // stays in the tree but is hidden.
    screen->setDeviceAdminCheck(nullptr);
    EXPECT_FALSE(find<QPushButton>("loginSyncAccount")->isVisible());
}

// A theme switch repaints the backdrop and recolours the card and the
// administrator offer in place.
TEST_F(LoginScreenTest, ASwitchOfThemeRecoloursTheBackdropTheCardAndTheOffer) {
    test::ThemeScope theme(false);
    build();
    // The offer has to be on the screen, since it is one of the two surfaces counted below.
    screen->setAdminSetup({[] { return true; }, [] {}});
    QCoreApplication::processEvents();
    ASSERT_TRUE(screen->offersAdminSetup());
    // A QPointer turns null when its widget is deleted, so the last comparison fails if the card
    // was rebuilt instead of recoloured, even if a new card had the same address.
    QPointer<QWidget> card = screen->findChild<QWidget*>("loginCard");
    // The pixel near the corner lies outside the card and shows the start of the backdrop's
    // gradient.
    EXPECT_TRUE(test::nearColor(test::shownPixel(*screen, {1, 1}), AppTheme::tokens(false).backdropStart));
    const test::ThemedParts dark = test::expectThemeSwitchFollowed(*screen);
    EXPECT_EQ(dark.surfaces, 2) << "the card and the administrator offer";
    EXPECT_TRUE(test::nearColor(test::shownPixel(*screen, {1, 1}), AppTheme::tokens(true).backdropStart));
    EXPECT_EQ(screen->findChild<QWidget*>("loginCard"), card.data());
}

}  // namespace
