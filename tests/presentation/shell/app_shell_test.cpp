/*
 * Builds the shell's widgets at chosen sizes and checks what they then show: the top bar and its
 * chips, labels, the page header, the frame with its drawer, and the size and place of the main
 * window. Tables of cases feed one loop each, and the streamed width or name tells which row
 * failed. Sizes reach a child only through its layout, so a test shows or resizes the window and
 * lets events run before it reads geometry. Widgets made with new are handed to a layout or to the
 * shell, while those on the stack stay without a parent.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/preference_store.h"
#include "presentation/shell/window_placement.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include "presentation/shell/app_shell.h"
#include "support/theme_scope.h"
#include "widgets/elided_label.h"
#include "widgets/page_header.h"
#include "widgets/theme_context.h"

using namespace qpos;

namespace {

// Keeps handling events until at least ms milliseconds have passed, so that timers and animations
// can run to their end; one processEvents call would return too early. Each call is capped at 10
// ms, which keeps the overshoot small.
void settleShell(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A window of the given width holding the widget at the top.
struct Window {
    // The layout belongs to the window and addWidget makes the child the window's own, so the
    // child is deleted with this object. Pass a widget made with new, never one on the stack, and
    // don't use it after the Window has gone.
    explicit Window(QWidget* child, int width, int height = 700) {
        auto* layout = new QVBoxLayout(&window);
        // Without this the style's margins would make the child narrower than the window, and a
        // case such as 768 would land on the wrong side of its breakpoint.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(child);
        // The stretch takes the spare height, so the child keeps the height it asks for and tests
        // can compare it with 56 or 64.
        layout->addStretch(1);
        window.resize(width, height);
        window.show();
        QCoreApplication::processEvents();
    }
    QWidget window;
};

// Returns the full labels in bar order (store, terminal, connection, printer), not the cut text on
// screen, so the result does not depend on the bar's width.
QStringList chipLabels(const AppTopbar& bar) {
    QStringList out;
    for (StatusBadge* chip : bar.statusChips()) out << chip->label();
    return out;
}

}  // namespace

TEST(AppTopbarTest, ChipsOnDesktopOnlyAndSearchFromTabletWidths) {
    struct Case {
        int width;
        bool chips;
        bool search;
        int height;
    };
    // The rows stand in pairs on both sides of a breakpoint: 767 to 768 brings the search and
    // raises the bar from 56 to 64, and 1199 to 1200 brings the chips.
    const Case cases[] = {
        {390, false, false, 56}, {767, false, false, 56}, {768, false, true, 64},
        {1199, false, true, 64}, {1200, true, true, 64},  {1600, true, true, 64},
    };
    for (const Case& c : cases) {
        auto* bar = new AppTopbar(QStringLiteral("Dashboard"));
        bar->addActionWidget(new NotificationBell);
        Window w(bar, c.width);
        EXPECT_EQ(bar->chipsShown(), c.chips) << c.width;
        EXPECT_EQ(bar->searchShown(), c.search) << c.width;
        EXPECT_EQ(bar->height(), c.height) << c.width;
        EXPECT_FALSE(bar->actionWidgets().first()->isHidden()) << "actions show at every width " << c.width;
        EXPECT_EQ(bar->titleLabel()->text(), QStringLiteral("Dashboard"));
    }

    // Crossing the breakpoints by resizing the window switches at once.
    auto* bar = new AppTopbar(QStringLiteral("Dashboard"));
    // One bar is taken down through both breakpoints: from 1300 to 1199 it loses the chips but
    // keeps the search, and at 700 it loses the search and its height too. This covers switching
    // back, which the fresh bars above cannot show.
    Window w(bar, 1300);
    EXPECT_TRUE(bar->chipsShown());
    w.window.resize(1199, 700);
    QCoreApplication::processEvents();
    EXPECT_FALSE(bar->chipsShown());
    EXPECT_TRUE(bar->searchShown());
    w.window.resize(700, 700);
    QCoreApplication::processEvents();
    EXPECT_FALSE(bar->searchShown());
    EXPECT_EQ(bar->height(), AppTopbar::kMobileHeight);
}

TEST(AppTopbarTest, StatusChipTextsAndColours) {
    struct Case {
        const char* name;
        TopbarStatus status;
        QStringList labels;
        QColor connectionColour;
        QColor printerColour;
    };
    // Written out instead of read from the theme, so a changed token value shows up here as a
    // failure.
    const QColor green(0x22, 0xC5, 0x5E), sky(0x0E, 0xA5, 0xE9), amber(0xF5, 0x9E, 0x0B);
    // A missing name falls back to "Store" or "Terminal", and one of only spaces counts as
    // missing. The last row mixes a syncing connection with a ready printer, which proves that the
    // two colours are chosen independently.
    const Case cases[] = {
        {"blank names",
         {QString(), QStringLiteral("   "), QStringLiteral("Offline"), ShellConnectionState::offline, false},
         {"Store", "Terminal", "Offline", "Printer Missing"},
         amber,
         amber},
        {"named store online",
         {QStringLiteral("Aling Nena Store"), QStringLiteral("Counter 1"), QStringLiteral("Online"),
          ShellConnectionState::online, true},
         {"Aling Nena Store", "Counter 1", "Online", "Printer Ready"},
         green,
         green},
        {"syncing",
         {QStringLiteral("Mart"), QString(), QStringLiteral("Syncing"), ShellConnectionState::syncing, true},
         {"Mart", "Terminal", "Syncing", "Printer Ready"},
         sky,
         green},
    };
    for (const Case& c : cases) {
        AppTopbar bar(QStringLiteral("Home"));
        bar.setStatus(c.status);
        EXPECT_EQ(chipLabels(bar), c.labels) << c.name;
        EXPECT_EQ(bar.statusChips().at(2)->color(), c.connectionColour) << c.name;
        // The expected icon comes from connectionLook, so the chip and that lookup must agree for
        // every state in the table.
        EXPECT_EQ(bar.statusChips().at(2)->icon(), QString::fromLatin1(connectionLook(c.status.connection).icon));
        EXPECT_EQ(bar.statusChips().at(3)->color(), c.printerColour) << c.name;
        EXPECT_EQ(bar.statusChips().at(0)->color(), currentTokens().primary) << "no colour: the primary colour";
    }
}

// A theme switch repaints the connection and printer chips and recolours the
// sync indicator in the dark theme's colours of their tones.
TEST(AppTopbarTest, ASwitchOfThemeRecoloursTheStatusChipsAndTheSyncIndicator) {
    test::ThemeScope theme(false);
    auto* bar = new AppTopbar(QStringLiteral("Home"));
    // The status is set once, before the switch. The dark colours checked at the end must
    // therefore come from the theme change alone and not from another setStatus.
    bar->setStatus({QStringLiteral("Mart"), QString(), QStringLiteral("Syncing"), ShellConnectionState::syncing, false});
    SyncIndicator sync(ShellConnectionState::syncing, QStringLiteral("Syncing"), {});
    Window w(bar, 1366);
    sync.show();
    QCoreApplication::processEvents();
    // Takes the expected colours from the tokens of the theme passed in, so the same checks serve
    // before and after the switch. A syncing connection has the info tone and a missing printer
    // the pending one.
    auto expectTones = [&](bool dark) {
        const ColorTokens& t = AppTheme::tokens(dark);
        EXPECT_EQ(bar->statusChips().at(2)->color(), t.info) << "syncing";
        EXPECT_EQ(bar->statusChips().at(3)->color(), t.pending) << "no printer";
        EXPECT_EQ(sync.palette().color(QPalette::ButtonText), AppTheme::statusTextColor(t, StatusTone::info));
        EXPECT_EQ(bar->statusChips().at(2)->textColor(), AppTheme::statusTextColor(t, StatusTone::info));
    };
    expectTones(false);
    applyTheme(true);
    QCoreApplication::processEvents();
    expectTones(true);
}

TEST(AppTopbarTest, SearchButtonAndMenuButton) {
    auto* bar = new AppTopbar(QStringLiteral("Home"));
    int searches = 0;
    bar->setOnSearch([&searches] { ++searches; });
    // 1000 lies between 768 and 1200, where the search is shown, so the button clicked below is
    // one the user could reach.
    Window w(bar, 1000);
    EXPECT_EQ(bar->searchButton()->toolTip(), QStringLiteral("Search"));
    bar->searchButton()->click();
    EXPECT_EQ(searches, 1);
    EXPECT_TRUE(bar->menuButton()->isHidden()) << "no menu button without a drawer";
}

TEST(StatusBadgeTest, AtMost170WideWithTheLabelCut) {
    StatusBadge badge("store", QStringLiteral("A very long store name that cannot fit into one chip at all"));
    EXPECT_LE(badge.sizeHint().width(), StatusBadge::kMaxWidth);
    // No layout sizes this badge, and the label is cut to the width it really has. Giving it its
    // own capped size hint makes the long text end in an ellipsis, while the short one below fits
    // whole.
    badge.resize(badge.sizeHint());
    EXPECT_TRUE(badge.shownLabel().endsWith(QChar(0x2026))) << badge.shownLabel().toStdString();
    StatusBadge shortOne("store", QStringLiteral("Mart"));
    shortOne.resize(shortOne.sizeHint());
    EXPECT_EQ(shortOne.shownLabel(), QStringLiteral("Mart"));
}

// Chips give way from the last one (icon only); the store name is cut last,
// and becomes an icon only when not even its minimum is left.
TEST(AppTopbarTest, ChipsGiveWayFromTheLastOneAndTheStoreNameIsCutLast) {
    const QList<int> widths = {150, 100, 80, 110};  // store, terminal, connection, printer
    // Compact is the width of an icon-only chip, spacing the gap between two chips, and storeMin
    // the least width at which the store name still shows as text.
    const int compact = 36, spacing = 8, storeMin = 96;
    struct Case {
        int available;
        QList<bool> compact;
    };
    // True means icon only. At 463 the full 464 no longer fits, so the printer shrinks to 36 and
    // the row needs 150 + 100 + 80 + 36 + 24 = 390. At 380 the connection follows, giving 346, and
    // at 300 the terminal. At 260 the store gets 260 - 108 - 24 = 128, still above 96; at 227 it
    // would get 95, so it turns into an icon.
    const Case cases[] = {
        {470, {false, false, false, false}},  // all fit: 440 + 3 * 8
        {463, {false, false, false, true}},  {380, {false, false, true, true}},
        {300, {false, true, true, true}},  // store full: 150 + 3*36 + 24 = 282
        {260, {false, true, true, true}},  // store cut to 128
        {227, {true, true, true, true}},   // under 96 + 108 + 24 = 228
        {0, {true, true, true, true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compactTopbarChips(c.available, widths, compact, spacing, storeMin), c.compact) << c.available;
}

// At the widths where the owner's labelled buttons appear, no chip label is
// cut: each chip shows its whole label or only its icon, except the store name.
TEST(AppTopbarTest, NoChipLabelIsCutWhereTheHeaderButtonsNeedTheRoom) {
    // The smallest width is the one where chips first appear. There six buttons of at least 130
    // take 780 of the 1200, which leaves 420 at most for title, chips and gaps.
    for (int width : {1200, 1280, 1400, 1440, 1600}) {
        auto* bar = new AppTopbar(QStringLiteral("Quorvel POS"));
        bar->setStatus({QStringLiteral("Sari-Sari ni Aling Nena"), QStringLiteral("Counter 1"),
                        QStringLiteral("Offline"), ShellConnectionState::offline, true});
        QList<QWidget*> buttons;
        for (int i = 0; i < 6; ++i) {
            auto* b = new QPushButton(QStringLiteral("Customers"));
            b->setMinimumWidth(130);
            buttons << b;
        }
        bar->setActions(buttons);
        Window w(bar, width);
        QCoreApplication::processEvents();
        EXPECT_FALSE(bar->titleLabel()->isElided()) << width;
        const QList<StatusBadge*> chips = bar->statusChips();
        // Starts at 1 because the store chip at 0 is the one that may be cut. An empty shown label
        // means icon only; the tooltip must then still give the full text.
        for (int i = 1; i < chips.size(); ++i) {
            const QString shown = chips[i]->shownLabel();
            EXPECT_TRUE(shown.isEmpty() || shown == chips[i]->label()) << width << " " << shown.toStdString();
            EXPECT_EQ(chips[i]->toolTip(), chips[i]->label());
        }
        for (QWidget* b : buttons) EXPECT_GE(b->width(), 130) << width;
    }
}

TEST(ElidedLabelTest, ACutTextShowsInFullAsItsTooltip) {
    ElidedLabel label(QStringLiteral("Sari-Sari ni Aling Nena General Merchandise"));
    label.resize(80, 20);
    label.show();
    // An assertion, because a label that was not cut would make the tooltip check below
    // meaningless.
    ASSERT_TRUE(label.isElided());
    // The event is sent by hand, so the test need not move the mouse or wait out the hover delay.
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), label.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&label, &help);
    EXPECT_EQ(QToolTip::text(), label.text());
    // The tooltip belongs to the whole application, so it is not left open for the tests that
    // follow.
    QToolTip::hideText();
}

// The height a label asks for at a width follows its text, font and line
// limit, however often a layout asked before.
TEST(ElidedLabelTest, ItsHeightForAWidthFollowsTheTextTheFontAndTheLineLimit) {
    const QString longer = QStringLiteral("Sari-Sari ni Aling Nena General Merchandise and Hardware");
    struct Change {
        const char* name;
        std::function<void(ElidedLabel&)> apply;
        int width;  // one where the change shows
    };
    const Change changes[] = {
        {"a longer text", [&](ElidedLabel& l) { l.setText(longer); }, 200},
        {"a larger font",
         [](ElidedLabel& l) {
             QFont f = l.font();
             f.setPixelSize(28);
             l.setFont(f);
         },
         400},
        {"one line at most", [](ElidedLabel& l) { l.setMaxLines(1); }, 60},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        const QString text = QStringLiteral("Sari-Sari ni Aling Nena");
        ElidedLabel label(text, 3);
        const int widths[] = {60, 120, 200, 400};
        // Asks at every width before the change, so that any height the label remembers is already
        // in place and would show up as a stale answer afterwards.
        for (int w : widths) label.heightForWidth(w);
        const int before = label.heightForWidth(change.width);
        change.apply(label);
        // The reference is changed before it is ever asked for a height, so it cannot hold an old
        // one.
        ElidedLabel fresh(text, 3);
        change.apply(fresh);
        for (int w : widths) EXPECT_EQ(label.heightForWidth(w), fresh.heightForWidth(w)) << w;
        // Guards the comparison above: if the change made no difference at this width, a stale
        // height would equal the fresh one and pass unnoticed.
        EXPECT_NE(label.heightForWidth(change.width), before);
    }
}

TEST(ShellButtonsTest, SyncIndicatorAndBellCallBack) {
    int presses = 0;
    SyncIndicator sync(ShellConnectionState::offline, QStringLiteral("Offline"), [&presses] { ++presses; });
    EXPECT_EQ(sync.toolTip(), QStringLiteral("Offline"));
    sync.setState(ShellConnectionState::online, QStringLiteral("Online"));
    EXPECT_EQ(sync.toolTip(), QStringLiteral("Online"));
    EXPECT_EQ(sync.state(), ShellConnectionState::online);
    sync.click();
    // The bell adds 10 and the sync button 1, so the final 11 proves one call from each; a doubled
    // sync call would give 12 and a doubled bell call 21.
    NotificationBell bell([&presses] { presses += 10; });
    EXPECT_EQ(bell.toolTip(), QStringLiteral("Notifications"));
    EXPECT_EQ(bell.objectName(), QStringLiteral("notificationBell"));
    bell.click();
    EXPECT_EQ(presses, 11);
}

TEST(PageHeaderTest, OneRowFrom680ElseStacked) {
    struct Case {
        int width;
        bool withActions;
        bool oneRow;
    };
    // 679 and 680 stand on both sides of the switch to one row. The 400 row has no actions, so its
    // actions box must be hidden rather than leave an empty strip.
    const Case cases[] = {{679, true, false}, {680, true, true}, {1000, true, true}, {400, false, false}};
    for (const Case& c : cases) {
        QList<QWidget*> actions;
        if (c.withActions)
            actions << new QPushButton(QStringLiteral("Export")) << new QPushButton(QStringLiteral("Add"));
        PageHeader header(QStringLiteral("Products"), QStringLiteral("Everything you sell"), QStringLiteral("CATALOG"),
                          c.withActions ? new QPushButton(QStringLiteral("More")) : nullptr, actions);
        // The header stands alone without a layout around it, so the test gives it the height it
        // asks for at this width, which differs between stacked and one row.
        header.resize(c.width, header.heightForWidth(c.width));
        header.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(header.isOneRow(), c.oneRow) << c.width;
        EXPECT_EQ(header.actionsBox()->isHidden(), !c.withActions) << c.width;
        const QRect text = header.findChild<QWidget*>(QStringLiteral("pageHeaderText"))->geometry();
        if (c.withActions) {
            const QRect acts = header.actionsBox()->geometry();
            if (c.oneRow) {
                EXPECT_GE(acts.left(), text.right()) << "actions beside the text at " << c.width;
            } else {
                EXPECT_GE(acts.top(), text.bottom() + 16) << "actions under the text at " << c.width;
            }
        }
        EXPECT_TRUE(header.eyebrowShown());
        EXPECT_TRUE(header.subtitleShown());
    }
}

TEST(PageHeaderTest, EmptySubtitleAndEyebrowShowNoLine) {
    PageHeader header(QStringLiteral("Products"));
    EXPECT_FALSE(header.subtitleShown());
    EXPECT_FALSE(header.eyebrowShown());
    EXPECT_FALSE(header.hasActions());
    // The subtitle line must appear on a header that was built without one. The header is never
    // shown, so these queries report its state and not what is on screen.
    header.setSubtitle(QStringLiteral("Now with a subtitle"));
    EXPECT_TRUE(header.subtitleShown());
}

TEST(AppShellTest, SlotsInOrderAndTheDrawerSlidesOverTheBody) {
    AppShell shell;
    auto* bar = new AppTopbar(QStringLiteral("Home"));
    auto* body = new QLabel(QStringLiteral("body"));
    auto* bottom = new QLabel(QStringLiteral("bottom"));
    bottom->setFixedHeight(60);
    // The parts are set from body to bottom to top bar on purpose: their places must follow from
    // their slots and not from the order of the calls.
    shell.setBody(body);
    shell.setBottomNavigation(bottom);
    shell.setTopBar(bar);
    shell.resize(1000, 700);
    shell.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(shell.objectName(), QStringLiteral("appShell"));
    EXPECT_EQ(bar->geometry().top(), 0);
    // QRect::bottom() is the last row inside the rectangle, so bottom + 1 means that the body
    // touches the bar with no gap or overlap. The same rule gives height - 1 for the bottom part.
    EXPECT_EQ(body->geometry().top(), bar->geometry().bottom() + 1);
    EXPECT_EQ(bottom->geometry().bottom(), shell.height() - 1);
    EXPECT_TRUE(bar->menuButton()->isHidden());

    auto* drawer = new QLabel(QStringLiteral("drawer"));
    // The bar was set before there was a drawer, so its menu button has to appear when the drawer
    // arrives later.
    shell.setDrawer(drawer);
    EXPECT_FALSE(bar->menuButton()->isHidden());
    EXPECT_FALSE(shell.isDrawerOpen());
    bar->menuButton()->click();
    EXPECT_TRUE(shell.isDrawerOpen());
    // The panel slides in, so its geometry is read only after the animation time plus a margin of
    // 150 ms for slow machines.
    settleShell(AppShell::kDrawerAnimationMs + 150);
    auto* panel = shell.findChild<QWidget*>(QStringLiteral("appShellDrawerPanel"));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->geometry(), QRect(0, 0, AppShell::kDrawerWidth, shell.height()));

    // A tap outside the drawer closes it.
    auto* scrim = shell.findChild<QWidget*>(QStringLiteral("appShellScrim"));
    QTest::mouseClick(scrim, Qt::LeftButton, {}, QPoint(800, 300));
    // The state must change with the click itself, while the panel's visibility is checked only
    // after the closing slide has had its time.
    EXPECT_FALSE(shell.isDrawerOpen());
    settleShell(AppShell::kDrawerAnimationMs + 150);
    EXPECT_FALSE(panel->isVisible());

    // On a narrow window the drawer leaves 56 of the page visible.
    shell.resize(300, 600);
    // 300 - 56 = 244, so the fixed drawer width gives way when the window is narrow.
    EXPECT_EQ(shell.drawerPanelWidth(), 244);
    shell.openDrawer();
    // The key goes to the drawer's content right after opening, without waiting for the slide, so
    // Escape must work from inside the drawer and while it is still moving.
    QTest::keyClick(drawer, Qt::Key_Escape);
    EXPECT_FALSE(shell.isDrawerOpen());
}

TEST(AppShellTest, APartMayReplaceItselfFromItsOwnSignal) {
    AppShell shell;
    auto* body = new QPushButton(QStringLiteral("Next page"));
    // The handler replaces the very button whose signal is being delivered. Deleting that button
    // at once would return into a destroyed object, so the shell must put the deletion off.
    QObject::connect(body, &QPushButton::clicked, &shell,
                     [&shell] { shell.setBody(new QLabel(QStringLiteral("page 2"))); });
    shell.setBody(body);
    auto* drawer = new QPushButton(QStringLiteral("Swap drawer"));
    QObject::connect(drawer, &QPushButton::clicked, &shell,
                     [&shell] { shell.setDrawer(new QLabel(QStringLiteral("new"))); });
    shell.setDrawer(drawer);
    shell.resize(800, 600);
    shell.show();
    QCoreApplication::processEvents();
    // A QPointer turns null when its object is destroyed, so the deletion can be checked without
    // touching the old widgets.
    QPointer<QPushButton> oldBody(body), oldDrawer(drawer);
    QTest::mouseClick(body, Qt::LeftButton);
    shell.openDrawer();
    QTest::mouseClick(drawer, Qt::LeftButton);
    EXPECT_EQ(qobject_cast<QLabel*>(shell.body())->text(), QStringLiteral("page 2"));
    EXPECT_EQ(qobject_cast<QLabel*>(shell.drawer())->text(), QStringLiteral("new"));
    // Only the pointer's value is compared. The old body must be out of the shell's children even
    // before it is deleted.
    EXPECT_FALSE(shell.findChildren<QPushButton*>().contains(body)) << "the old part left the frame at once";
    // No event loop is running here to carry out deferred deletions, so they are delivered
    // explicitly; until then the old parts may still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(oldBody.isNull());
    EXPECT_TRUE(oldDrawer.isNull());
}

TEST(WindowPlacementTest, OpensWithinTheAvailableArea) {
    struct Case {
        QRect available;
        std::optional<QSize> remembered;
        QRect geometry;
        bool maximised;
    };
    // A size of 1200 x 800 in 1920 x 1040 is centred at 720 / 2 = 360 and 240 / 2 = 120. With
    // nothing remembered, 1366 x 768 is used, at 277 and 136. In the last row the width is cut to
    // the full 1600 and the height to 820, 40 less than the area, so centring puts the top at 20.
    const Case cases[] = {
        // Small screens: maximised, whatever was remembered.
        {QRect(0, 0, 1366, 728), std::nullopt, QRect(0, 0, 1366, 728), true},
        {QRect(0, 0, 1024, 768), QSize(1600, 900), QRect(0, 0, 1024, 768), true},
        // Larger: the remembered size, narrowed to the area and centred.
        {QRect(0, 0, 1920, 1040), QSize(1200, 800), QRect(360, 120, 1200, 800), false},
        {QRect(0, 0, 1920, 1040), std::nullopt, QRect(277, 136, 1366, 768), false},
        {QRect(0, 0, 1600, 860), QSize(2000, 1200), QRect(0, 20, 1600, 820), false},
    };
    for (const Case& c : cases) {
        const WindowPlacement p = decideWindowPlacement(c.available, c.remembered);
        EXPECT_EQ(p.geometry, c.geometry) << c.available.width() << "x" << c.available.height();
        EXPECT_EQ(p.maximised, c.maximised);
    }
}

TEST(WindowPlacementTest, RemembersTheNormalSize) {
    InMemoryPreferenceStore store;
    EXPECT_FALSE(rememberedWindowSize(store));
    // Texts that do not give two positive numbers count as no remembered size: no number at all, a
    // zero width, a missing height, a negative width.
    for (const char* bad : {"", "abc", "0x700", "1200x", "-5x10"}) {
        store.setValue(kWindowSizeKey, QString::fromLatin1(bad));
        EXPECT_FALSE(rememberedWindowSize(store)) << bad;
    }
    QWidget window;
    // The window gets the store here and nothing below saves explicitly, so the later resize must
    // reach the store by itself.
    placeMainWindow(&window, &store);
    // On a small test screen the window may have been placed maximised. Clearing that state makes
    // the resize below a change of the normal size, the one that is remembered.
    window.setWindowState(Qt::WindowNoState);
    window.show();
    window.resize(1100, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(rememberedWindowSize(store), QSize(1100, 700));
}
