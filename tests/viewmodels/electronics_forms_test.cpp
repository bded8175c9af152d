/*
 * Checks the electronics dialogs apart from their widgets. Each form holds its fields as typed: of
 * fills it from a record, and apply reads it back into a copy of that record or returns an error
 * text. The stored record is passed to apply again because fields the dialog does not show have to
 * come from it. The tests cover required fields, reading and showing amounts, the repair balance,
 * statuses and what a save leaves alone.
 */
#include "viewmodels/electronics_forms.h"

#include <gtest/gtest.h>

using namespace qpos;
namespace ef = qpos::electronics_forms;

// Either a serial or an IMEI is enough. Texts made of spaces count as empty, for the name as well
// as for the two numbers.
TEST(ElectronicsForms, ASerialUnitNeedsAProductNameAndASerialOrImei) {
    struct Case {
        const char* name;
        const char* serial;
        const char* imei;
        bool passes;
    };
    const Case cases[] = {
        {"iPhone 15", "", "356789", true}, {"iPhone 15", "SN-1", "", true}, {"iPhone 15", "", "", false},
        {"   ", "SN-1", "", false},        {"iPhone 15", "  ", " ", false},
    };
    for (const Case& c : cases) {
        ef::SerialForm form = ef::SerialForm::of({});
        form.productName = c.name;
        form.serialNumber = c.serial;
        form.imeiNumber = c.imei;
        const auto out = ef::apply(form, {});
        EXPECT_EQ(out.ok(), c.passes) << c.name << "/" << c.serial << "/" << c.imei;
        if (!c.passes) {
            EXPECT_EQ(out.error, "Product name and Serial or IMEI are required.");
        }
    }
}

TEST(ElectronicsForms, AmountsAreReadByTheSharedReaderAndUnreadableOnesAreRefused) {
    struct Case {
        const char* typed;
        // No value means that the typed text must be refused.
        std::optional<double> stored;
    };
    // Empty or blank text is read as 0, not refused. A comma is accepted where it groups
    // thousands, so " 1,500 " is 1500, but "1,5" is refused and not taken for 1.5. Negative
    // amounts are refused too.
    const Case cases[] = {
        {"1500", 1500},        {" 1,500 ", 1500},   {"", 0}, {"  ", 0}, {"12.5", 12.5}, {"1,5", std::nullopt},
        {"abc", std::nullopt}, {"-5", std::nullopt}};
    for (const Case& c : cases) {
        ef::SerialForm form = ef::SerialForm::of({});
        form.productName = "Phone";
        form.serialNumber = "SN";
        form.cost = c.typed;
        const auto out = ef::apply(form, {});
        // Stops the test on a mismatch, so the record below is not read when apply returned none.
        ASSERT_EQ(out.ok(), c.stored.has_value()) << c.typed;
        if (c.stored) {
            EXPECT_DOUBLE_EQ(out.record->cost, *c.stored) << c.typed;
        } else {
            EXPECT_EQ(out.error, "Enter a valid cost.") << c.typed;
        }

        // The same text goes through the repair and trade-in forms as well, to show that the three
        // read amounts alike; the error names the field concerned.
        ef::RepairForm repair = ef::RepairForm::of({});
        repair.customerName = "Ana";
        repair.deviceName = "Laptop";
        repair.reportedIssue = "No power";
        repair.paidAmount = c.typed;
        const auto job = ef::apply(repair, {});
        EXPECT_EQ(job.ok(), c.stored.has_value()) << c.typed;
        if (!c.stored) {
            EXPECT_EQ(job.error, "Enter a valid paid amount.");
        }

        ef::TradeInForm trade = ef::TradeInForm::of({});
        trade.brandModel = "Pixel 7";
        trade.resalePrice = c.typed;
        EXPECT_EQ(ef::apply(trade, {}).ok(), c.stored.has_value()) << c.typed;
    }
}

