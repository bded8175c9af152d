/*
 * Checks how ElectronicsRepository finds units in stock and marks them sold, and how a cashier's
 * buyer is matched to a customer or added as one. The serial tests put units in by plain SQL, run
 * a lookup or markSerialsSold, and then read the rows back. A sold input finds its unit by picked
 * id, or by typed serial or IMEI; a typed serial that matches nothing becomes a new sold unit. A
 * batch is stored as a whole or not at all.
 */
#include <gtest/gtest.h>

#include "local_db/app_database.h"
#include "repositories/electronics_repository.h"
#include "support/catalog_fixture.h"
#include "support/customer_fixture.h"
#include "utils/clock.h"

using namespace qpos;

namespace {

// No user or module callback is handed over, and the uuid callback is empty. repo comes last
// because it holds the database and the clock's address.
struct SerialFixture {
    SerialFixture()
        : clock(QDateTime(QDate(2026, 12, 15), QTime(10, 0))), repo({.db = fresh.db(), .uuid = {}, .clock = &clock}) {
        // Runs the repository once before addUnit writes to the table directly; the result is not
        // used.
        repo.availableSerialItemsForProduct("warm-up", "");
    }
    // Writes past the repository, so a test can store values as they stand, such as a padded
    // status or an empty product id. The product name is "Phone " plus the product id, which the
    // lookup by name relies on.
    void addUnit(const QString& id, const QString& product, const QString& serial, const QString& imei,
                 const QString& status = "in_stock") {
        fresh.db().execute(QStringLiteral("INSERT INTO electronics_serial_items (id, product_id, product_name, "
                                          "serial_number, imei_number, status, created_at, updated_at) "
                                          "VALUES (?, ?, ?, ?, ?, ?, '2026-01-01', '2026-01-01')"),
                           {id, product, QStringLiteral("Phone ") + product, serial, imei, status});
    }
    QVariantMap row(const QString& id) {
        return fresh.db().query("electronics_serial_items", {}, "id = ?", {id}).value(0);
    }
    int count() {
        return fresh.db().rawQuery("SELECT COUNT(*) AS n FROM electronics_serial_items").value(0).value("n").toInt();
    }

    test::FreshDatabase fresh;
    FakeClock clock;
    ElectronicsRepository repo;
};

// A sale line for product p1 with a 30-day warranty. An empty unitId stands for a typed serial or
// IMEI, a filled one for a unit picked from stock.
ElectronicsSoldSerialInput input(const QString& unitId, const QString& serial, const QString& imei = {}) {
    return {.productId = "p1",
            .productName = "Phone p1",
            .serialItemId = unitId,
            .serialNumber = serial,
            .imeiNumber = imei,
            .modelNumber = "X1",
            .cost = 0,
            .sellingPrice = 9999,
            .warrantyDays = 30,
            .warrantyType = "store"};
}

}  // namespace

// u2 is inserted before u1, so the expected order can't come from insertion. The sold u3 and the
// other product's u4 must stay out.
TEST(ElectronicsSerialRepository, UnitsInStockOfAProduct) {
    SerialFixture f;
    f.addUnit("u2", "p1", "SN-B", "");
    f.addUnit("u1", "p1", "SN-A", "");
    f.addUnit("u3", "p1", "SN-C", "", "sold");
    f.addUnit("u4", "p2", "SN-D", "");
    f.addUnit("u5", "", "SN-E", "", " In_Stock ");
    QStringList ids;
    for (const auto& u : f.repo.availableSerialItemsForProduct(" p1 ", "")) ids << u.id;
    EXPECT_EQ(ids, QStringList({"u1", "u2"}));
    // u5 has an empty product id, so a blank search that compared ids could find it. Blank input
    // must return nothing instead.
    EXPECT_TRUE(f.repo.availableSerialItemsForProduct(" ", " ").isEmpty());
    EXPECT_EQ(f.repo.availableSerialItemsForProduct("", " PHONE P2 ").size(), 1) << "by name in any case";
    EXPECT_TRUE(f.repo.isSold(" sn-c ", ""));
    EXPECT_FALSE(f.repo.isSold("SN-A", ""));
    EXPECT_FALSE(f.repo.isSold("", ""));
}

