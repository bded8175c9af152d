/*
 * Checks how a BIR profile scores its own completeness and how its rows are read and written. The
 * scoring cases start from a blank or a full profile and change one or two fields, so each percent
 * shows what those fields add. The row cases go through fromMap and toMap, where absent columns
 * take defaults and flags are read by type.
 */
#include <gtest/gtest.h>

#include "models/bir_profile.h"
#include "support/bir_fixture.h"
#include "support/qt_printers.h"
#include "utils/app_error.h"

using namespace qpos;

namespace {

// A new BirProfile already carries a VAT type, so clearing the defaults is what makes 0 percent
// reachable.
BirProfile blank() {
    BirProfile p;
    p.vatType = "";
    p.softwareName = "";
    return p;
}

BirProfile full() { return test::completeBirProfile(); }

}  // namespace

TEST(BirProfileTest, CompletionCountsEightValues) {
    struct Case {
        const char* name;
        BirProfile profile;
        int percent;
    };
    BirProfile nameOnly = blank();
    nameOnly.registeredBusinessName = "Nena";
    BirProfile noMin = full();
    noMin.machineIdentificationNumber = " ";
    BirProfile blankNotes = full();
    blankNotes.invoiceFooterNotes = "   ";
    blankNotes.birFooterText = "BIR text";
    BirProfile birFooter = full();
    birFooter.invoiceFooterNotes = "";
    birFooter.birFooterText = "BIR text";
    // One filled value of eight is 12.5 percent and seven are 87.5; halves round up, giving 13 and
    // 88. Notes of three spaces are not empty, so they still win over the BIR footer, but they
    // count as unfilled.
    const QList<Case> cases = {
        {"every field blank, VAT type included", blank(), 0},
        {"the default profile (its VAT type)", BirProfile{}, 13},
        {"business name only", nameOnly, 13},
        {"everything but the MIN", noMin, 88},
        {"blank notes hide the BIR footer", blankNotes, 88},
        {"the BIR footer stands in for empty notes", birFooter, 100},
        {"everything", full(), 100},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.profile.completionPercent(), c.percent) << c.name;
        EXPECT_EQ(c.profile.isComplete(), c.percent == 100) << c.name;
    }
    // The map holds five labels, fewer than the eight values counted, so the missing MIN lowers
    // the percent but does not show here.
    const auto items = noMin.completionItems();
    ASSERT_EQ(items.size(), 5);
    for (const QString& label : {"Business Name", "TIN", "Branch Code", "Terminal Serial", "Invoice Footer"})
        EXPECT_FALSE(items.value(label).trimmed().isEmpty()) << label.toStdString();
    EXPECT_EQ(birFooter.completionItems().value("Invoice Footer"), "BIR text");
    EXPECT_EQ(full().completionItems().value("Invoice Footer"), "Thank you");
}

TEST(BirProfileTest, RowsReadWithTheirFallbacks) {
    const BirProfile p = BirProfile::fromMap({{"tin", " 123 "}, {"compliance_lock_enabled", 1}});
    EXPECT_EQ(p.id, "default");
    EXPECT_EQ(p.vatType, "non_vat");
    EXPECT_EQ(p.softwareName, "Quorvel POS");
    EXPECT_EQ(p.tin, " 123 ");
    EXPECT_TRUE(p.complianceLockEnabled);
    // The integer 1 sets the lock, but the text "1" does not.
    EXPECT_FALSE(BirProfile::fromMap({{"compliance_lock_enabled", "1"}}).complianceLockEnabled);
    EXPECT_FALSE(BirProfile::fromMap({{"compliance_lock_enabled", 0}}).complianceLockEnabled);
    EXPECT_EQ(BirProfile::fromMap(full().toMap()), full());
    EXPECT_EQ(p.toMap().value("compliance_lock_enabled"), QVariant(1));

    // A null text reads as empty, while a number in a text column throws.
    const BirProfileLog log = BirProfileLog::fromMap({{"user_name", QVariant()}, {"field_name", "tin"}});
    EXPECT_EQ(log.userName, "");
    EXPECT_EQ(log.fieldName, "tin");
    EXPECT_THROW(BirProfileLog::fromMap({{"old_value", 5}}), AppError);
}
