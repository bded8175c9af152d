#include <gtest/gtest.h>

#include "app/bootstrap.h"
#include "app/quorvel_pos_app.h"
#include "presentation/screens/auth/login_screen.h"
#include "presentation/screens/home/home_shell_hooks.h"
#include "presentation/screens/home/home_shell_screen.h"
#include "presentation/screens/shifts/cash_drawer_logs_screen.h"
#include "presentation/screens/shifts/reading_screen.h"
#include "presentation/screens/shifts/shift_history_screen.h"
#include "presentation/shell/navigator.h"
#include "support/auth_fixture.h"
#include "support/temp_app_data.h"
#include "widgets/app_text_field.h"
#include "widgets/modal_panel.h"

using namespace qpos;

TEST(ShiftScreensWiring, TheRoutesOpenTheirScreensAndTheShellItsDialogs) {
    test::TempAppData appData;
    qputenv("QUORVEL_INITIAL_ADMIN_PASSWORD", "first-start-secret");
    StartupResult started = bootstrap();
    qunsetenv("QUORVEL_INITIAL_ADMIN_PASSWORD");
    OpenShiftPromptFlag::set(false);
    auto* app = qobject_cast<QuorvelPosApp*>(started.window.get());
    ASSERT_TRUE(app);
    app->show();
    Navigator& nav = *app->navigator();
    ASSERT_TRUE(test::waitUntil([&] { return nav.currentRoute() == "/login" && app->findChild<LoginScreen*>(); }));
    app->findChild<AppTextField*>(QStringLiteral("loginUsernameField"))->setText(QStringLiteral("quorveladmin"));
    app->findChild<AppTextField*>(QStringLiteral("loginPasswordField"))->setText(QStringLiteral("first-start-secret"));
    app->findChild<LoginScreen*>()->submit();
    ASSERT_TRUE(test::waitUntil([&] { return nav.currentRoute() == "/home" && app->findChild<HomeShellScreen*>(); }));

    app->findChild<HomeShellScreen*>()->showDrawerClosingDialog();
    ModalPanel* drawer = nullptr;
    for (ModalPanel* p : app->findChildren<ModalPanel*>())
        if (p->objectName() == QLatin1String("drawerClosingPanel") && !p->isClosed()) drawer = p;
    ASSERT_TRUE(drawer);
    drawer->reject();

    for (const char* route : {"/x-reading", "/z-reading", "/shift-history", "/cash-drawer-logs"}) {
        SCOPED_TRACE(route);
        EXPECT_TRUE(nav.hasScreen(QString::fromLatin1(route)));
        nav.push(QString::fromLatin1(route));
        EXPECT_EQ(nav.currentRoute(), QString::fromLatin1(route));
    }
    EXPECT_EQ(app->findChildren<ReadingScreen*>().size(), 2);
    for (ReadingScreen* s : app->findChildren<ReadingScreen*>()) EXPECT_TRUE(s->isAdmitted());
    EXPECT_TRUE(app->findChild<ShiftHistoryScreen*>());
    EXPECT_TRUE(app->findChild<CashDrawerLogsScreen*>());
    OpenShiftPromptFlag::set(false);
}