TEST(ElectronicsSerialRepository, MarksPickedTypedAndNewUnitsSold) {
    SerialFixture f;
    f.addUnit("u1", "p1", "SN-A", "IMEI-1");
    f.addUnit("u2", "p1", "SN-B", "");
    // The four inputs cover a picked id, a typed serial with other case and spaces, an unknown
    // serial and a blank line. Two units on file plus one new one make three rows.
    f.repo.markSerialsSold("c-1", {input("u1", "SN-A"), input("", " sn-b "), input("", "SN-NEW"), input("", " ", " ")},
                           "2026-12-15T10:00:00.000", "sale-1");
    EXPECT_EQ(f.count(), 3) << "a blank input writes nothing; a typed unknown serial is a new unit";
    const QVariantMap picked = f.row("u1");
    EXPECT_EQ(picked.value("status").toString(), "sold");
    EXPECT_EQ(picked.value("customer_id").toString(), "c-1");
    EXPECT_EQ(picked.value("sold_transaction_id").toString(), "sale-1");
    EXPECT_EQ(picked.value("warranty_start_date").toString(), "2026-12-15");
    // The end is the start date plus the warranty days: 16 days reach December 31 and the other 14
    // reach January 14.
    EXPECT_EQ(picked.value("warranty_end_date").toString(), "2027-01-14");
    EXPECT_EQ(picked.value("imei_number").toString(), "IMEI-1") << "kept where the input has none";
    EXPECT_EQ(f.row("u2").value("status").toString(), "sold") << "typed serial found in any case";
}

TEST(ElectronicsSerialRepository, AUnitIsNeverSoldTwice) {
    SerialFixture f;
    f.addUnit("u1", "p1", "SN-A", "IMEI-1", "sold");
    f.addUnit("u2", "p1", "SN-B", "");
    // Where a batch has two lines, the valid u2 comes first. Code that wrote line by line and
    // stopped at the bad one would leave u2 sold, which the status check below would show. In the
    // last batch u2 is still in stock when the sale starts, so the clash lies between its own two
    // lines.
    const QList<QList<ElectronicsSoldSerialInput>> refused = {
        {input("u2", "SN-B"), input("u1", "SN-A")},  // picked unit already sold
        {input("u2", "SN-B"), input("", "sn-a")},    // typed serial of a sold unit
        {input("", "", "imei-1")},                   // typed IMEI of a sold unit
        {input("u2", "SN-B"), input("", "SN-B")},    // the same unit twice in one sale
    };
    // The batches share one fixture, which works because a refused batch leaves no trace for the
    // next.
    for (const auto& batch : refused) {
        EXPECT_THROW(f.repo.markSerialsSold("", batch, "2026-12-15T10:00:00.000", "sale-2"), std::exception);
        EXPECT_EQ(f.row("u2").value("status").toString(), "in_stock") << "the batch is refused as a whole";
        EXPECT_EQ(f.count(), 2);
    }
}

