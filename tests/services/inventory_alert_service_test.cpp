/*
 * Checks when low-stock and out-of-stock alerts are raised, kept and cleared. A check reads the
 * products, compares stock with the low level, records the state in stock_alert_logs and then
 * sends the message to both the system notifier and an in-app callback. The active log rows are
 * the memory that stops a second alert for the same drop, so the tests look at those rows as well
 * as at the messages. The fixture replaces the notifier and the clock and collects both message
 * streams; stock is changed with SQL between checks.
 */
#include <gtest/gtest.h>

#include <QObject>
#include <tuple>

#include "local_db/app_database.h"
#include "local_db/worker_connection.h"
#include "models/product.h"
#include "platform/system_notifier.h"
#include "services/inventory_alert_service.h"
#include "support/catalog_fixture.h"
#include "support/event_loop.h"
#include "utils/clock.h"

using namespace qpos;
using qpos::test::CatalogFixture;

namespace {

// Stands in for the desktop tray. Setting available to false makes initialize report failure and
// show drop its message, which lets a test prove that the in-app path does not depend on the tray.
class FakeNotifier : public SystemNotifier {
public:
    bool initialize() override {
        ++initCalls;
        return available;
    }
    void show(int id, const QString&, const QString& message, bool, bool) override {
        if (!available) return;  // no tray: skipped silently
        EXPECT_GE(id, 0);
        shown << message;
    }
    bool available = true;
    int initCalls = 0;
    QStringList shown;
};

// The service keeps pointers to the notifier and the clock, and its callback captures this. For
// that reason alerts is declared last, after everything it uses, and a fixture must stay where it
// was built.
struct AlertFixture : CatalogFixture {
    AlertFixture()
        : alerts({.db = db(),
                  .notifier = &notifier,
                  .showInAppAlert = [this](const QString& m) { inApp << m; },
                  .uuid = {},
                  .clock = &clock}) {}
    // Writes the column directly, so no alert check runs as a side effect; each test decides when
    // to check.
    void setStock(const QString& id, double qty) {
        db().execute("UPDATE products SET stock_qty = ? WHERE id = ?", {qty, id});
    }
    // Makes sure a settings row exists before updating it, since an UPDATE on an empty table would
    // change nothing and the test would run on defaults. The column name is put into the text
    // because SQL cannot bind an identifier; the value is bound.
    void setting(const QString& column, const QVariant& value) {
        if (db().rawQuery("SELECT 1 FROM settings").isEmpty())
            db().execute(
                "INSERT INTO settings (id, store_name, address, contact_number, receipt_header, "
                "receipt_footer, tax_rate, currency, api_endpoint) VALUES ('s', '', '', '', '', '', 0, "
                "'PHP', '')");
        db().execute(QStringLiteral("UPDATE settings SET \"%1\" = ?").arg(column), {value});
    }
    // Lists only the alerts still active, sorted so that the comparison does not depend on
    // insertion order. A cleared alert keeps its row but drops out of this list.
    QStringList activeKinds(const QString& id) {
        QStringList out;
        for (const auto& r : db().rawQuery("SELECT alert_type FROM stock_alert_logs WHERE product_id = ? AND "
                                           "is_active = 1 ORDER BY alert_type",
                                           {id}))
            out << r.value("alert_type").toString();
        return out;
    }
    void check(const QStringList& ids) { alerts.checkProductsByIds(ids, "test"); }

    FakeClock clock;
    FakeNotifier notifier;
    QStringList inApp;
    InventoryAlertService alerts;
};

// Stock 3 against a level of 5, so it is low from the start and the first check alerts.
Product sugar() {
    Product p{.id = "sugar", .name = "Sugar", .unit = "kg", .stockQty = 3, .lowStockLevel = 5};
    return p;
}

}  // namespace

