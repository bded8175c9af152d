/*
 * Checks how the settings screen finds its way: which categories a user gets, where a category,
 * search hit or hub card leads, and how many columns fit a given width. A role is first turned
 * into a viewer, the viewer into a category list, and a wanted category is then resolved against
 * that list. Search takes no viewer, so a hit may name a category the user lacks, and the fallback
 * of shownCategory has to catch it. The helpers reduce lists to keys or titles, which makes both
 * content and order comparable.
 */
#include "viewmodels/settings_navigation.h"

#include <gtest/gtest.h>

#include "viewmodels/settings_modules.h"
#include "viewmodels/settings_store_rules.h"

using namespace qpos;
namespace nav = qpos::settings_nav;

namespace {

// Keeps list order, so comparing the result also checks the sequence of the categories.
QStringList navKeysOf(const QList<nav::Category>& list) {
    QStringList out;
    for (const auto& c : list) out << c.key;
    return out;
}

QStringList navTitlesOf(const QList<nav::SearchEntry>& list) {
    QStringList out;
    for (const auto& e : list) out << e.title;
    return out;
}

// Overload for hub cards; the type of the list picks the right one, and both return titles in list
// order.
QStringList navTitlesOf(const QList<nav::HubCard>& list) {
    QStringList out;
    for (const auto& c : list) out << c.title;
    return out;
}

}  // namespace

// The admin flag or the owner role gives the admin view, a manager gets neither view flag, and the
// remaining roles listed here are limited. Case and surrounding spaces in the role do not matter,
// as " Owner " and "Staff" show.
TEST(SettingsNavigationTest, ViewerClassesAndTheirCategories) {
    struct Case {
        bool isAdmin;
        const char* role;
        bool admin, limited;
    };
    for (const Case& c : {Case{true, "admin", true, false}, Case{false, " Owner ", true, false},
                          Case{false, "manager", false, false}, Case{false, "cashier", false, true},
                          Case{false, "Staff", false, true}, Case{false, "kitchen", false, true}}) {
        const nav::Viewer v = nav::viewerFor(c.isAdmin, QString::fromLatin1(c.role));
        EXPECT_EQ(v.adminView, c.admin) << c.role;
        EXPECT_EQ(v.limitedView, c.limited) << c.role;
    }
    // The braces set adminView first and limitedView second, so this is the limited viewer, who is
    // left with the printer category alone.
    EXPECT_EQ(navKeysOf(nav::categories({false, true})), QStringList{"printer"});
    const QStringList manager = navKeysOf(nav::categories({false, false}));
    EXPECT_EQ(manager.size(), 12);
    EXPECT_FALSE(manager.contains("compliance"));
    const QStringList owner = navKeysOf(nav::categories({true, false}));
    // Also proves that both keys are present: indexOf gives -1 for a missing key, and with
    // "overview" in first place no such result could satisfy this equation.
    EXPECT_EQ(owner.indexOf("compliance"), owner.indexOf("backup") + 1);
    EXPECT_EQ(owner.first(), "overview");
    EXPECT_EQ(owner.last(), "advanced");

    // A category the list lacks falls back to its first.
    EXPECT_EQ(nav::shownCategory("compliance", nav::categories({false, false})), "overview");
    EXPECT_EQ(nav::shownCategory("overview", nav::categories({false, true})), "printer");
    EXPECT_EQ(nav::shownCategory("modules", nav::categories({true, false})), "modules");
}

// The scope tells whether a setting belongs to this device or to the account. Both printer keys
// share one route, and a category without a route gives an empty string.
TEST(SettingsNavigationTest, ScopesAndPrinterRoutes) {
    for (const char* key : {"printer", "printer_drawer", "appearance_notifications", "backup", "advanced"})
        EXPECT_EQ(nav::scopeLabel(nav::categoryScope(key)), "Local Device Setting") << key;
    for (const char* key : {"overview", "store", "receipt", "modules", "compliance", "sync_backend"})
        EXPECT_EQ(nav::scopeLabel(nav::categoryScope(key)), "Account / Cloud Setting") << key;
    EXPECT_EQ(nav::categoryRoute("printer_drawer"), "/printer-setup");
    EXPECT_EQ(nav::categoryRoute("printer"), "/printer-setup");
    EXPECT_EQ(nav::categoryRoute("store"), "");
}

