/*
 * Runs the e-invoice screen's view model on a real export queue, with the save dialog, the cancel
 * question and the messages replaced by callbacks that the test controls. Exporting a sale queues
 * it and then offers to save a copy; the panel of the selected tab shows the outcome. The last
 * test calls the formatting rules directly, with no queue behind them.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "services/einvoice_test_support.h"
#include "viewmodels/einvoice_center_viewmodel.h"

using namespace qpos;

namespace {

// The rig is a base class, so its queue exists before vm is built from it. The callbacks use the
// members declared above vm, which are therefore ready before it and outlive it.
struct Center : ::testing::Test, test::EInvoiceRig {
    // No value stands for a save dialog that the user closed; a value is the path picked.
    std::optional<QString> chosen;
    bool confirm = true;
    QStringList messages, titles;
    EInvoiceCenterViewModel vm{
        queue,
        {.chooseSavePath =
             [this](const QString& title, const QString& suggested, const QString& filter) {
                 // Title, suggested name and filter are joined into one string, so a single
                 // comparison checks the three.
                 titles << title + "|" + suggested + "|" + filter;
                 return chosen;
             },
         .confirmCancel =
             [this](std::function<void()> yes) {
                 // Answering "No" means that yes is not called; there is no separate callback for
                 // it.
                 if (confirm) yes();
             },
         .message = [this](const QString& m, bool error) { messages << (error ? "!" : "") + m; }}};
};

// No path is chosen here, yet the export is queued and busy is cleared. Retrying keeps the same
// entry and raises its count from 0 to 1.
TEST_F(Center, ACancelledSaveStillQueuesTheExportAndRetryAndCancelWork) {
    addSale("s1", "SI-1", 199);
    vm.load();
    ASSERT_EQ(vm.panel().rows.size(), 1);
    vm.exportSale("s1", EInvoiceExportFormat::csv);
    EXPECT_EQ(titles, QStringList({"Save E-Invoice CSV|e_invoice_SI-1.csv|CSV (*.csv)"}));
    EXPECT_EQ(messages.last(), "Export generated and queued locally.");
    EXPECT_FALSE(vm.busy());
    vm.selectTab(1);
    ASSERT_EQ(vm.panel().rows.size(), 1);
    EXPECT_EQ(vm.panel().rows[0].detail, "csv - queued - retries: 0");
    EXPECT_EQ(einvoice_center::statusCards(vm.data().summary)[0].second, "1");

    // The second half of a button is the queue id. It is taken once and still works for the cancel
    // after the retry.
    const QString id = vm.panel().rows[0].buttons[0].second;
    vm.retry(id);
    EXPECT_EQ(messages.last(), "Export returned to queue.");
    EXPECT_EQ(vm.panel().rows[0].detail, "csv - queued - retries: 1");

    confirm = false;
    vm.cancel(id);
    EXPECT_EQ(vm.panel().rows.size(), 1);  // "No" leaves it
    confirm = true;
    vm.cancel(id);
    EXPECT_EQ(messages.last(), "Pending export cancelled.");
    EXPECT_TRUE(vm.panel().rows.isEmpty());
    EXPECT_EQ(vm.panel().emptyText, "No queued exports.");
    // Tab 2 still lists the export after its queue entry was cancelled.
    vm.selectTab(2);
    EXPECT_TRUE(vm.panel().rows[0].detail.startsWith("csv - queued - 2026-03-04 09:05:00"));
}

TEST_F(Center, AChosenPathGetsAByteCopyAndFailuresAreReported) {
    addSale("s1", "SI-1", 199);
    // The chosen path receives a copy beside the file under exports, and the two must match byte
    // for byte.
    chosen = folder.filePath("copy.json");
    vm.exportSale("s1", EInvoiceExportFormat::json);
    EXPECT_EQ(messages.last(), "JSON E-Invoice generated and queued.");
    QFile copy(*chosen), original(folder.filePath("exports/e_invoice_SI-1.json"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), original.readAll());

    // An unknown sale id ends in an error message, marked here by "!", and busy must still be
    // cleared.
    vm.exportSale("gone", EInvoiceExportFormat::xml);
    EXPECT_EQ(messages.last(), "!Export failed: Transaction not found.");
    EXPECT_FALSE(vm.busy());
}

TEST(EInvoiceCenterRules, CompactDatesCardsAndPanels) {
    const struct {
        const char* in;
        const char* out;
    } dates[] = {{"", "-"}, {"2026-03-04T09:05:07.123", "2026-03-04 09:05:07"}, {"2026-03-04", "2026-03-04"}};
    for (const auto& c : dates) EXPECT_EQ(einvoice_center::compactDate(QString(c.in)), c.out);
    const auto cards = einvoice_center::statusCards({});
    EXPECT_EQ(cards[0], qMakePair(QString("Queued Exports"), QString("0")));
    EXPECT_EQ(cards[2].second, "-");
    EXPECT_EQ(cards[3].second, "Ready");

    EInvoiceCenterData data;
    EXPECT_EQ(einvoice_center::panel(0, data).emptyText, "No completed sales available for export.");
    EXPECT_TRUE(einvoice_center::panel(3, data).action.isEmpty());  // no "Retry All" without failures
    // One failed entry is enough to bring up "Retry All". Its queue id travels on the row's own
    // Retry button.
    data.failed << QVariantMap{
        {"invoice_number", "SI-9"}, {"error_message", "boom"}, {"retry_count", 2}, {"queue_id", "Q1"}};
    const EInvoicePanelView failed = einvoice_center::panel(3, data);
    EXPECT_EQ(failed.action, "Retry All");
    EXPECT_EQ(failed.rows[0].detail, "boom - retries: 2");
    EXPECT_EQ(failed.rows[0].buttons[0], qMakePair(QString("Retry"), QString("Q1")));
    // Twelve entries give 3 fixed rows plus 8 log rows, so the log is cut at eight while the third
    // row still counts all 12.
    for (int i = 0; i < 12; ++i) data.logs << QVariantMap{{"invoice_number", "SI"}, {"action", "queued"}};
    const EInvoicePanelView status = einvoice_center::panel(4, data);
    EXPECT_EQ(status.rows.size(), 3 + 8);
    EXPECT_EQ(status.rows[2].detail, "12 local log entries");
    EXPECT_EQ(einvoice_center::formatOfButton("XML"), EInvoiceExportFormat::xml);
}

}  // namespace
