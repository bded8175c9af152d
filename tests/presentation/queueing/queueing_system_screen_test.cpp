/*
 * Exercises the queueing screen from first opening to theme changes, with a view model and
 * repository supplied by a fixture. Tests usually seed the services and counters, add tickets,
 * open the screen and wait for its first load, then act through buttons, sheets, drops and keys.
 * Outcomes are read from the section lists, the counter cards and the message bar, or straight
 * from the database. Rows put in place before opening arrive with the first load, whereas SQL run
 * afterwards stays unnoticed until something makes the screen reload.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>

#include "local_db/app_database.h"
#include "presentation/screens/queueing/queueing_sheets.h"
#include "presentation/screens/queueing/queueing_system_screen.h"
#include "presentation/screens/queueing/queueing_ticket_list.h"
#include "presentation/screens/queueing/queueing_tv_view.h"
#include "support/event_loop.h"
#include "support/message_bar.h"
#include "support/queueing_fixture.h"
#include "support/theme_scope.h"
#include "app/quorvel_pos_app.h"
#include "utils/app_theme.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/modal_panel.h"

using namespace qpos;
using qpos::test::QueueingFixture;
using qpos::test::waitUntil;

namespace {

class QueueingScreenFlow : public ::testing::Test {
protected:
    void SetUp() override { AppMessenger::reset(); }
    // The screen is also the messenger's host, so it is destroyed and then detached before the
    // messenger is reset for the next test.
    void TearDown() override {
        screen.reset();
        AppMessenger::attachHost(nullptr);
        AppMessenger::reset();
        QCoreApplication::processEvents();
    }
    void open(QSize size = {1366, 768}) {
        screen = std::make_unique<QueueingSystemScreen>(QueueingSystemScreen::Dependencies{&f.queue, {}});
        screen->resize(size);
        screen->show();
        AppMessenger::attachHost(screen.get());
        // The first load finishes later, so this waits until the loading view is replaced, by
        // either the content or the error view. A timeout ends only this helper; the calling test
        // carries on.
        ASSERT_TRUE(waitUntil([this] { return screen->bodyStack()->currentWidget() != screen->loadingView(); }));
    }
    template <typename T = QPushButton>
    T* find(const QString& name) {
        return screen->findChild<T*>(name);
    }
    void click(const QString& name) {
        auto* b = find<QPushButton>(name);
        ASSERT_NE(b, nullptr) << name.toStdString();
        // click() on a disabled button does nothing in Qt, so a disabled one is reported here
        // instead of surfacing later as a puzzling mismatch.
        ASSERT_TRUE(b->isEnabled()) << name.toStdString();
        b->click();
    }
    // Ticket numbers in the order the section shows them, so comparisons cover sorting too. An
    // unknown section gives an empty list.
    QStringList listed(const QString& status) {
        QStringList out;
        if (auto* list = screen->sectionList(status))
            for (const auto& t : list->ticketModel()->tickets()) out << t.number;
        return out;
    }
    QString counterNumber(int i) { return find<QLabel>(QStringLiteral("queueCounterNumber%1").arg(i))->text(); }
    void dropOn(const QString& status, const QString& ticketId) {
        QueueTicketList* list = screen->sectionList(status);
        ASSERT_NE(list, nullptr);
        QMimeData mime;
        // The payload is the ticket's id, not the number shown on its card.
        mime.setData(QueueTicketList::mimeType(), ticketId.toUtf8());
        const QPointF at(20, 20);
        QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // An item view receives its drag events through the viewport. Enter comes before drop, as
        // in a real drag, and both must be accepted for the section to count as a target.
        QCoreApplication::sendEvent(list->viewport(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &drop);
        EXPECT_TRUE(drop.isAccepted());
    }

    // Declared before the screen, so it is destroyed after it and the queue pointer inside the
    // screen stays valid.
    QueueingFixture f;
    std::unique_ptr<QueueingSystemScreen> screen;
};

}  // namespace

TEST_F(QueueingScreenFlow, FirstOpeningSeedsAndShowsTheCommandCentre) {
    open();
    EXPECT_EQ(screen->bodyStack()->currentWidget(), screen->commandCentre());
    // Cards are numbered from 0, so finding 7 but not 8 means eight seeded services. Likewise
    // counter card 3 is the fourth counter, the one that is offline, which leaves three active.
    EXPECT_NE(find<QWidget>("queueServiceCard7"), nullptr);
    EXPECT_EQ(find<QWidget>("queueServiceCard8"), nullptr);
    EXPECT_NE(find<QWidget>("queueCounterCard3"), nullptr);
    QStringList metrics;
    for (auto* v : screen->findChildren<QLabel*>("queueMetricValue")) metrics << v->accessibleName() + "=" + v->text();
    EXPECT_TRUE(metrics.contains("Active Counters=3")) << metrics.join(", ").toStdString();
    EXPECT_TRUE(metrics.contains("Avg Service=9 min"));
    EXPECT_TRUE(metrics.contains("Avg Wait=0 min"));
    EXPECT_FALSE(find("queueCallNext3")->isEnabled());  // the offline counter
    EXPECT_FALSE(find("queueComplete0")->isEnabled());
    EXPECT_NE(find<QWidget>("queueEmpty-waiting"), nullptr);
}

TEST_F(QueueingScreenFlow, GenerateTicketWithoutAnActiveServiceOnlyShowsTheMessage) {
    // The rows must exist before they can be made inactive. Since the screen opens later, its
    // first load already sees no active service.
    f.repo.ensureSeedData();
    f.sql().exec("UPDATE queue_services SET status = 'inactive'");
    open();
    click("queueGenerateTicketButton");
    EXPECT_EQ(test::messageBarText(), "Add or enable at least one queue service first.");
    EXPECT_EQ(screen->findChild<ModalPanel*>(), nullptr);
}

TEST_F(QueueingScreenFlow, TheTicketSheetCreatesAWalkInTicketAndReportsADuplicate) {
    open();
    click("queueGenerateTicketButton");
    auto* sheet = screen->findChild<ModalPanel*>("queueTicketSheet");
    ASSERT_NE(sheet, nullptr);
    auto* form = sheet->findChild<QueueTicketForm*>();
    EXPECT_EQ(form->customerField()->text(), "Walk-in Customer");
    EXPECT_EQ(form->serviceBox()->currentText(), "Payments");
    EXPECT_EQ(form->priorityBox()->currentText(), "Normal");
    // A name of blanks falls back to the walk-in default instead of being stored.
    form->customerField()->setText("   ");
    form->priorityBox()->setCurrentText("Senior");
    form->createButton()->click();
    EXPECT_TRUE(sheet->isClosed());
    EXPECT_EQ(test::messageBarText(), "Queue ticket created.");
    EXPECT_EQ(listed("waiting"), QStringList{"P001"});
    EXPECT_EQ(f.ticket("P001").customerName, "Walk-in Customer");
    EXPECT_EQ(f.ticket("P001").priority, "Senior");

    // Lets the closed sheet's pending events run, so that the next lookup by the same name finds
    // the new sheet.
    QCoreApplication::processEvents();
    click("queueGenerateTicketButton");
    sheet = screen->findChild<ModalPanel*>("queueTicketSheet");
    ASSERT_NE(sheet, nullptr);
    form = sheet->findChild<QueueTicketForm*>();
    // The typed number is trimmed and its case ignored: " p001 " collides with P001. Choosing
    // another service does not help, so numbers are unique across services.
    form->manualField()->setText(" p001 ");
    form->serviceBox()->setCurrentText("Laundry");
    form->createButton()->click();
    // The sheet closes even though creation failed, unlike the transfer sheet, which stays open.
    EXPECT_TRUE(sheet->isClosed());
    EXPECT_EQ(test::messageBarText(), "Unable to create ticket. Check duplicate number.");
    EXPECT_EQ(listed("waiting"), QStringList{"P001"});
}

TEST_F(QueueingScreenFlow, AFailedLoadShowsTheErrorWithRetry) {
    f.repo.ensureSeedData();
    // A blob in place of the text name makes the load fail; writing the text back lets the retry
    // succeed.
    f.sql().exec("UPDATE queue_services SET name = CAST(x'00' AS BLOB) WHERE sort_order = 0");
    open();
    EXPECT_EQ(screen->bodyStack()->currentWidget(), screen->errorView());
    EXPECT_EQ(find<QLabel>("queueErrorText")->text(), "Unable to load queueing data. Please try again.");
    f.sql().exec("UPDATE queue_services SET name = 'Payments' WHERE sort_order = 0");
    click("queueRetryButton");
    EXPECT_EQ(screen->bodyStack()->currentWidget(), screen->commandCentre());
}

TEST_F(QueueingScreenFlow, NarrowWindowsStackTheSectionsWithNowServingFirst) {
    // Opens at phone width, then widens the same screen, so the change of order has to come from
    // the resize and not from construction.
    open({390, 844});
    EXPECT_TRUE(screen->sectionsStacked());
    EXPECT_EQ(screen->sectionOrder(), (QStringList{"Now Serving", "Waiting List", "Completed"}));
    screen->resize(1366, 768);
    QCoreApplication::processEvents();
    EXPECT_FALSE(screen->sectionsStacked());
    EXPECT_EQ(screen->sectionOrder(), (QStringList{"Waiting List", "Now Serving", "Completed"}));
}

TEST_F(QueueingScreenFlow, CountersCallSkipCompleteAndRecall) {
    f.repo.ensureSeedData();
    // The last argument is the ticket's age: a larger value means an older ticket, so P001 has
    // waited longest.
    f.addTicket("P001", "Payments", "Normal", "waiting", 9);
    f.addTicket("P002", "Payments", "Normal", "waiting", 8);
    f.addTicket("P003", "Payments", "VIP", "waiting", 1);
    open();
    // Button numbers start at 0, so 1 belongs to Counter 2. VIP goes before age, which is why the
    // newest ticket is called first.
    click("queueCallNext1");  // Counter 2 takes the VIP ticket
    EXPECT_EQ(counterNumber(1), "P003");
    EXPECT_EQ(listed("serving"), QStringList{"P003"});
    EXPECT_EQ(listed("waiting"), (QStringList{"P002", "P001"}));
    click("queueRecall1");
    EXPECT_EQ(test::messageBarText(), "P003 please proceed to Counter 2.");

    // Among equal priorities the oldest is called, P001, although the waiting list shows the
    // newest on top.
    click("queueCallNext0");
    EXPECT_EQ(counterNumber(0), "P001");
    click("queueSkip0");
    EXPECT_EQ(counterNumber(0), "-");
    EXPECT_EQ(f.ticket("P001").status, "missed");
    EXPECT_FALSE(listed("waiting").contains("P001"));
    EXPECT_FALSE(listed("serving").contains("P001"));

    click("queueComplete1");
    EXPECT_EQ(listed("completed"), QStringList{"P003"});
    // P003 was completed here, P001 was missed and no longer counts, and P002 is the one still
    // waiting.
    EXPECT_EQ(find<QLabel>("queueCounterServed1")->text(), "Served 1  |  Waiting 1");
}

TEST_F(QueueingScreenFlow, TransferKeepsTheTicketWaitingAndAFailureKeepsTheSheetOpen) {
    f.repo.ensureSeedData();
    f.addTicket("P001", "Payments");
    f.addTicket("P002", "Payments");
    open();
    // Newest comes first in the list, so index 1 is the ticket added first.
    ModalPanel* sheet = screen->openTransferSheet(f.queue.tickets().at(1));  // P001
    ASSERT_NE(sheet, nullptr);
    auto* form = sheet->findChild<QueueTransferForm*>();
    EXPECT_EQ(form->serviceBox()->currentText(), "Payments");
    EXPECT_EQ(form->counterBox()->currentText(), "Counter 1");
    form->serviceBox()->setCurrentText("Repair");
    form->counterBox()->setCurrentText("Counter 3");
    form->transferButton()->click();
    EXPECT_TRUE(sheet->isClosed());
    EXPECT_EQ(f.ticket("P001").serviceName, "Repair");
    EXPECT_EQ(f.ticket("P001").counterName, "Counter 3");
    EXPECT_TRUE(listed("waiting").contains("P001"));

    QCoreApplication::processEvents();
    sheet = screen->openTransferSheet(f.queue.tickets().at(0));  // P002
    form = sheet->findChild<QueueTransferForm*>();
    form->serviceBox()->setCurrentText("Laundry");
    // Deleting the row behind the view model leaves the open sheet with a ticket that no longer
    // exists, which makes the transfer fail.
    f.sql().exec("DELETE FROM queue_tickets WHERE ticket_number = 'P002'");
    form->transferButton()->click();
    EXPECT_FALSE(sheet->isClosed());
    EXPECT_EQ(form->serviceBox()->currentText(), "Laundry");
    EXPECT_EQ(test::messageBarText(), "Unable to transfer the ticket. Please try again.");
    EXPECT_EQ(listed("waiting"), QStringList{"P001"});  // reloaded
}

TEST_F(QueueingScreenFlow, DroppingATicketOnASectionMovesIt) {
    f.repo.ensureSeedData();
    const auto t = f.addTicket("P001", "Payments");
    open();
    dropOn("completed", t.id);
    // The move completes after the drop event has returned, so its result is waited for.
    ASSERT_TRUE(waitUntil([this] { return listed("completed") == QStringList{"P001"}; }));
    EXPECT_TRUE(f.ticket("P001").completedAt.has_value());
    // An empty section takes drops too, and its own section writes the same status again.
    dropOn("completed", t.id);
    // The list looks the same after this drop, so the event log is the only evidence that the
    // status was written again.
    ASSERT_TRUE(waitUntil([this] {
        return f.sql()
                   .scalar(
                       "SELECT COUNT(*) FROM queue_ticket_events WHERE from_status = 'completed' AND "
                       "to_status = 'completed'")
                   .toInt() == 1;
    }));
    dropOn("waiting", t.id);
    ASSERT_TRUE(waitUntil([this] { return listed("waiting") == QStringList{"P001"}; }));
    // Without a pointer: 2 on the current card moves it to "Now Serving".
    QueueTicketList* waiting = screen->sectionList("waiting");
    // The key acts on the current card, so one has to be made current first.
    waiting->setCurrentIndex(waiting->model()->index(0, 0));
    QTest::keyClick(waiting, Qt::Key_2);
    ASSERT_TRUE(waitUntil([this] { return listed("serving") == QStringList{"P001"}; }));
}

TEST_F(QueueingScreenFlow, ServiceCardsFilterTheSectionsAndAGoneServiceFallsBackToAll) {
    f.repo.ensureSeedData();
    f.addTicket("P001", "Payments");
    f.addTicket("L001", "Laundry");
    open();
    QTest::mouseClick(find<QWidget>("queueServiceCard1"), Qt::LeftButton);  // Laundry
    EXPECT_EQ(f.queue.serviceFilter(), "Laundry");
    EXPECT_EQ(listed("waiting"), QStringList{"L001"});
    EXPECT_EQ(find<QComboBox>("queueServiceFilter")->currentText(), "Laundry");
    // The filter applies to the section lists only; the counter still counts both tickets.
    EXPECT_EQ(find<QLabel>("queueCounterServed0")->text(), "Served 0  |  Waiting 2");  // all services
    // The service disappears while it is the active filter. The refresh has to reset the filter to
    // All, or the sections would stay limited to a service that is no longer offered.
    f.sql().exec("UPDATE queue_services SET status = 'inactive' WHERE name = 'Laundry'");
    click("queueRefreshButton");
    EXPECT_EQ(find<QComboBox>("queueServiceFilter")->currentText(), "All");
    EXPECT_EQ(listed("waiting").size(), 2);
}

TEST_F(QueueingScreenFlow, TheTvViewListsTheSixNewestWaiting) {
    f.repo.ensureSeedData();
    // Ages run from 19 for P001 down to 12 for P008, and numbers are padded to three digits. The
    // newest six are P008 to P003, so the two oldest drop out.
    for (int i = 1; i <= 8; ++i)
        f.addTicket(QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0')), "Payments", "Normal", "waiting", 20 - i);
    open();
    click("queueTvModeButton");
    EXPECT_EQ(screen->bodyStack()->currentWidget(), screen->tvView());
    EXPECT_EQ(screen->tvView()->waitingNumbers(), (QStringList{"P008", "P007", "P006", "P005", "P004", "P003"}));
    EXPECT_EQ(screen->tvToggle()->toolTip(), "Exit TV Mode");
    screen->tvView()->exitButton()->click();
    EXPECT_EQ(screen->bodyStack()->currentWidget(), screen->commandCentre());
    EXPECT_EQ(screen->tvToggle()->toolTip(), "TV Mode");
}

TEST_F(QueueingScreenFlow, TheServiceSetupSheetShowsInitialsFromTheName) {
    f.repo.ensureSeedData();
    // Makes the stored prefix differ from the first letter of the name. The sheet still shows P,
    // while a new ticket is numbered with the stored Z.
    f.sql().exec("UPDATE queue_services SET prefix = 'Z' WHERE name = 'Payments'");
    open();
    click("queueServiceSetupButton");
    auto* sheet = screen->findChild<ModalPanel*>("queueServiceSetupSheet");
    ASSERT_NE(sheet, nullptr);
    auto* line = sheet->findChild<QLabel*>("queueServiceSetupLine");
    EXPECT_EQ(line->text(), "Prefix P - Active service");
    sheet->findChild<QPushButton*>("queueServiceSetupDone")->click();
    EXPECT_TRUE(sheet->isClosed());
    EXPECT_EQ(f.repo.createTicket("A", "", "Normal", "Payments").ticketNumber, "Z001");
}

// A theme switch recolours the command centre's pills, numbers and cards and
// the TV view's texts with nothing rebuilt.
TEST_F(QueueingScreenFlow, ASwitchOfThemeRecoloursBadgesAndSurfaces) {
    test::ThemeScope theme(false);
    f.repo.ensureSeedData();
    f.addTicket("P001", "Payments");
    open();
    QCoreApplication::processEvents();
    // These pointers are taken before the switch and used again after it, so the checks cover the
    // same widgets recoloured in place.
    auto* card = find<QWidget>("queueCounterCard0");
    auto* number = find<QLabel>("queueCounterNumber0");
    ASSERT_NE(card, nullptr);
    ASSERT_NE(number, nullptr);
    // A point near the top edge, where the card's own surface is expected to show.
    const QPoint inside(card->width() / 2, 3);
    auto expect = [&](bool dark) {
        const ColorTokens& t = AppTheme::tokens(dark);
        EXPECT_TRUE(test::nearColor(test::shownPixel(*card, inside), t.card))
            << test::shownPixel(*card, inside).name().toStdString();
        // The number's colour comes from the counter's status, so the expected value is worked out
        // from the same status and the theme in use.
        EXPECT_EQ(test::textColorOf(*number),
                  AppTheme::statusTextColor(t, queueing::counterStatusTone(f.queue.counters().first().statusTitle)));
        // Looks only at visible labels that carry a tone, and checks that none has the plain text
        // colour of the opposite theme.
        for (QLabel* pill : screen->findChildren<QLabel*>())
            if (pill->property("pillTone").isValid() && pill->isVisible())
                EXPECT_NE(test::textColorOf(*pill), AppTheme::tokens(!dark).onSurface) << "a pill keeps its tone";
    };
    expect(false);
    applyTheme(true);
    QCoreApplication::processEvents();
    expect(true);
    click("queueTvModeButton");
    QCoreApplication::processEvents();
    auto* title = screen->tvView()->findChild<QLabel*>("queueTvTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(test::textColorOf(*title), AppTheme::tokens(true).onSurface);
    // Switches back while the TV view is open, so its title is followed in both directions.
    applyTheme(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(test::textColorOf(*title), AppTheme::tokens(false).onSurface);
}
