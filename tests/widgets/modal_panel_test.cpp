/*
 * Opens ModalPanel over a small window and checks where it is drawn, what closes it, where keys go
 * and how long it lives. The fixture owns the window and a button in it, and the panel is built
 * from that button and a content widget. Closing and deleting are separate steps: a closed panel
 * is deleted through a posted event, which the tests deliver explicitly before they look whether
 * it is gone. Panels become children of the shared window, so each test closes what it opens.
 */
#include <gtest/gtest.h>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "widgets/modal_panel.h"

using namespace qpos;

namespace {

// A window that counts the keys that reach it.
class CountingWindow : public QWidget {
public:
    // Stays 0 as long as an open panel keeps unhandled keys from climbing to its parent.
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        ++keys;
        event->accept();
    }
};

// Builds content without a parent, for the panel to take over. The layout makes the fields
// children of the content, and their object names let a test find them again through the panel.
QWidget* twoFields() {
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    for (const char* name : {"first", "second"}) {
        auto* field = new QLineEdit;
        field->setObjectName(QString::fromLatin1(name));
        v->addWidget(field);
    }
    return content;
}

}  // namespace

// The window is a plain member and is destroyed after the test body, together with panels still
// parented to it.
class ModalPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(800, 600);
        // A child of the window, so the panel has to find the window from the widget it is given.
        outside = new QPushButton(QStringLiteral("below"), &window);
        outside->setObjectName(QStringLiteral("outside"));
        window.show();
        QCoreApplication::processEvents();
    }
    // Processes events after opening, so that geometry and focus have settled when the caller
    // reads them. The pointer is not owned by the caller and goes stale once a closed panel has
    // been deleted.
    ModalPanel* open(ModalPanel::Placement placement) {
        auto* panel = new ModalPanel(outside, twoFields(), placement);
        panel->open();
        QCoreApplication::processEvents();
        return panel;
    }
    CountingWindow window;
    QPushButton* outside = nullptr;
};

TEST_F(ModalPanelTest, DrawnInsideTheWindowOverTheWholeOfIt) {
    for (auto placement : {ModalPanel::Placement::bottomSheet, ModalPanel::Placement::centredDialog}) {
        ModalPanel* panel = open(placement);
        EXPECT_FALSE(panel->isWindow()) << "no translucent window of its own";
        EXPECT_EQ(panel->parentWidget(), &window);
        EXPECT_EQ(panel->geometry(), window.rect());
        const QRect frame = panel->panelRect();
        if (placement == ModalPanel::Placement::bottomSheet) {
            // QRect::bottom() is top + height - 1, so a sheet touching the lower edge of the 600
            // high window has 599 here.
            EXPECT_EQ(frame.bottom(), window.height() - 1);
            EXPECT_EQ(frame.width(), window.width());
        } else {
            // Centred across the window, with its lower edge clear of the window's.
            EXPECT_EQ(frame.center().x(), window.rect().center().x());
            EXPECT_LT(frame.bottom(), window.height() - 1);
        }
        window.resize(700, 500);
        QCoreApplication::processEvents();
        EXPECT_EQ(panel->geometry(), window.rect()) << "follows the window";
        panel->reject();
        // Back to the first size, so the second placement starts from the same window.
        window.resize(800, 600);
        QCoreApplication::processEvents();
    }
}

