/*
 * Opens the payment panel of one unpaid bill at two window widths and measures its visible labels,
 * buttons and method drop-down against the panel's frame. The bill and the settings are prepared
 * once, while each width gets a fresh screen.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include "presentation/screens/open_bills/open_bills_screen.h"
#include "services/local_host_control.h"
#include "support/event_loop.h"
#include "support/settings_env.h"
#include "support/theme_scope.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/modal_panel.h"

using namespace qpos;

// With keyboard shortcuts on, the buttons carry their keys ("Pay Now
// (Enter)"): the "Payment Summary" panel widens to hold them, so every row,
// the method's drop-down and each button lie inside the panel at 1366 and 1024.
TEST(OpenBillPayFitTest, ThePaymentSummaryHoldsItsRowsAndKeyLabels) {
    test::ThemeScope theme;
    test::SettingsEnv env;
    NoLocalHostControl host;
    SettingsViewModel settings{env.repository, host};
    StoreSettings s = env.repository.getSettings();
    s.enableKeyboardShortcuts = true;
    env.repository.saveSettings(s);
    // The settings were saved through the repository, so the view model has to load them before
    // the screen reads the shortcut flag from it.
    settings.loadSettings();

    PosTransaction bill;
    bill.id = "b1";
    bill.invoiceNumber = "SI-MAIN-001-0000002";
    bill.status = "unpaid";
    bill.kitchenStatus = "completed";
    bill.grandTotal = 65.75;
    OpenBillsScreen::Dependencies deps;
    deps.loadBills = [&] { return QList<PosTransaction>{bill}; };
    deps.pay = [](const OpenBillRepository::BillPayment&) {};
    deps.voidBill = [](const QString&, const QString&) {};
    deps.showMessage = [](const QString&) {};
    deps.settings = &settings;
    for (int width : {1366, 1024}) {
        OpenBillsScreen screen(deps);
        screen.resize(width, 768);
        screen.show();
        test::drainQueuedCalls();
        screen.payBill(bill);
        test::drainQueuedCalls();
        ModalPanel* panel = nullptr;
        // A closed panel may still be among the children, so only one that is open counts.
        for (ModalPanel* p : screen.findChildren<ModalPanel*>(QStringLiteral("openBillPayPanel")))
            if (!p->isClosed()) panel = p;
        ASSERT_NE(panel, nullptr) << width;
        auto* payNow = panel->findChild<QPushButton*>(QStringLiteral("openBillPayNow"));
        ASSERT_NE(payNow, nullptr);
        EXPECT_TRUE(payNow->text().contains(QStringLiteral("Enter"))) << "the key shows on the button";
        const QRect frame = panel->panelRect();
        QList<QWidget*> parts;
        // The drop-down is picked by its object name, the labels and buttons by their type. Hidden
        // parts are left out because their geometry means nothing.
        for (QWidget* w : panel->content()->findChildren<QWidget*>())
            if (w->isVisibleTo(panel) && (qobject_cast<QLabel*>(w) || qobject_cast<QPushButton*>(w) ||
                                          w->objectName() == QLatin1String("openBillPayMethod")))
                parts << w;
        // Guards the loop below: with few or no parts found it would pass without measuring the
        // panel.
        ASSERT_GT(parts.size(), 8);
        for (QWidget* w : parts) {
            // Mapped to the panel's coordinates, the same ones the frame is compared in.
            const QRect at(w->mapTo(panel, QPoint(0, 0)), w->size());
            EXPECT_TRUE(frame.contains(at)) << width << " px: " << w->metaObject()->className() << " "
                                            << w->objectName().toStdString();
            // A label can lie inside the frame and still be cut. Without word wrap it needs its
            // full hinted width; a wrapping label may be narrower, so it is skipped.
            if (auto* label = qobject_cast<QLabel*>(w); label && !label->wordWrap() && !label->text().isEmpty())
                EXPECT_GE(label->width(), label->sizeHint().width())
                    << width << " px: \"" << label->text().toStdString() << "\" is cut";
        }
        panel->reject();
        test::drainQueuedCalls();
    }
}
