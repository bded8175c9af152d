/*
 * Runs the started application through its shift and reading screens: the routes and a dialog, a
 * cashier's shift from opening to closing, and a Z-Reading. SignedInApp starts the application and
 * submits the sign-in form; openPanel() then finds the dialogs by name, so the tests type into
 * their fields and click their buttons. Sales are inserted with SQL and tied to the active shift
 * by its id, so a shift must be open before the insert. What appears later is waited for, while
 * what a click must do at once is checked right after it.
 */
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QLabel>

#include "app/accounts_wiring.h"
#include "app/app_services.h"
#include "app/bootstrap.h"
#include "app/core_wiring.h"
#include "app/counter_wiring.h"
#include "app/quorvel_pos_app.h"
#include "local_db/app_database.h"
#include "presentation/screens/auth/login_screen.h"
#include "presentation/screens/home/home_shell_hooks.h"
#include "presentation/screens/home/home_shell_screen.h"
#include "presentation/screens/shifts/cash_drawer_logs_screen.h"
#include "presentation/screens/shifts/reading_screen.h"
#include "presentation/screens/shifts/shift_history_screen.h"
#include "presentation/shell/navigator.h"
#include "services/app_refresh_controller.h"
#include "services/session_service.h"
#include "support/admin_app.h"
#include "support/auth_fixture.h"
#include "support/event_loop.h"
#include "support/temp_app_data.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/cashier_shift_viewmodel.h"
#include "widgets/app_text_field.h"
#include "widgets/modal_panel.h"

using namespace qpos;

namespace {

// The application as started, signed in through the sign-in screen.
struct SignedInApp {
    // The order of the members matters: the data location is set up before start() runs the
    // bootstrap, and it is destroyed last, after the application that uses it.
    test::TempAppData appData;
    StartupResult started = start();
    // Points into the window that the startup result owns. It is null when there is no window or
    // it has another type, so the tests assert it before use.
    QuorvelPosApp* app = qobject_cast<QuorvelPosApp*>(started.window.get());

    static StartupResult start() {
        // The first start gives the administrator this password, and the tests sign in with it.
        // The variable is removed right after the bootstrap so that nothing later in the process
        // sees it.
        qputenv("QUORVEL_INITIAL_ADMIN_PASSWORD", "first-start-secret");
        StartupResult r = bootstrap();
        qunsetenv("QUORVEL_INITIAL_ADMIN_PASSWORD");
        // The flag is static and outlives each application. It is cleared here and again in the
        // destructor, so a prompt in one test does not affect the next.
        OpenShiftPromptFlag::set(false);
        return r;
    }
    ~SignedInApp() { OpenShiftPromptFlag::set(false); }
    Navigator& nav() { return *app->navigator(); }
    // True means that the form was submitted, not that the sign-in succeeded: callers wait for the
    // home route or a dialog themselves. False means that the login screen did not appear in time.
    bool signIn(const QString& username, const QString& password) {
        app->resize(1366, 768);
        app->show();
        if (!test::waitUntil([&] { return nav().currentRoute() == "/login" && app->findChild<LoginScreen*>(); },
                             test::AdminApp::kSlowStepMs))
            return false;
        type(app, "loginUsernameField", username);
        type(app, "loginPasswordField", password);
        app->findChild<LoginScreen*>()->submit();
        return true;
    }
    // The field must exist under the given root. Passing a dialog as the root keeps the search
    // inside that dialog.
    static void type(QWidget* root, const char* field, const QString& text) {
        root->findChild<AppTextField*>(QString::fromLatin1(field))->setText(text);
    }
};

// Closed panels can still be among the children, so they are skipped. Null therefore means that no
// panel of this name is open, which serves both for waiting and for checking that one has gone.
ModalPanel* openPanel(QWidget* root, const char* name) {
    for (ModalPanel* p : root->findChildren<ModalPanel*>())
        if (p->objectName() == QLatin1String(name) && !p->isClosed()) return p;
    return nullptr;
}

}  // namespace

