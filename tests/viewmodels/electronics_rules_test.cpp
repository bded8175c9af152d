/*
 * Checks the functions behind the electronics screen directly, with no view model or database:
 * search, summary tiles, document names, record tiles and width limits. The search and summary
 * tests share one sample snapshot, while the others build small inputs of their own. Typed text
 * goes through normalizedQuery() first and its result is passed to filtered() and the matching
 * functions. The summary runs summarize() over a whole snapshot and then summaryTiles(), so no
 * query plays a part in it.
 */
#include "viewmodels/electronics_rules.h"

#include <gtest/gtest.h>

using namespace qpos;
namespace er = qpos::electronics_rules;

namespace {

// Each list mixes records that count in the summary with ones that don't, so returning list sizes
// would fail: three claims hold one open claim, two repair jobs one open repair. The search test
// compares the ids, so a record added here changes the expected lists there as well as the tile
// values.
ElectronicsSnapshot electronicsSample() {
    ElectronicsSnapshot s;
    ElectronicsSerialItem phone;
    phone.id = "s1";
    phone.productName = "Apple iPhone 15";
    phone.serialNumber = "SN-100";
    phone.status = "in_stock";
    ElectronicsSerialItem sold;
    sold.id = "s2";
    sold.productName = "Galaxy A54";
    sold.imeiNumber = "356789";
    sold.status = "sold";
    ElectronicsSerialItem odd;
    odd.id = "s3";
    odd.productName = "Router";
    odd.status = "In_Stock";  // counts as neither: the strip compares exactly
    s.serialItems = {phone, sold, odd};

    ElectronicsWarrantyClaim open, closed, rejected;
    open.id = "c1";
    open.status = "received";
    closed.id = "c2";
    closed.status = "closed";
    rejected.id = "c3";
    rejected.status = "rejected";
    s.warrantyClaims = {open, closed, rejected};

    ElectronicsRepairJob waiting, released;
    waiting.id = "r1";
    waiting.jobNumber = "RJ-1";
    waiting.status = "waiting_parts";
    waiting.balance = 150.25;
    released.id = "r2";
    released.status = "released";
    released.balance = 100.10;
    s.repairJobs = {waiting, released};

    ElectronicsTradeIn listed, soldTrade;
    listed.id = "t1";
    listed.status = "listed";
    soldTrade.id = "t2";
    soldTrade.status = "sold";
    s.tradeIns = {listed, soldTrade};
    return s;
}

}  // namespace

TEST(ElectronicsRules, SearchTrimsAndLowerCasesTheQueryAndMatchesStoredTexts) {
    const ElectronicsSnapshot s = electronicsSample();
    struct Case {
        const char* typed;
        QStringList serials, repairs, tradeIns;
    };
    // Case is ignored in the stored text too, since " IPHONE " finds Apple iPhone 15. Status is
    // among the searched fields, which is why "sold" finds both s2 and t2. An underscore is an
    // ordinary character: "waiting_parts" finds r1, "waiting parts" nothing. An empty query keeps
    // the whole list in its order.
    const Case cases[] = {
        {" IPHONE ", {"s1"}, {}, {}},  {"waiting_parts", {}, {"r1"}, {}},
        {"waiting parts", {}, {}, {}}, {"sold", {"s2"}, {}, {"t2"}},
        {"356", {"s2"}, {}, {}},       {"", {"s1", "s2", "s3"}, {"r1", "r2"}, {"t1", "t2"}},
        {"zzz", {}, {}, {}},
    };
    auto ids = [](const auto& list) {
        QStringList out;
        for (const auto& r : list) out << r.id;
        return out;
    };
    for (const Case& c : cases) {
        const QString q = er::normalizedQuery(c.typed);
        EXPECT_EQ(ids(er::filtered(s.serialItems, q)), c.serials) << c.typed;
        EXPECT_EQ(ids(er::filtered(s.repairJobs, q)), c.repairs) << c.typed;
        EXPECT_EQ(ids(er::filtered(s.tradeIns, q)), c.tradeIns) << c.typed;
        // The one text of a record's fields answers as its fields do.
        for (const auto& r : s.serialItems)
            EXPECT_EQ(er::textMatches(er::searchText(r), q), er::matches(er::searchedFields(r), q)) << c.typed;
        for (const auto& r : s.repairJobs)
            EXPECT_EQ(er::textMatches(er::searchText(r), q), er::matches(er::searchedFields(r), q)) << c.typed;
    }
    // A query never spans two fields.
    const ElectronicsSerialItem unit{.id = "s9", .productName = "Phone", .serialNumber = "SN1"};
    // Simply joined, the two fields would read phonesn1 and this query would match, so
    // searchText() has to keep neighbouring fields apart.
    EXPECT_FALSE(er::textMatches(er::searchText(unit), "phonesn"));
    EXPECT_TRUE(er::textMatches(er::searchText(unit), "sn1"));
}

TEST(ElectronicsRules, TheSummaryCountsTheWholeSnapshotExactly) {
    const auto tiles = er::summaryTiles(er::summarize(electronicsSample()));
    QStringList shown;
    for (const auto& t : tiles) shown << t.label + "=" + t.value;
    // The balance is 150.25 + 100.10, so the released job adds to it although it is no open
    // repair. The extra parentheses keep the commas of the braced list from splitting the macro's
    // arguments.
    EXPECT_EQ(shown, (QStringList{"In Stock=1", "Sold Units=1", "Open Claims=1", "Open Repairs=1",
                                  "Repair Balance=250.35", "Trade-ins=1"}));
    EXPECT_EQ(er::summaryTiles(er::summarize({})).at(4).value, "0.00");
}

