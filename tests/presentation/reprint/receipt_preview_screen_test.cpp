/*
 * Opens a sale in the receipt preview, presses its buttons and checks the notices, print jobs,
 * stamps and messages that follow. The fixture supplies the settings, the sale, the printer and a
 * recorder of reprint prompts; open() wires them into a new view model and screen, so a test
 * arranges its settings and sale changes before calling it. The first print or export of a
 * document is its original, and later copies are reprints that prompt. The messenger is shared by
 * the whole process, so it is reset around each test.
 */
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include "local_db/app_database.h"
#include "presentation/screens/receipt_preview/receipt_preview_screen.h"
#include "support/reprint_fixture.h"
#include "support/shell_fixture.h"
#include "viewmodels/receipt_preview_viewmodel.h"
#include "widgets/app_messenger.h"
#include "widgets/state_views.h"

using namespace qpos;

namespace {

struct ReceiptPreviewScreenTest : ::testing::Test, test::SalePrintFixture {
    std::unique_ptr<ReceiptPreviewScreen> screen;
    int backs = 0;
    QString savePath;
    QStringList suggestedNames;

    void SetUp() override { AppMessenger::reset(); }
    // open() made the screen the messenger's host, so the messenger must let go of it here and
    // drop its messages before the next test.
    void TearDown() override {
        screen.reset();
        AppMessenger::attachHost(nullptr);
        AppMessenger::reset();
    }
    // Applied to every sale the preview loads.
    std::function<void(TransactionBundle&)> changeSale;

