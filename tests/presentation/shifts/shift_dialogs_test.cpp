/*
 * Drives the shift dialogs as a user would: a test opens a panel on a visible host widget, types
 * into its fields, presses its buttons, then reads the message bar, the view model or the
 * database. One fixture holds a signed-in cashier, a shift view model, fake printers and a fixed
 * clock, and hands them to the dialogs through one context of pointers and callbacks. The
 * callbacks read fixture members when called, so a test can change the settings between two
 * clicks. Changing the user takes two steps in order: sign in, then load that user's shifts.
 */
#include "presentation/screens/shifts/shift_dialogs.h"

#include <gtest/gtest.h>

#include "presentation/shell/tab_focus_rule.h"
#include "presentation/shifts/shift_test_support.h"
#include "repositories/shift_fixture.h"
#include "services/login_service.h"
#include "services/thermal_printer_service.h"
#include "support/event_loop.h"
#include "support/fake_printing.h"
#include "support/theme_check.h"
#include "utils/app_theme.h"
#include "utils/clock.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/cashier_shift_viewmodel.h"
#include "viewmodels/shift_screen_rules.h"
#include "widgets/banner.h"

using namespace qpos;
using namespace qpos::test;

namespace {

// Member order matters here. ShiftFixture is a base, so its repo exists before shifts is built on
// it, and authDb comes before the login service and the auth view model that refer to it. The host
// is declared after the services the dialogs use, so it and its child widgets are destroyed before
// them.
struct ShiftDialogsTest : ::testing::Test, ShiftFixture {
    AuthFixture authDb;
    LoginService login{*authDb.users};
    AuthViewModel auth{login, authDb.roles};
    CashierShiftViewModel shifts{repo};
    FakePrinterLink link;
    BluetoothPrinterService printer{{link}};
    FakePrintService print;
    // Five past midnight tests two things at once: the day's range has to start at 00:00 of the
    // same date, and the ticket has to write the hour as 12 AM.
    FakeClock fakeClock{QDateTime(QDate(2026, 3, 2), QTime(0, 5))};
    StoreSettings store;
    // Set to 2 transactions and 300 in total, split into 200 cash and 100 non-cash, which are the
    // figures the ticket test looks for.
    DrawerClosingSummary summary;
    int logouts = 0;
    QWidget host;
    ShiftDialogContext context;

    void SetUp() override {
        AppMessenger::reset();
        AppMessenger::attachHost(&host);
        host.resize(1024, 768);
        // The host has to be shown, because Qt reports a child as visible only when its ancestors
        // are, and several tests check isVisible.
        host.show();
        authDb.addUser(QStringLiteral("Ana Cruz"), QStringLiteral("ana"), QStringLiteral("cashier"),
                       QStringLiteral("pass1"));
        // The sign-in comes before loadForUser, which takes the current user from auth.
        auth.login(QStringLiteral("ana"), QStringLiteral("pass1"));
        shifts.loadForUser(auth.currentUser());
        store.storeName = QStringLiteral("Sari Store");
        store.printerMacAddress = QStringLiteral("AA:BB:CC:DD:EE:FF");
        summary = {QStringLiteral("Ana Cruz"), 2, 300, 200, 100};
        context.auth = &auth;
        context.shifts = &shifts;
        // Checks the range on each call: the whole calendar day of the clock, up to its last
        // millisecond. The ticket test asks at 00:05 and again at 13:07, and both must give the
        // same two bounds.
        context.drawerSummary = [this](const QString&, const QString&, const QDateTime& from, const QDateTime& to) {
            EXPECT_EQ(from, QDateTime(QDate(2026, 3, 2), QTime(0, 0)));
            EXPECT_EQ(to, QDateTime(QDate(2026, 3, 2), QTime(23, 59, 59, 999)));
            return summary;
        };
        // Returns the settings as they are at the time of the call, which lets a test remove the
        // printer address while a dialog is open.
        context.storeSettings = [this] { return store; };
        context.printer = &printer;
        context.report.print = &print;
        // Only counts the calls. The user stays signed in to auth, so a test can still look at the
        // view models afterwards.
        context.logout = [this](QWidget*) { ++logouts; };
        context.clock = &fakeClock;
    }
    // The messenger outlives a single test and was given a pointer to host. TearDown runs before
    // the fixture's members are destroyed, so the reset comes while host still exists.
    void TearDown() override { AppMessenger::reset(); }