TEST_F(ModalPanelTest, EscapeAndTheBarrierCloseItAndItDeletesItself) {
    struct Case {
        const char* what;
        std::function<void(ModalPanel*)> act;
        bool closes;
    };
    const Case cases[] = {
        {"Escape",
         [](ModalPanel* p) {
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
             (void)p;
         },
         true},
        {"a tap on the barrier", [](ModalPanel* p) { QTest::mouseClick(p, Qt::LeftButton, {}, QPoint(5, 5)); }, true},
        {"a tap inside the frame",
         [](ModalPanel* p) { QTest::mouseClick(p, Qt::LeftButton, {}, p->panelRect().center()); }, false},
    };
    for (const Case& c : cases) {
        // QPointer turns null when the panel is deleted, which a raw pointer could not show.
        QPointer<ModalPanel> panel = open(ModalPanel::Placement::centredDialog);
        QSignalSpy finished(panel.data(), &ModalPanel::finished);
        // The tap at (5, 5) lands on the panel but outside the centred frame, so it counts as the
        // barrier. The tap at the frame's centre must leave the panel open.
        c.act(panel);
        EXPECT_EQ(finished.count(), c.closes ? 1 : 0) << c.what;
        if (c.closes) {
            EXPECT_EQ(finished.first().first().toInt(), int(ModalPanel::Rejected)) << c.what;
            // Deletion waits for a DeferredDelete event, which processEvents() does not reliably
            // deliver here, so it is sent by type.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(panel.isNull()) << c.what;
        } else {
            // The tap inside left the panel open, so it is closed here by hand.
            panel->accept();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

// Tab has to go round within the panel: first, second, first again, and Backtab from the first
// back to the second. The button in the window below would be the next stop if the panel let the
// focus out.
TEST_F(ModalPanelTest, KeysStayInsideWhileOpen) {
    ModalPanel* panel = open(ModalPanel::Placement::bottomSheet);
    auto* first = panel->findChild<QLineEdit*>("first");
    auto* second = panel->findChild<QLineEdit*>("second");
    EXPECT_EQ(QApplication::focusWidget(), first) << "the panel takes the focus when it opens";
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), second);
    QTest::keyClick(second, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), first) << "Tab never leaves for the window below";
    QTest::keyClick(first, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), second);
    // A line edit does not use F5, so the key climbs towards the window and the panel has to stop
    // it on the way.
    QTest::keyClick(second, Qt::Key_F5);
    EXPECT_EQ(window.keys, 0) << "unhandled keys do not drive the window below";
    panel->accept();
    // The panel can still be read after accept(), because its deletion has not been delivered yet.
    EXPECT_EQ(panel->result(), int(ModalPanel::Accepted));
}

// A panel kept after closing opens again with the same content, as open()
// opened it first; one with a frozen backdrop dims the window's last frame
// while open and the live window once it closes or the window is resized.
TEST_F(ModalPanelTest, AKeptPanelOpensAgainOverTheWindowsLastFrame) {
    auto* content = twoFields();
    auto* panel = new ModalPanel(outside, content, ModalPanel::Placement::centredDialog);
    // Closing now only hides the panel, so the test owns its end and deletes it below.
    panel->setAttribute(Qt::WA_DeleteOnClose, false);
    panel->setFrozenBackdrop(true);
    QSignalSpy finished(panel, &ModalPanel::finished);
    QPointer<ModalPanel> kept(panel);
    // Round 0 uses open() and the later rounds reopen(), and the same checks must hold for both.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        if (round == 0)
            panel->open();
        else
            panel->reopen();
        QCoreApplication::processEvents();
        EXPECT_TRUE(panel->isVisible());
        EXPECT_FALSE(panel->isClosed());
        EXPECT_EQ(panel->content(), content);
        EXPECT_EQ(panel->geometry(), window.rect());
        EXPECT_TRUE(panel->hasFrozenBackdrop());
        panel->reopen();  // an open panel stays as it is
        EXPECT_TRUE(panel->isVisible());
        panel->reject();
        // Would delete the panel if the close had still scheduled it, so the check after it is
        // meaningful.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(kept) << "kept after closing";
        EXPECT_FALSE(panel->isVisible());
        EXPECT_FALSE(panel->hasFrozenBackdrop());
        // One signal per close, so the count runs 1, 2, 3. The extra reopen() on an open panel
        // must not add to it.
        EXPECT_EQ(finished.count(), round + 1);
    }
    panel->reopen();
    QCoreApplication::processEvents();
    window.resize(700, 500);
    QCoreApplication::processEvents();
    EXPECT_FALSE(panel->hasFrozenBackdrop()) << "the frame no longer fits";
    EXPECT_EQ(panel->geometry(), window.rect());
    panel->accept();
    window.resize(800, 600);
    delete panel;

    // A panel deleted on close is never opened again.
    auto* once = new ModalPanel(outside, twoFields(), ModalPanel::Placement::centredDialog);
    QPointer<ModalPanel> gone(once);
    once->open();
    once->reject();
    // The panel still exists here with its deletion pending. reopen() must neither crash nor call
    // that deletion off, and the pointer is empty once the event is delivered.
    once->reopen();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(gone);
}
