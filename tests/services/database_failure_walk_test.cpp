// Every failure of the local database that can reach a person reads as a
// sentence naming what was not stored and why: storing a sale (the
// "Payment failed:" line), importing the host's catalogue ("Products could
// not be loaded from Host. ..."), pulling the backend's sales (the sync log
// and queue the Sync Center shows) and restoring a backup ("Backup import
// failed: ..."). Each is failed by the file itself: a full disk (the file's
// page limit reached), a read-only connection, a clashing invoice number, a
// guard that refuses a row with the engine's own words.
#include <gtest/gtest.h>

#include <QJsonDocument>

#include "platform/in_memory_secret_store.h"
#include "repositories/transaction_repository.h"
#include "services/backup_test_support.h"
#include "services/local_host/local_host_catalog_import.h"
#include "services/local_host/local_host_catalog_receiver.h"
#include "services/local_host/local_host_http.h"
#include "services/local_host/local_host_sign_in.h"
#include "services/offline_compliance_service.h"
#include "services/sale_recorder.h"
#include "services/session_service.h"
#include "services/sync/remote_sales_pull.h"
#include "support/auth_fixture.h"
#include "support/catalog_fixture.h"
#include "support/future_wait.h"
#include "support/sale_services.h"
#include "support/sync_rig.h"
#include "support/tls_local_host.h"
#include "utils/app_error.h"
#include "utils/clock.h"
#include "viewmodels/backend_sync_viewmodel.h"
#include "viewmodels/checkout_dialog_rules.h"
#include "viewmodels/settings_backup_rules.h"

