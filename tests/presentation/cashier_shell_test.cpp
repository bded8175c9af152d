/*
 * Opens the home page as a cashier and checks when the retail or wholesale prompt appears, and
 * what each way of leaving it does to the mode in s.pos. A test sets the store switches, signs in
 * with a module list and sets the shift before openHome, since these inputs decide both the body
 * shown and whether to ask. The prompt appears through the event loop, so tests wait for it, or
 * drain the queued calls before they assert that it is absent.
 */
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include "presentation/screens/home/cashier_operational_shell.h"
#include "presentation/screens/home/home_shell_hooks.h"
#include "presentation/screens/home/home_shell_panels.h"
#include "support/event_loop.h"
#include "support/qt_printers.h"
#include "support/shell_fixture.h"
#include "widgets/smart_panel.h"

using namespace qpos;

namespace {

// Searches the widgets of the whole application, so the prompt is found whichever window owns it.
// Hidden ones are skipped, so a prompt that has closed but is not yet deleted counts as gone.
SmartPanelDialog* pricePrompt() {
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == QLatin1String("priceModePrompt") && w->isVisible())
            return qobject_cast<SmartPanelDialog*>(w);
    return nullptr;
}

QWidget* namedBody(const char* name) {
    auto* w = new QWidget;
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

class CashierShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        s.bodies.pos = [] { return namedBody("fakePosScreen"); };
        s.bodies.laundry = [] { return namedBody("fakeLaundryScreen"); };
    }
    // Runs before s is destroyed, so a prompt that a test left open is closed while the fixture's
    // objects still exist.
    void TearDown() override {
        if (SmartPanelDialog* d = pricePrompt()) d->reject();
        QCoreApplication::processEvents();
    }
    // The laundry switch is on whatever the argument, so in the laundry test the module list alone
    // decides which body shows.
    void wholesaleStore(bool on) {
        s.changeSettings([on](StoreSettings& st) {
            st.enableWholesale = on;
            st.enableLaundryShop = true;
        });
    }
    CashierOperationalShell* cashierBody(HomeShellScreen* shell) { return shell ? shell->cashierShell() : nullptr; }

    test::ShellFixture s;
};

}  // namespace