TEST(ElectronicsSerialRepository, WarrantyRunsFromTheSaleDate) {
    struct Case {
        const char* soldAt;
        int days;
        const char* start;
        const char* end;
    };
    // Days are counted on the calendar: 30 days from January 31 end on March 2 in 2027, but on
    // March 1 in 2028, which has a February 29. Zero days give a start and no end. A sold-at text
    // that can't be read falls back to the clock's date, 2026-12-15.
    const Case cases[] = {
        {"2027-01-31T10:00:00.000", 30, "2027-01-31", "2027-03-02"},
        {"2028-01-31T10:00:00.000", 30, "2028-01-31", "2028-03-01"},
        {"2027-01-31T10:00:00.000", 0, "2027-01-31", ""},
        {"not a time", 1, "2026-12-15", "2026-12-16"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new fixture per case keeps the table at one row, so rows[0] is the unit just sold.
        SerialFixture f;
        auto in = input("", QStringLiteral("SN-W%1").arg(++n));
        in.warrantyDays = c.days;
        f.repo.markSerialsSold("", {in}, c.soldAt, "sale-w");
        const auto rows = f.fresh.db().rawQuery("SELECT * FROM electronics_serial_items");
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].value("warranty_start_date").toString(), c.start) << c.soldAt;
        EXPECT_EQ(rows[0].value("warranty_end_date").toString(), c.end) << c.soldAt;
        EXPECT_EQ(rows[0].value("sold_at").toString(), c.soldAt) << "the sold-at text as it came";
        EXPECT_EQ(rows[0].value("sync_status").toString(), "pending");
        EXPECT_TRUE(rows[0].value("customer_id").isNull());
    }
}

// Both u1 and the input have an empty IMEI. If two empty values counted as a match, selling SN-Z
// would mark u1 as sold.
TEST(ElectronicsSerialRepository, ATypedSerialNeverMatchesAUnitByItsEmptyImei) {
    SerialFixture f;
    f.addUnit("u1", "p1", "SN-A", "");
    f.repo.markSerialsSold("c-1", {input("", "SN-Z")}, "2026-12-15T10:00:00.000", "sale-3");
    EXPECT_EQ(f.row("u1").value("status").toString(), "in_stock");
    EXPECT_EQ(f.count(), 2) << "a new sold unit for the product";
    // The new unit's id isn't known to the test, so it is found as the row that is not u1.
    const auto added = f.fresh.db().rawQuery("SELECT * FROM electronics_serial_items WHERE id <> 'u1'").value(0);
    EXPECT_EQ(added.value("serial_number").toString(), "SN-Z");
    EXPECT_EQ(added.value("product_id").toString(), "p1");
    EXPECT_EQ(added.value("status").toString(), "sold");
}

// A buyer is matched by mobile number, with spaces trimmed, or by TIN; the name plays no part, as
// "Other" still finds c-1. Without a match a customer is added with a trimmed name and one audit
// entry, logged inside the transaction. A cashier without rights, or nobody signed in, is refused.
TEST(CustomerRepositoryBuyer, CashierSavesOrMatchesTheBuyer) {
    test::CustomerFixture f;
    f.signInAs("cashier");
    f.user.rights = {"sales.complete"};
    f.addCustomer({.id = "c-1", .name = "Ana Cruz", .mobile = "0917"});
    f.db().execute("UPDATE customers SET tin = '111-222' WHERE id = 'c-1'");

    EXPECT_EQ(f.repository.saveBuyerAsCustomer({.name = "Ana", .mobileNumber = " 0917 "}).id, "c-1");
    EXPECT_EQ(f.repository.saveBuyerAsCustomer({.name = "Other", .tin = "111-222"}).id, "c-1");
    EXPECT_TRUE(f.audit.calls.isEmpty()) << "a match writes nothing";

    const Customer added = f.repository.saveBuyerAsCustomer({.name = " Ben ", .mobileNumber = "0918"});
    EXPECT_FALSE(added.id.isEmpty());
    EXPECT_EQ(added.name, "Ben");
    // Stops the test here if the count is wrong, since the next lines index the first call.
    ASSERT_EQ(f.audit.calls.size(), 1);
    EXPECT_EQ(f.audit.calls[0].action, "CUSTOMER_INFO_ADDED");
    EXPECT_TRUE(f.audit.calls[0].inTransaction);
    // Neither mobile nor TIN: a new customer every time, whatever the name.
    EXPECT_NE(f.repository.saveBuyerAsCustomer({.name = "Ben"}).id, added.id);

    f.user.rights.clear();
    EXPECT_THROW(f.repository.saveBuyerAsCustomer({.name = "Cy"}), std::exception);
    f.signInAs("");
    EXPECT_THROW(f.repository.saveBuyerAsCustomer({.name = "Cy"}), std::exception);
}