// A cost or labor fee of 0 reopens as an empty field, but a trade-in's appraisal shows "0.00".
// Reading an empty amount gives 0 again, so nothing is lost between opening and saving.
TEST(ElectronicsForms, AmountsReopenAsTheirFieldsShowThem) {
    ElectronicsSerialItem unit;
    unit.cost = 1500;
    EXPECT_EQ(ef::SerialForm::of(unit).cost, "1500.00");
    unit.cost = 0;
    EXPECT_EQ(ef::SerialForm::of(unit).cost, "");
    ElectronicsRepairJob job;
    EXPECT_EQ(ef::RepairForm::of(job).laborFee, "");
    // This sum is not exactly 0.3 in floating point; the field rounds it to two decimals.
    job.laborFee = 0.1 + 0.2;
    EXPECT_EQ(ef::RepairForm::of(job).laborFee, "0.30");
    ElectronicsTradeIn trade;
    EXPECT_EQ(ef::TradeInForm::of(trade).appraisalValue, "0.00");
}

TEST(ElectronicsForms, ARepairJobsBalanceFollowsItsAmountsNeverBelowZero) {
    struct Case {
        const char *diagnostic, *labor, *parts, *paid;
        double balance;
    };
    // The balance is the diagnostic, labor and parts amounts less what was paid. For 100 + 200 +
    // 50 = 350, paying 400 gives 0 and not -50, and paying nothing gives 350. Empty parts and paid
    // fields count as 0.
    const Case cases[] = {{"100", "200", "50", "400", 0},
                          {"100", "200", "50", "0", 350},
                          {"100", "200", "50", "350", 0},
                          {"0.10", "0.20", "", "", 0.3}};
    for (const Case& c : cases) {
        ElectronicsRepairJob stored;
        stored.balance = 999;  // a stale balance is replaced
        stored.diagnosis = "Bad board";
        ef::RepairForm form = ef::RepairForm::of(stored);
        form.customerName = "Ana";
        form.deviceName = "Laptop";
        form.reportedIssue = "No power";
        form.diagnosticFee = c.diagnostic;
        form.laborFee = c.labor;
        form.partsTotal = c.parts;
        form.paidAmount = c.paid;
        const auto out = ef::apply(form, stored);
        ASSERT_TRUE(out.ok());
        EXPECT_DOUBLE_EQ(out.record->balance, c.balance) << c.paid;
        EXPECT_EQ(out.record->diagnosis, "Bad board") << "not a field of the form";
    }
}

// Leaves out one required field at a time. A claim needs customer, product and issue, a repair
// needs customer, device and issue, and a trade-in passes with the product name alone.
TEST(ElectronicsForms, RequiredFieldsOfEachDialog) {
    ef::ClaimForm claim = ef::ClaimForm::of({});
    claim.customerName = "Ana";
    claim.productName = "Phone";
    EXPECT_EQ(ef::apply(claim, {}).error, "Customer, product, and reported issue are required.");
    claim.reportedIssue = "Cracked";
    EXPECT_TRUE(ef::apply(claim, {}).ok());

    ef::RepairForm repair = ef::RepairForm::of({});
    repair.customerName = "Ana";
    repair.reportedIssue = "No power";
    EXPECT_EQ(ef::apply(repair, {}).error, "Customer, device, and reported issue are required.");

    ef::TradeInForm trade = ef::TradeInForm::of({});
    EXPECT_EQ(ef::apply(trade, {}).error, "Item name or brand/model is required.");
    trade.productName = "Phone";
    EXPECT_TRUE(ef::apply(trade, {}).ok());

    ElectronicsPrintTemplate stored;
    stored.templateKey = "repair_job_order";
    ef::TemplateForm form = ef::TemplateForm::of(stored);
    // A name of spaces is refused even though the stored template goes along to apply; the stored
    // name is not used in its place.
    form.name = "  ";
    EXPECT_EQ(ef::apply(form, stored).error, "Template name is required.");
}