    // May be called several times in a test. Each call replaces the screen and moves the messenger
    // to the new one.
    void open(const QString& saleId, int width = 1366) {
        ReceiptPreviewViewModel::Dependencies deps;
        deps.loadSale = [this](const QString& id) {
            std::optional<TransactionBundle> sale = loadSale(id);
            // Changes the loaded bundle on its way to the preview. A sale that is not found passes
            // through as empty.
            if (sale && changeSale) changeSale(*sale);
            return sale;
        };
        deps.settings = [this] { return settings; };
        deps.printer = printer.get();
        auto* vm = new ReceiptPreviewViewModel(deps);
        vm->open(saleId);
        ReceiptPreviewScreen::Dependencies screenDeps{vm, [this] { ++backs; }};
        screenDeps.chooseSavePath = [this](const QString& suggested) {
            suggestedNames << suggested;
            return savePath;
        };
        screen = std::make_unique<ReceiptPreviewScreen>(std::move(screenDeps));
        screen->resize(width, 768);
        screen->show();
        AppMessenger::attachHost(screen.get());
        QCoreApplication::processEvents();
    }
    template <class T>
    T* find(const char* name) {
        return screen->findChild<T*>(QString::fromLatin1(name));
    }
    // False for a missing widget as well as for a hidden one, so a negative check does not tell
    // the two apart. isVisible() also needs the window to be shown, which open() does.
    bool visible(const char* name) {
        auto* w = find<QWidget>(name);
        return w && w->isVisible();
    }
};

TEST_F(ReceiptPreviewScreenTest, WithoutASaleTheEmptyStateShows) {
    open(QStringLiteral("missing"));
    EXPECT_TRUE(visible("receiptPreviewEmpty"));
    EXPECT_FALSE(visible("receiptPreviewPrintAction"));
    EXPECT_FALSE(visible("receiptPreviewPrintButton"));
}

// Beside the picture: the logo notice when the logo cannot be drawn and the
// partner markup with its rate; without either there is no notes card.
TEST_F(ReceiptPreviewScreenTest, BesideTheReceiptStandWhatItsPictureCannotShow) {
    open(QStringLiteral("s1"));
    EXPECT_TRUE(visible("receiptPreviewPage1"));
    EXPECT_FALSE(visible("receiptPreviewNotes"));

    // The path points into the app's own logo folder, but at a file that the test does not create.
    const QString logo = QDir(AppDatabase::getWritableAppDataPath(QStringLiteral("receipt_logos")))
                             .filePath(QStringLiteral("removed.png"));
    settings->receiptLogoPath = logo;
    changeSale = [](TransactionBundle& sale) {
        sale.transaction.partnerMarkupPercent = 15;
        sale.transaction.partnerMarkupAmount = 30;
    };
    // The sale is opened again so that the changed settings and the markup reach a new preview.
    open(QStringLiteral("s1"));
    EXPECT_TRUE(visible("receiptPreviewNotes"));
    EXPECT_EQ(find<QLabel>("receiptPreviewLogoNotice")->text(),
              "Receipt preview logo skipped; file missing: " + logo);
    EXPECT_EQ(find<QLabel>("receiptPreviewPartnerMarkup")->text(), "PHP 30.00 (15%)");
    // The notes stand beside the picture, not over it.
    const QRect page = find<QWidget>("receiptPreviewPage1")->geometry();
    const QRect notes = find<QWidget>("receiptPreviewNotes")->geometry();
    EXPECT_GE(notes.left(), page.right());
}

TEST_F(ReceiptPreviewScreenTest, ActionsFollowTheWidthAndTheKitchenOutput) {
    settings->enableKitchenDisplay = true;
    settings->kitchenOutputMode = QStringLiteral("both");
    // The actions move twice as the window grows: 600 and 1400 have them as actions, while 1000
    // has them as buttons under the receipt. One set must be hidden whenever the other shows.
    const struct {
        int width;
        bool underReceipt;
    } cases[] = {{600, false}, {1000, true}, {1400, false}};
    for (const auto& c : cases) {
        open(QStringLiteral("s1"), c.width);
        EXPECT_EQ(visible("receiptPreviewPrintButton"), c.underReceipt) << c.width;
        EXPECT_EQ(visible("receiptPreviewKotButton"), c.underReceipt) << c.width;
        EXPECT_EQ(visible("receiptPreviewPrintAction"), !c.underReceipt) << c.width;
        EXPECT_EQ(visible("receiptPreviewKotAction"), !c.underReceipt) << c.width;
        EXPECT_TRUE(visible("receiptPreviewBackButton")) << c.width;
    }
    // With output going to the kitchen device there is no ticket to print from here, even though
    // the kitchen display is still enabled. The invoice action is not affected.
    settings->kitchenOutputMode = QStringLiteral("kitchen_device");
    open(QStringLiteral("s1"), 1400);
    EXPECT_FALSE(visible("receiptPreviewKotAction"));
    EXPECT_TRUE(visible("receiptPreviewInvoiceAction"));
}

TEST_F(ReceiptPreviewScreenTest, PrintsReceiptInvoiceAndKitchenTicketUnderTheirJobNames) {
    settings->enableKitchenDisplay = true;
    settings->kitchenOutputMode = QStringLiteral("print_kot");
    // A width of 1000 is needed for the buttons under the receipt, which the clicks below look up
    // by name.
    open(QStringLiteral("s1"), 1000);
    EXPECT_EQ(find<QLabel>("receiptPreviewChip")->text(), QStringLiteral("Standard Template"));
    ASSERT_NE(find<QLabel>("receiptPreviewPage1"), nullptr);
    EXPECT_FALSE(find<QLabel>("receiptPreviewPage1")->pixmap().isNull());

    find<QPushButton>("receiptPreviewPrintButton")->click();
    EXPECT_TRUE(authorizer.prompts.isEmpty());  // the first print is the original
    EXPECT_TRUE(find<QLabel>("receiptPreviewChip")->text().endsWith(QStringLiteral("Reprint")));
    find<QPushButton>("receiptPreviewInvoiceButton")->click();
    find<QPushButton>("receiptPreviewKotButton")->click();
    // The jobs are listed in the order of the clicks, each named after its document and the
    // invoice number.
    EXPECT_EQ(printService.jobNames, QStringList({"receipt_SI-1.pdf", "sales_invoice_SI-1.pdf", "kot_SI-1.pdf"}));
    // The invoice has its own first-print stamp: printed after the receipt it
    // is still its original, asked for no reason.
    EXPECT_TRUE(authorizer.prompts.isEmpty());
    EXPECT_EQ(invoiceTypes, QStringList({"normal"}));
    find<QPushButton>("receiptPreviewBackButton")->click();
    EXPECT_EQ(backs, 1);
}

TEST_F(ReceiptPreviewScreenTest, ExportsThePdfThroughThePrintPath) {
    QTemporaryDir dir;
    open(QStringLiteral("s1"));
    // A cancelled export must not use up the original: a name was suggested, but the sale stays
    // unstamped.
    find<QAbstractButton>("receiptPreviewExportAction")->click();  // the dialog is cancelled
    EXPECT_EQ(suggestedNames, QStringList({"receipt_SI-1.pdf"}));
    EXPECT_EQ(stamped(), "");

    savePath = dir.filePath("copy.pdf");
    find<QAbstractButton>("receiptPreviewExportAction")->click();
    QFile file(savePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("%PDF"));
    EXPECT_FALSE(stamped().isEmpty());  // the export was the original
    EXPECT_TRUE(authorizer.prompts.isEmpty());

    savePath = dir.filePath("second.pdf");
    find<QAbstractButton>("receiptPreviewExportAction")->click();
    // The second export asks once, leaves one reprint record and still writes its file.
    EXPECT_EQ(authorizer.prompts.size(), 1);  // any later copy is a reprint
    EXPECT_EQ(rows("invoice_reprints", "document_type = 'receipt'"), 1);
    EXPECT_TRUE(QFile::exists(savePath));
}

TEST_F(ReceiptPreviewScreenTest, RefusalsShowTheirOwnMessage) {
    // Each case gives the change to make, the button to press and the refusal expected. The loop
    // restores just the settings and the messenger, so the case that stamps the sale and changes
    // the compliance configuration stands last.
    const struct {
        std::function<void(ReceiptPreviewScreenTest&)> arrange;
        const char* button;
        QString message;
    } cases[] = {
        {[](auto& f) { f.settings.reset(); }, "receiptPreviewPrintAction", SaleDocumentPrinter::kNotConfigured},
        {[](auto& f) { f.settings->invoicePrintPreviewEnabled = false; }, "receiptPreviewInvoiceAction",
         SaleDocumentPrinter::kInvoicePreviewDisabled},
        {[](auto& f) {
             // The original is stamped beforehand, so the click counts as a reprint and meets the
             // disabled mode.
             f.stamps.stampOriginalPrint("s1", "2026-12-15T08:00:00.000");
             f.compliance.configuration.reprintMode = "disabled";
         },
         "receiptPreviewPrintAction", ReprintControlService::kDisabled},
    };
    for (const auto& c : cases) {
        // Clears the message of the previous case, which could otherwise be mistaken for this
        // one's.
        AppMessenger::reset();
        settings = StoreSettings{};
        c.arrange(*this);
        open(QStringLiteral("s1"));
        find<QAbstractButton>(c.button)->click();
        EXPECT_EQ(test::messageBarText(), c.message);
    }
    // A refusal must stop before the print service: no case may leave a job behind.
    EXPECT_TRUE(printService.jobNames.isEmpty());
}

}  // namespace