    // Reads the stored row instead of the view model, for shifts that do not belong to the
    // signed-in user. When no row matches, the default values give an empty string.
    QString shiftRowStatus(const QString& id) {
        return db.rawQuery(QStringLiteral("SELECT status FROM cashier_shifts WHERE id = ?"), {id})
            .value(0)
            .value(QStringLiteral("status"))
            .toString();
    }
    // Opens the shift through the dialog, so the view model gets its active shift the same way as
    // in the application. A failed ASSERT here leaves this helper but not the calling test, so
    // callers that need the shift check hasActiveShift themselves.
    void openShift(const QString& cash) {
        bool closed = false;
        ModalPanel* panel = openOpenShiftDialog(context, &host, [&closed] { closed = true; });
        ASSERT_TRUE(panel);
        fieldEdit(panel, "openShiftOpeningCashField")->setText(cash);
        ASSERT_TRUE(clickButton(panel, "openShiftStartButton"));
    }
};

}  // namespace

TEST_F(ShiftDialogsTest, OpenShiftRefusesBadCashAndOnlyItsButtonsCloseIt) {
    bool closed = false;
    ModalPanel* panel = openOpenShiftDialog(context, &host, [&closed] { closed = true; });
    ASSERT_TRUE(panel);
    // The inputs are a word, a negative amount, a comma followed by two digits instead of three,
    // and an empty field.
    for (const char* bad : {"abc", "-5", "1,00", ""}) {
        fieldEdit(panel, "openShiftOpeningCashField")->setText(QString::fromLatin1(bad));
        // The four inputs give the same message, so the bar is emptied before each click. Without
        // this, the text left by the previous round would satisfy the check. The host is attached
        // again after the reset.
        AppMessenger::reset();
        AppMessenger::attachHost(&host);
        ASSERT_TRUE(clickButton(panel, "openShiftStartButton"));
        EXPECT_EQ(messageBarText(), QStringLiteral("Enter a valid opening cash amount.")) << bad;
        EXPECT_FALSE(shifts.hasActiveShift());
    }
    // Tries the key and then a direct reject(). For a cashier neither closes the panel nor runs
    // the closed callback.
    QTest::keyClick(panel, Qt::Key_Escape);
    panel->reject();
    EXPECT_FALSE(panel->isClosed());
    EXPECT_FALSE(closed);

    // Zero hours reach the view model, whose message shows; hours that do not
    // read get the same message instead of opening without them. The dialog stays.
    fieldEdit(panel, "openShiftOpeningCashField")->setText(QStringLiteral("500"));
    // The cash is a valid 500 by now, so the refusal comes from the hours. "8h" shows that a
    // leading number is not enough: the whole text has to read as one.
    for (const char* hours : {"0", "abc", "8h"}) {
        fieldEdit(panel, "openShiftHoursField")->setText(QString::fromLatin1(hours));
        ASSERT_TRUE(clickButton(panel, "openShiftStartButton"));
        EXPECT_EQ(messageBarText(), QStringLiteral("Expected shift hours must be greater than zero.")) << hours;
        EXPECT_FALSE(panel->isClosed());
        EXPECT_FALSE(shifts.hasActiveShift());
    }

    // Empty hours are allowed and differ from "0": the shift opens with no expected hours set.
    fieldEdit(panel, "openShiftHoursField")->setText(QString());
    ASSERT_TRUE(clickButton(panel, "openShiftStartButton"));
    EXPECT_TRUE(closed);
    ASSERT_TRUE(shifts.hasActiveShift());
    EXPECT_DOUBLE_EQ(shifts.activeShift()->openingCash, 500);
    EXPECT_FALSE(shifts.activeShift()->expectedHours);
    EXPECT_EQ(logouts, 0);
}

