/*
 * Checks the plain functions that turn a command center snapshot into labels, tones, health
 * states, key figures and role-dependent actions. Input is status words, role names and loose
 * key-value rows, so a missing or blank value needs a defined display. The key figure and health
 * lists are read by position, which makes their order part of what is checked here.
 */
#include <gtest/gtest.h>

#include "viewmodels/command_center_rules.h"

using namespace qpos;
using namespace qpos::command_center_rules;

TEST(CommandCenterRules, StatusTones) {
    // Case is ignored. "Inactive" contains "active" and "incomplete" contains "complete", yet both
    // must be muted, so a simple search for the green words would give the wrong tone.
    const std::pair<const char*, Tone> cases[] = {
        {"active", Tone::green},    {"Inactive", Tone::muted}, {"incomplete", Tone::muted}, {"closed", Tone::muted},
        {"Generated", Tone::green}, {"pending", Tone::amber},  {"FAILED", Tone::red},       {"disabled", Tone::red},
        {"complete", Tone::green},  {"", Tone::muted}};
    for (const auto& [status, tone] : cases) EXPECT_EQ(command_center_rules::statusTone(status), tone) << status;
}

TEST(CommandCenterRules, TextsAndHealth) {
    // Underscores become spaces, and blank text becomes a dash so that a cell is not left empty.
    EXPECT_EQ(titleCase("bir_ready"), "Bir Ready");
    EXPECT_EQ(titleCase("  "), "-");
    EXPECT_EQ(health("ready"), "Healthy");
    EXPECT_EQ(health("Warning"), "Warning");
    // A word that is neither ready nor a warning counts as critical, and so does a blank one: a
    // missing status must not pass as healthy.
    EXPECT_EQ(health("Incomplete"), "Critical");
    EXPECT_EQ(health(""), "Critical");
    EXPECT_EQ(shownValue("  "), "-");
}

TEST(CommandCenterRules, RolesAndActions) {
    // The role decides how many actions are offered, and the first entry is checked because the
    // order is what the user sees.
    EXPECT_EQ(quickActions("cashier").size(), 2);
    EXPECT_EQ(quickActions("cashier").first().route, "/x-reading");
    EXPECT_EQ(quickActions("owner").size(), 8);
    EXPECT_EQ(quickActions("owner").first().label, "BIR Profile");
    EXPECT_EQ(quickActions("owner").first().argument, "compliance");  // the settings category it opens at
    EXPECT_FALSE(showsReadingCenter("Auditor"));
    EXPECT_TRUE(showsReadingCenter("cashier"));
    EXPECT_TRUE(isRestricted("staff"));
    EXPECT_EQ(exportFileName(CommandCenterExportFormat::excel), "compliance_command_center.xls");
}

TEST(CommandCenterRules, FilterLooksAtStoredValues) {
    // A null value is searched as the text "null", so that word finds the second row. The search
    // text is trimmed, case is ignored, and a blank search keeps the three rows.
    const QList<QVariantMap> rows = {{{"customer_name", "Walker"}, {"n", 1}},
                                     {{"customer_name", QVariant()}, {"n", 2}},
                                     {{"customer_name", "Ana"}, {"n", 3}}};
    EXPECT_EQ(filteredRows(rows, " WALK ").size(), 1);
    EXPECT_EQ(filteredRows(rows, "null").size(), 1);
    EXPECT_EQ(filteredRows(rows, "").size(), 3);
}

TEST(CommandCenterRules, KpisAndHealthFromSnapshot) {
    CommandCenterSnapshot s;
    // The percentage arrives as a 64-bit integer and is shown with a percent sign, 86 as "86%".
    // The profile's "Incomplete" is what makes the first health item critical.
    s.compliance = {{"bir_profile", "Incomplete"}, {"completion_percent", qint64(86)}};
    s.invoices = {{"active_series", false}};
    s.zReading = {{"status", "Not Generated"}};
    s.backup = {{"age_hours", qint64(-1)}};
    const auto k = kpis(s);
    EXPECT_EQ(k[0].value, "86%");
    EXPECT_EQ(k[1].value, "Missing");
    EXPECT_EQ(k[2].value, "-");
    EXPECT_EQ(k[3].value, "Not Generated");
    const auto h = healthItems(s);
    EXPECT_EQ(h[0].state, "Critical");
    EXPECT_EQ(h[2].state, "Critical");
    EXPECT_EQ(h[4].state, "Critical");
    EXPECT_EQ(h[5].state, "Healthy");
}