namespace qpos {
namespace {

// Whether a shown text carries the database's own words.
bool walkShowsDatabaseWords(const QString& shown) {
    // The engine's sentence "database or disk is full" contains none of these marks, so the tests
    // for a full disk also compare the text with the expected wording.
    return shown.contains(QLatin1String("sql"), Qt::CaseInsensitive) ||
           shown.contains(QLatin1String("DatabaseException")) || shown.contains(QLatin1String("UNIQUE constraint")) ||
           shown.contains(QLatin1String("constraint failed")) || shown.contains(QLatin1String("Exception: "));
}

// The file takes no page more, its free pages filled and then the pages of
// `table` (rows of no sale anyone reads): the next write that needs a page
// fails as on a full disk.
void walkFillTheDisk(AppDatabase& db, const QString& table = QStringLiteral("transactions")) {
    // The ballast table is created before the page limit is set, because a new table needs a page
    // of its own.
    SqlRunner& sql = db.instance();
    sql.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS walk_ballast (b BLOB)"));
    const int pages = sql.scalar(QStringLiteral("PRAGMA page_count")).toInt();
    sql.select(QStringLiteral("PRAGMA max_page_count = %1").arg(pages));
    // Inserts until a write fails with an AppError, which is taken as the sign that no room is
    // left. The bound of 100000 rounds ends the loop even if no insert fails.
    const auto fill = [&](const QString& insert, const QVariantList& args) {
        for (int i = 0; i < 100000; ++i) {
            try {
                QVariantList bound = args;
                // Without arguments the loop counter is bound twice, once for the id and once for
                // the second text. Round 7 gives walk-7 and WALK-7, so filler rows do not clash
                // with each other.
                if (bound.isEmpty()) bound = {i, i};
                sql.exec(insert, bound);
            } catch (const AppError&) {
                return;
            }
        }
    };
    // The sizes shrink to use up smaller gaps. With SQLite's default page of 4096 bytes a
    // 4000-byte blob takes nearly a whole page; once none fits, the 400 and then the 40-byte blobs
    // take what is left.
    for (const int size : {4000, 400, 40})
        fill(QStringLiteral("INSERT INTO walk_ballast (b) VALUES (randomblob(?))"), {size});
    // The ballast cannot use room left inside pages that already belong to the tested table, so
    // that table gets filler rows too. Only customers has a branch of its own; other names fill
    // transactions. Tests that count rows afterwards must allow for the filler.
    if (table == QLatin1String("customers"))
        fill(QStringLiteral("INSERT INTO customers (id, name, created_at) VALUES ('walk-' || ?, 'Walk ' || ?, "
                            "'2024-01-01T00:00:00.000')"),
             {});
    else
        fill(QStringLiteral("INSERT INTO transactions (id, invoice_number, cashier_id, cashier_name, subtotal, "
                            "discount_total, tax_total, grand_total, payment_method, cash_received, change_amount, "
                            "status, sync_status, device_id, created_at) VALUES ('walk-' || ?, 'WALK-' || ?, 'u', "
                            "'U', 0, 0, 0, 0, 'Cash', 0, 0, 'completed', 'synced', 'walk-device', "
                            "'2024-01-01T00:00:00.000')"),
             {});
}
// Raises the limit far above the size of the test file, so that writes can get new pages again.
// The ballast and filler rows stay in the file.
void walkFreeTheDisk(AppDatabase& db) { db.instance().select(QStringLiteral("PRAGMA max_page_count = 1073741823")); }

// A guard that refuses every new row of `table` with the engine's words for a full disk.
void walkRefuseRowsOf(AppDatabase& db, const QString& table) {
    // RAISE(ABORT) undoes the refused statement and passes the given text on as the error. The
    // trigger is part of the file's schema, so it holds for other connections to that file too.
    // Updates and deletes are not stopped. The table name is part of the trigger name, so several
    // tables can be guarded, but each only once.
    db.execute(QStringLiteral("CREATE TRIGGER walk_refuse_%1 BEFORE INSERT ON %1 "
                              "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END")
                   .arg(table));
}

// The common ending of the messages about a full disk. Tests that cannot fix the whole sentence
// check that the shown text ends with it.
const QString kWalkFull = QStringLiteral("the computer's disk is full. Free some disk space, then try again.");

// ---- storing a sale -------------------------------------------------------------------

struct WalkSaleRig : test::CatalogFixture, test::SaleServices {
    // CatalogFixture is the first base and therefore built before SaleServices, which is handed
    // db().
    WalkSaleRig() : SaleServices(db()) {
        // The schemas are completed here, while the file still takes writes. Once a case has
        // filled the disk or made the connection read-only, a missing table could not be added.
        db().ensureCustomerLedgerSchema();
        db().ensureOpenBillSchema();
        db().ensureInvoiceSeriesSchema();
        coke =
            insertProduct(Product{.id = "p-coke", .name = "Coke", .costPrice = 12, .sellingPrice = 20, .stockQty = 50});
        recorder = std::make_unique<SaleRecorder>(SaleRecorder::Dependencies{.db = db(),
                                                                             .sales = salesTables,
                                                                             .invoiceNumbers = invoiceNumbers,
                                                                             .offline = offline,
                                                                             .deduction = deduction,
                                                                             .ledger = ledger,
                                                                             .audit = trail,
                                                                             .clock = &clock});
    }
    // The amounts fit the cart in paymentLine(): 2 Coke at 20 make 40, paid with exactly 40 in
    // cash. The status is left unset here, so a case that inserts the sale directly sets it
    // itself.
    PosTransaction sale(const QString& id, const QString& invoice) {
        PosTransaction t;
        t.id = id;
        t.invoiceNumber = invoice;
        t.cashierId = "u-cash";
        t.cashierName = "Carla";
        t.subtotal = 40;
        t.grandTotal = 40;
        t.cashReceived = 40;
        t.paymentMethod = "Cash";
        t.paymentMethodId = "cash";
        t.paymentMethodName = "Cash";
        t.paymentType = "Cash";
        t.balanceStatus = "paid";
        t.paymentStatus = "paid";
        t.createdAt = "2025-03-04T10:00:00.000";
        t.deviceId = "device-1";
        return t;
    }
    // The line the checkout shows when storing the sale fails; empty when it was stored.
    QString paymentLine(const PosTransaction& t) {
        // The payment is derived from the sale, so the two agree on id, amount and time: sale s-1
        // gets the payment pay-s-1 over 40.
        Payment p;
        p.id = "pay-" + t.id;
        p.transactionId = t.id;
        p.method = t.paymentMethod;
        p.amount = t.grandTotal;
        p.receivedAmount = t.cashReceived;
        p.createdAt = t.createdAt;
        try {
            // An error thrown while storing becomes the shown line in the catch below, which runs
            // it through the same helpers as the screens. The tests therefore compare the final
            // wording and not the raw error.
            recorder->saveTransaction({CartItem{.product = coke, .quantity = 2, .unitPrice = 20}}, p, {}, t);
        } catch (const std::exception& e) {
            // As the checkout and the payment screen make it.
            return friendlyPaymentError(withoutExceptionPrefix(errorText(e)));
        }
        return {};
    }