// An owner opens a shift by choice: Escape leaves the dialog, and Enter in a
// field starts the shift as the button does.
TEST_F(ShiftDialogsTest, AnOwnerMayLeaveTheOpenShiftDialogAndEnterStartsIt) {
    authDb.addUser(QStringLiteral("Olivia"), QStringLiteral("olivia"), QStringLiteral("owner"),
                   QStringLiteral("pass1"));
    // Olivia replaces Ana in auth first, and then the shift view model is loaded again, since it
    // does not follow auth by itself in these tests.
    auth.logout();
    ASSERT_TRUE(auth.login(QStringLiteral("olivia"), QStringLiteral("pass1")));
    shifts.loadForUser(auth.currentUser());
    bool closed = false;
    ModalPanel* panel = openOpenShiftDialog(context, &host, [&closed] { closed = true; });
    ASSERT_TRUE(panel);
    // The key goes to the field, where a user's cursor would be, and still has to reach the
    // dialog. The same key leaves a cashier's dialog open.
    QTest::keyClick(fieldEdit(panel, "openShiftOpeningCashField"), Qt::Key_Escape);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(shifts.hasActiveShift());

    // The flag is shared by both panels, so it is cleared to make sure the second check is about
    // the second panel.
    closed = false;
    panel = openOpenShiftDialog(context, &host, [&closed] { closed = true; });
    ASSERT_TRUE(panel);
    QLineEdit* cash = fieldEdit(panel, "openShiftOpeningCashField");
    QTest::keyClicks(cash, QStringLiteral("1000"));
    QTest::keyClick(cash, Qt::Key_Return);
    EXPECT_TRUE(closed);
    ASSERT_TRUE(shifts.hasActiveShift());
    EXPECT_DOUBLE_EQ(shifts.activeShift()->openingCash, 1000);
}

TEST_F(ShiftDialogsTest, LogoutClosesTheDialogAndSignsOut) {
    bool closed = false;
    ModalPanel* panel = openOpenShiftDialog(context, &host, [&closed] { closed = true; });
    ASSERT_TRUE(clickButton(panel, "openShiftLogoutButton"));
    EXPECT_TRUE(closed);
    // The panel is closed as soon as the click returns, but the sign-out is waited for, so it may
    // arrive on a later turn of the event loop.
    EXPECT_TRUE(waitFor([&] { return logouts == 1; }));
    EXPECT_FALSE(shifts.hasActiveShift());
}

TEST_F(ShiftDialogsTest, CloseWithCountedCashShowsTheSummaryAndPrintsTheReport) {
    openShift(QStringLiteral("1000"));
    ASSERT_TRUE(shifts.hasActiveShift());
    // The sale is stored directly under the open shift's id. That link is what adds its 250.50 to
    // the cash the shift should hold.
    ShiftSale sale;
    sale.id = QStringLiteral("t1");
    sale.total = 250.5;
    sale.shiftId = shifts.activeShift()->id;
    addSale(sale);
    ModalPanel* panel = openCloseShiftDialog(context, &host);
    ASSERT_TRUE(panel);
    // Four digits after the comma are refused instead of being read as 12000, and the shift stays
    // open.
    fieldEdit(panel, "closeShiftCountedCashField")->setText(QStringLiteral("1,2000"));
    ASSERT_TRUE(clickButton(panel, "closeShiftConfirmButton"));
    EXPECT_EQ(messageBarText(), QStringLiteral("Enter a valid counted cash amount."));
    EXPECT_TRUE(shifts.hasActiveShift());

    // Grouping commas every three digits read as typed.
    fieldEdit(panel, "closeShiftCountedCashField")->setText(QStringLiteral("1,200"));
    ASSERT_TRUE(clickButton(panel, "closeShiftConfirmButton"));
    EXPECT_FALSE(shifts.hasActiveShift());
    // The summary is a second panel that may appear after the click has returned, so the test
    // waits for it before looking inside.
    ASSERT_TRUE(waitFor([] { return openPanel(QStringLiteral("closedShiftPanel")) != nullptr; }));
    ModalPanel* summaryPanel = openPanel(QStringLiteral("closedShiftPanel"));
    QStringList texts;
    for (QLabel* l : summaryPanel->findChildren<QLabel*>()) texts << l->text();
    // Expected 1000 + 250.50; counted 1200 is 50.50 short.
    EXPECT_TRUE(texts.contains(QStringLiteral("Shift Closed")));
    EXPECT_TRUE(texts.contains(QStringLiteral("PHP 1,250.50")));
    EXPECT_TRUE(texts.contains(QStringLiteral("-PHP 50.50"))) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Short")));
    ASSERT_TRUE(clickButton(summaryPanel, "closedShiftPrintButton"));
    ASSERT_EQ(print.jobNames.size(), 1);
    // The file name uses the id from lastClosedShift, because there is no active shift left to
    // take it from.
    EXPECT_EQ(print.jobNames.first(), QStringLiteral("shift_report_") + shifts.lastClosedShift()->id + ".pdf");
    // Printing leaves the summary open, so the report can be printed again.
    EXPECT_FALSE(summaryPanel->isClosed());
}