TEST(ShiftScreensWiring, TheRoutesOpenTheirScreensAndTheShellItsDialogs) {
    SignedInApp s;
    QuorvelPosApp* app = s.app;
    ASSERT_TRUE(app);
    Navigator& nav = s.nav();
    ASSERT_TRUE(s.signIn(QStringLiteral("quorveladmin"), QStringLiteral("first-start-secret")));
    ASSERT_TRUE(test::waitUntil([&] { return nav.currentRoute() == "/home" && app->findChild<HomeShellScreen*>(); },
                                test::AdminApp::kSlowStepMs));

    app->findChild<HomeShellScreen*>()->showDrawerClosingDialog();
    ModalPanel* drawer = openPanel(app, "drawerClosingPanel");
    ASSERT_TRUE(drawer);
    // The dialog is dismissed before the routes are opened, so it does not stay open over them.
    drawer->reject();

    for (const char* route : {"/x-reading", "/z-reading", "/shift-history", "/cash-drawer-logs"}) {
        SCOPED_TRACE(route);
        EXPECT_TRUE(nav.hasScreen(QString::fromLatin1(route)));
        // The routes are pushed on top of one another without a pop, so all four screens exist
        // together when they are looked up below.
        nav.push(QString::fromLatin1(route));
        EXPECT_EQ(nav.currentRoute(), QString::fromLatin1(route));
    }
    // The X and the Z reading are two objects of the same class.
    EXPECT_EQ(app->findChildren<ReadingScreen*>().size(), 2);
    // Being the current route does not show that a reading screen let the user in, so each is
    // asked.
    for (ReadingScreen* s : app->findChildren<ReadingScreen*>()) EXPECT_TRUE(s->isAdmitted());
    EXPECT_TRUE(app->findChild<ShiftHistoryScreen*>());
    EXPECT_TRUE(app->findChild<CashDrawerLogsScreen*>());
}

// Takes one shift through the dialogs a cashier sees: the prompt after sign-in, the closing dialog
// and the summary. The sale between them is written to the database, so the expected cash must
// come from the stored rows.
TEST(ShiftScreensWiring, ACashierOpensSellsAndClosesFromTheHomeShell) {
    SignedInApp s;
    QuorvelPosApp* app = s.app;
    ASSERT_TRUE(app);
    StartupResult& started = s.started;
    started.services->accounts().users().saveUserLocally(
        test::makeUser(QStringLiteral("Joy Ramos"), QStringLiteral("joy"), QStringLiteral("cashier")),
        QStringLiteral("joy-pass-1"));
    ASSERT_TRUE(s.signIn(QStringLiteral("joy"), QStringLiteral("joy-pass-1")));

    // The automatic prompt, with its "Logout" button.
    ASSERT_TRUE(test::waitUntil([&] { return openPanel(app, "openShiftPanel") != nullptr; }));
    ModalPanel* open = openPanel(app, "openShiftPanel");
    EXPECT_TRUE(open->findChild<QWidget*>(QStringLiteral("openShiftLogoutButton")));
    SignedInApp::type(open, "openShiftOpeningCashField", QStringLiteral("1000"));
    open->findChild<QAbstractButton*>(QStringLiteral("openShiftStartButton"))->click();
    CashierShiftViewModel& shifts = started.services->counter().cashierShifts();
    // There is no wait after the click: the shift must be open by the time the button's handler
    // returns. The insert below reads the active shift without another check.
    ASSERT_TRUE(shifts.hasActiveShift());

    // One cash sale of 250.50 on the shift.
    started.database->execute(
        QStringLiteral(
            "INSERT INTO transactions (id, invoice_number, cashier_id, cashier_name, subtotal, discount_total,"
            " tax_total, grand_total, payment_method, cash_received, change_amount, status, sync_status,"
            " created_at, shift_id) VALUES ('t1', 'SI-1', ?, 'Joy Ramos', 250.5, 0, 0, 250.5, 'Cash',"
            " 250.5, 0, 'completed', 'local', ?, ?)"),
        {shifts.activeShift()->cashierUserId, shifts.activeShift()->openedAt, shifts.activeShift()->id});

    app->findChild<HomeShellScreen*>()->showCloseShiftDialog();
    ModalPanel* close = openPanel(app, "closeShiftPanel");
    ASSERT_TRUE(close);
    // The drawer should hold 1000 opening cash plus the 250.50 sale, so 1,250.50. Counting 1250
    // leaves it 0.50 short, which the summary shows as -PHP 0.50.
    SignedInApp::type(close, "closeShiftCountedCashField", QStringLiteral("1250"));
    close->findChild<QAbstractButton*>(QStringLiteral("closeShiftConfirmButton"))->click();
    // The shift must be closed as soon as the click returns, while the summary may come later and
    // is waited for.
    EXPECT_FALSE(shifts.hasActiveShift());
    ASSERT_TRUE(test::waitUntil([&] { return openPanel(app, "closedShiftPanel") != nullptr; }));
    QStringList texts;
    // The texts of all labels are gathered, so the checks do not depend on where in the summary a
    // figure stands.
    for (QLabel* l : openPanel(app, "closedShiftPanel")->findChildren<QLabel*>()) texts << l->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Shift Closed")));
    EXPECT_TRUE(texts.contains(QStringLiteral("PHP 1,250.50"))) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("-PHP 0.50")));

    // No prompt for the next shift opens while the summary is up.
    EXPECT_FALSE(test::waitUntil([&] { return openPanel(app, "openShiftPanel") != nullptr; }, 400));
    openPanel(app, "closedShiftPanel")->findChild<QAbstractButton*>(QStringLiteral("closedShiftDoneButton"))->click();
    EXPECT_EQ(openPanel(app, "closedShiftPanel"), nullptr);
}