    // The constructor fills these two in its body. As members of the derived rig they are
    // destroyed before the bases, so the recorder goes before the services it was given.
    Product coke;
    std::unique_ptr<SaleRecorder> recorder;
};

TEST(DatabaseFailureWalk, AFailedSaleSaysWhichSaleWasNotStoredAndWhy) {
    // Each case pairs a function that damages a finished rig with the complete line expected from
    // it. The sale is the same in all four, so only the reason after the colon differs.
    const struct {
        const char* name;
        std::function<void(WalkSaleRig&)> fail;
        const char* shown;
    } cases[] = {
        {"a full disk", [](WalkSaleRig& r) { walkFillTheDisk(r.db()); },
         "Payment failed: Sale SI-MAIN-003-0000001 was not stored: the computer's disk is full. Free some disk "
         "space, then try again."},
        {"a read-only file", [](WalkSaleRig& r) { r.db().instance().select(QStringLiteral("PRAGMA query_only = 1")); },
         "Payment failed: Sale SI-MAIN-003-0000001 was not stored: the database file cannot be written to. Check "
         "that the data folder can be written, then try again."},
        {"an invoice number another sale holds",
         [](WalkSaleRig& r) {
             // The other sale has an id of its own and shares only the invoice number, so the
             // clash is about that number alone. It is inserted directly into the sales table, not
             // through the recorder under test.
             PosTransaction other = r.sale(QStringLiteral("other-sale"), QStringLiteral("SI-MAIN-003-0000001"));
             other.status = QStringLiteral("completed");
             r.salesTables.insertSale(other.toMap());
         },
         "Payment failed: Sale SI-MAIN-003-0000001 was not stored: its invoice number is already used by another "
         "sale on this terminal."},
        {"a guard with the engine's words", [](WalkSaleRig& r) { walkRefuseRowsOf(r.db(), "transaction_items"); },
         "Payment failed: Sale SI-MAIN-003-0000001 was not stored: the computer's disk is full. Free some disk "
         "space, then try again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each case keeps a full, read-only or guarded file from affecting the next
        // one.
        WalkSaleRig rig;
        c.fail(rig);
        const QString shown = rig.paymentLine(rig.sale("s-1", "SI-MAIN-003-0000001"));
        EXPECT_EQ(shown.toStdString(), c.shown);
        EXPECT_FALSE(walkShowsDatabaseWords(shown)) << shown.toStdString();
        // Both settings are put back whichever case ran, before the rows are counted. A guard
        // trigger stays in place, which does not matter to the counts.
        rig.db().instance().select(QStringLiteral("PRAGMA query_only = 0"));
        walkFreeTheDisk(rig.db());
        // Only s-1 is counted, because filler rows or the other sale may be in the table. In the
        // guard case just transaction_items refuses rows, so a count of 0 also shows that no sale
        // is left behind without its items.
        EXPECT_EQ(rig.count("transactions", "id = 's-1'"), 0);
        EXPECT_EQ(rig.count("transaction_items"), 0);
    }
}

// ---- the host's catalogue -------------------------------------------------------------

struct WalkImportRig {
    WalkImportRig() {
        test::setBackendSettings(auth.db, QStringLiteral(""), false);
        // Points the terminal at the fake host as a client: its own host role is off, and the
        // address is this computer with the port the fake reports.
        auth.db.execute(QStringLiteral("UPDATE settings SET kds_connection_mode = 'local_network', "
                                       "kds_local_host_enabled = 0, kds_host_ip = '127.0.0.1', kds_port = ?"),
                        {fake.port()});
        // The fingerprint goes into the same session that reload() hands to its client, so it has
        // to be pinned before the first reload.
        LocalHostSignIn::pinFingerprint(session, fake.fingerprint());
        // The handler reads the reply member when a request arrives, so a test can set it after
        // the rig is built. Every request gets this one answer with status 200, so the failures
        // tested here come from storing the data.
        fake.setHandler([this](const test::TlsLocalHost::Request&) -> test::TlsLocalHost::Reply {
            return {200, reply};
        });
    }
    // The message a reload of the host's products shows.
    QString reload(bool streamed) {
        // Both ways of taking in the catalogue end in the same import object. With streamed set
        // the client gets a receiver that handles the reply as it arrives; with nullptr the whole
        // reply goes to store().
        LocalHostSignIn client{LocalHostSignIn::Dependencies{
            auth.db, *auth.users, session, http, [this](const QJsonObject& o) { catalog.store(o); },
            [this, streamed]() -> std::shared_ptr<LocalHostCatalogReceiver> {
                return streamed ? catalog.receiver() : nullptr;
            }}};
        const Result<void> r = test::resultOf(client.syncCatalogFromConfiguredLocalHost(&guard));
        // Empty text means the reload succeeded. A test that only looks for the database's words
        // therefore accepts success as well as a readable refusal.
        return r.isSuccess() ? QString() : r.message();
    }
    // Stores a sale as this terminal's own: its device id is this-device, while the sales in the
    // host's reply carry other-device.
    void localSale(const QString& id, const QString& invoice) {
        PosTransaction t;
        t.id = id;
        t.invoiceNumber = invoice;
        t.status = QStringLiteral("completed");
        t.syncStatus = QStringLiteral("synced");
        t.deviceId = QStringLiteral("this-device");
        t.createdAt = QStringLiteral("2025-01-01T09:00:00.000");
        transactions.insertSale(t.toMap());
    }
    // Builds the host's answer with one product and one sale per id. For id h1 and prefix SI-HOST-
    // the invoice number becomes SI-HOST-h1. The ids and the prefix are put in without escaping,
    // so they must not contain quotes or backslashes.
    static QByteArray replyWithSales(const QStringList& ids, const QString& invoicePrefix) {
        QByteArray sales;
        for (const QString& id : ids) {
            if (!sales.isEmpty()) sales += ',';
            sales += QStringLiteral(R"({"transaction":{"id":"%1","invoice_number":"%2%1","status":"completed",)"
                                    R"("terminal_id":"002","device_id":"other-device",)"
                                    R"("created_at":"2025-01-02T10:00:00.000"},"items":[],"payment":null})")
                         .arg(id, invoicePrefix)
                         .toUtf8();
        }
        return R"({"success":true,"products":[{"id":"p1","name":"Tea","selling_price":10}],"transactions":[)" + sales +
               "]}";
    }

    // The order of these members is needed: session is built from secrets, and catalog from the
    // database, transactions, session and http, so each must stand after what it uses. The
    // constructor body runs when all of them exist.
    test::AuthFixture auth;
    InMemorySecretStore secrets;
    SessionService session{secrets};
    LocalHostHttp http;
    test::TlsLocalHost fake;
    TransactionRepository transactions{TransactionRepository::Dependencies{auth.db}};
    LocalHostCatalogImport catalog{
        LocalHostCatalogImport::Dependencies{auth.db, transactions, session, http, [] { return std::nullopt; }}};
    QByteArray reply;
    QObject guard;
};

TEST(DatabaseFailureWalk, AFailedCatalogueImportSaysWhatWasNotStoredAndWhy) {
    // Runs both ways of taking in the reply, since they store the sales through different
    // connections and each has to turn an error into a readable message.
    for (const bool streamed : {false, true}) {
        SCOPED_TRACE(streamed ? "as the reply arrives" : "the whole reply");
        {
            // The sales are stored by the receiver's own connection, which a
            // guard in the file stops as a full disk would.
            WalkImportRig rig;
            ASSERT_TRUE(rig.fake.isListening());
            rig.reply = WalkImportRig::replyWithSales({"h1", "h2"}, "SI-HOST-");
            walkRefuseRowsOf(rig.auth.db, "transactions");
            const QString shown = rig.reload(streamed);
            // Only the beginning and the ending are fixed. What stands between them may differ
            // between the two ways of importing, as long as the database's own words stay out.
            EXPECT_TRUE(shown.startsWith(QLatin1String("Products could not be loaded from Host. ")))
                << shown.toStdString();
            EXPECT_TRUE(shown.endsWith(kWalkFull)) << shown.toStdString();
            EXPECT_FALSE(walkShowsDatabaseWords(shown)) << shown.toStdString();
        }
        if (!streamed) {
            // A full disk (the page limit holds on this connection only, where
            // the whole reply is stored).
            WalkImportRig rig;
            rig.reply = WalkImportRig::replyWithSales({"h1"}, "SI-HOST-");
            // The disk is filled after the rig has written its settings and just before the
            // reload, so the import is what runs out of room.
            walkFillTheDisk(rig.auth.db);
            const QString shown = rig.reload(streamed);
            walkFreeTheDisk(rig.auth.db);
            EXPECT_TRUE(shown.startsWith(QLatin1String("Products could not be loaded from Host. ")))
                << shown.toStdString();
            EXPECT_TRUE(shown.endsWith(kWalkFull)) << shown.toStdString();
            EXPECT_FALSE(walkShowsDatabaseWords(shown)) << shown.toStdString();
        }
        {
            // A received sale whose invoice number a sale of this terminal holds:
            // left out or refused, it is never told in the database's words.
            WalkImportRig rig;
            // The invoice number equals the one replyWithSales() makes for h1, while the id
            // differs, so the two sales clash on the number alone. h2 has a free number.
            rig.localSale(QStringLiteral("mine"), QStringLiteral("SI-HOST-h1"));
            rig.reply = WalkImportRig::replyWithSales({"h1", "h2"}, "SI-HOST-");
            const QString shown = rig.reload(streamed);
            EXPECT_FALSE(walkShowsDatabaseWords(shown)) << shown.toStdString();
            // Whatever happens to the received sale, the terminal's own one must still be there
            // and must not be replaced by it.
            EXPECT_EQ(rig.auth.db.rawQuery(QStringLiteral("SELECT id FROM transactions WHERE id = 'mine'")).size(), 1);
        }
    }
}

// ---- the backend's sales ---------------------------------------------------------------

struct WalkPullRig : test::SyncRig {
    WalkPullRig() {
        // These steps answer the view model's questions so that a cycle gets as far as pulling
        // sales: sync is on, a remote session is in use, and an endpoint and a token are there.
        // They capture the rig, which must outlive every view model built from them.
        steps.syncEnabled = [] { return true; };
        steps.usesRemoteSession = [] { return true; };
        steps.storedEndpoint = [this] { return backend.endpoint(); };
        steps.hasToken = [] { return true; };
        // Returns a future that is already finished, so no network check has to be waited for.
        steps.checkConnection = [](const QString&) { return QtFuture::makeReadyFuture(false); };
        // The cycle uses the same puller as pullFailure(), so a sale that cannot be stored fails
        // in the same way on both paths.
        steps.pullSales = [this] { return puller.pullRemoteTransactions(); };
        steps.offline = &offline;
        steps.clock = &clock;
    }
    void answer(const QByteArray& json) {
        // The backend answers the pull with status 200, so a failure in these tests arises while
        // storing the sales and not from the connection.
        backend.route("GET", "/api/sync/pull", test::LoopbackBackend::Reply{200, json, {}, false});
    }
    // What a failed pull itself says.
    QString pullFailure() { return awaitFailure(puller.pullRemoteTransactions()); }
    // The sync cycle's log line and the failed queue's last error, as the Sync Center shows them.
    QStringList cycleTexts() {
        // Runs one whole cycle and collects every text it leaves behind. The endpoint refresh has
        // to finish before syncNow() starts, and both waits keep the event loop turning so that
        // the futures can complete.
        BackendSyncViewModel vm(steps);
        auto checked = vm.refreshEndpoint();
        test::waitUntil([&] { return checked.isFinished(); });
        // Puts a local record into the queue before the cycle, so there is a row whose last_error
        // can be read afterwards if the cycle marks it as failed.
        offline.enqueueLocalRecord("sale", "INV-1", "s1", "transactions");
        auto cycle = vm.syncNow(true, false);
        test::waitUntil([&] { return cycle.isFinished(); });
        // Gathers the status text, then each log message, then the last error of each failed queue
        // row. These go into one list, so a test can look for a sentence without knowing which
        // place shows it.
        QStringList texts{vm.statusText()};
        for (const QVariantMap& log : offline.logs()) texts << log.value(QStringLiteral("message")).toString();
        for (const QVariantMap& row : offline.queue(QStringLiteral("failed")))
            texts << row.value(QStringLiteral("last_error")).toString();
        return texts;
    }

    // The clock stands before offline, which takes its address, and sales before puller, which is
    // built from it. Changing the order would hand over objects that do not exist yet.
    FakeClock clock;
    TransactionRepository sales{{.db = db()}};
    RemoteSalesPull puller{{.sales = sales, .api = api, .contexts = contexts, .salesPerTurn = 2}};
    OfflineComplianceService offline{{db(), {}, &clock}};
    BackendSyncViewModel::Steps steps;
};

TEST(DatabaseFailureWalk, AFailedPullSaysWhichSaleWasNotStoredAndWhy) {
    {
        WalkPullRig rig;
        rig.answer(R"({"transactions":[{"id":"r1","invoice_number":"R-1"},{"id":"r2","invoice_number":"R-2"}]})");
        walkFillTheDisk(rig.db());
        const QString failure = rig.pullFailure();
        walkFreeTheDisk(rig.db());
        // Only the ending is compared here; the next block checks the complete sentence, including
        // the sale it names.
        EXPECT_TRUE(failure.endsWith(kWalkFull)) << failure.toStdString();
        EXPECT_FALSE(walkShowsDatabaseWords(failure)) << failure.toStdString();
    }
    {
        WalkPullRig rig;
        rig.answer(R"({"transactions":[{"id":"r1","invoice_number":"R-1"}]})");
        walkRefuseRowsOf(rig.db(), "transactions");
        // The message names the sale by its invoice number R-1, which a person can look up, and
        // not by its id r1.
        EXPECT_EQ(rig.pullFailure().toStdString(),
                  "The received sale R-1 was not stored: the computer's disk is full. Free some disk space, then try "
                  "again.");
        // The guard is still in the file, so the cycle's own pull fails on the same sale again.
        // One of the collected texts must equal the whole sentence, since contains() on a string
        // list compares complete entries.
        const QStringList shown = rig.cycleTexts();
        EXPECT_TRUE(shown.contains(QStringLiteral("The received sale R-1 was not stored: ") + kWalkFull))
            << shown.join(QLatin1Char('|')).toStdString();
        for (const QString& text : shown) EXPECT_FALSE(walkShowsDatabaseWords(text)) << text.toStdString();
    }
    {
        // A pulled sale with a new id and the invoice number of a sale of this
        // terminal: left out or refused, never told in the database's words.
        WalkPullRig rig;
        PosTransaction mine;
        mine.id = QStringLiteral("mine");
        mine.invoiceNumber = QStringLiteral("LOC-1");
        mine.createdAt = QStringLiteral("2025-01-06T09:00:00.000");
        mine.syncStatus = QStringLiteral("pending");
        // The local sale is still pending and holds LOC-1. The pulled sale new-id brings the same
        // number under another id, while r2 has a free number.
        rig.sales.insertSale(mine.toMap());
        rig.answer(R"({"transactions":[{"id":"new-id","invoice_number":"LOC-1"},{"id":"r2","invoice_number":"R-2"}]})");
        for (const QString& text : rig.cycleTexts()) EXPECT_FALSE(walkShowsDatabaseWords(text)) << text.toStdString();
        const QString failure = rig.pullFailure();
        EXPECT_FALSE(walkShowsDatabaseWords(failure)) << failure.toStdString();
        // The pull ran twice, once in the cycle and once alone, and neither run may remove or
        // replace the terminal's own sale.
        EXPECT_EQ(rig.db().rawQuery(QStringLiteral("SELECT id FROM transactions WHERE id = 'mine'")).size(), 1);
    }
}

// ---- restoring a backup --------------------------------------------------------------

struct WalkRestoreRig : test::BackupFixture {
    // Adds a customer, exports, then deletes the customer again, so the backup holds a row that
    // the file lacks. A restore thus has something to insert, and a missing row afterwards proves
    // that it was not restored. Call this before causing a failure, because it writes to customers
    // itself.
    QString salesBackup() {
        test::insertRow(
            db.instance(), QStringLiteral("customers"),
            {{QStringLiteral("id"), QStringLiteral("c-1")}, {QStringLiteral("name"), QStringLiteral("Ana")}});
        BackupExportOptions options;
        options.backupType = QStringLiteral("sales_only");
        const QString text = service().exportJson(options);
        db.execute(QStringLiteral("DELETE FROM customers"));
        return text;
    }
    // The message bar's text after a failed restore; empty when it restored.
    QString restoreMessage(const QString& text, bool replace) {
        // With replace the restore clears the existing rows first, otherwise it merges into them.
        // An empty result means it went through, so the tests for failures compare the text
        // itself.
        try {
            service().importJson(text, {}, replace);
        } catch (const std::exception& e) {
            // As the backup view model keeps it and the backup section shows it.
            return settings_backup::kImportFailed + errorText(e);
        }
        return {};
    }
};

TEST(DatabaseFailureWalk, AFailedRestoreSaysWhatWasNotRestoredAndWhy) {
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replace" : "merge");
        {
            WalkRestoreRig rig;
            const QString backup = rig.salesBackup();
            // The guard is set only after the backup has been made, as salesBackup() has to insert
            // a customer. It refuses the restored customer in both modes, so the expected sentence
            // is the same for merge and replace.
            walkRefuseRowsOf(rig.db, "customers");
            const QString shown = rig.restoreMessage(backup, replace);
            EXPECT_EQ(shown.toStdString(),
                      "Backup import failed: The backup's customers could not be restored: the computer's disk is "
                      "full. Free some disk space, then try again.");
            EXPECT_EQ(test::countRows(rig.db, QStringLiteral("customers")), 0);
        }
        if (!replace) {
            // A full disk (a replace first frees the pages of the rows it clears).
            WalkRestoreRig rig;
            const QString backup = rig.salesBackup();
            // Fills the pages of customers in particular, so that the restored row finds no room
            // left in its own table either.
            walkFillTheDisk(rig.db, QStringLiteral("customers"));
            const QString shown = rig.restoreMessage(backup, replace);
            walkFreeTheDisk(rig.db);
            // Which of the backup's tables is named is left open here: the text only has to start
            // with the backup and end with the reason.
            EXPECT_TRUE(shown.startsWith(QLatin1String("Backup import failed: The backup"))) << shown.toStdString();
            EXPECT_TRUE(shown.endsWith(kWalkFull)) << shown.toStdString();
            EXPECT_FALSE(walkShowsDatabaseWords(shown)) << shown.toStdString();
            // The filler rows are still in customers, so the count is limited to c-1, the one
            // customer from the backup.
            EXPECT_EQ(test::countRows(rig.db, QStringLiteral("customers"), QStringLiteral("id = 'c-1'")), 0);
        }
    }
}

}  // namespace
}  // namespace qpos
