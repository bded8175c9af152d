/*
 * Checks that free spellings of a role reduce to one stored key, and that a readable label can be
 * made from either form. Custom roles pass through the same steps but are reported as unknown.
 */
#include <gtest/gtest.h>

#include "models/role_registry.h"
#include "support/qt_printers.h"

using namespace qpos;

TEST(RoleRegistryTest, NormalizeTurnsAnySpellingIntoItsKey) {
    struct Case {
        const char* text;
        const char* key;
        bool known;
    };
    // Aliases map onto a built-in key, while other text is lowercased and joined with underscores.
    // The run " - " in Head - Chef becomes a single underscore, yet the two underscores already in
    // night__shift are kept.
    const Case cases[] = {
        {"Store Admin", "admin", true},
        {"super-admin", "admin", true},
        {"QUORVELADMIN", "admin", true},
        {"  admin  ", "admin", true},
        {"KDS", "kitchen", true},
        {"Kitchen Display", "kitchen", true},
        {"Order-Display", "order_display", true},
        {"Laundry", "laundry_cashier", true},
        {"queue counter", "queue_counter", true},
        {"Owner", "owner", true},
        {"Inventory Clerk", "inventory_clerk", false},
        {"Head - Chef", "head_chef", false},
        {"night__shift", "night__shift", false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RoleRegistry::normalize(QString::fromUtf8(c.text)), QString::fromUtf8(c.key));
        EXPECT_EQ(RoleRegistry::isKnown(QString::fromUtf8(c.text)), c.known);
    }
}

TEST(RoleRegistryTest, LabelsOfKnownAndCustomRoles) {
    // Labels go through the key first, so laundry prints as Laundry Cashier. The doubled
    // underscore of night__shift gives one space.
    const std::pair<const char*, const char*> cases[] = {
        {"inventory_clerk", "Inventory Clerk"}, {"night__shift", "Night Shift"},    {"laundry", "Laundry Cashier"},
        {"Head - Chef", "Head Chef"},           {"queue_counter", "Queue Counter"}, {"owner", "Owner"},
    };
    for (const auto& [text, label] : cases)
        EXPECT_EQ(RoleRegistry::label(QString::fromUtf8(text)), QString::fromUtf8(label));
    EXPECT_EQ(RoleRegistry::keys().size(), 11);
    // Callers see the keys in a set order that starts with owner.
    EXPECT_EQ(RoleRegistry::keys().first(), QStringLiteral("owner"));
}
