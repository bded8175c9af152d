/*
 * Checks how a stored sale becomes an e-invoice in JSON, CSV or XML and how exports move through a
 * queue. The rig stores sales and their lines, the document side turns them into text, and
 * exportInvoice() writes that text to a file and then records export, queue and log rows plus
 * audit entries. Rendering tests compare exact text or hand it to a separate parser; queue tests
 * count table rows, since a refused or failed export must leave none. Sales have to be stored
 * before a render or export, and retries and cancels work on the item ids that queue() returns.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <functional>
#include <limits>

#include "services/einvoice_test_support.h"
#include "support/python_readers.h"
#include "utils/app_error.h"

using namespace qpos;

namespace {

// Joins the gtest fixture with the shared rig, so each test gets its own database, folder, clock
// and audit recorder. render() loads the sale anew on each call, which lets a test add a line
// between two renders and see it in the second.
struct EInvoice : ::testing::Test, test::EInvoiceRig {
    QString render(const QString& saleId, EInvoiceExportFormat format) {
        return documents.document(saleId).render(format);
    }
};

TEST_F(EInvoice, JsonCarriesTheHashOfNumberAndTotalInOrderedMembers) {
    addSale("s1", "SI-001-0000001", 199);
    // Rendering is not free of writes: it also stores the default seller profile, which the row
    // count at the end relies on.
    const QString json = render("s1", EInvoiceExportFormat::json);
    // The literal digest pins the exact hash input, so a change in how the number and total are
    // joined or formatted fails here.
    EXPECT_EQ(einvoice::exportHash("SI-001-0000001", 199),
              "75b3c69fb5c796ea01634e07cccaabdcc505336b73452a4b5f6b19fefba4149c");
    EXPECT_TRUE(
        json.startsWith("{\n  \"schema\": \"quorvel_e_invoice_ready_v1\",\n  \"export_hash\": "
                        "\"75b3c69fb5c796ea01634e07cccaabdcc505336b73452a4b5f6b19fefba4149c\",\n"
                        "  \"seller_information\": {\n    \"business_name\": "))
        << qPrintable(json);
    // The closing brace right after the figure shows that the total is the last member of its
    // section; a whole amount keeps its ".0".
    EXPECT_TRUE(json.contains("\n    \"grand_total\": 199.0\n  },\n"));
    EXPECT_TRUE(json.contains("\"item_details\": [],"));  // no lines
    EXPECT_TRUE(json.endsWith("\n}"));
    const QStringList order{"seller_information", "buyer_information",   "invoice_information",  "tax_breakdown",
                            "item_details",       "payment_information", "terminal_information", "branch_information"};
    // Starting at -1 makes a missing first key fail too: indexOf() then returns -1, which is not
    // greater than -1. A later missing key fails in the same way, as -1 lies below the previous
    // position.
    qsizetype last = -1;
    for (const QString& key : order) {
        const qsizetype at = json.indexOf("\"" + key + "\"");
        EXPECT_GT(at, last) << qPrintable(key);
        last = at;
    }
    // Without a stored profile the default one is stored and the store name stands in.
    EXPECT_EQ(rows("bir_profiles"), 1);
}

TEST_F(EInvoice, ItemsAreNestedTwoSpacesDeeperAndNumbersKeepTheirShortestForm) {
    addSale("s1", "SI-1", 1116.07);
    // The line total is 2 x 64.5 = 129.0. The sale's own total of 1116.07 is printed as stored and
    // not summed from the lines.
    addItem("s1", "Coffee", 2, 64.5);
    const QString json = render("s1", EInvoiceExportFormat::json);
    EXPECT_TRUE(
        json.contains("\"item_details\": [\n    {\n      \"description\": \"Coffee\",\n      \"quantity\": 2.0,\n"
                      "      \"unit_price\": 64.5,\n      \"line_total\": 129.0,\n      \"variant_details\": \"\"\n"
                      "    }\n  ],\n"))
        << qPrintable(json);
    EXPECT_TRUE(json.contains("\"grand_total\": 1116.07"));
}

TEST_F(EInvoice, CsvQuotesEveryCellAndEndsWithoutALineBreak) {
    addSale("s1", "SI-1", 199, "Say \"hi\"");
    // Rows come from the items, so a sale without any yields the header alone.
    EXPECT_EQ(render("s1", EInvoiceExportFormat::csv), QString::fromLatin1(einvoice::kCsvHeader));  // no items
    addItem("s1", "Tea", 1, 199);
    const QString csv = render("s1", EInvoiceExportFormat::csv);
    const QStringList lines = csv.split('\n');
    // One header and one item make two parts; a trailing line break would add an empty third.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0],
              "invoice_number,invoice_date,customer_name,item,quantity,unit_price,line_total,tax_total,discount_total,"
              "grand_total,payment_method,payment_reference,seller_tin");
    EXPECT_EQ(lines[1],
              "\"SI-1\",\"2026-03-04\",\"Say \"\"hi\"\"\",\"Tea\",\"1.0\",\"199.0\",\"199.0\",\"0.0\","
              "\"0.0\",\"199.0\",\"cash\",\"\",\"\"");
}

TEST_F(EInvoice, XmlEscapesAmpersandFirstAndIsWellFormed) {
    // The name already holds "&lt;", which must come out as "&amp;lt;" to read back unchanged.
    // Replacing the ampersand after the angle brackets would escape twice, turning a plain "<"
    // into "&amp;lt;" as well.
    addSale("s1", "SI-1", 199, "A&B \"x\" &lt; <o'k>");
    const QString xml = render("s1", EInvoiceExportFormat::xml);
    EXPECT_TRUE(xml.contains("<customer_name>A&amp;B &quot;x&quot; &amp;lt; &lt;o&apos;k&gt;</customer_name>\n"));
    EXPECT_TRUE(
        xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<quorvel_e_invoice "
                       "schema=\"quorvel_e_invoice_ready_v1\">\n<seller_information>\n"));
    EXPECT_TRUE(xml.contains("<item_details>\n</item_details>\n"));
    EXPECT_TRUE(xml.endsWith("</quorvel_e_invoice>\n"));
    // The hash belongs to the JSON form and must not slip into this one.
    EXPECT_FALSE(xml.contains("export_hash"));
    // The reader reports faults only as it meets them, so it has to run to the end before
    // hasError() says anything about the whole text.
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) reader.readNext();
    EXPECT_FALSE(reader.hasError()) << qPrintable(reader.errorString());

    // A plain return, not a skip: xmllint is a second opinion, and the checks above already count
    // as a pass without it.
    if (QStandardPaths::findExecutable("xmllint").isEmpty()) return;
    const QString path = folder.filePath("check.xml");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(xml.toUtf8());
    out.close();
    QProcess lint;
    lint.start("xmllint", {"--noout", path});
    ASSERT_TRUE(lint.waitForFinished());
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().constData();
}

TEST_F(EInvoice, XmlStaysWellFormedWhateverTheTextHolds) {
    QPOS_REQUIRE_PYTHON();
    // XML 1.0 forbids most control characters even when escaped, so ESC, VT and BS must be
    // dropped, while 0x7F is allowed and must survive. In the item name "\x1B" ends before the
    // "p", which is no hex digit, so "Cokep Zero" is left.
    addSale("s1", "SI-1", 199, QStringLiteral("Juan\x1B\x0B\x08 dela Cruz\x7F"));
    addItem("s1", QStringLiteral("Coke\x1Bp\x19 Zero"), 1, 199);
    const test::PythonRead read = test::readXmlWithPython(render("s1", EInvoiceExportFormat::xml).toUtf8());
    ASSERT_TRUE(read.ran);
    ASSERT_TRUE(read.ok) << read.error.toStdString();
    EXPECT_TRUE(read.texts.contains(QStringLiteral("Juan dela Cruz\x7F")));
    EXPECT_TRUE(read.texts.contains(QStringLiteral("Cokep Zero")));
}

TEST_F(EInvoice, JsonIsStrictJsonAndRefusesANonFiniteNumberByName) {
    QPOS_REQUIRE_PYTHON();
    // A raw control character inside a string is invalid in strict JSON, so the ESC must not reach
    // the output unescaped.
    addSale("s1", "SI-1", 199, QStringLiteral("Ana\x1B"));
    addItem("s1", "Tea", 1, 199);
    const test::PythonRead read = test::readJsonWithPython(render("s1", EInvoiceExportFormat::json).toUtf8());
    ASSERT_TRUE(read.ran);
    EXPECT_TRUE(read.ok) << read.error.toStdString();

    for (double bad : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()}) {
        // Built by hand to get past the loading of a stored sale, which refuses such amounts
        // earlier and with another message. This reaches the check in the JSON writer itself.
        InvoiceData data;
        data.invoiceNumber = QStringLiteral("SI-2");
        data.grandTotal = bad;
        try {
            EInvoiceDocument::fromInvoiceData(data).render(EInvoiceExportFormat::json);
            ADD_FAILURE() << "a non-finite total was written as JSON";
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(),
                      QStringLiteral("Cannot export as JSON: the value of \"grand_total\" is not a finite number."));
        }
    }
    // Any non-finite amount of the document stops it, not only the total.
    InvoiceData other;
    other.invoiceNumber = QStringLiteral("SI-3");
    other.grandTotal = 10;
    // The total is finite here, so only a check that covers the other amounts can throw.
    other.cashReceived = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(EInvoiceDocument::fromInvoiceData(other).toJson(), AppError);
}

// Dots, slashes, spaces, backslashes and non-ASCII letters are dropped, not replaced, while
// hyphens and underscores stay: "../../etc/passwd" becomes "etcpasswd". An empty number still
// gives a valid file name.
TEST(EInvoiceFileNames, AreReducedToSafeCharactersAndStayInTheFolder) {
    const struct {
        const char* invoice;
        EInvoiceExportFormat format;
        const char* name;
    } cases[] = {
        {"SI-001-0000001", EInvoiceExportFormat::json, "e_invoice_SI-001-0000001.json"},
        {"../../etc/passwd", EInvoiceExportFormat::csv, "e_invoice_etcpasswd.csv"},
        {"SI 001\\ñ_2", EInvoiceExportFormat::xml, "e_invoice_SI001_2.xml"},
        {"", EInvoiceExportFormat::json, "e_invoice_.json"},
    };
    for (const auto& c : cases) EXPECT_EQ(einvoice::exportFileName(QString::fromUtf8(c.invoice), c.format), c.name);
    EXPECT_EQ(einvoice::pathInsideFolder("/tmp/ex", "e_invoice_a.json"), "/tmp/ex/e_invoice_a.json");
    EXPECT_THROW(einvoice::pathInsideFolder("/tmp/ex", "../a.json"), AppError);
    // This path would stay below the folder, yet it is refused: the name has to be a plain file
    // name without a subfolder.
    EXPECT_THROW(einvoice::pathInsideFolder("/tmp/ex", "sub/a.json"), AppError);
}

TEST_F(EInvoice, AnExportWritesTheFileThenAllItsRowsWithTheSignedInUser) {
    // The slash separates two uses of the number: the file name loses it, while the audit
    // reference further down keeps it.
    addSale("s1", "SI/001", 199);
    const EInvoiceExportPackage package = queue.exportInvoice(EInvoiceExportFormat::csv, "s1");
    EXPECT_EQ(package.fileName, "e_invoice_SI001.csv");
    QFile file(folder.filePath("exports/e_invoice_SI001.csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), package.bytes);

    const QList<QVariantMap> exports = queue.exportHistory();
    ASSERT_EQ(exports.size(), 1);
    EXPECT_TRUE(QRegularExpression("^EINV-\\d{16}$").match(exports[0]["id"].toString()).hasMatch());
    EXPECT_EQ(exports[0]["status"], "queued");
    EXPECT_EQ(exports[0]["export_type"], "csv");
    // The export row carries "c-1" and the audit entries "u-1" for the same signed-in user, so the
    // two ids must not be swapped.
    EXPECT_EQ(exports[0]["user_id"], "c-1");
    const QList<QVariantMap> items = queue.queue();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]["status"], "queued");
    EXPECT_EQ(items[0]["retry_count"].toInt(), 0);
    // The queue row keeps the whole exported text, byte for byte the same as the file.
    EXPECT_EQ(items[0]["payload"].toString().toUtf8(), package.bytes);
    EXPECT_EQ(items[0]["export_id"], exports[0]["id"]);
    // The "generated" entry has no queue id and the "queued" entry has one, so a search by queue
    // id finds only the second.
    EXPECT_EQ(rows("transmission_logs",
                   "action = 'generated' AND queue_id = '' AND message = "
                   "'Structured CSV invoice export generated.'"),
              1);
    EXPECT_EQ(rows("transmission_logs", "action = 'queued' AND queue_id <> ''"), 1);
    ASSERT_EQ(recorded.calls.size(), 2);
    EXPECT_EQ(recorded.calls[0].action, "INVOICE_EXPORT_QUEUED");
    EXPECT_EQ(recorded.calls[1].action, "INVOICE_EXPORT");
    for (const auto& call : recorded.calls) {
        EXPECT_EQ(call.module, "e_invoice");
        EXPECT_EQ(call.options.userName, "Ana Admin");
        EXPECT_EQ(call.options.userId, "u-1");
        EXPECT_EQ(call.options.referenceNumber, "SI/001");
    }
    EXPECT_EQ(recorded.calls[1].options.afterValue->value("format"), "csv");
    EXPECT_EQ(recorded.calls[1].options.afterValue->value("queued"), true);
}

TEST_F(EInvoice, TwoExportsInOneClockTickKeepBothRows) {
    // The clock is not advanced between the two calls, so ids built from the time alone would
    // collide and lose or reject the second export. Each export logs "generated" and "queued",
    // hence 2 x 2 = 4 log rows.
    addSale("s1", "SI-1", 199);
    queue.exportInvoice(EInvoiceExportFormat::json, "s1");
    queue.exportInvoice(EInvoiceExportFormat::json, "s1");
    EXPECT_EQ(rows("compliance_exports"), 2);
    EXPECT_EQ(rows("export_queue"), 2);
    EXPECT_EQ(rows("transmission_logs"), 4);
    const QList<QVariantMap> exports = queue.exportHistory();
    EXPECT_NE(exports[0]["id"], exports[1]["id"]);
}

TEST_F(EInvoice, AFailingAuditWriteLeavesNoRowsBehind) {
    addSale("s1", "SI-1", 199);
    // Makes the audit recorder fail during the export. The error must reach the caller and the
    // rows of all three tables must be undone together, so no export exists without its audit
    // trail.
    recorded.fail = true;
    EXPECT_THROW(queue.exportInvoice(EInvoiceExportFormat::xml, "s1"), AppError);
    for (const char* table : {"compliance_exports", "export_queue", "transmission_logs"}) EXPECT_EQ(rows(table), 0);
}

TEST_F(EInvoice, AnUnknownSaleWritesNothing) {
    try {
        queue.exportInvoice(EInvoiceExportFormat::json, "missing");
        FAIL();
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), "Transaction not found.");
    }
    EXPECT_EQ(rows("compliance_exports"), 0);
    // The folder may exist already, so it passes when it is either absent or empty of files.
    EXPECT_FALSE(QDir(folder.filePath("exports")).exists() &&
                 !QDir(folder.filePath("exports")).entryList(QDir::Files).isEmpty());
}

TEST_F(EInvoice, RetryRequeuesAnyItemAndCancelDropsItFromTheQueue) {
    addSale("s1", "SI-1", 199);
    queue.exportInvoice(EInvoiceExportFormat::csv, "s1");
    const QString id = queue.queue().first()["id"].toString();
    EXPECT_EQ(queue.dashboardSummary()["health"], "Queued");

    // Moves the clock so that a renewed queued_at can be told from the first one: five seconds
    // turn 09:05:00 into 09:05:05.
    clock.advance(std::chrono::seconds(5));
    queue.retryQueue(id);  // a queued item is counted too
    QVariantMap item = queue.queue().first();
    EXPECT_EQ(item["retry_count"].toInt(), 1);
    EXPECT_EQ(item["queued_at"], "2026-03-04T09:05:05.000");

    queue.cancelQueue(id);
    EXPECT_TRUE(queue.queue().isEmpty());
    // Cancelling touches the queue item only; the export history keeps its status.
    EXPECT_EQ(queue.exportHistory().first()["status"], "queued");
    EXPECT_EQ(queue.dashboardSummary()["queued"].toInt(), 0);
    EXPECT_EQ(rows("transmission_logs", "action = 'cancelled' AND status = 'cancelled'"), 1);
    EXPECT_EQ(recorded.calls.last().action, "INVOICE_EXPORT_CANCELLED");

    // The id must be saved beforehand, as queue() no longer lists a cancelled item. The count goes
    // on from 1 to 2 and does not restart.
    queue.retryQueue(id);  // a cancelled one comes back
    item = queue.queue().first();
    EXPECT_EQ(item["status"], "queued");
    EXPECT_EQ(item["retry_count"].toInt(), 2);
    // Unknown ids must neither throw nor, for a retry, leave a log entry: the count stays at the
    // two real retries.
    queue.retryQueue("nothing");
    queue.cancelQueue("nothing");
    EXPECT_EQ(rows("transmission_logs", "action = 'retried'"), 2);
}

TEST_F(EInvoice, HealthFollowsFailedThenQueuedCounts) {
    EXPECT_EQ(queue.dashboardSummary()["last_export"], "");
    const struct {
        qint64 queued, failed;
        // One failed export outweighs any number of queued ones: 3 queued and 1 failed still needs
        // attention.
        const char* health;
    } cases[] = {{3, 1, "Needs attention"}, {0, 2, "Needs attention"}, {1, 0, "Queued"}, {0, 0, "Ready"}};
    for (const auto& c : cases) EXPECT_EQ(EInvoiceExportQueue::healthOf(c.queued, c.failed), c.health);
}

TEST_F(EInvoice, RetryAllResolvesOnlyTheFiftyNewestFailedRows) {
    // No export has run yet, so the tables must be created before rows are inserted directly.
    db.ensureEInvoiceSchema();
    for (int i = 0; i < 60; ++i) {
        // Padding to two digits makes text order match number order, which both the failed_at
        // seconds and the comparison with 'Q10' depend on.
        const QString n = QString::number(i).rightJustified(2, '0');
        db.execute(
            "INSERT INTO export_queue (id, invoice_number, status, retry_count, queued_at) "
            "VALUES (?, ?, 'failed', 'x', '2026-01-01')",
            {"Q" + n, "SI-" + n});
        db.execute("INSERT INTO failed_exports (id, queue_id, invoice_number, failed_at) VALUES (?, ?, ?, ?)",
                   {"F" + n, "Q" + n, "SI-" + n, "2026-01-01T00:00:" + n});
    }
    EXPECT_EQ(queue.dashboardSummary()["health"], "Needs attention");
    queue.retryAllFailed();
    // Of the 60 rows, numbers 10 to 59 have the latest failed_at and are resolved; 00 to 09 wait
    // for another call.
    EXPECT_EQ(rows("failed_exports", "status = 'retried' AND retry_count = 1 AND resolved_at <> ''"), 50);
    EXPECT_EQ(rows("failed_exports", "status = 'failed' AND queue_id < 'Q10'"), 10);  // the oldest ten stay
    EXPECT_EQ(rows("export_queue", "status = 'queued' AND retry_count = 1"), 50);  // a non-number count restarts at 1
}

}  // namespace

// The whole JSON text of a small document, byte for byte: sections in order,
// figures as numbers with a decimal part, every other value as text.
TEST(EInvoiceDocumentJson, WritesEverySectionInOrderWithTwoSpaceIndent) {
    EInvoiceDocument doc;
    doc.exportHash = "abc";
    doc.seller = {{"business_name", QString::fromUtf8("Tindahan \"Ñ\"")}, {"tin", "123\\456"}};
    // Only floating-point values print as numbers: the integer 7 becomes the text "7", and an
    // empty variant becomes "".
    doc.invoice = {{"invoice_number", "SI-1"}, {"cashier_id", 7}, {"note", QVariant()}};
    // 0.1 + 0.2 has no exact double, so it shows that figures print with the digits needed to read
    // back the same value, without rounding to cents.
    doc.tax = {{"grand_total", 199.0}, {"tax_total", 0.1 + 0.2}};
    // The second, empty item must print as "{}" on one line, as do the sections left unset.
    doc.items = {{{"description", "Tea\nhot"}, {"quantity", 2.0}}, {}};
    const QString expected = QString::fromUtf8(
        "{\n"
        "  \"schema\": \"quorvel_e_invoice_ready_v1\",\n"
        "  \"export_hash\": \"abc\",\n"
        "  \"seller_information\": {\n"
        "    \"business_name\": \"Tindahan \\\"Ñ\\\"\",\n"
        "    \"tin\": \"123\\\\456\"\n"
        "  },\n"
        "  \"buyer_information\": {},\n"
        "  \"invoice_information\": {\n"
        "    \"invoice_number\": \"SI-1\",\n"
        "    \"cashier_id\": \"7\",\n"
        "    \"note\": \"\"\n"
        "  },\n"
        "  \"tax_breakdown\": {\n"
        "    \"grand_total\": 199.0,\n"
        "    \"tax_total\": 0.30000000000000004\n"
        "  },\n"
        "  \"item_details\": [\n"
        "    {\n"
        "      \"description\": \"Tea\\nhot\",\n"
        "      \"quantity\": 2.0\n"
        "    },\n"
        "    {}\n"
        "  ],\n"
        "  \"payment_information\": {},\n"
        "  \"terminal_information\": {},\n"
        "  \"branch_information\": {}\n"
        "}");
    EXPECT_EQ(doc.toJson(), expected);
}

TEST_F(EInvoice, AStoredNonFiniteAmountStopsTheExportByNameAndWritesNothing) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        // The bad data is stored by a function because it has to run inside the loop, after the
        // previous case has been cleared. It takes the fixture to reach its helpers and database.
        std::function<void(EInvoice&)> store;
        QString message;
    };
    const Case cases[] = {
        {"an infinite total",
         [inf](EInvoice& t) {
             t.addSale("s1", "SI-9", 10);
             t.db.execute(QStringLiteral("UPDATE transactions SET grand_total = ? WHERE id = 's1'"), {inf});
         },
         "Cannot export sale SI-9: its stored \"grand_total\" is not a finite number."},
        {"a total stored as the text NaN",
         [](EInvoice& t) {
             t.addSale("s1", "SI-9", 10);
             t.db.execute(QStringLiteral("UPDATE transactions SET grand_total = 'NaN' WHERE id = 's1'"));
         },
         "Cannot export sale SI-9: its stored \"grand_total\" is not a finite number."},
        {"a line of an infinite total",
         [inf](EInvoice& t) {
             t.addSale("s1", "SI-9", 10);
             // Here the sale's own total is a valid 10, so the line has to be checked separately,
             // and the message names the line.
             t.addItem("s1", "Tea", 1, -inf);
         },
         "Cannot export sale SI-9: the stored \"price\" of its line \"Tea\" is not a finite number."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case stores its sale as "s1" again, so the earlier sale and its lines must go
        // first.
        db.execute(QStringLiteral("DELETE FROM transaction_items"));
        db.execute(QStringLiteral("DELETE FROM transactions"));
        c.store(*this);
        // All three formats must give the same message, CSV and XML too, although these could
        // print an infinity as text.
        for (EInvoiceExportFormat format :
             {EInvoiceExportFormat::json, EInvoiceExportFormat::csv, EInvoiceExportFormat::xml}) {
            try {
                queue.exportInvoice(format, "s1");
                ADD_FAILURE() << "a non-finite amount was exported";
            } catch (const AppError& e) {
                EXPECT_EQ(e.message(), c.message);
            }
        }
        // Nothing clears these tables between cases, so a row left by any earlier attempt would
        // still show here.
        EXPECT_EQ(rows("compliance_exports"), 0);
        EXPECT_EQ(rows("export_queue"), 0);
        EXPECT_TRUE(!QDir(folder.filePath("exports")).exists() ||
                    QDir(folder.filePath("exports")).entryList(QDir::Files).isEmpty());
    }
}