TEST(SettingsNavigationTest, SearchFindsEntriesOfCategoriesTheUserLacks) {
    struct Case {
        // Upper and lower case and surrounding spaces make no difference to a query, and one that
        // is blank after trimming finds nothing.
        const char* query;
        // Expected titles in index order. "ash" lists Users although that title lacks the letters,
        // so the hit comes from its section or description. "a" stops at six titles because of the
        // limit.
        QStringList titles;
    };
    // A query is found anywhere in the title, section or description; the
    // first six found are listed in index order.
    for (const Case& c :
         {Case{"bir", {"BIR profile and invoice"}}, Case{"TIN", {"Store name and contact", "BIR profile and invoice"}},
          Case{" GCASH ", {"Payment methods"}}, Case{"printer", {"Printer setup", "Cash drawer"}},
          Case{"ash", {"Users", "Payment methods", "Printer setup", "Cash drawer"}},
          Case{"queue", {"Queueing and kiosk"}}, Case{"kiosk", {"Queueing and kiosk", "Self-service kiosk"}},
          Case{"zzz", {}}, Case{"  ", {}},
          Case{"a",
               {"Store name and contact", "Users", "Roles and permissions", "Payment methods", "Printer setup",
                "Cash drawer"}}}) {
        EXPECT_EQ(navTitlesOf(nav::searchResults(QString::fromLatin1(c.query))), c.titles) << c.query;
    }
    // "TIN" has two hits and the BIR entry is the second, hence last().
    EXPECT_TRUE(nav::searchResults("TIN").last().description.contains("(shown in BIR-Ready mode)"));
    // Queueing is switched on by the compliance configuration's store type:
    // its entry and its card open that drop-down, not the modules.
    const nav::SearchEntry queue = nav::searchResults("queue").first();
    EXPECT_EQ(queue.category, "compliance");
    EXPECT_EQ(queue.section, "Compliance");
    EXPECT_EQ(queue.focus, QString(nav::kStoreTypeControl));
    // The hub card must lead to the same category and the same control as the search entry above.
    for (const nav::HubCard& card : nav::hubCardsFor(nav::hubCards(true), "queue")) {
        EXPECT_EQ(card.title, "Queueing");
        EXPECT_EQ(card.category, "compliance");
        EXPECT_EQ(card.focus, QString(nav::kStoreTypeControl));
    }
    // "kiosk" has two hits; the last one is the self-service kiosk, which has a route of its own.
    EXPECT_EQ(nav::entryRoute(nav::searchResults("kiosk").last()), "/branch-terminals");
    const nav::SearchEntry bir = nav::searchResults("bir").first();
    EXPECT_EQ(bir.category, "compliance");
    // A manager can find this entry but has no compliance category, so opening it ends at the
    // overview.
    EXPECT_EQ(nav::shownCategory(bir.category, nav::categories({false, false})), "overview");
    EXPECT_EQ(nav::entryRoute(nav::searchResults("Users").first()), "/user-management");
    EXPECT_EQ(nav::entryRoute(nav::searchResults("cash drawer").first()), "/printer-setup");
    EXPECT_EQ(nav::entryRoute(nav::searchResults("backup").first()), "");
    // The message quotes the query after trimming it.
    EXPECT_EQ(nav::noResultText(" zzz "), "No settings found for \"zzz\".");
}

