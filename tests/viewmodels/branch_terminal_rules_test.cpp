/*
 * Checks how stored branch and terminal rows become the texts, choice lists and selections of the
 * branch and terminal screens. The rows are variant maps, written here by hand, so no database is
 * needed. Cards and the device panel turn missing values into fixed wording, choice lists pair a
 * stored value with a shown label, and the module selection keeps its keys in order. Failure texts
 * and the terminal menu are checked last.
 */
#include <gtest/gtest.h>

#include "services/branch_terminal_service.h"
#include "viewmodels/branch_terminal_rules.h"

using namespace qpos;
namespace bt = qpos::branch_terminals;

namespace {

// The order of the choices is kept, so comparing these lists also checks the order in which
// entries are offered.
QStringList values(const QList<DropDownChoice>& choices) {
    QStringList out;
    for (const DropDownChoice& c : choices) out << c.value;
    return out;
}
QStringList labels(const QList<DropDownChoice>& choices) {
    QStringList out;
    for (const DropDownChoice& c : choices) out << c.label;
    return out;
}

}  // namespace

// Outer blanks are dropped and a run of underscores counts as one gap: "  order__display " becomes
// "Order Display". An empty word stays empty.
TEST(BranchTerminalRules, StoredWordsAreShownAsLabels) {
    const QList<std::pair<QString, QString>> cases{
        {"cashier_pos", "Cashier Pos"},         {"kds", "Kds"}, {"online", "Online"},
        {"  order__display ", "Order Display"}, {"", ""},       {"disable_device", "Disable Device"}};
    for (const auto& [word, shown] : cases) EXPECT_EQ(bt::label(word), shown) << word.toStdString();
}

TEST(BranchTerminalRules, TerminalCardsSayWhatIsMissing) {
    struct Case {
        QVariantMap row;
        QString title;
        QStringList lines;
    };
    // Null, empty and blank values are treated alike. In the second row the null branch becomes
    // "No branch", while the empty address and the blank time both become a dash.
    const QList<Case> cases{
        {{{"name", "Front"},
          {"code", "T1"},
          {"branch_name", "Main Branch"},
          {"device_type", "cashier_pos"},
          {"status", "online"},
          {"series_prefix", "SI"},
          {"ip_address", "192.0.2.4"},
          {"last_seen_at", "2025-01-06T08:00:00.000"}},
         "Front (T1)",
         {"Main Branch | Cashier Pos", "Status: Online | Series: SI",
          "IP: 192.0.2.4 | Last seen: 2025-01-06T08:00:00.000"}},
        // No branch, no series, never seen (the joins give nulls).
        {{{"name", "Kiosk"},
          {"code", "K1"},
          {"branch_name", QVariant()},
          {"device_type", "kiosk"},
          {"status", "inactive"},
          {"series_prefix", QVariant()},
          {"ip_address", ""},
          {"last_seen_at", "  "}},
         "Kiosk (K1)",
         {"No branch | Kiosk", "Status: Inactive | Series: Not assigned", "IP: - | Last seen: -"}},
    };
    for (const Case& c : cases) {
        const bt::TerminalCard card = bt::terminalCard(c.row);
        EXPECT_EQ(card.title, c.title);
        EXPECT_EQ(card.lines, c.lines) << c.title.toStdString();
    }
}

TEST(BranchTerminalRules, BranchCards) {
    bt::BranchCard card = bt::branchCard({{"name", "Main Branch"},
                                          {"code", "MAIN"},
                                          {"address", "1 Rizal St"},
                                          {"manager_name", ""},
                                          {"status", "active"}});
    EXPECT_EQ(card.title, "Main Branch (MAIN)");
    EXPECT_EQ(card.text, "1 Rizal St\nManager: Not assigned");
    EXPECT_EQ(card.chip, "Active");
    // This row has no address, yet the text keeps its line break, so the manager stands on the
    // second line as on other cards.
    card = bt::branchCard({{"name", "North"}, {"code", "N"}, {"manager_name", "Ana"}, {"status", "inactive"}});
    EXPECT_EQ(card.text, "\nManager: Ana");
    EXPECT_EQ(card.chip, "Inactive");
    EXPECT_FALSE(card.active);
}

