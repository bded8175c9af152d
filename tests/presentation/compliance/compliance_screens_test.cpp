/*
 * Drives the e-invoice center and the inspection screen as a user would, over the rig's database
 * and services: a test clicks widgets found by object name and reads the outcome from card labels
 * and the message bar. The messenger is shared by the whole process, so the fixture resets it
 * before and after a test, and a test that reads messages first attaches its screen as host. Where
 * a click opens a dialog, the queued calls are drained before the dialog is looked up.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>

#include "models/bir_profile.h"
#include "presentation/screens/einvoice/einvoice_center_screen.h"
#include "presentation/screens/inspection/inspection_mode_screen.h"
#include "services/einvoice_test_support.h"
#include "services/inspection_mode_service.h"
#include "support/event_loop.h"
#include "support/message_bar.h"
#include "support/theme_check.h"
#include "viewmodels/einvoice_center_viewmodel.h"
#include "viewmodels/inspection_mode_viewmodel.h"
#include "widgets/app_messenger.h"

using namespace qpos;

namespace {

struct ComplianceScreens : ::testing::Test, test::EInvoiceRig {
    void SetUp() override {
        AppMessenger::reset();
        // The inspection mode's reads are the sales viewer's.
        user.rights.insert(InspectionSummaryService::kPermission);
    }
    void TearDown() override {
        // The screen was a local of the test body and is already destroyed here, so the messenger
        // must let go of it before the next test.
        AppMessenger::attachHost(nullptr);
        AppMessenger::reset();
    }
    // A missing widget is recorded as a failure with its name, but null is still returned. Use it
    // for widgets that must exist; a lookup that may rightly find nothing calls findChild itself.
    template <typename T>
    T* find(QWidget& root, const QString& name) {
        T* w = root.findChild<T*>(name);
        EXPECT_NE(w, nullptr) << qPrintable(name);
        return w;
    }
    std::optional<QString> chosen;
    // Reads chosen at the time of the call, not when the lambda is built. While chosen is empty
    // the chooser returns no path.
    SaveFileChooser chooser = [this](const QString&, const QString&, const QString&) { return chosen; };
};

TEST_F(ComplianceScreens, TheCenterExportsFromARowAndCancelsAfterConfirmation) {
    addSale("s1", "SI-1", 199);
    std::unique_ptr<EInvoiceCenterScreen> screen(EInvoiceCenterScreen::create(queue, chooser));
    AppMessenger::attachHost(screen.get());
    screen->resize(1366, 768);
    screen->show();
    find<QPushButton>(*screen, "eInvoiceRow0CSV")->click();
    EXPECT_EQ(test::messageBarText(), "Export generated and queued locally.");
    EXPECT_EQ(find<QLabel>(*screen, "eInvoiceCard0Value")->text(), "1");

    find<QPushButton>(*screen, "eInvoiceTab1")->click();
    find<QPushButton>(*screen, "eInvoiceRow0Cancel")->click();
    // The confirmation is not built inside the click, so it can be found only once the queued
    // calls have run.
    test::drainQueuedCalls();
    QPushButton* yes = screen->findChild<QPushButton*>("eInvoiceCancelDialogYes");
    ASSERT_NE(yes, nullptr);
    EXPECT_EQ(yes->text(), "Cancel Export");
    yes->click();
    test::drainQueuedCalls();
    EXPECT_EQ(test::messageBarText(), "Pending export cancelled.");
    EXPECT_EQ(find<QLabel>(*screen, "eInvoiceCard0Value")->text(), "0");
    // The cancelled export was the only one, so the row goes along with its button and the card
    // falls from 1 to 0.
    EXPECT_EQ(screen->findChild<QPushButton*>("eInvoiceRow0Cancel"), nullptr);
}

TEST_F(ComplianceScreens, InspectionOpensASessionAndPreviewsASample) {
    // Declared before the screen that uses it, because locals are destroyed in reverse order and
    // the service has to outlive the screen.
    InspectionModeService inspection{{.db = db,
                                      .audit = trail,
                                      .signedIn = &user,
                                      .clock = &clock,
                                      .exportFolder = folder.filePath("inspection")}};
    std::unique_ptr<InspectionModeScreen> screen(InspectionModeScreen::create(
        inspection, [this] { return profiles.getProfile(); }, chooser));
    AppMessenger::attachHost(screen.get());
    screen->resize(1366, 768);
    screen->show();
    EXPECT_EQ(find<QLabel>(*screen, "inspectionCard0Value")->text(), "Ready");
    find<QPushButton>(*screen, "inspectionOpenSessionButton")->click();
    EXPECT_EQ(test::messageBarText(), "Inspection Mode opened.");
    EXPECT_EQ(find<QLabel>(*screen, "inspectionCard0Value")->text(), "Open");

    find<QPushButton>(*screen, "inspectionTab1")->click();
    find<QPushButton>(*screen, "inspectionSample5")->click();
    test::drainQueuedCalls();
    QWidget* dialog = screen->findChild<QWidget*>("inspectionPreviewDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(dialog->findChild<QPushButton*>("inspectionPreviewDialogClose"), nullptr);
}

// A theme switch recolours the e-invoice center's and the inspection
// screen's cards, and the checklist's chips take their tones' colours.
TEST_F(ComplianceScreens, ASwitchOfThemeRecoloursTheCardsAndTheChecklist) {
    test::ThemeScope theme(false);
    std::unique_ptr<EInvoiceCenterScreen> center(EInvoiceCenterScreen::create(queue, chooser));
    center->resize(1366, 768);
    center->show();
    InspectionModeService inspection{{.db = db,
                                      .audit = trail,
                                      .signedIn = &user,
                                      .clock = &clock,
                                      .exportFolder = folder.filePath("inspection")}};
    std::unique_ptr<InspectionModeScreen> screen(InspectionModeScreen::create(
        inspection, [this] { return profiles.getProfile(); }, chooser));
    screen->resize(1366, 768);
    screen->show();
    find<QPushButton>(*screen, "inspectionTab4")->click();
    test::drainQueuedCalls();
    auto expectChecklist = [&](bool dark) {
        // The anchored pattern takes only names that end in digits, such as inspectionCheck0. The
        // check for an empty list matters, as the loop would otherwise pass without looking at a
        // single chip.
        const QList<QLabel*> chips = screen->findChildren<QLabel*>(QRegularExpression("^inspectionCheck\\d+$"));
        ASSERT_FALSE(chips.isEmpty());
        for (QLabel* chip : chips) {
            const StatusTone tone = chip->property("complete").toBool() ? StatusTone::ready : StatusTone::pending;
            EXPECT_EQ(test::textColorOf(*chip), AppTheme::statusTextColor(AppTheme::tokens(dark), tone))
                << chip->objectName().toStdString();
        }
    };
    // Asking for at least one card keeps the colour check from passing on a screen where it found
    // nothing to check.
    EXPECT_GE(test::expectThemedParts(*center, false).cards, 1);
    EXPECT_GE(test::expectThemedParts(*screen, false).cards, 1);
    expectChecklist(false);
    test::switchToDarkTheme();
    EXPECT_GE(test::expectThemedParts(*center, true).cards, 1);
    EXPECT_GE(test::expectThemedParts(*screen, true).cards, 1);
    expectChecklist(true);
}

}  // namespace