// A close refused until a Z-Reading is run keeps the refusal's words and
// says who may run the Z-Reading and where; a user who may is offered it.
TEST_F(ShiftDialogsTest, ACloseThatNeedsAZReadingFirstSaysWhoRunsItAndWhere) {
    // Turns on the rule that makes the close below fail. The other closing tests run without it.
    requireZReading();
    openShift(QStringLiteral("1000"));
    ASSERT_TRUE(shifts.hasActiveShift());
    ShiftSale sale;  // a shift with a sale needs its Z-Reading
    sale.id = QStringLiteral("t1");
    sale.total = 250.5;
    sale.shiftId = shifts.activeShift()->id;
    addSale(sale);
    bool mayRun = false;
    int opened = 0;
    context.zReadingRoles = [] { return QStringList{"Owner", "Admin", "Manager"}; };
    // Captured by reference, so setting mayRun later in the test changes the answer the next
    // dialog gets.
    context.mayRunZReading = [&mayRun] { return mayRun; };
    context.openZReading = [&opened](QWidget*) { ++opened; };

    ModalPanel* panel = openCloseShiftDialog(context, &host);
    ASSERT_TRUE(panel);
    // Both widgets exist from the start and are merely hidden, so findChild returns them before
    // the refusal. They must not show until a close has been refused.
    auto* hint = panel->findChild<Banner*>("closeShiftZReadingHint");
    auto* run = panel->findChild<QPushButton*>("closeShiftRunZReadingButton");
    ASSERT_TRUE(hint && run);
    EXPECT_FALSE(hint->isVisible());
    EXPECT_FALSE(run->isVisible());
    fieldEdit(panel, "closeShiftCountedCashField")->setText(QStringLiteral("1000"));
    ASSERT_TRUE(clickButton(panel, "closeShiftConfirmButton"));
    EXPECT_EQ(messageBarText(), QStringLiteral("Z-Reading is required before closing this shift."));
    EXPECT_TRUE(shifts.hasActiveShift());
    EXPECT_FALSE(panel->isClosed());
    EXPECT_TRUE(hint->isVisible());
    EXPECT_TRUE(hint->text().startsWith("Only Owner, Admin or Manager can run the Z-Reading."))
        << hint->text().toStdString();
    EXPECT_TRUE(hint->text().contains("search \"Z-Reading\""));
    // Ana may not run the reading, so she gets the hint without the button.
    EXPECT_FALSE(run->isVisible());
    EXPECT_EQ(opened, 0);
    panel->reject();
    // Lets calls queued by the first panel run before a second panel with the same object names is
    // opened.
    drainQueuedCalls();

    // An owner (who holds the Z-Reading right) runs it from the dialog.
    mayRun = true;
    panel = openCloseShiftDialog(context, &host);
    ASSERT_TRUE(panel);
    fieldEdit(panel, "closeShiftCountedCashField")->setText(QStringLiteral("1000"));
    ASSERT_TRUE(clickButton(panel, "closeShiftConfirmButton"));
    // The earlier pointer belongs to the rejected panel, so the button is looked up again in the
    // new one.
    run = panel->findChild<QPushButton*>("closeShiftRunZReadingButton");
    ASSERT_TRUE(run->isVisible());
    EXPECT_EQ(run->text(), "Run Z-Reading");
    EXPECT_TRUE(panel->findChild<Banner*>("closeShiftZReadingHint")->text().startsWith("You can run it now"));
    ASSERT_TRUE(clickButton(panel, "closeShiftRunZReadingButton"));
    EXPECT_EQ(opened, 1);
    // Starting the reading closes this dialog, so the user has to open it again to close the
    // shift.
    EXPECT_TRUE(panel->isClosed());
}