TEST(ElectronicsRules, SafeNamesAndDocumentNames) {
    struct Case {
        const char* number;
        const char* safe;
    };
    // A run of characters that can't stay becomes one underscore: two spaces in "a  b" give a_b,
    // and ñ with # gives a single _ before the 1. Hyphens and underscores are kept. Blank text
    // falls back to document instead of turning into an underscore.
    const Case cases[] = {{"WC 12/05", "WC_12_05"}, {"RJ-2026_01", "RJ-2026_01"},
                          {"  ", "document"},       {"", "document"},
                          {"a  b", "a_b"},          {"ñ#1", "_1"}};
    for (const Case& c : cases) EXPECT_EQ(er::safeName(c.number), c.safe) << c.number;

    ElectronicsSerialItem unit;
    unit.imeiNumber = "356789";
    EXPECT_EQ(er::warrantyDocumentName(unit), "warranty_356789.pdf");
    // Once both numbers are set the serial number names the file; the IMEI above was used because
    // the serial number was empty.
    unit.serialNumber = "SN 1";
    EXPECT_EQ(er::warrantyDocumentName(unit), "warranty_SN_1.pdf");
    EXPECT_EQ(er::warrantyDocumentName({}), "warranty_document.pdf");
    ElectronicsWarrantyClaim claim;
    claim.claimNumber = "WC 12/05";
    EXPECT_EQ(er::claimDocumentName(claim), "claim_WC_12_05.pdf");
    ElectronicsRepairJob job;
    job.jobNumber = "RJ-20261216090507";
    EXPECT_EQ(er::repairDocumentName(job), "repair_RJ-20261216090507.pdf");
}

TEST(ElectronicsRules, TilesShowTheirPartsStatusAndNotes) {
    ElectronicsSerialItem unit;
    unit.imeiNumber = "356789";
    unit.status = "in_stock";
    unit.syncStatus = "synced";
    auto t = er::tileOf(unit);
    EXPECT_EQ(t.title, "Unnamed item");
    EXPECT_EQ(t.subtitle, "IMEI 356789\nin_stock");
    EXPECT_EQ(t.synced, true);
    EXPECT_TRUE(t.printable);

    ElectronicsRepairJob job;
    job.deviceName = "Laptop";
    job.status = "waiting_parts";
    t = er::tileOf(job);
    EXPECT_EQ(t.title, "Laptop");
    EXPECT_EQ(t.subtitle, "Laptop\nwaiting_parts");
    EXPECT_TRUE(t.sideNote.isEmpty()) << "no note for a balance of 0";
    job.balance = 400;
    EXPECT_EQ(er::tileOf(job).sideNote, "Balance 400.00");

    ElectronicsWarrantyClaim claim;
    claim.status = "received";
    claim.warrantyStatus = "checking";
    EXPECT_EQ(er::tileOf(claim).subtitle, "received / checking");

    ElectronicsTradeIn trade;
    trade.conditionGrade = "";
    trade.status = "received";
    trade.appraisalValue = 1500;
    t = er::tileOf(trade);
    EXPECT_EQ(t.title, "Trade-in item");
    EXPECT_EQ(t.subtitle, "Grade \nreceived") << "the grade is always a part";
    // Unlike a repair balance, a trade-in price of 0 is still written out.
    EXPECT_EQ(t.sideNote, "Buy 1500.00 / Sell 0.00");
    EXPECT_FALSE(t.printable);

    ElectronicsPrintTemplate form;
    form.templateKey = "repair_job_order";
    form.showQr = false;
    form.isActive = false;
    form.signatureName = "Tech";
    t = er::tileOf(form);
    EXPECT_EQ(t.title, "repair_job_order");
    // The paper size was not set by the test, so A4 comes from the template's defaults.
    EXPECT_EQ(t.subtitle, "A4 | QR hidden | Signature: Tech\ninactive");
}

TEST(ElectronicsRules, WidthRules) {
    struct Case {
        int window, content, dialogMin, dialogMax, bundleMax;
    };
    // Content leaves 48 free, or 32 in the two narrowest cases, and stops at 1040: 1024 gives 976
    // and 600 gives 568. Dialogs leave 40 free up to their limit: 700 gives 660 for both kinds,
    // while 1024 would allow 984 and so reaches 760 and 820. At 600 and 390 the minimum drops to 0
    // instead of following the maximum.
    const Case cases[] = {
        {1366, 1040, 760, 760, 820}, {1200, 1040, 760, 760, 820}, {1024, 976, 760, 760, 820},
        {700, 652, 660, 660, 660},   {600, 568, 0, 560, 560},     {390, 358, 0, 350, 350},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(er::contentWidth(c.window), c.content) << c.window;
        EXPECT_EQ(er::dialogWidth(c.window).minimum, c.dialogMin) << c.window;
        EXPECT_EQ(er::dialogWidth(c.window).maximum, c.dialogMax) << c.window;
        EXPECT_EQ(er::dialogWidth(c.window, er::kBundleDialogWidth).maximum, c.bundleMax) << c.window;
    }
}