// The label swaps underscores for spaces for display, while the stored value keeps them. A status
// outside the list has index -1, so a dialog can show it as no choice.
TEST(ElectronicsForms, StatusesShowWithSpacesAndAreStoredAsTheyAre) {
    EXPECT_EQ(ef::choiceLabel("waiting_parts"), "waiting parts");
    EXPECT_EQ(ef::choiceIndex(ef::repairStatuses(), "waiting_parts"), 2);
    EXPECT_EQ(ef::choiceIndex(ef::repairStatuses(), "on_hold"), -1);

    ElectronicsRepairJob job;
    job.status = "on_hold";  // outside the list: kept while nothing is chosen
    ef::RepairForm form = ef::RepairForm::of(job);
    form.customerName = "Ana";
    form.deviceName = "Laptop";
    form.reportedIssue = "No power";
    // The form carries the unlisted status through untouched; it changes once a listed one is
    // picked.
    EXPECT_EQ(ef::apply(form, job).record->status, "on_hold");
    form.status = ef::repairStatuses().at(2);
    EXPECT_EQ(ef::apply(form, job).record->status, "waiting_parts");

    // Empty stored statuses open at the default, except a trade-in's.
    ElectronicsSerialItem unit;
    unit.status = "";
    EXPECT_EQ(ef::SerialForm::of(unit).status, "in_stock");
    ElectronicsTradeIn trade;
    trade.status = "";
    trade.conditionGrade = "";
    EXPECT_EQ(ef::TradeInForm::of(trade).status, "");
    // A trade-in record made from nothing starts with the grade "good".
    EXPECT_EQ(ef::TradeInForm::of({}).conditionGrade, "good");
}

TEST(ElectronicsForms, TheTemplateDialogNeverChangesTheKeyAndKeepsTheRest) {
    ElectronicsPrintTemplate stored;
    stored.id = "p1";
    stored.templateKey = "claim_release_form";
    stored.name = "Claim";
    // A paper size of just a space counts as missing and opens as A4.
    stored.paperSize = " ";
    stored.createdAt = "2026-12-01T08:00:00.000";
    ef::TemplateForm form = ef::TemplateForm::of(stored);
    EXPECT_EQ(form.paperSize, "A4");
    form.templateKey = "warranty_certificate";  // the field is disabled; even so the key stays
    form.name = "  Claim Form ";
    form.showQr = false;
    // Key, id and creation time come from the stored template, while the trimmed name and the QR
    // choice come from the form.
    const auto out = ef::apply(form, stored);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out.record->templateKey, "claim_release_form");
    EXPECT_EQ(out.record->name, "Claim Form");
    EXPECT_FALSE(out.record->showQr);
    EXPECT_EQ(out.record->id, "p1");
    EXPECT_EQ(out.record->createdAt, stored.createdAt);
}

// The claim number, the linked item and the time received must survive the save, since losing them
// would cut the claim off from its unit and its history.
TEST(ElectronicsForms, ASavedRecordKeepsItsOtherFieldsAndTrimsTexts) {
    ElectronicsWarrantyClaim stored;
    stored.id = "c1";
    stored.claimNumber = "WC-1";
    stored.serializedItemId = "s1";
    stored.receivedAt = "2026-12-01T08:00:00.000";
    ef::ClaimForm form = ef::ClaimForm::of(stored);
    form.customerName = " Ana ";
    form.productName = "Phone ";
    form.reportedIssue = " Cracked";
    const auto out = ef::apply(form, stored);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out.record->customerName, "Ana");
    EXPECT_EQ(out.record->claimNumber, "WC-1");
    EXPECT_EQ(out.record->serializedItemId, "s1");
    EXPECT_EQ(out.record->receivedAt, stored.receivedAt);
    // The stored claim set neither status, so these two are the defaults.
    EXPECT_EQ(out.record->status, "received");
    EXPECT_EQ(out.record->warrantyStatus, "checking");
}
