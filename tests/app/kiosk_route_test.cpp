#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "app/app_services.h"
#include "app/core_wiring.h"
#include "app/accounts_wiring.h"
#include "app/bootstrap.h"
#include "app/quorvel_pos_app.h"
#include "local_db/app_database.h"
#include "presentation/screens/auth/device_admin_prompt.h"
#include "presentation/screens/home/home_shell_screen.h"
#include "presentation/screens/kiosk/kiosk_mode_page.h"
#include "presentation/screens/kiosk/self_service_kiosk_screen.h"
#include "presentation/shell/navigator.h"
#include "services/branch_terminal_service.h"
#include "support/admin_app.h"
#include "support/event_loop.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/app_text_field.h"
#include "widgets/switch_button.h"

using namespace qpos;

// The kiosk on its route, with the app bar and its QR menu preview.
TEST(KioskRoute, TheRouteOpensTheKioskWithItsAppBar) {
    test::AdminApp admin;
    ASSERT_TRUE(admin.signIn());
    EXPECT_TRUE(admin.nav().hasScreen("/self-service-kiosk"));
    admin.nav().push("/self-service-kiosk");
    test::drainQueuedCalls();
    auto* screen = admin.app()->findChild<SelfServiceKioskScreen*>();
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->isEmbedded());
    EXPECT_FALSE(admin.app()->findChild<QWidget*>(QStringLiteral("notAvailablePage")));
    ASSERT_TRUE(test::waitUntil([&] { return screen->viewModel().menuState() != KioskViewModel::MenuState::loading; }));
    EXPECT_NE(screen->findChild<QWidget*>(QStringLiteral("kioskQrMenuButton")), nullptr);
}

// A terminal whose device role names a kiosk never runs the kiosk inside a
// staff session: the home shell's body offers "Start Kiosk", which signs the
// user out and hands the whole window to the kiosk.
TEST(KioskRoute, AKioskTerminalsHomeStartsTheKioskSignedOut) {
    test::AdminApp admin;
    ASSERT_TRUE(admin.signIn());
    AppServices& services = *admin.started.services;
    services.database().execute(QStringLiteral("UPDATE settings SET sync_device_role = 'Lobby Kiosk'"));
    services.core().settings().loadSettings();
    QPushButton* start = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        start = admin.home() ? admin.home()->findChild<QPushButton*>(QStringLiteral("kioskStart")) : nullptr;
        return start && start->isVisible();
    }));
    EXPECT_EQ(admin.home()->findChild<SelfServiceKioskScreen*>(), nullptr);
    start->click();
    ASSERT_TRUE(test::waitUntil([&] { return admin.app()->findChild<KioskModePage*>() != nullptr; }));
    EXPECT_FALSE(services.accounts().auth().currentUser().has_value());
    EXPECT_EQ(admin.nav().routeStack(), QStringList{"/self-service-kiosk"});
    auto* kiosk = admin.app()->findChild<KioskModePage*>()->findChild<SelfServiceKioskScreen*>();
    ASSERT_NE(kiosk, nullptr);
    EXPECT_TRUE(kiosk->isEmbedded());
    // The staff's shell is gone with the session, not kept behind the kiosk.
    test::drainQueuedCalls();
    int shells = 0;
    for (QWidget* w : QApplication::allWidgets())
        if (qobject_cast<HomeShellScreen*>(w)) ++shells;
    EXPECT_EQ(shells, 0);
}

namespace {

QString terminalType(AppServices& services) {
    return services.accounts().branchTerminals().currentTerminalDeviceType();
}

// Types into the open administrator prompt and presses "Continue".
void answerAdminPrompt(QuorvelPosApp* app, const QString& secret) {
    auto* prompt = app->findChild<DeviceAdminPrompt*>();
    ASSERT_NE(prompt, nullptr);
    prompt->field()->setText(secret);
    prompt->submit();
}

}  // namespace

// The terminal type "Kiosk" starts the next run into the kiosk with nobody
// signed in; the staff exit takes the administrator password (or an owner or
// admin PIN), and can set the terminal back so the till returns at the next start.
TEST(KioskRoute, AKioskTerminalStartsIntoTheKioskAndAnAdministratorLeavesIt) {
    test::AdminApp admin;
    ASSERT_TRUE(admin.signIn());
    ASSERT_FALSE(terminalType(*admin.started.services).isEmpty());  // this device has its terminal
    admin.started.services->database().execute(QStringLiteral("UPDATE terminals SET device_type = 'kiosk'"));

    admin.started = StartupResult();
    admin.started = bootstrap();
    ASSERT_TRUE(admin.started.ok());
    admin.app()->show();
    AppServices& services = *admin.started.services;
    ASSERT_TRUE(test::waitUntil([&] { return admin.app()->findChild<KioskModePage*>() != nullptr; }, 5000));
    EXPECT_EQ(admin.nav().routeStack(), QStringList{"/self-service-kiosk"});
    EXPECT_FALSE(services.accounts().auth().currentUser().has_value());
    auto* page = admin.app()->findChild<KioskModePage*>();
    // No back key leaves it.
    QTest::keyClick(page, Qt::Key_Escape);
    QTest::keyClick(page, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(admin.nav().routeStack(), QStringList{"/self-service-kiosk"});

    page->exitButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return admin.app()->findChild<DeviceAdminPrompt*>() != nullptr; }));
    answerAdminPrompt(admin.app(), QStringLiteral("0000"));
    ASSERT_TRUE(test::waitUntil([&] {
        auto* prompt = admin.app()->findChild<DeviceAdminPrompt*>();
        return prompt && !prompt->message().isEmpty();
    }));
    EXPECT_EQ(admin.app()->findChild<LeaveKioskPanel*>(), nullptr);
    answerAdminPrompt(admin.app(), QString::fromLatin1(test::AdminApp::kPassword));
    ASSERT_TRUE(test::waitUntil([&] { return admin.app()->findChild<LeaveKioskPanel*>() != nullptr; }, 5000));
    auto* leave = admin.app()->findChild<LeaveKioskPanel*>();
    ASSERT_NE(leave->resetSwitch(), nullptr);
    EXPECT_FALSE(leave->resetSwitch()->isChecked());
    leave->resetSwitch()->click();
    leave->findChild<QPushButton*>(QStringLiteral("leaveKioskConfirm"))->click();
    ASSERT_TRUE(test::waitUntil([&] { return admin.nav().currentRoute() == QLatin1String("/login"); }));
    EXPECT_EQ(admin.nav().routeStack(), QStringList{"/login"});
    EXPECT_EQ(terminalType(services), "cashier_pos");

    // The next start is the till's again.
    admin.started = StartupResult();
    admin.started = bootstrap();
    admin.app()->show();
    ASSERT_TRUE(test::waitUntil([&] { return admin.nav().currentRoute() == QLatin1String("/login"); }, 5000));
    EXPECT_EQ(admin.app()->findChild<KioskModePage*>(), nullptr);
}