TEST(InventoryAlertService, AlertsOnceUntilRestocked) {
    AlertFixture f;
    f.insertProduct(sugar());
    // The padded identifier is the same product and the blank one is none, so three entries must
    // lead to a single alert.
    f.check({"sugar", " sugar ", ""});
    EXPECT_EQ(f.inApp, QStringList{"Sugar is low stock. Remaining: 3 kg."});
    EXPECT_EQ(f.notifier.shown, f.inApp);
    EXPECT_EQ(f.activeKinds("sugar"), QStringList{"low"});

    f.check({"sugar"});
    EXPECT_EQ(f.inApp.size(), 1);

    f.setStock("sugar", 0);  // low to out
    f.check({"sugar"});
    EXPECT_EQ(f.inApp.last(), "Sugar is out of stock.");
    // Out replaces low: the low alert is no longer active once the stock reaches zero, so a
    // product has one active kind at a time.
    EXPECT_EQ(f.activeKinds("sugar"), QStringList{"out"});

    f.setStock("sugar", 20);  // restocked: both reset, the next drop alerts again
    f.check({"sugar"});
    EXPECT_TRUE(f.activeKinds("sugar").isEmpty());
    f.setStock("sugar", 2);
    f.check({"sugar"});
    // Three messages so far: low at 3, out at 0 and low again at 2 after the restock to 20.
    EXPECT_EQ(f.inApp.size(), 3);
    // The second low alert reuses the earlier row for this product and kind; the table does not
    // grow with each drop.
    EXPECT_EQ(f.db().query("stock_alert_logs", {}, "product_id = 'sugar' AND alert_type = 'low'").size(), 1);
}

TEST(InventoryAlertService, RecordedAndShownInAppWithoutATray) {
    AlertFixture f;
    f.notifier.available = false;
    f.alerts.initialize();
    f.alerts.initialize();
    // The second call does not reach the notifier again, even though the first attempt reported
    // that no tray is available.
    EXPECT_EQ(f.notifier.initCalls, 1);
    Product salt{.id = "salt", .name = "Salt", .unit = "", .stockQty = 1, .lowStockLevel = 2};
    f.insertProduct(salt);
    f.check({"salt"});
    EXPECT_TRUE(f.notifier.shown.isEmpty());
    // With an empty unit the message ends right after the number, without a stray space.
    EXPECT_EQ(f.inApp, QStringList{"Salt is low stock. Remaining: 1."});
    EXPECT_EQ(f.activeKinds("salt"), QStringList{"low"});
}

TEST(InventoryAlertService, SettingsSwitches) {
    struct Case {
        const char* column;
        QVariant value;
        int expectedAlerts;  // over two checks of a low product
    };
    // Switches may be stored as numbers or as words, and both forms have to be understood. With
    // "once until restocked" off, two checks of the same low product give two alerts; with it on
    // they give one; with low-stock notices off they give none.
    const std::vector<Case> cases = {
        {"inventory_alert_once_until_restocked", 0, 2},     {"inventory_alert_once_until_restocked", "no", 2},
        {"inventory_alert_once_until_restocked", "yes", 1}, {"enable_low_stock_notifications", "off", 0},
        {"enable_low_stock_notifications", 1, 1},
    };
    for (const Case& c : cases) {
        // A new fixture for each case, because an active alert left by the case before would
        // suppress the next one.
        AlertFixture f;
        f.insertProduct(sugar());
        f.setting(QString::fromLatin1(c.column), c.value);
        f.check({"sugar"});
        f.check({"sugar"});
        EXPECT_EQ(f.inApp.size(), c.expectedAlerts) << c.column << " " << c.value.toString().toStdString();
    }
    // Both switches off: no alert and no reset.
    AlertFixture f;
    f.insertProduct(sugar());
    f.check({"sugar"});
    f.setting("enable_low_stock_notifications", 0);
    f.setting("enable_out_of_stock_notifications", 0);
    f.setStock("sugar", 50);
    f.check({"sugar"});
    // Stock is 50 against a level of 5, yet the low alert stays active, because with both switches
    // off the check does not touch the log.
    EXPECT_EQ(f.activeKinds("sugar"), QStringList{"low"});
}

