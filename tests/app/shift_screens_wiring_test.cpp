#include <QAbstractButton>
#include <QLabel>
#include <gtest/gtest.h>

#include "app/app_services.h"
#include "app/bootstrap.h"
#include "local_db/app_database.h"
#include "viewmodels/cashier_shift_viewmodel.h"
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

namespace {

ModalPanel* openPanel(QWidget* root, const char* name) {
    for (ModalPanel* p : root->findChildren<ModalPanel*>())
        if (p->objectName() == QLatin1String(name) && !p->isClosed()) return p;
    return nullptr;
}

void type(QWidget* root, const char* field, const QString& text) {
    root->findChild<AppTextField*>(QString::fromLatin1(field))->setText(text);
}

}  // namespace

TEST(ShiftScreensWiring, ACashierOpensSellsAndClosesFromTheHomeShell) {
    test::TempAppData appData;
    qputenv("QUORVEL_INITIAL_ADMIN_PASSWORD", "first-start-secret");
    StartupResult started = bootstrap();
    qunsetenv("QUORVEL_INITIAL_ADMIN_PASSWORD");
    OpenShiftPromptFlag::set(false);
    auto* app = qobject_cast<QuorvelPosApp*>(started.window.get());
    ASSERT_TRUE(app);
    started.services->users().saveUserLocally(test::makeUser(QStringLiteral("Joy Ramos"), QStringLiteral("joy"),
                                                             QStringLiteral("cashier")),
                                              QStringLiteral("joy-pass-1"));
    app->resize(1366, 768);
    app->show();
    Navigator& nav = *app->navigator();
    ASSERT_TRUE(test::waitUntil([&] { return nav.currentRoute() == "/login" && app->findChild<LoginScreen*>(); }));
    type(app, "loginUsernameField", QStringLiteral("joy"));
    type(app, "loginPasswordField", QStringLiteral("joy-pass-1"));
    app->findChild<LoginScreen*>()->submit();

    // The automatic prompt, with its "Logout" button.
    ASSERT_TRUE(test::waitUntil([&] { return openPanel(app, "openShiftPanel") != nullptr; }));
    ModalPanel* open = openPanel(app, "openShiftPanel");
    EXPECT_TRUE(open->findChild<QWidget*>(QStringLiteral("openShiftLogoutButton")));
    type(open, "openShiftOpeningCashField", QStringLiteral("1000"));
    open->findChild<QAbstractButton*>(QStringLiteral("openShiftStartButton"))->click();
    CashierShiftViewModel& shifts = started.services->cashierShifts();
    ASSERT_TRUE(shifts.hasActiveShift());

    // One cash sale of 250.50 on the shift.
    started.database->execute(
        QStringLiteral("INSERT INTO transactions (id, invoice_number, cashier_id, cashier_name, subtotal, discount_total,"
                       " tax_total, grand_total, payment_method, cash_received, change_amount, status, sync_status,"
                       " created_at, shift_id) VALUES ('t1', 'SI-1', ?, 'Joy Ramos', 250.5, 0, 0, 250.5, 'Cash',"
                       " 250.5, 0, 'completed', 'local', ?, ?)"),
        {shifts.activeShift()->cashierUserId, shifts.activeShift()->openedAt, shifts.activeShift()->id});

    app->findChild<HomeShellScreen*>()->showCloseShiftDialog();
    ModalPanel* close = openPanel(app, "closeShiftPanel");
    ASSERT_TRUE(close);
    type(close, "closeShiftCountedCashField", QStringLiteral("1250"));
    close->findChild<QAbstractButton*>(QStringLiteral("closeShiftConfirmButton"))->click();
    EXPECT_FALSE(shifts.hasActiveShift());
    ASSERT_TRUE(test::waitUntil([&] { return openPanel(app, "closedShiftPanel") != nullptr; }));
    QStringList texts;
    for (QLabel* l : openPanel(app, "closedShiftPanel")->findChildren<QLabel*>()) texts << l->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Shift Closed")));
    EXPECT_TRUE(texts.contains(QStringLiteral("PHP 1,250.50"))) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("-PHP 0.50")));
    OpenShiftPromptFlag::set(false);
}