TEST(ShiftRules, TheZReadingFirstHintNamesTheRolesThatHoldTheRight) {
    using shift_rules::roleList;
    EXPECT_EQ(roleList({"Owner"}), "Owner");
    EXPECT_EQ(roleList({"Owner", "Manager"}), "Owner or Manager");
    // Names are trimmed and repeats dropped: " Admin " and "Admin" count as one, which leaves
    // three roles in their first order, with "or" before the last.
    EXPECT_EQ(roleList({"Owner", " Admin ", "Manager", "Admin"}), "Owner, Admin or Manager");
    // With no roles the sentence still needs a subject, so a general phrase takes their place.
    EXPECT_EQ(roleList({}), "an owner or administrator");
    // The role list is the same in both calls, so the offer to run depends on the second argument
    // alone.
    EXPECT_FALSE(shift_rules::zReadingFirst({"Owner"}, false).offerRun);
    EXPECT_TRUE(shift_rules::zReadingFirst({"Owner"}, true).offerRun);
}

TEST_F(ShiftDialogsTest, CloseWithoutPermissionOrShiftShowsWhy) {
    // With no shift open the function returns null and puts the reason in the message bar. Callers
    // have to expect null.
    EXPECT_EQ(openCloseShiftDialog(context, &host), nullptr);
    EXPECT_EQ(messageBarText(), QStringLiteral("No active shift found."));
}

TEST_F(ShiftDialogsTest, DrawerClosingTicketPrintsThroughTheThermalPrinter) {
    ModalPanel* panel = openDrawerClosingDialog(context, &host);
    ASSERT_TRUE(panel);
    ASSERT_TRUE(clickButton(panel, "drawerClosingPrintButton"));
    EXPECT_EQ(messageBarText(), QStringLiteral("Drawer summary sent to printer"));
    // The whole ticket goes out as a single write, so the number of writes equals the number of
    // tickets.
    ASSERT_EQ(link.writes.size(), 1);
    const QByteArray job = link.writes.first();
    // The lines are searched for inside the raw bytes, so the check does not depend on what stands
    // between them. The store name comes from the settings, the amounts from the summary, and the
    // date and time from the clock.
    for (const char* line :
         {"CASH DRAWER CLOSING", "Sari Store", "Cashier: Ana Cruz", "Date: Mar 02, 2026", "Time: 12:05 AM",
          "Transactions: 2", "Total Sales: PHP 300.00", "Cash Sales: PHP 200.00", "Non-Cash: PHP 100.00"})
        EXPECT_TRUE(job.contains(line)) << line;
    EXPECT_FALSE(panel->isClosed());

    // The clock moves before a second dialog is opened. 13:07 has to print as 01:07 PM, with the
    // leading zero.
    fakeClock.set(QDateTime(QDate(2026, 3, 2), QTime(13, 7)));
    ModalPanel* afternoon = openDrawerClosingDialog(context, &host);
    ASSERT_TRUE(clickButton(afternoon, "drawerClosingPrintButton"));
    ASSERT_EQ(link.writes.size(), 2);
    EXPECT_TRUE(link.writes.last().contains("Time: 01:07 PM"));

    // The dialog is already open when the address goes, so this shows that the settings are read
    // at the moment of printing. The count of writes stays at 2.
    store.printerMacAddress.clear();
    ASSERT_TRUE(clickButton(afternoon, "drawerClosingPrintButton"));
    EXPECT_EQ(messageBarText(), QStringLiteral("Connect a printer in Settings first."));
    EXPECT_EQ(link.writes.size(), 2);
}

