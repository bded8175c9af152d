/*
 * Checks two printing screens inside the running app. The first test plays the printer with a
 * local TCP server, fills in the setup form, waits for the print bytes, and then looks at the
 * saved settings and the home shell's chip. The second pushes a label request straight onto the
 * navigator and checks the screen built from it.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>

#include "app/app_services.h"
#include "app/core_wiring.h"
#include "app/quorvel_pos_app.h"
#include "presentation/screens/home/home_shell_screen.h"
#include "presentation/screens/products/product_label_preview_screen.h"
#include "presentation/screens/settings/printer_setup_screen.h"
#include "presentation/shell/app_shell.h"
#include "presentation/shell/navigator.h"
#include "repositories/settings_repository.h"
#include "support/admin_app.h"
#include "support/event_loop.h"
#include "viewmodels/route_catalog.h"
#include "widgets/app_messenger.h"

using namespace qpos;

namespace {

// Depends on chip order, since index 3 is the fourth status chip. The bar is looked up on each
// call, so polling reads the current label, and an absent bar gives a text that matches no
// expected state.
QString shellPrinterChip(QuorvelPosApp* app) {
    auto* topbar = app->findChild<AppTopbar*>(QStringLiteral("homeTopbar"));
    return topbar ? topbar->statusChips().value(3)->label() : QStringLiteral("<no top bar>");
}

}  // namespace

// A test print on the printer setup's network link reaches the printer and
// turns the home shell's "Printer Missing" into "Printer Ready".
TEST(PrintingRoutes, ANetworkTestPrintClearsPrinterMissing) {
    test::AdminApp admin;
    ASSERT_TRUE(admin.signIn());
    QuorvelPosApp* app = admin.app();
    test::drainQueuedCalls();
    EXPECT_EQ(shellPrinterChip(app), "Printer Missing");

    QTcpServer printer;
    // No port is given, so the system picks a free one; serverPort() later supplies it to the
    // form.
    ASSERT_TRUE(printer.listen(QHostAddress::LocalHost));
    QByteArray received;
    QObject::connect(&printer, &QTcpServer::newConnection, [&] {
        QTcpSocket* s = printer.nextPendingConnection();
        // TCP may deliver one print job in several pieces, so each read is appended instead of
        // replacing the last.
        QObject::connect(s, &QTcpSocket::readyRead, s, [&received, s] { received += s->readAll(); });
    });

    admin.home()->openGuardedRoute(routes::printerSetup);
    test::drainQueuedCalls();
    auto* screen = app->findChild<PrinterSetupScreen*>();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->thermalCard(), nullptr);
    screen->findChild<QPushButton*>("thermalNetworkButton")->click();
    screen->findChild<QLineEdit*>("thermalHostInput")->setText("127.0.0.1");
    screen->findChild<QLineEdit*>("thermalPortInput")->setText(QString::number(printer.serverPort()));
    screen->findChild<QPushButton*>("thermalTestPrintButton")->click();
    // Server and test share a thread, so the bytes arrive only while events are processed.
    // Searching the whole buffer also finds the pair when it was split between two reads.
    ASSERT_TRUE(
        test::waitUntil([&] { return received.contains(QByteArray("\x1D\x56", 2)); }, test::AdminApp::kSlowStepMs));
    EXPECT_EQ(admin.started.services->core().settingsRepository().getSettings().printerConnectionType, "network");

    admin.nav().pop();
    // The chip is polled because its update may come after the pop; on a timeout the failure
    // message shows the label last seen.
    ASSERT_TRUE(test::waitUntil([&] { return shellPrinterChip(app) == "Printer Ready"; }, test::AdminApp::kSlowStepMs))
        << shellPrinterChip(app).toStdString();
    AppMessenger::reset();
}

// The label preview is a route of its own, opened with the products and options.
TEST(PrintingRoutes, TheLabelPreviewOpensWithItsRequest) {
    test::AdminApp admin;
    ASSERT_TRUE(admin.signIn());
    EXPECT_TRUE(admin.nav().hasScreen(routes::productLabelPreview));
    LabelPreviewRequest request;
    request.products << Product{.id = "a", .name = "Alpha", .barcode = "4800016644290", .sellingPrice = 45};
    request.options.copies = 3;
    admin.nav().push(routes::productLabelPreview, QVariant::fromValue(request));
    test::drainQueuedCalls();
    auto* screen = admin.app()->findChild<ProductLabelPreviewScreen*>();
    ASSERT_NE(screen, nullptr);
    // One product with three copies gives 1 x 3 = 3 pages, so the options must have travelled
    // through the QVariant along with the product.
    EXPECT_EQ(screen->shownPages(), 3);
    EXPECT_TRUE(screen->fileName().startsWith("product_labels_"));
    AppMessenger::reset();
}
