/*
 * Pictures the receipt preview, the reprint authorisation dialog, the reprint history and the
 * product label preview at several window sizes. One fixture holds the sale, settings, clock and
 * reprint service for nearly all of them, and it is changed step by step between pictures, so the
 * order of the blocks matters. The sale's items are written to the database first, and each
 * preview reads them back through its view model. The reprints are recorded only before the
 * history is shown, and the empty history uses a second fixture.
 */
#include "printing_shots.h"

#include <QCoreApplication>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>

#include "local_db/app_database.h"
#include "models/transaction_item.h"
#include "presentation/screens/products/product_label_preview_screen.h"
#include "presentation/screens/receipt_preview/receipt_preview_screen.h"
#include "presentation/screens/reprint/reprint_authorization_dialog.h"
#include "presentation/screens/reprint/reprint_history_screen.h"
#include "services/documents/document_samples.h"
#include "shot_support.h"
#include "support/reprint_fixture.h"
#include "viewmodels/receipt_preview_viewmodel.h"
#include "viewmodels/reprint_history_viewmodel.h"
#include "widgets/modal_panel.h"

using namespace qpos;
using qpos::shots::grabScreen;
using qpos::shots::sized;

namespace {

// A sale of a few lines, stored with its items so the preview reads them back.
void addItems(test::ReprintFixture& f, const QString& saleId) {
    // The totals below are worked out from these lines: 25 + 54 + 20 + 85 + 110 = 294.
    const struct {
        const char* name;
        double qty;
        double price;
    } lines[] = {{"Kopiko Brown Coffee 3-in-1", 2, 12.5},
                 {"Lucky Me Pancit Canton", 3, 18},
                 {"Coke Mismo 290ml", 1, 20},
                 {"Gardenia Classic White Bread", 1, 85},
                 {"Eggs (dozen)", 1, 110}};
    double subtotal = 0;
    int i = 0;
    for (const auto& l : lines) {
        TransactionItem item;
        // Line ids join the sale id and a counter, from s1-line-1 to s1-line-5. A second call for
        // the same sale would repeat them, and the insert is told to abort on a conflict.
        item.id = QStringLiteral("%1-line-%2").arg(saleId).arg(++i);
        item.transactionId = saleId;
        item.productId = QStringLiteral("p%1").arg(i);
        item.productName = QString::fromUtf8(l.name);
        item.quantity = l.qty;
        item.price = l.price;
        item.total = l.qty * l.price;
        subtotal += item.total;
        f.db.insert(QStringLiteral("transaction_items"), item.toMap(), AppDatabase::Conflict::Abort);
    }
    // Brings the stored sale into line with its items. The prices already contain 12 percent tax,
    // so the grand total equals the subtotal and the tax is 294 * 12 / 112 = 31.50. With 500 in
    // cash the change is 206.
    f.db.update(QStringLiteral("transactions"),
                {{QStringLiteral("subtotal"), subtotal},
                 {QStringLiteral("grand_total"), subtotal},
                 {QStringLiteral("tax_total"), subtotal * 12 / 112},
                 {QStringLiteral("cash_received"), 500},
                 {QStringLiteral("change_amount"), 500 - subtotal}},
                QStringLiteral("id = ?"), {saleId});
}

}  // namespace