TEST_F(CashierShellTest, NoWholesaleNeverAsksAndTurnsWholesaleOff) {
    struct Case {
        const char* what;
        QStringList modules;
        bool setting;
    };
    // Each case lacks one of the two conditions: the first has the setting without the module, the
    // second the module without the setting. Either gap must be enough to suppress the prompt.
    const Case cases[] = {
        {"module off", {"pos_sales"}, true},
        {"setting off", {"pos_sales", "wholesale"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wholesaleStore(c.setting);
        s.signIn("cashier", c.modules);
        s.setActiveShift(true);
        // Starting in wholesale mode makes the later false a proof that the shell switched it off,
        // not just a default left alone.
        s.pos.setWholesaleMode(true);
        HomeShellScreen* shell = s.openHome({1366, 768});
        test::drainQueuedCalls();
        EXPECT_EQ(pricePrompt(), nullptr);
        EXPECT_FALSE(s.pos.wholesaleMode());
        ASSERT_TRUE(cashierBody(shell));
        EXPECT_TRUE(cashierBody(shell)->priceModeHandled());
        EXPECT_EQ(cashierBody(shell)->body()->objectName(), "fakePosScreen");
    }
}

TEST_F(CashierShellTest, AsksOnceAndSetsTheChosenMode) {
    wholesaleStore(true);
    s.signIn("cashier", {"pos_sales", "wholesale"});
    s.setActiveShift(true);
    HomeShellScreen* shell = s.openHome({1366, 768});
    ASSERT_TRUE(test::waitUntil([] { return pricePrompt() != nullptr; }, 1000));
    SmartPanelDialog* prompt = pricePrompt();
    EXPECT_EQ(prompt->presentation(), SmartPanel::Presentation::dialog);
    EXPECT_EQ(prompt->panelRect().width(), CashierOperationalShell::kDialogWidth);
    EXPECT_EQ(prompt->findChild<QLabel*>("priceModeTitle")->text(), "Select Price Mode");
    EXPECT_EQ(prompt->findChild<QLabel*>("priceModeLine")->text(),
              "Choose how this cashier will price items for this session.");
    QTest::mouseClick(prompt->findChild<QAbstractButton*>("priceModeWholesale"), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(s.pos.wholesaleMode());

    // Later changes of the switches never ask again while the body stays.
    s.changeSettings([](StoreSettings& st) { st.storeName = "Renamed"; });
    // The rebuild follows a settings change that has nothing to do with pricing. The answer
    // already given must survive it, so the mode stays wholesale and no second prompt comes up.
    shell->rebuild();
    test::drainQueuedCalls();
    EXPECT_EQ(pricePrompt(), nullptr);
    EXPECT_TRUE(s.pos.wholesaleMode());
}

TEST_F(CashierShellTest, ClosingWithoutAChoiceMeansRetailAndNarrowWindowsGetASheet) {
    wholesaleStore(true);
    // The mode starts as wholesale, so the retail result at the end can come only from the prompt
    // being closed without a choice.
    s.pos.setWholesaleMode(true);
    s.signIn("cashier", {"pos_sales", "wholesale"});
    s.setActiveShift(true);
    s.openHome({1000, 800});
    ASSERT_TRUE(test::waitUntil([] { return pricePrompt() != nullptr; }, 1000));
    EXPECT_EQ(pricePrompt()->presentation(), SmartPanel::Presentation::bottomSheet);
    pricePrompt()->reject();
    QCoreApplication::processEvents();
    EXPECT_FALSE(s.pos.wholesaleMode());
}

TEST_F(CashierShellTest, WaitsUntilTheOpenShiftFlagClears) {
    wholesaleStore(true);
    std::function<void()> closeShiftDialog;
    // No shift is set here, so the home page asks for one through this hook. The hook shows no
    // dialog; it keeps the callback, which lets the test decide when the dialog counts as closed.
    s.dialogs.openShift = [&](QWidget*, std::function<void()> closed) { closeShiftDialog = closed; };
    s.signIn("cashier", {"pos_sales", "wholesale"});
    s.openHome({1366, 768});
    ASSERT_TRUE(test::waitUntil([&] { return bool(closeShiftDialog); }, 1000));
    test::drainQueuedCalls();
    EXPECT_EQ(pricePrompt(), nullptr) << "not while the open-shift dialog shows";

    // The shift must be in place before the callback runs, because the page goes on from there as
    // if the cashier had just opened one.
    s.activeShift = CashierShift{};
    closeShiftDialog();
    bool early = false;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            // Checked at every poll, so a prompt seen while the flag is still set is remembered
            // even if the flag clears before the wait ends.
            if (OpenShiftPromptFlag::isSet() && pricePrompt()) early = true;
            return !OpenShiftPromptFlag::isSet();
        },
        2000));
    EXPECT_FALSE(early) << "not before the flag clears";
    ASSERT_TRUE(test::waitUntil([] { return pricePrompt() != nullptr; }, 1500));
    EXPECT_FALSE(OpenShiftPromptFlag::isSet());
    QTest::mouseClick(pricePrompt()->findChild<QAbstractButton*>("priceModeRetail"), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(s.pos.wholesaleMode());
}

TEST_F(CashierShellTest, WaitsWhileAShiftLoadRuns) {
    wholesaleStore(true);
    s.signIn("cashier", {"pos_sales", "wholesale"});
    s.setActiveShift(true);
    // A shift is already set, but a running load means it may still change. The prompt has to hold
    // back until finishLoad reports the result, here the same shift.
    s.shifts.beginLoad();
    s.openHome({1366, 768});
    test::drainQueuedCalls();
    EXPECT_EQ(pricePrompt(), nullptr);
    s.shifts.finishLoad(s.auth.currentUser()->id, s.activeShift);
    ASSERT_TRUE(test::waitUntil([] { return pricePrompt() != nullptr; }, 1000));
}

TEST_F(CashierShellTest, PosOffShowsTheLaundryBoardOrTheUnavailablePanelWithoutAsking) {
    wholesaleStore(true);
    struct Case {
        const char* what;
        QStringList modules;
        const char* body;
    };
    // Neither list holds pos_sales. The wholesale module and the setting are both on, so the
    // missing sales module is what keeps the prompt away.
    const Case cases[] = {
        {"laundry on", {"laundry_shop", "wholesale"}, "fakeLaundryScreen"},
        {"nothing on", {"wholesale"}, "moduleUnavailablePanel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s.signIn("cashier", c.modules);
        s.setActiveShift(true);
        HomeShellScreen* shell = s.openHome({1366, 768});
        test::drainQueuedCalls();
        ASSERT_TRUE(cashierBody(shell));
        EXPECT_EQ(cashierBody(shell)->body()->objectName(), c.body);
        EXPECT_EQ(pricePrompt(), nullptr);
    }
}

TEST_F(CashierShellTest, LeavingBeforeTheAnswerKeepsTheMode) {
    wholesaleStore(true);
    s.signIn("cashier", {"pos_sales", "wholesale"});
    s.setActiveShift(true);
    s.pos.setWholesaleMode(true);
    s.openHome({1366, 768});
    ASSERT_TRUE(test::waitUntil([] { return pricePrompt() != nullptr; }, 1000));
    SmartPanelDialog* prompt = pricePrompt();
    s.nav.pushAndRemoveAll("/login");
    // Objects released with deleteLater are destroyed at once here, so the old page is gone before
    // the prompt is rejected. Rejecting normally means retail, as the closing test shows; with the
    // page gone the mode must stay wholesale.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    prompt->reject();
    QCoreApplication::processEvents();
    EXPECT_TRUE(s.pos.wholesaleMode());
}