// The Z-Reading of the application is generated on a worker with its own
// connection: the screen stays busy until the answer is in, the shift's sale
// is locked by the stored reading, and the other screens are told.
TEST(ShiftScreensWiring, TheZReadingIsGeneratedOnAWorkerWhileTheScreenIsBusy) {
    SignedInApp s;
    ASSERT_TRUE(s.app);
    ASSERT_TRUE(s.signIn(QStringLiteral("quorveladmin"), QStringLiteral("first-start-secret")));
    ASSERT_TRUE(test::waitUntil([&] { return s.nav().currentRoute() == "/home"; }, test::AdminApp::kSlowStepMs));
    AppServices& services = *s.started.services;
    CashierShiftViewModel& shifts = services.counter().cashierShifts();
    // The shift is loaded for the signed-in user first, so that the next line opens one only if
    // none is active.
    shifts.loadForUser(services.accounts().auth().currentUser());
    if (!shifts.hasActiveShift()) shifts.openShift({}, *services.accounts().auth().currentUser(), 1000);
    ASSERT_TRUE(shifts.hasActiveShift());
    s.started.database->execute(
        QStringLiteral(
            "INSERT INTO transactions (id, invoice_number, cashier_id, cashier_name, subtotal, discount_total,"
            " tax_total, grand_total, payment_method, cash_received, change_amount, status, sync_status,"
            " created_at, shift_id, device_id) VALUES ('t1', 'SI-1', ?, 'Admin', 250.5, 0, 0, 250.5, 'Cash',"
            " 250.5, 0, 'completed', 'local', ?, ?, ?)"),
        {shifts.activeShift()->cashierUserId, shifts.activeShift()->openedAt, shifts.activeShift()->id,
         services.core().session().getOrCreateDeviceId()});

    s.nav().push("/z-reading");
    // Looked up by object name, because the class alone would not tell the X reading from the Z
    // reading.
    auto* screen = s.app->findChild<ReadingScreen*>(QStringLiteral("zReadingScreen"));
    ASSERT_TRUE(screen);
    ASSERT_TRUE(test::waitUntil([&] { return !screen->isLoading(); }));
    // Taken before the generation, so that a higher number afterwards shows that a refresh was
    // announced in between.
    const int revision = services.core().refresh().revision();
    screen->generate();
    ModalPanel* ask = openPanel(s.app, "actualCashPanel");
    ASSERT_TRUE(ask);
    // With the shift opened above at 1000, the 250.50 sale makes 1250.50, so this count leaves no
    // difference.
    SignedInApp::type(ask, "actualCashField", QStringLiteral("1250.50"));
    ask->findChild<QAbstractButton*>(QStringLiteral("actualCashGenerateButton"))->click();
    // No events are processed between the click and this check, so the screen must turn busy
    // within the click itself.
    EXPECT_TRUE(screen->isGenerating());
    // The limit is raised to 15 seconds for the worker. If the details do not open by then, the
    // screen's notice is printed.
    ASSERT_TRUE(test::waitUntil([&] { return openPanel(s.app, "readingDetailPanel") != nullptr; }, 15000))
        << screen->noticeText().toStdString();
    EXPECT_TRUE(screen->isGenerating());  // busy until the details are closed
    EXPECT_TRUE(screen->noticeText().endsWith(QStringLiteral("generated. Closed sales are now locked.")))
        << screen->noticeText().toStdString();
    const auto locked =
        s.started.database->rawQuery(QStringLiteral("SELECT z_reading_id FROM transactions WHERE id = 't1'"));
    ASSERT_EQ(locked.size(), 1);
    // The lock is visible in the sale's own row, which now carries the id of a reading.
    EXPECT_FALSE(locked.first().value(QStringLiteral("z_reading_id")).toString().isEmpty());
    EXPECT_GT(services.core().refresh().revision(), revision);
    // The query is not limited to a user or a device, so an empty answer means that no open shift
    // is left at all.
    EXPECT_TRUE(s.started.database->rawQuery(QStringLiteral("SELECT 1 FROM cashier_shifts WHERE status = 'open'"))
                    .isEmpty());  // the Z closed the open shift
    // Dismissing the details is what ends the busy state, and the wait allows for it to end
    // through the event loop.
    openPanel(s.app, "readingDetailPanel")->reject();
    EXPECT_TRUE(test::waitUntil([&] { return !screen->isGenerating(); }));
}