void renderPrintingShots(const QString& folder, const QString& suffix) {
    test::SalePrintFixture f;
    addItems(f, QStringLiteral("s1"));
    // Adds the stored item rows to the bundle that the fixture loads. An unknown sale gives an
    // empty optional, which is passed on as it is.
    auto loadSale = [&f](const QString& id) -> std::optional<TransactionBundle> {
        auto bundle = f.loadSale(id);
        if (!bundle) return bundle;
        for (const auto& row :
             f.db.rawQuery(QStringLiteral("SELECT * FROM transaction_items WHERE transaction_id = ?"), {id}))
            bundle->items << TransactionItem::fromMap(row);
        return bundle;
    };

    // Opens sale s1 in a new view model and puts a new screen on it. The settings are fetched
    // through a function that reads the fixture, so f.settings has to be set before this is
    // called.
    auto preview = [&] {
        ReceiptPreviewViewModel::Dependencies deps;
        deps.loadSale = loadSale;
        deps.settings = [&f] { return f.settings; };
        deps.printer = f.printer.get();
        auto* vm = new ReceiptPreviewViewModel(deps);
        vm->open(QStringLiteral("s1"));
        ReceiptPreviewScreen::Dependencies screen{vm, {}};
        // Answers the request for a save path at once, so no file dialog can open and hold up the
        // run.
        screen.chooseSavePath = [](const QString&) { return QString(); };
        return std::make_unique<ReceiptPreviewScreen>(std::move(screen));
    };
    const QList<QSize> sizes{{1366, 768}, {1024, 768}, {390, 844}};
    for (const char* paper : {"80mm", "A4"}) {
        // The paper decides both the receipt template and the picture's name: A4 goes with
        // a4_sales and receipt-preview-a4, the 80mm roll with standard and receipt-preview-roll.
        f.settings = test::sampleSettings(QString::fromLatin1(paper), QString::fromLatin1(paper) == QLatin1String("A4")
                                                                          ? QStringLiteral("a4_sales")
                                                                          : QStringLiteral("standard"));
        const QString kind = QString::fromLatin1(paper) == QLatin1String("A4") ? QStringLiteral("receipt-preview-a4")
                                                                               : QStringLiteral("receipt-preview-roll");
        for (QSize size : sizes) {
            auto screen = preview();
            // The pointer from constData() is valid because the temporary byte array lives until
            // the whole statement ends.
            grabScreen(*screen, folder, sized(kind.toLatin1().constData(), size, suffix), size);
            // The end of the page, where the actions stand at tablet widths.
            if (auto* scroll = screen->findChild<QScrollArea*>()) {
                // This follows the first picture because the scroll bar knows its maximum only
                // after the page has been laid out.
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                grabScreen(*screen, folder, sized((kind + QStringLiteral("-end")).toLatin1().constData(), size, suffix),
                           size);
            }
        }
    }

    // The notes beside the receipt: a logo that cannot be drawn and a
    // delivery partner's markup with its rate.
    {
        f.settings = test::sampleSettings(QStringLiteral("80mm"));
        // Nothing here creates this file, so the path leads to a logo that cannot be loaded.
        f.settings->receiptLogoPath =
            QDir(AppDatabase::getWritableAppDataPath(QStringLiteral("receipt_logos"))).filePath("removed_logo.png");
        f.db.update(QStringLiteral("transactions"),
                    {{QStringLiteral("partner_markup_percent"), 15}, {QStringLiteral("partner_markup_amount"), 27}},
                    QStringLiteral("id = ?"), {QStringLiteral("s1")});
        auto screen = preview();
        grabScreen(*screen, folder, sized("receipt-preview-notes", {1366, 768}, suffix), {1366, 768});
        // The markup is taken off again because the authorisation pictures below show the same
        // sale and would otherwise carry its note.
        f.db.update(QStringLiteral("transactions"),
                    {{QStringLiteral("partner_markup_percent"), 0}, {QStringLiteral("partner_markup_amount"), 0}},
                    QStringLiteral("id = ?"), {QStringLiteral("s1")});
    }

    // The authorisation dialog over the preview, with the approver and PIN fields.
    f.settings = test::sampleSettings(QStringLiteral("80mm"));
    ReprintPrompt prompt;
    prompt.documentType = QStringLiteral("receipt");
    prompt.referenceNumber = QStringLiteral("SI-1");
    prompt.settings.requireManagerPin = true;
    prompt.approvers = f.service->approverChoices(f.cashier.id);
    for (QSize size : sizes) {
        auto screen = preview();
        // The screen gets its size and is shown before the dialog opens, so the panel has its
        // final area to lay itself over.
        screen->resize(size);
        screen->show();
        ModalPanel* panel = openReprintAuthorization(screen.get(), prompt, {});
        grabScreen(*screen, folder, sized("reprint-authorization", size, suffix), size);
        // The panel can be null, so it is checked. Closing it and handling the events lets its end
        // run while the screen below still exists.
        if (panel) panel->reject();
        QCoreApplication::processEvents();
    }

    // The history with a few reprints of each kind.
    const struct {
        const char* type;
        const char* reference;
        const char* reason;
        bool approved;
    } reprints[] = {{"receipt", "SI-1", "Customer Lost Copy", false},
                    {"invoice", "SI-1", "Accounting Copy", false},
                    {"z_reading", "ZR-2026-000014", "Printer Error", true},
                    {"x_reading", "XR-2026-000102", "Damaged Receipt", false},
                    {"invoice", "SI-1", "Customer Requested Copy", true}};
    int minute = 0;
    for (const auto& r : reprints) {
        // The minute grows by 7 before each use, so the five reprints are stamped 9:07, 9:14,
        // 9:21, 9:28 and 9:35 instead of sharing one time.
        f.clock.set(QDateTime(QDate(2026, 12, 15), QTime(9, minute += 7)));
        // The mode is set for each reprint before it is recorded. The two approved ones, the Z
        // reading and the last invoice, run under manager_pin and carry an approver and a PIN; the
        // other three run under allowed and carry neither.
        f.compliance.configuration.reprintMode = r.approved ? QStringLiteral("manager_pin") : QStringLiteral("allowed");
        ReprintRequest request =
            f.request(QString::fromLatin1(r.type), QString::fromLatin1(r.reference), QString::fromLatin1(r.reason));
        if (r.approved) {
            request.approverId = f.manager.id;
            request.managerPin = QStringLiteral("4321");
        }
        f.service->recordReprint(request);
    }
    for (QSize size : sizes) {
        // The view model is declared before the screen so that it is destroyed after it. The same
        // holds for the fixture, view model and screen of the empty history.
        ReprintHistoryViewModel history(*f.service);
        ReprintHistoryScreen screen(history);
        grabScreen(screen, folder, sized("reprint-history", size, suffix), size);
    }
    test::ReprintFixture blank;
    ReprintHistoryViewModel none(*blank.service);
    ReprintHistoryScreen empty(none);
    grabScreen(empty, folder, QStringLiteral("reprint-history-empty") + suffix, {1366, 768});

    // The product label preview: thermal labels and an A4 sticker sheet.
    LabelPreviewRequest labels;
    // The second product has a SKU and no barcode, the other two a barcode and no SKU, so the
    // labels cover both kinds of code.
    labels.products
        << Product{.id = "p1", .name = "Kopiko Brown Coffee 3-in-1", .barcode = "4800016644290", .sellingPrice = 12.5}
        << Product{.id = "p2", .name = "Lucky Me Pancit Canton", .sku = "LM-PC-60", .sellingPrice = 18}
        << Product{.id = "p3", .name = "Gardenia Classic White Bread", .barcode = "4806501234567", .sellingPrice = 85};
    labels.options.copies = 2;
    labels.options.showStoreName = true;
    labels.options.storeName = QStringLiteral("Tindahan ni Aling Niña");
    for (const auto& [paper, kind] : {std::pair{ProductLabelPaperType::thermal, "label-preview-thermal"},
                                      std::pair{ProductLabelPaperType::a4, "label-preview-a4"}}) {
        labels.options.paperType = paper;
        for (QSize size : sizes) {
            ProductLabelPreviewScreen::Dependencies deps;
            // The request is copied, not moved, since six screens are made from it: two papers at
            // three sizes.
            deps.request = labels;
            // A fixed opening time keeps the pictures the same from run to run.
            deps.openedMsecs = 1765789200000;
            ProductLabelPreviewScreen screen(std::move(deps));
            grabScreen(screen, folder, sized(kind, size, suffix), size);
        }
    }
}