TEST_F(ShiftDialogsTest, AdminReportListsShiftsWithTheirChips) {
    ModalPanel* empty = openAdminShiftReport(context, &host);
    ASSERT_TRUE(empty);
    QStringList texts;
    for (QLabel* l : empty->findChildren<QLabel*>()) texts << l->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("No cashier shifts yet.")));
    // Closed before the shift is opened, so the next report is built with the shift in it.
    empty->reject();

    openShift(QStringLiteral("100"));
    ModalPanel* report = openAdminShiftReport(context, &host);
    QStringList chips;
    for (QLabel* l : report->findChildren<QLabel*>(QStringLiteral("shiftStatusChip"))) chips << l->text();
    // Comparing the whole list also proves that there is exactly one card.
    EXPECT_EQ(chips, QStringList{QStringLiteral("Open Active")});
    auto* toggle = report->findChild<QAbstractButton*>(QStringLiteral("adminShiftToggleButton"));
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->text(), QStringLiteral("Close Shift"));
    // The signed-in user's own shift is closed through the same panel as elsewhere, which may open
    // after the click returns.
    toggle->click();
    EXPECT_TRUE(waitFor([] { return openPanel(QStringLiteral("closeShiftPanel")) != nullptr; }));
}

// A theme switch recolours the administrator's shift cards and their chips.
TEST_F(ShiftDialogsTest, ASwitchOfThemeRecoloursTheAdminShiftCards) {
    // Starts from the light theme, so the switch below goes to dark.
    test::ThemeScope theme(false);
    openShift(QStringLiteral("100"));
    ModalPanel* report = openAdminShiftReport(context, &host);
    ASSERT_TRUE(report);
    // Pending layout and paint events run first, so the comparison starts from a finished report.
    QCoreApplication::processEvents();
    const test::ThemedParts dark = test::expectThemeSwitchFollowed(*report);
    EXPECT_GE(dark.surfaces, 2) << "the shift's card and its status chip";
}

