/*
 * Tests three parts of reprinting: the dialog that collects a reason and an optional manager PIN,
 * the authorizer that shows it in a window, and the history screen. The dialog's answer is read
 * through input(), while the authorizer's answer comes back through the callback passed to
 * askForReprint. The history test first looks at an empty screen, then records reprints through
 * the service and builds a new screen on the same view model. Many widgets are looked up by object
 * name, so those names must stay in step with the screens.
 */
#include <gtest/gtest.h>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <memory>
#include <optional>

#include "presentation/screens/reprint/reprint_authorization_dialog.h"
#include "presentation/screens/reprint/reprint_history_screen.h"
#include "support/event_loop.h"
#include "support/reprint_fixture.h"
#include "viewmodels/reprint_history_viewmodel.h"
#include "widgets/app_text_field.h"
#include "widgets/modal_panel.h"
#include "widgets/responsive_data_view.h"
#include "widgets/state_views.h"

using namespace qpos;

namespace {

ReprintPrompt promptFor(bool pin, QStringList customReasons = {}) {
    ReprintPrompt p;
    p.documentType = QStringLiteral("receipt");
    p.referenceNumber = QStringLiteral("SI-1");
    p.settings.requireManagerPin = pin;
    p.settings.customReasons = std::move(customReasons);
    // The order matters: the PIN test picks index 1 of the approver box and expects "o1".
    p.approvers = {{QStringLiteral("m1"), QStringLiteral("Marco Reyes"), QStringLiteral("manager")},
                   {QStringLiteral("o1"), QStringLiteral("Olivia Santos"), QStringLiteral("owner")}};
    return p;
}

TEST(ReprintAuthorizationDialogTest, AnswersWhatWasChosen) {
    ReprintAuthorizationDialog plain(promptFor(false, {QStringLiteral("Printer Error"), QStringLiteral("Tax audit")}));
    EXPECT_FALSE(plain.asksForPin());
    EXPECT_EQ(plain.findChild<AppTextField*>(QStringLiteral("reprintManagerPinField")), nullptr);
    EXPECT_EQ(plain.findChild<QComboBox*>(QStringLiteral("reprintApproverBox")), nullptr);
    EXPECT_EQ(plain.input().reason, QStringLiteral("Customer Lost Copy"));
    EXPECT_EQ(plain.input().managerPin, QString());
    QComboBox* reasons = plain.reasonBox();
    // Six built-in reasons plus two custom ones, less the duplicate, make 7, so "Tax audit" sits
    // at index 6.
    EXPECT_EQ(reasons->count(), 7);  // the six, then "Tax audit"; "Printer Error" only once
    EXPECT_EQ(reasons->itemText(6), QStringLiteral("Tax audit"));

    // A child of a window that was never shown reports isVisible() as false whatever its own
    // state, so without this the checks on the custom field would prove nothing.
    plain.show();
    EXPECT_FALSE(plain.customReasonField()->isVisible());
    reasons->setCurrentText(QStringLiteral("Other"));
    EXPECT_TRUE(plain.customReasonField()->isVisible());
    // Spaces alone count as no reason: the result is empty, not the word "Other" or the blanks
    // typed.
    plain.customReasonField()->setText(QStringLiteral("   "));
    EXPECT_EQ(plain.input().reason, QString());
    plain.customReasonField()->setText(QStringLiteral(" Torn in half "));
    EXPECT_EQ(plain.input().reason, QStringLiteral("Torn in half"));

    ReprintAuthorizationDialog withPin(promptFor(true));
    ASSERT_TRUE(withPin.asksForPin());
    EXPECT_EQ(withPin.pinField()->lineEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(withPin.approverBox()->count(), 2);
    withPin.approverBox()->setCurrentIndex(1);
    // The spaces around the PIN are dropped, so " 9999 " is answered as "9999".
    withPin.pinField()->setText(QStringLiteral(" 9999 "));
    EXPECT_EQ(withPin.input().approverId, QStringLiteral("o1"));
    EXPECT_EQ(withPin.input().managerPin, QStringLiteral("9999"));
}

// The authoriser returns with the dialog open; the answer arrives by callback,
// once, when the user continues or cancels or the dialog goes with its window.
TEST(ReprintAuthorizationDialogTest, TheAnswerArrivesByCallbackOnceTheUserAnswers) {
    struct Case {
        const char* name;
        const char* action;  // "continue", "cancel" or "close" (the window goes)
        bool answered;
    };
    const Case cases[] = {{"continue", "continue", true}, {"cancel", "cancel", false}, {"window closed", "close", false}};
    for (const Case& c : cases) {
        // Held by pointer so that the "close" case can destroy the window while the dialog is
        // still open.
        auto host = std::make_unique<QWidget>();
        host->resize(1024, 768);
        host->show();
        DialogReprintAuthorizer authorizer([&host] { return host.get(); });
        // A QPointer turns null when the panel is deleted, so it never dangles after the window
        // goes.
        QPointer<ModalPanel> panel;
        authorizer.opened = [&panel](ModalPanel* p) { panel = p; };
        int calls = 0;
        std::optional<ReprintAuthorizationInput> answer;
        authorizer.askForReprint(promptFor(false), [&](std::optional<ReprintAuthorizationInput> a) {
            ++calls;
            answer = std::move(a);
        });
        ASSERT_TRUE(panel) << c.name;
        EXPECT_EQ(calls, 0) << c.name << ": answered before the user did";
        const QString action = QString::fromLatin1(c.action);
        if (action == QLatin1String("continue")) {
            // The preselected reason is "Customer Lost Copy", so getting "Printer Error" back
            // shows that the user's choice was read.
            panel->findChild<QComboBox*>(QStringLiteral("reprintReasonBox"))
                ->setCurrentText(QStringLiteral("Printer Error"));
            panel->findChild<QPushButton*>(QStringLiteral("reprintContinueButton"))->click();
        } else if (action == QLatin1String("cancel")) {
            panel->findChild<QPushButton*>(QStringLiteral("reprintCancelButton"))->click();
        } else {
            host.reset();
        }
        test::drainQueuedCalls();
        // Destroying the window before counting means a second answer sent during teardown would
        // make calls 2. In the "close" case the pointer is already null and this does nothing.
        host.reset();
        EXPECT_EQ(calls, 1) << c.name;
        EXPECT_EQ(answer.has_value(), c.answered) << c.name;
        if (c.answered) EXPECT_EQ(answer->reason, QStringLiteral("Printer Error"));
    }
    // Without a window nothing is shown and the answer is "cancelled" at once.
    DialogReprintAuthorizer nowhere([] { return static_cast<QWidget*>(nullptr); });
    int calls = 0;
    nowhere.askForReprint(promptFor(false), [&](std::optional<ReprintAuthorizationInput> a) {
        ++calls;
        EXPECT_FALSE(a.has_value());
    });
    // The event loop has not run since the request, so the callback must have been called inside
    // askForReprint itself.
    EXPECT_EQ(calls, 1);
}

struct ReprintHistoryScreenTest : ::testing::Test, test::ReprintFixture {
    // Base classes are constructed before members, so the fixture's service must already exist
    // when it is dereferenced here.
    std::unique_ptr<ReprintHistoryViewModel> history = std::make_unique<ReprintHistoryViewModel>(*service);
    // Gives the page on display, taken from the first stacked widget found under the screen, which
    // must have one.
    QWidget* shown(ReprintHistoryScreen& screen) { return screen.findChild<QStackedWidget*>()->currentWidget(); }
};

TEST_F(ReprintHistoryScreenTest, EmptyStateThenFilteredAndSearchedCards) {
    {
        ReprintHistoryScreen screen(*history);
        EXPECT_EQ(shown(screen), screen.findChild<EmptyState*>(QStringLiteral("reprintHistoryEmpty")));
    }
    service->recordReprint(request("receipt", "INV-1"));
    service->recordReprint(request("z_reading", "ZR-2026-000001", "Accounting Copy"));
    service->recordReprint(request("invoice", "INV-2"));
    ReprintHistoryScreen screen(*history);
    screen.resize(1000, 700);
    screen.show();
    auto* list = screen.findChild<MobileCardList*>(QStringLiteral("reprintHistoryList"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(shown(screen), list);
    EXPECT_EQ(list->model()->rowCount(), 3);

    auto* documents = screen.findChild<QComboBox*>(QStringLiteral("reprintHistoryDocumentBox"));
    // On a combo box that is not editable, setCurrentText changes nothing unless an entry has
    // exactly this text.
    documents->setCurrentText(QStringLiteral("Z-Reading"));
    ASSERT_EQ(list->model()->rowCount(), 1);
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), QStringLiteral("Z-Reading - ZR-2026-000001"));
    // Clears the document filter so that the search below is checked on its own against all three
    // records.
    documents->setCurrentText(QStringLiteral("All Documents"));
    EXPECT_EQ(list->model()->rowCount(), 3);

    auto* search = screen.findChild<QLineEdit*>(QStringLiteral("reprintHistorySearch"));
    // Lower case on purpose: "inv-2" must find "INV-2" and leave out "INV-1".
    search->setText(QStringLiteral("inv-2"));
    screen.findChild<QToolButton*>(QStringLiteral("reprintHistorySearchButton"))->click();
    ASSERT_EQ(list->model()->rowCount(), 1);
    search->setText(QStringLiteral("   "));
    // Covers the Enter key as the second way to search, next to the button. A blank search lifts
    // the filter, so the count goes from 1 back to 3.
    emit search->returnPressed();
    EXPECT_EQ(list->model()->rowCount(), 3);
    EXPECT_EQ(search->width(), 360);  // tablet width: side by side
}

}  // namespace