TEST(BranchTerminalRules, ThePanelOfThisDevice) {
    // The branch name is empty here, but the branch id is MAIN, and the detail line shows "Main
    // Branch" for it.
    const bt::DevicePanel active = bt::devicePanel({{"is_active", true},
                                                    {"device_uuid", "dev-1"},
                                                    {"terminal_id", "t-1"},
                                                    {"terminal_code", "001"},
                                                    {"terminal_name", "POS Device (001)"},
                                                    {"branch_id", "MAIN"},
                                                    {"branch_name", ""},
                                                    {"terminal_status", "active"}});
    EXPECT_EQ(active.headline, "This device is an active POS terminal.");
    EXPECT_EQ(active.detail, "POS Device (001) \u2022 Main Branch");
    EXPECT_EQ(active.repairText, "Repair Binding");
    EXPECT_FALSE(active.offersRegister);

    // The inactive panel changes the headline, the detail and the repair text, and offers
    // registration. The blank terminal code counts as missing and is shown as a dash, like the
    // empty ids.
    const bt::DevicePanel none = bt::devicePanel({{"is_active", false},
                                                  {"device_uuid", "dev-1"},
                                                  {"terminal_id", ""},
                                                  {"terminal_code", " "},
                                                  {"branch_id", ""},
                                                  {"terminal_status", "unregistered"}});
    EXPECT_EQ(none.headline, "No terminal registered for this device.");
    EXPECT_EQ(none.detail, "Register this device before accepting payments or creating invoices.");
    EXPECT_EQ(none.repairText, "Repair Terminal Registration");
    EXPECT_TRUE(none.offersRegister);
    // The boxes are a list of pairs and not a map, because their order on the panel is part of
    // what is checked.
    const QList<QPair<QString, QString>> boxes{{"device_uuid", "dev-1"},
                                               {"terminal_id", "-"},
                                               {"terminal_code", "-"},
                                               {"branch_id", "-"},
                                               {"terminal_status", "unregistered"}};
    EXPECT_EQ(none.values, boxes);
    EXPECT_EQ(bt::registerButtonText(true), "Registering...");
    EXPECT_EQ(bt::registerButtonText(false), "Register This Device");
}

TEST(BranchTerminalRules, TheRegisterDialogPreselectsMainWhereverItIsListed) {
    // Builds a row with the three fields these cases vary.
    const auto branch = [](const QString& id, const QString& name, const QString& status) {
        return QVariantMap{{"id", id}, {"name", name}, {"status", status}};
    };
    struct Case {
        QList<QVariantMap> branches;
        QStringList offered;
        QString preselected;
    };
    // Inactive branches are not offered. MAIN is preselected even in second place; when it is
    // inactive the first offered branch takes over, so the third row gives "b-1". With nothing to
    // offer the preselection is empty.
    const QList<Case> cases{
        {{branch("b-1", "Aurora", "active"), branch("MAIN", "Main Branch", "active")}, {"b-1", "MAIN"}, "MAIN"},
        {{branch("MAIN", "Main Branch", "active"), branch("b-1", "Aurora", "active")}, {"MAIN", "b-1"}, "MAIN"},
        {{branch("MAIN", "Main Branch", "inactive"), branch("b-1", "Aurora", "active")}, {"b-1"}, "b-1"},
        {{branch("b-2", "Baguio", "inactive")}, {}, ""},
    };
    for (const Case& c : cases) {
        const auto choices = bt::registerBranchChoices(c.branches);
        EXPECT_EQ(values(choices), c.offered);
        // The preselection is worked out from the offered choices, not from the rows, so it cannot
        // name a branch that was filtered out.
        EXPECT_EQ(bt::registerPreselectedBranch(choices), c.preselected);
    }
}