// An owner closes the cashier's open shift from "Cashier Shifts": the count,
// the closing report and an audit entry that names the owner.
TEST_F(ShiftDialogsTest, AnOwnerClosesACashiersShiftFromCashierShifts) {
    openShift(QStringLiteral("1000"));  // Ana's
    ASSERT_TRUE(shifts.hasActiveShift());
    const QString anasShift = shifts.activeShift()->id;
    addSale({.id = "t1", .total = 250.5, .shiftId = anasShift});
    ModalPanel* own = openAdminShiftReport(context, &host);
    ASSERT_TRUE(own);
    EXPECT_FALSE(
        own->findChild<QAbstractButton*>(QStringLiteral("adminCloseCashierShiftButton")));  // her own: the toggle
    own->reject();

    authDb.addUser(QStringLiteral("Olive Owner"), QStringLiteral("olive"), QStringLiteral("owner"),
                   QStringLiteral("pass2"));
    auth.login(QStringLiteral("olive"), QStringLiteral("pass2"));
    // The view model now works for Olive, who has no shift. Ana's shift stays open in the database
    // and is what the report offers to close.
    shifts.loadForUser(auth.currentUser());
    ModalPanel* report = openAdminShiftReport(context, &host);
    ASSERT_TRUE(report);
    auto* closeAna = report->findChild<QAbstractButton*>(QStringLiteral("adminCloseCashierShiftButton"));
    ASSERT_TRUE(closeAna);
    EXPECT_EQ(closeAna->text(), QStringLiteral("Close Ana Cruz's Shift"));
    QTest::mouseClick(closeAna, Qt::LeftButton);
    ASSERT_TRUE(waitFor([] { return openPanel(QStringLiteral("closeShiftPanel")) != nullptr; }));
    ModalPanel* panel = openPanel(QStringLiteral("closeShiftPanel"));
    // Opening cash of 1000 plus the sale of 250.50, so the count matches exactly.
    QTest::keyClicks(fieldEdit(panel, "closeShiftCountedCashField"), QStringLiteral("1250.50"));
    ASSERT_TRUE(clickButton(panel, "closeShiftConfirmButton"));
    EXPECT_EQ(messageBarText(), QStringLiteral("Shift closed successfully."));
    // Read from the table, because the view model was loaded for Olive and not for the shift's
    // cashier.
    EXPECT_EQ(shiftRowStatus(anasShift), QStringLiteral("closed"));
    const auto reports =
        db.rawQuery(QStringLiteral("SELECT actual_cash FROM shift_closing_reports WHERE shift_id = ?"), {anasShift});
    ASSERT_EQ(reports.size(), 1);
    EXPECT_DOUBLE_EQ(reports.first().value(QStringLiteral("actual_cash")).toDouble(), 1250.5);
    // The name in the entry must be that of the person who closed the shift, not of the cashier
    // who opened it.
    const auto audit = db.rawQuery(QStringLiteral("SELECT user_name FROM audit_logs WHERE action = 'SHIFT_CLOSE'"));
    ASSERT_EQ(audit.size(), 1);
    EXPECT_EQ(audit.first().value(QStringLiteral("user_name")).toString(), QStringLiteral("Olive Owner"));
}

// At 1024x768 (and in a window shortened by a title bar and a task bar) the
// open and close dialogs show every field whole once Tab reaches it: no field
// is cut at the edge of the dialog's body.
TEST_F(ShiftDialogsTest, TheShiftDialogsFieldsAreNotClipped) {
    TabFocusRule::install();
    // Styled as the application is: the theme's field padding and borders
    // (the look an earlier test left is put back afterwards).
    const test::ThemeScope theme;
    for (QSize size : {QSize(1024, 768), QSize(1024, 700)}) {
        SCOPED_TRACE(size.height());
        host.resize(size);
        test::drainQueuedCalls();
        // The close dialog needs an active shift, so its opener starts one when there is none.
        // Rejecting that dialog leaves the shift open, and the second window size uses it again.
        const std::function<ModalPanel*()> dialogs[] = {[this] { return openOpenShiftDialog(context, &host, {}); },
                                                        [this] {
                                                            if (!shifts.hasActiveShift())
                                                                openShift(QStringLiteral("1000"));
                                                            return openCloseShiftDialog(context, &host);
                                                        }};
        for (const auto& open : dialogs) {
            ModalPanel* panel = open();
            ASSERT_TRUE(panel);
            test::drainQueuedCalls();
            QList<AppTextField*> fields = panel->findChildren<AppTextField*>();
            ASSERT_FALSE(fields.isEmpty());
            for (AppTextField* field : fields) {
                // Focus is set with the Tab reason instead of sending key presses, so each field
                // is visited whatever the tab order is.
                field->editor()->setFocus(Qt::TabFocusReason);
                test::drainQueuedCalls();
                // The part of the field its dialog shows: inside every parent up to the panel's frame.
                QRect shown(QPoint(), field->size());
                // Moves the rectangle into each parent's coordinates and cuts it to that parent. A
                // field 300 by 40 placed at y 480 in a parent 500 high keeps only 20 of its
                // height, so its size no longer matches and the check fails. The last round cuts
                // to the panel itself.
                for (QWidget* w = field; w != panel; w = w->parentWidget()) {
                    shown.translate(w->pos());
                    shown = shown.intersected(w->parentWidget()->rect());
                }
                EXPECT_EQ(shown.size(), field->size()) << field->objectName().toStdString();
            }
            panel->reject();
            test::drainQueuedCalls();
        }
    }
}