TEST(InventoryAlertService, SwitchesComeFromThePreferredSettingsRow) {
    // Two stored rows: the older one with the backend endpoint is the one
    // every reader uses, so its switch (off) holds, not the first row read.
    AlertFixture f;
    f.insertProduct(sugar());
    f.db().execute("DELETE FROM settings");
    // Row b is neither the first nor the last inserted. Row a has an empty endpoint and row c the
    // word "null", and neither is preferred over b, which alone has the low-stock switch off.
    for (const auto& [id, endpoint, low] :
         {std::tuple<QString, QString, int>{"a", "", 1}, {"b", "https://b", 0}, {"c", "null", 1}})
        f.db().execute(
            "INSERT INTO settings (id, store_name, address, contact_number, receipt_header, "
            "receipt_footer, tax_rate, currency, api_endpoint, enable_low_stock_notifications) "
            "VALUES (?, '', '', '', '', '', 0, 'PHP', ?, ?)",
            {id, endpoint, low});
    f.check({"sugar"});
    EXPECT_TRUE(f.inApp.isEmpty());
}

TEST(InventoryAlertService, StartupSummaryOnlyResetsAndSkipsUntrackedOrInactive) {
    AlertFixture f;
    f.insertProduct(sugar());
    Product off{.id = "off", .name = "Off", .stockQty = 0, .lowStockLevel = 5};
    off.isActive = false;
    f.insertProduct(off);
    Product untracked{.id = "un", .name = "Untracked", .stockQty = 0, .lowStockLevel = 5};
    untracked.trackStockQuantity = false;
    f.insertProduct(untracked);
    f.check({"sugar", "off", "un"});
    // The other two products have zero stock and would count as out, so the single message shows
    // that the inactive and the untracked one were passed over.
    EXPECT_EQ(f.inApp.size(), 1);

    f.setStock("sugar", 30);
    f.alerts.checkAllCurrentStock();
    EXPECT_TRUE(f.activeKinds("sugar").isEmpty());
    f.setStock("sugar", 1);
    f.alerts.checkAllCurrentStock();
    EXPECT_EQ(f.inApp.size(), 1);  // the summary alerts nobody
}