// The flag adds exactly one card, Compliance, which takes the hub from 16 cards to 17. A blank
// query keeps every card, unlike the search, where it finds nothing.
TEST(SettingsNavigationTest, HubCardsQueryAndStatus) {
    EXPECT_FALSE(navTitlesOf(nav::hubCards(false)).contains("Compliance"));
    EXPECT_EQ(navTitlesOf(nav::hubCards(true)).size(), 17);
    EXPECT_EQ(navTitlesOf(nav::hubCardsFor(nav::hubCards(true), "gcash")), QStringList{"Payment Methods"});
    EXPECT_TRUE(nav::hubCardsFor(nav::hubCards(true), "nothing like this").isEmpty());
    EXPECT_EQ(nav::hubCardsFor(nav::hubCards(false), "").size(), 16);

    // The two counts stay fixed for all rows, while the loop below changes only the printer and
    // laundry flags.
    nav::HubFacts facts;
    facts.enabledPaymentMethods = 5;
    facts.enabledModules = 7;
    struct Case {
        const char* title;
        bool printer, laundry;
        const char* text;
        // Attention is raised for a printer that is not connected and for laundry that is off. A
        // card without a status of its own, such as Store, has empty text and no attention.
        bool attention;
    };
    for (const Case& c :
         {Case{"Printer", false, false, "Setup required", true}, Case{"Printer", true, false, "Connected", false},
          Case{"Payment Methods", false, false, "5 enabled", false}, Case{"Modules", false, false, "7 enabled", false},
          Case{"Laundry", false, false, "Disabled", true}, Case{"Laundry", false, true, "Enabled", false},
          Case{"Queueing", false, false, "Available", false}, Case{"Store", false, false, "", false}}) {
        facts.printerConnected = c.printer;
        facts.laundryOn = c.laundry;
        const nav::HubStatus s = nav::hubStatus(QString::fromLatin1(c.title), facts);
        EXPECT_EQ(s.text, c.text) << c.title;
        EXPECT_EQ(s.attention, c.attention) << c.title;
    }
}

// Widths are tested in pairs on both sides of a limit: the hub has 4 columns from 1180, 2 from 760
// and 1 below that.
TEST(SettingsNavigationTest, BreakpointsOfTheHubPanelsAndModules) {
    struct Width {
        int width, columns;
    };
    for (const Width& w : {Width{1180, 4}, Width{1179, 2}, Width{760, 2}, Width{759, 1}})
        EXPECT_EQ(nav::hubColumns(w.width), w.columns) << w.width;
    EXPECT_TRUE(nav::panelsSideBySide(920));
    EXPECT_FALSE(nav::panelsSideBySide(919));
    struct Grid {
        int section, window, columns;
    };
    // The section width alone does not settle the number of columns: a section of 700 gets 2 in a
    // window of 1300 but 1 in a window of 1000. Both widths must therefore be passed.
    for (const Grid& g : {Grid{700, 1300, 2}, Grid{700, 1000, 1}, Grid{1180, 1366, 3}, Grid{760, 1000, 2},
                          Grid{679, 1366, 1}, Grid{680, 700, 2}})
        EXPECT_EQ(nav::moduleColumns(g.section, g.window), g.columns) << g.section << " in " << g.window;
    EXPECT_DOUBLE_EQ(settings_modules::tileAspect(2, true), 3.6);
    EXPECT_DOUBLE_EQ(settings_modules::tileAspect(1, false), 3.8);
    EXPECT_TRUE(nav::twoColumnFields(1120, false));
    EXPECT_FALSE(nav::twoColumnFields(1119, false));
    // The second argument rules out two columns at any width tested, even at 1400, well above the
    // limit of 1120.
    EXPECT_FALSE(nav::twoColumnFields(1400, true));
}

// A category without a phone title gives an empty optional, so callers must check before reading
// it. The logo line shows only the file name, cut after the last separator, and has to cope with
// both backslashes and forward slashes.
TEST(SettingsNavigationTest, PhoneSectionTitlesAndLogoLine) {
    EXPECT_EQ(nav::phoneSectionTitle("printer_drawer"), "Printer & Cash Drawer");
    EXPECT_EQ(nav::phoneSectionTitle("modules"), "Business Modules");
    EXPECT_FALSE(nav::phoneSectionTitle("users_permissions").has_value());
    EXPECT_EQ(settings_store::logoStatusLine(""), "No logo uploaded. Recommended: PNG or JPG under 2MB.");
    EXPECT_EQ(settings_store::logoStatusLine("C:\\Data\\receipt\\logo\\receipt_logo_1718000000000.png"),
              "Logo uploaded: receipt_logo_1718000000000.png");
    EXPECT_EQ(settings_store::logoStatusLine("/data/receipt/logo/receipt_logo_1.jpg"),
              "Logo uploaded: receipt_logo_1.jpg");
}