TEST(BranchTerminalRules, TheTerminalEditorsChoices) {
    // For MAIN just "s-1" remains: "s-2" is inactive and "s-3" belongs to another branch. The
    // label joins prefix, branch and terminal, as in "SI-MAIN-001".
    const QList<QVariantMap> series{
        {{"id", "s-1"}, {"prefix", "SI"}, {"branch_id", "MAIN"}, {"terminal_id", "001"}, {"status", "active"}},
        {{"id", "s-2"}, {"prefix", "SI"}, {"branch_id", "MAIN"}, {"terminal_id", "002"}, {"status", "inactive"}},
        {{"id", "s-3"}, {"prefix", "OR"}, {"branch_id", "NORTH"}, {"terminal_id", "001"}, {"status", "active"}}};
    EXPECT_EQ(values(bt::seriesChoices(series, "MAIN")), QStringList({"", "s-1"}));
    EXPECT_EQ(labels(bt::seriesChoices(series, "MAIN")), QStringList({"Not assigned", "SI-MAIN-001"}));
    EXPECT_EQ(values(bt::seriesChoices(series, "NORTH")), QStringList({"", "s-3"}));
    // Without a branch no series fits, but the empty entry stays, so a terminal can still be saved
    // as not assigned.
    EXPECT_EQ(values(bt::seriesChoices(series, "")), QStringList({""}));

    // A status the editor already offers is not added again; an unknown one is put in front, as
    // the next check shows.
    EXPECT_EQ(values(bt::statusChoices("inactive")), QStringList({"online", "offline", "inactive", "disabled"}));
    // A stored status the editor does not offer stays the value.
    EXPECT_EQ(values(bt::statusChoices("active")),
              QStringList({"active", "online", "offline", "inactive", "disabled"}));

    // Compared with the service's own list, so a device type added there and not here fails the
    // test.
    EXPECT_EQ(values(bt::deviceTypeChoices()), BranchTerminalService::deviceTypes());
    EXPECT_EQ(bt::deviceTypeChoices().at(1).label, "Cashier Pos");
    EXPECT_EQ(labels(bt::roleChoices()),
              QStringList({"Any allowed role", "Owner", "Admin", "Manager", "Cashier", "Auditor", "Viewer"}));
    User ana;
    ana.id = "u-ana";
    ana.name = "Ana";
    // The first entry has an empty value and stands for no restriction, so users follow from the
    // second place on.
    EXPECT_EQ(values(bt::cashierChoices({ana})), QStringList({"", "u-ana"}));
    EXPECT_EQ(labels(bt::cashierChoices({ana})), QStringList({"Any allowed user", "Ana"}));
}

// A toggle removes a key that is present and appends one that is not. Toggling "reports" twice
// therefore does not restore its place: it leaves the front and returns behind "pos_sales".
TEST(BranchTerminalRules, ModuleKeysKeepTheStoredOrderThenTheOrderOfSelection) {
    struct Case {
        QString stored;
        QStringList toggles;
        QStringList keys;
    };
    // Stored text that is not a JSON array starts with nothing selected and raises no error. In
    // the last row "a" is added, "b" is added and "a" is removed again, which leaves "b".
    const QList<Case> cases{
        {R"(["reports","pos_sales"])", {"inventory", "customers"}, {"reports", "pos_sales", "inventory", "customers"}},
        {R"(["reports","pos_sales"])", {"reports", "reports"}, {"pos_sales", "reports"}},
        {R"({"reports":true})", {"settings"}, {"settings"}},  // not an array: none selected
        {"not json", {}, {}},
        {"", {"a", "b", "a"}, {"b"}},
    };
    for (const Case& c : cases) {
        bt::ModuleSelection selection(c.stored);
        for (const QString& key : c.toggles) selection.toggle(key);
        EXPECT_EQ(selection.keys(), c.keys) << c.stored.toStdString();
    }
}

// Raw uniqueness errors of the database are turned into advice, told apart by the table and column
// they name. A text that matches no rule is passed on unchanged, as the last check shows.
TEST(BranchTerminalRules, FailuresAreWordedForTheUser) {
    EXPECT_TRUE(bt::failureMessage("UNIQUE constraint failed: terminals.code").startsWith("Terminal already exists."));
    // The service's own message for an existing terminal has to lead to the same advice as the
    // database error.
    EXPECT_TRUE(bt::failureMessage(BranchTerminalService::kTerminalExists).contains("Repair Terminal Registration"));
    EXPECT_EQ(bt::failureMessage("UNIQUE constraint failed: branches.code"),
              "Branch already exists. Use Repair Terminal Registration to reuse it.");
    EXPECT_EQ(bt::failureMessage("Unsupported device type."), "Unsupported device type.");
}

TEST(BranchTerminalRules, OnlyDisablingAndResettingAsk) {
    QStringList asking;
    // The loop goes over the real menu and not over a fixed list, so a new entry that asks for
    // confirmation fails the test until it is listed here.
    for (const DropDownChoice& entry : bt::actionMenu())
        if (bt::needsConfirmation(entry.value)) asking << entry.value;
    EXPECT_EQ(asking, QStringList({"disable_device", "reset_device"}));
    // The menu is checked in full and in order, so the two actions that ask stay at its end.
    EXPECT_EQ(labels(bt::actionMenu()),
              QStringList({"Edit Terminal", "Refresh Sync", "Force Logout", "Disable Device", "Reset Device"}));
    EXPECT_EQ(bt::addButtonText(bt::Tab::branches), "Add Branch");
    EXPECT_EQ(bt::addButtonText(bt::Tab::terminals), "Add Terminal");
}