// The start-up check clears the restocked products' alerts together: a
// clear refused part way leaves every alert as it was.
TEST(InventoryAlertService, StartupClearsAreOneTransaction) {
    AlertFixture f;
    f.insertProduct(sugar());
    f.insertProduct(Product{.id = "salt", .name = "Salt", .stockQty = 0, .lowStockLevel = 5});
    // Rice is well stocked and never gets an alert, so the start-up check has nothing to clear for
    // it.
    f.insertProduct(Product{.id = "rice", .name = "Rice", .stockQty = 50, .lowStockLevel = 5});
    f.check({"sugar", "salt", "rice"});
    ASSERT_EQ(f.activeKinds("sugar"), QStringList{"low"});
    ASSERT_EQ(f.activeKinds("salt"), QStringList{"out"});
    f.setStock("sugar", 30);
    f.setStock("salt", 30);

    // The trigger aborts any update of salt's log rows, which simulates a failure in the middle of
    // the clearing. If each clear were committed alone, sugar's could already be gone when salt's
    // is refused.
    f.db().execute(
        "CREATE TRIGGER refuse_salt_clear BEFORE UPDATE ON stock_alert_logs WHEN old.product_id = 'salt' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // The failure must stay inside this call; an exception leaving it would end the test here.
    f.alerts.checkAllCurrentStock();
    EXPECT_EQ(f.activeKinds("sugar"), QStringList{"low"});
    EXPECT_EQ(f.activeKinds("salt"), QStringList{"out"});

    f.db().execute("DROP TRIGGER refuse_salt_clear");
    f.alerts.checkAllCurrentStock();
    EXPECT_TRUE(f.activeKinds("sugar").isEmpty());
    EXPECT_TRUE(f.activeKinds("salt").isEmpty());
    // Both clears also stamped reset_at, so no row is left without it.
    EXPECT_EQ(f.db().rawQuery("SELECT 1 FROM stock_alert_logs WHERE reset_at IS NULL").size(), 0);
}

// The check as the application runs it: the rows read on a worker's own
// connection, the alert written and shown on the UI thread; the same outcome
// as the check on the UI connection.
TEST(InventoryAlertService, ReadOnAWorkerConnectionAlertsOnTheUiThread) {
    AlertFixture f;
    f.insertProduct(sugar());
    QObject guard;
    bool applied = false;
    // The reading step captures nothing and works only on the connection handed to it. The
    // applying step uses the fixture and its callbacks, so it belongs on the UI thread, where the
    // event loop run by waitFor delivers it.
    runOnWorkerConnection(
        &guard, QStringLiteral("low-stock check"), f.db().databasePath(),
        [](AppDatabase& own) { return InventoryAlertService::readProducts(own, {"sugar", "sugar"}); },
        [&](const InventoryAlertService::StockReading& reading) {
            // The identifier was given twice; the reading already drops the repeat, so apply sees
            // one row.
            EXPECT_EQ(reading.rows.size(), 1);
            f.alerts.apply(reading);
            applied = true;
        });
    ASSERT_TRUE(test::waitFor([&] { return applied; }));
    EXPECT_EQ(f.inApp, QStringList{"Sugar is low stock. Remaining: 3 kg."});
    EXPECT_EQ(f.activeKinds("sugar"), QStringList{"low"});
}

// An import hands over every product it saved at once: the products that
// cannot raise or clear an alert are left in the database, and the rest
// alert and clear as a check of each of them would.
TEST(InventoryAlertService, ACheckOfManySavedProductsAlertsAndClearsAsOneCheckEachWould) {
    // The expected states show the borders: stock equal to the level is low, zero or below is out
    // even when the level is 0, and a text that is no number counts as out.
    AlertFixture f;
    const struct {
        const char* id;
        QVariant stock;
        double level;
        bool alertedLow;  // a low-stock alert active before the check
        QStringList active;
    } cases[] = {
        {"stocked", 24.0, 5, false, {}},
        {"at-level", 5.0, 5, false, {"low"}},
        {"below", 2.0, 5, false, {"low"}},
        {"empty", 0.0, 5, false, {"out"}},
        {"negative", -1.0, 0, false, {"out"}},
        {"restocked", 40.0, 5, true, {}},
        {"still-low", 3.0, 5, true, {"low"}},
        {"text-stock", QStringLiteral("n/a"), 5, false, {"out"}},
    };
    QStringList ids;
    for (const auto& c : cases) {
        Product p{.id = c.id, .name = QString::fromLatin1(c.id), .unit = "pc", .lowStockLevel = c.level};
        f.insertProduct(p);
        // Stock is set by SQL because one case stores text, which the numeric field of Product
        // cannot hold.
        f.db().execute("UPDATE products SET stock_qty = ? WHERE id = ?", {c.stock, QString::fromLatin1(c.id)});
        if (c.alertedLow)
            f.db().execute(
                "INSERT INTO stock_alert_logs (id, product_id, product_name, alert_type, is_active, notified_at) "
                "VALUES (?, ?, ?, 'low', 1, '2025-01-06T07:00:00.000')",
                {QStringLiteral("a-") + c.id, QString::fromLatin1(c.id), QString::fromLatin1(c.id)});
        ids << QString::fromLatin1(c.id);
    }
    f.check(ids);
    for (const auto& c : cases) EXPECT_EQ(f.activeKinds(c.id), c.active) << c.id;
    // One notice for each alert raised now, none for the one kept from before.
    EXPECT_EQ(f.inApp.size(), 5) << f.inApp.join(" | ").toStdString();
    EXPECT_EQ(f.notifier.shown, f.inApp);
    f.check(ids);
    EXPECT_EQ(f.inApp.size(), 5);
}
