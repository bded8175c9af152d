/*
 * Checks how function keys are mapped to action ids, and how that map survives being stored as
 * JSON text. The first two tests pin the static tables, while the later ones pass text or maps
 * through a service and compare what loads with the defaults plus a few named changes. Expected
 * maps start from the service's own defaults, so a wrong default shows only in the tests that
 * spell the table out. Tests that store something make their own in-memory store, so no saved text
 * carries over.
 */
#include <gtest/gtest.h>

#include <optional>

#include "platform/preference_store.h"
#include "services/shortcut_service.h"
#include "support/qt_printers.h"

using namespace qpos;

namespace qpos {
// GoogleTest finds this by the printed type's namespace, so it has to sit in qpos. A failed
// comparison then reads like {F1=payment, F2=barcode_focus}.
void PrintTo(const ShortcutAssignments& map, std::ostream* os) {
    QStringList parts;
    for (const auto& [key, id] : map) parts << key + QLatin1Char('=') + id;
    *os << '{' << parts.join(QStringLiteral(", ")).toStdString() << '}';
}
}  // namespace qpos

namespace {

// The default map with some keys changed.
ShortcutAssignments defaultsWith(std::initializer_list<std::pair<QString, QString>> changes) {
    // Starting from the complete map lets a case name only what differs: {{"F12", "none"}} changes
    // F12 from logout and leaves the other eleven keys alone.
    ShortcutAssignments map = ShortcutService::defaultAssignments();
    for (const auto& [key, id] : changes) map.insert(key, id);
    return map;
}

}  // namespace

TEST(ShortcutServiceTest, ActionsAndDefaultsInTheirFixedOrder) {
    QStringList ids, confirmed;
    for (const PosShortcutAction& a : ShortcutService::actions()) {
        ids << a.id;
        if (a.requiresConfirmation) confirmed << a.id;
    }
    EXPECT_EQ(ids, QStringList({"none", "search_product", "barcode_focus", "new_sale", "hold_order", "recall_hold",
                                "discount", "customer_select", "payment", "print_receipt", "clear_cart",
                                "toggle_fullscreen", "logout"}));
    EXPECT_EQ(confirmed, QStringList({"new_sale", "clear_cart", "logout"}));

    const ShortcutAssignments defaults = ShortcutService::defaultAssignments();
    // The lists are compared by position, so the order counts as well as the names.
    EXPECT_EQ(defaults.keys(), ShortcutService::keyNames());
    QStringList values;
    for (const auto& entry : defaults) values << entry.second;
    // Each value belongs to the key at the same position, from F1 with none to F12 with logout.
    // search_product is the one action without a default key.
    EXPECT_EQ(values,
              QStringList({"none", "barcode_focus", "customer_select", "discount", "recall_hold", "hold_order",
                           "new_sale", "clear_cart", "payment", "print_receipt", "toggle_fullscreen", "logout"}));
}

TEST(ShortcutServiceTest, ActionByIdFallsBackToNoAction) {
    EXPECT_EQ(ShortcutService::actionById("clear_cart").label, "Clear Cart");
    EXPECT_TRUE(ShortcutService::actionById("clear_cart").requiresConfirmation);
    EXPECT_EQ(ShortcutService::actionById("toggle_fullscreen").label, "Full Screen / Layout");
    // Ids match exactly: a capital letter or a leading space is enough to get the fallback.
    for (const char* unknown : {"bogus", "", "Payment", " payment"}) {
        const PosShortcutAction a = ShortcutService::actionById(unknown);
        EXPECT_EQ(a.id, "none") << unknown;
        EXPECT_EQ(a.label, "No action") << unknown;
        EXPECT_FALSE(a.requiresConfirmation) << unknown;
    }
}

TEST(ShortcutServiceTest, LoadMendsWhatIsStored) {
    struct Case {
        const char* name;
        std::optional<QString> stored;
        ShortcutAssignments expected;
    };
    const ShortcutAssignments defaults = ShortcutService::defaultAssignments();
    // Mending works member by member once the text is an object: with F2 as "bogus" and F3 as 5,
    // F1 still becomes payment. Text that is not a complete object gives the defaults as a whole.
    const std::vector<Case> cases = {
        {"nothing stored", std::nullopt, defaults},
        {"blank text", QStringLiteral("  \n "), defaults},
        {"empty object", QStringLiteral("{}"), defaults},
        {"unknown id and a number keep their defaults", QStringLiteral(R"({"F1":"payment","F2":"bogus","F3":5})"),
         defaultsWith({{"F1", "payment"}})},
        {"array", QStringLiteral(R"(["payment","none"])"), defaults},
        {"number", QStringLiteral("5"), defaults},
        {"unparsable", QStringLiteral(R"({"F1":"payment")"), defaults},
        {"none disables a key", QStringLiteral(R"({"F12":"none"})"), defaultsWith({{"F12", "none"}})},
        {"F1 payment", QStringLiteral(R"({"F1":"payment"})"), defaultsWith({{"F1", "payment"}})},
        {"other members, nulls, flags and nested values are ignored",
         QStringLiteral(
             R"({"F13":"payment","f4":"payment","F4":null,"F5":true,"F6":{"id":"payment"},"F7":["new_sale"],)"
             R"("F8":"search_product"})"),
         defaultsWith({{"F8", "search_product"}})},
        {"keys stored out of order load in order", QStringLiteral(R"({"F11":"logout","F2":"payment"})"),
         defaultsWith({{"F11", "logout"}, {"F2", "payment"}})},
    };
    for (const Case& c : cases) {
        InMemoryPreferenceStore store;
        // Writing straight to the store allows text that saveAssignments would not produce.
        if (c.stored) store.setValue(ShortcutService::kPreferenceKey, *c.stored);
        const ShortcutAssignments loaded = ShortcutService(&store).loadAssignments();
        EXPECT_EQ(loaded, c.expected) << c.name;
        EXPECT_EQ(loaded.keys(), ShortcutService::keyNames()) << c.name;
    }
}

TEST(ShortcutServiceTest, SaveThenLoadRoundTripsInKeyOrder) {
    InMemoryPreferenceStore store;
    ShortcutService service(&store);
    ShortcutAssignments map = defaultsWith({{"F1", "payment"}, {"F9", "payment"}, {"F12", "none"}});
    service.saveAssignments(map);
    // The key is spelled out here so that a changed constant fails the test. QJsonObject sorts
    // names as text and would put F10 before F2, so the expected order needs more than writing out
    // such an object.
    EXPECT_EQ(store.value("pos_shortcut_assignments_v1"),
              QStringLiteral(R"({"F1":"payment","F2":"barcode_focus","F3":"customer_select","F4":"discount",)"
                             R"("F5":"recall_hold","F6":"hold_order","F7":"new_sale","F8":"clear_cart",)"
                             R"("F9":"payment","F10":"print_receipt","F11":"toggle_fullscreen","F12":"none"})"));
    EXPECT_EQ(service.loadAssignments(), map);
    // A second save replaces the text; another instance over the same store reads it.
    service.saveAssignments(ShortcutService::defaultAssignments());
    EXPECT_EQ(ShortcutService(&store).loadAssignments(), ShortcutService::defaultAssignments());
    EXPECT_EQ(store.size(), 1);
}

TEST(ShortcutServiceTest, WithoutAStoreDefaultsAndNoSave) {
    ShortcutService service(nullptr);
    service.saveAssignments(defaultsWith({{"F1", "payment"}}));
    // The map just passed to the save must not show up here: without a store, nothing is
    // remembered.
    EXPECT_EQ(service.loadAssignments(), ShortcutService::defaultAssignments());
}
