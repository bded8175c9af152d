/*
 * Checks the message bars shown at the bottom of a host window: which messages appear, which are
 * dropped as duplicates, how the bars look and when they go away. AppMessenger is used through
 * static calls and keeps its state between them, so the fixture resets it around each test and
 * attaches a fresh window as host. Duplicates are judged by a fake clock that the tests advance by
 * hand, while the display time runs in real time and needs the event loop. Without a host a
 * message is dropped.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "support/event_loop.h"
#include "utils/clock.h"
#include "widgets/app_messenger.h"

using namespace qpos;
using std::chrono::milliseconds;

namespace {

// Gives each test a visible 800 by 600 host window and a clock that stands still until it is
// advanced. The static helpers read the current bar through its object names and properties, so
// renaming those in the widget breaks these tests.
class AppMessengerTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppMessenger::reset();
        AppMessenger::setClock(clock);
        window = std::make_unique<QWidget>();
        window->setObjectName(QStringLiteral("hostWindow"));
        window->resize(800, 600);
        window->show();
        AppMessenger::attachHost(window.get());
    }
    void TearDown() override {
        // The host is detached before the window is destroyed, so AppMessenger is not left
        // attached to a widget that is going away.
        AppMessenger::attachHost(nullptr);
        AppMessenger::reset();
        window.reset();
        QCoreApplication::processEvents();
    }
    // The two markers in angle brackets keep "no bar" and "bar without a label" apart from a bar
    // whose text is empty, which a blank toast produces.
    static QString shownText() {
        QWidget* bar = AppMessenger::currentBar();
        if (!bar) return QStringLiteral("<none>");
        auto* label = bar->findChild<QLabel*>(QStringLiteral("appMessageText"));
        return label ? label->text() : QStringLiteral("<no label>");
    }
    static QString shownStyle() {
        QWidget* bar = AppMessenger::currentBar();
        return bar ? bar->property("barStyle").toString() : QString();
    }

    FakeClock clock;
    std::unique_ptr<QWidget> window;
};

}  // namespace

TEST_F(AppMessengerTest, DuplicatesBlanksAndReplacement) {
    enum Kind { Message, Error, Toast };
    struct Step {
        // Time since the previous step, not since the start of the case: 0, 500 and 3500 put the
        // third error at 4000 ms.
        int advanceMs;
        Kind kind;
        const char* text;
        const char* shown;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // A blank message is dropped, but a blank toast still appears, with empty text. Messages are
    // trimmed before they are compared, so " Saved " and "Saved" count as the same.
    const Case cases[] = {
        {"same error twice within 1 s shows once, again after 4 s",
         {{0, Error, "Save failed", "Save failed"},
          {500, Error, "Save failed", "Save failed"},
          {3500, Error, "Save failed", "Save failed"}}},
        {"two different messages both show, the second replacing the first",
         {{0, Message, "One", "One"}, {10, Message, "Two", "Two"}}},
        {"blank message shows nothing", {{0, Message, "   ", "<none>"}}},
        {"blank toast shows an empty toast", {{0, Toast, "   ", ""}}},
        {"toast then message with the same text within 3 s",
         {{0, Toast, "Synced", "Synced"}, {1000, Message, "Synced", "Synced"}}},
        {"message is trimmed before the check", {{0, Message, " Saved ", "Saved"}, {100, Message, "Saved", "Saved"}}},
    };
    for (const auto& c : cases) {
        // Clears the bar and the remembered text of the case before; the clock itself runs on and
        // is never turned back.
        AppMessenger::reset();
        AppMessenger::setClock(clock);
        // Turns null by itself when the bar is deleted, so the visibility check below touches only
        // a bar that still exists.
        QPointer<QWidget> previous;
        for (const auto& s : c.steps) {
            clock.advance(milliseconds(s.advanceMs));
            const QString text = QString::fromLatin1(s.text);
            if (s.kind == Toast)
                AppMessenger::showToast(text);
            else
                AppMessenger::showMessage(text, s.kind == Error);
            EXPECT_EQ(shownText(), QString::fromLatin1(s.shown)) << c.name;
            // A bar that is replaced is hidden at once.
            if (previous && previous != AppMessenger::currentBar()) {
                EXPECT_FALSE(previous->isVisible()) << c.name;
            }
            previous = AppMessenger::currentBar();
        }
    }
}

TEST_F(AppMessengerTest, SecondBarOfDuplicateKeepsTheFirst) {
    AppMessenger::showToast(QStringLiteral("Synced"));
    QWidget* first = AppMessenger::currentBar();
    ASSERT_TRUE(first);
    // 1000 ms is still within the time in which a repeated text is dropped.
    clock.advance(milliseconds(1000));
    AppMessenger::showMessage(QStringLiteral("Synced"), true);
    EXPECT_EQ(AppMessenger::currentBar(), first);
    // The second call asked for an error bar. The text decides what a duplicate is, not the style,
    // so the first toast stays as it was.
    EXPECT_EQ(shownStyle(), QStringLiteral("toast"));
}

TEST_F(AppMessengerTest, ColoursAndPlacement) {
    struct Case {
        const char* name;
        std::function<void()> show;
        const char* style;
        QColor background;
        bool floating;
    };
    const Case cases[] = {
        {"error", [] { AppMessenger::showMessage(QStringLiteral("Wrong PIN"), true); }, "error",
         QColor(0xD3, 0x2F, 0x2F), false},
        {"toast", [] { AppMessenger::showToast(QStringLiteral("Printed")); }, "toast", QColor(0x0E, 0xA5, 0xE9), true},
        {"normal", [] { AppMessenger::showMessage(QStringLiteral("Saved")); }, "normal",
         QApplication::palette().color(QPalette::ToolTipBase), false},
    };
    for (const auto& c : cases) {
        // Moves well past the duplicate check, so that no case can be held back by an earlier one.
        clock.advance(milliseconds(5000));
        c.show();
        QWidget* bar = AppMessenger::currentBar();
        ASSERT_TRUE(bar) << c.name;
        EXPECT_EQ(bar->objectName(), QStringLiteral("appMessageBar"));
        EXPECT_EQ(bar->parentWidget(), window.get());
        EXPECT_TRUE(bar->isVisible()) << c.name;
        EXPECT_EQ(shownStyle(), QString::fromLatin1(c.style));
        // bottom() is the last row inside the bar: in a window 600 high an attached bar ends at
        // 599, which is not below 599 and so not floating. A toast ends higher up.
        EXPECT_EQ(bar->geometry().bottom() < window->height() - 1, c.floating) << c.name;
        if (c.floating) {
            EXPECT_LT(bar->width(), window->width());
        } else {
            EXPECT_EQ(bar->width(), window->width());
        }
        const QImage image = bar->grab().toImage();
        // Samples one point near the right edge at half height, where the plain background is
        // expected instead of text.
        EXPECT_EQ(QColor(image.pixel(image.width() - 6, image.height() / 2)).rgb(), c.background.rgb()) << c.name;
    }
    // The bar follows the window's size.
    window->resize(1000, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(AppMessenger::currentBar()->width(), 1000);
    EXPECT_EQ(AppMessenger::currentBar()->geometry().bottom(), 699);
}

TEST_F(AppMessengerTest, ToastHasIconAndLimitsLines) {
    const QString longText = QStringLiteral("word ").repeated(400).trimmed();
    AppMessenger::showToast(QStringLiteral("  ") + longText + QStringLiteral("  "));
    QWidget* bar = AppMessenger::currentBar();
    ASSERT_TRUE(bar);
    auto* icon = bar->findChild<QLabel*>(QStringLiteral("appMessageIcon"));
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->size(), QSize(22, 22));
    auto* label = bar->findChild<QLabel*>(QStringLiteral("appMessageText"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), longText);
    // The limit applies to the label's height, not its text: all 400 words stay in the label while
    // three lines are shown. The lower bound, with one pixel of slack, makes sure that the room
    // for three lines is really used.
    EXPECT_LE(label->height(), 3 * label->fontMetrics().lineSpacing());
    EXPECT_GE(label->height(), 3 * label->fontMetrics().lineSpacing() - 1);
}

TEST_F(AppMessengerTest, DroppedWithoutHostAndAutoHides) {
    AppMessenger::attachHost(nullptr);
    AppMessenger::showMessage(QStringLiteral("Nobody sees this"));
    EXPECT_EQ(AppMessenger::currentBar(), nullptr);
    // Dropped bars are not remembered: the same text shows once a host exists.
    AppMessenger::attachHost(window.get());
    // Short enough for the test to wait for the real timer; the fake clock plays no part in
    // hiding.
    AppMessenger::setDisplayDuration(30);
    AppMessenger::showMessage(QStringLiteral("Nobody sees this"));
    QPointer<QWidget> bar = AppMessenger::currentBar();
    ASSERT_TRUE(bar);
    // The pointer turns null only when the bar is deleted, so a bar that was merely hidden would
    // fail here.
    EXPECT_TRUE(test::waitFor([&] { return !bar; }, 2000));
    EXPECT_FALSE(bar);
    EXPECT_EQ(AppMessenger::currentBar(), nullptr);

    // A destroyed host drops messages too.
    window.reset();
    AppMessenger::showMessage(QStringLiteral("After close"));
    EXPECT_EQ(AppMessenger::currentBar(), nullptr);
}

TEST_F(AppMessengerTest, BarTextOfOwnContent) {
    auto plain = std::make_unique<QLabel>(QStringLiteral("Plain"));
    auto rich = std::make_unique<QLabel>(QStringLiteral("<b>Bold</b>"));
    auto row = std::make_unique<QWidget>();
    // The layout belongs to row, and the widgets added through it become row's children, so they
    // are deleted along with it.
    auto* h = new QHBoxLayout(row.get());
    h->addWidget(new QLabel(QStringLiteral("  First")));
    h->addWidget(new QLabel(QString()));
    h->addWidget(new QWidget);
    auto* nested = new QHBoxLayout;
    nested->addWidget(new QLabel(QStringLiteral("Second ")));
    h->addLayout(nested);
    auto other = std::make_unique<QWidget>();
    struct Case {
        const QWidget* content;
        const char* text;
    };
    // Texts of several labels are trimmed and joined with one blank, with empty labels skipped and
    // nested layouts included, so row gives "First Second". Marked-up text yields an empty string,
    // and content without a label gives its class name.
    const Case cases[] = {
        {plain.get(), "Plain"},
        {rich.get(), ""},
        {row.get(), "First Second"},
        {other.get(), "QWidget"},
    };
    for (const auto& c : cases) EXPECT_EQ(AppMessenger::barText(c.content), QString::fromLatin1(c.text)) << c.text;

    // A bar of one's own goes through the same duplicate check.
    AppMessenger::showSnackBar(QStringLiteral("Own"), SnackBarStyle::Normal);
    QWidget* first = AppMessenger::currentBar();
    // The label's text "Own" is what gets compared, and the clock has not moved, so the second bar
    // is dropped.
    AppMessenger::showSnackBar(new QLabel(QStringLiteral("Own")));
    EXPECT_EQ(AppMessenger::currentBar(), first);
}

// A bar given its own display time stays up that long instead of the standard time.
TEST_F(AppMessengerTest, OwnDisplayTimeOverridesTheStandardOne) {
    // Far below the 300 ms given to the bar, so a bar that used the standard time would be gone
    // much too early.
    AppMessenger::setDisplayDuration(20);
    AppMessenger::showSnackBar(QStringLiteral("Kept longer"), SnackBarStyle::Normal, 300);
    QPointer<QWidget> bar = AppMessenger::currentBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->property("displayMsecs").toInt(), 300);
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(test::waitFor([&] { return !bar; }, 3000));
    EXPECT_FALSE(bar);
    // The stopwatch starts after the bar is shown and can read a little under 300, hence the 10 ms
    // of slack.
    EXPECT_GE(t.elapsed(), 290) << "gone before its own display time";
}
