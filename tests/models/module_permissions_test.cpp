/*
 * Turns stored permission values of several shapes into a map of 47 module flags, picks default
 * maps by role name, and writes a map back as JSON. The normalize cases run the map reader and
 * hasExplicitModuleMap on the same input, so both answers are pinned together. The last test sends
 * a role's defaults through encode and then normalize, which must give back an equal map.
 */
#include <gtest/gtest.h>
#include <QJsonDocument>
#include <QJsonObject>

#include "models/module_permissions.h"
#include "support/qt_printers.h"

using namespace qpos;

namespace {
// Walks keys() and not the map, so the result has the fixed key order and can be compared with a
// plain list.
QStringList enabled(const ModuleMap& m) {
    QStringList on;
    for (const QString& k : ModulePermissions::keys())
        if (m.value(k)) on << k;
    return on;
}
}  // namespace

TEST(ModulePermissionsTest, NormalizeReadsEveryAcceptedShape) {
    struct Case {
        QVariant value;
        QStringList on;
        // Independent of the flags: {"unknown_key":true} counts as explicit though it switches
        // nothing on, while {} does not.
        bool explicitMap;
    };
    const QList<Case> cases = {
        {QVariant(QString()), {}, false},
        {QVariant("not json"), {}, false},
        {QVariant("[\"pos_sales\"]"), {}, false},
        {QVariant("{}"), {}, false},
        {QVariant(R"({"modules":{"pos_sales":"on","reports":1}})"), {"pos_sales", "reports"}, true},
        {QVariant(R"({"data":{"module_permissions":{"inventory":"yes"}}})"), {"inventory"}, true},
        {QVariant(R"({"pos_sales":"maybe","products":true})"), {"products"}, true},
        {QVariant(R"({"unknown_key":true})"), {}, true},
        {QVariant(R"({"modules":["pos_sales","reports"]})"), {}, true},
        {QVariant(QVariantMap{{"customers", "enabled"}, {"settings", 0}}), {"customers"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        const ModuleMap m = ModulePermissions::normalize(c.value);
        // Unreadable input still yields the full key set with the flags off, not an empty map.
        EXPECT_EQ(m.size(), 47);
        EXPECT_EQ(enabled(m), c.on);
        EXPECT_EQ(ModulePermissions::hasExplicitModuleMap(c.value), c.explicitMap);
    }
}

TEST(ModulePermissionsTest, RoleDefaults) {
    EXPECT_EQ(enabled(ModulePermissions::localRoleDefaults("Store Admin")).size(), 47);
    EXPECT_EQ(enabled(ModulePermissions::localRoleDefaults("manager")).size(), 47);
    const QStringList five = {"pos_sales", "sales_history", "customers", "open_bills", "receipt_printer"};
    EXPECT_EQ(enabled(ModulePermissions::localRoleDefaults("Owner")), five);
    EXPECT_EQ(enabled(ModulePermissions::localRoleDefaults("Head Chef")), five);
    EXPECT_EQ(enabled(ModulePermissions::localRoleDefaults("KDS")),
              QStringList({"kitchen_display", "receipt_printer"}));
    EXPECT_EQ(enabled(ModulePermissions::localRoleDefaults("laundry")).size(), 6);
}

TEST(ModulePermissionsTest, EncodeWritesAllKeysInOrderAndRoundTrips) {
    const QString empty = ModulePermissions::encode({});
    EXPECT_TRUE(empty.startsWith(R"({"pos_sales":false,"products":false,"sales_history":false)"));
    EXPECT_FALSE(empty.contains(' '));
    EXPECT_EQ(QJsonDocument::fromJson(empty.toUtf8()).object().size(), 47);

    ModuleMap m = ModulePermissions::localRoleDefaults("laundry");
    m.insert("not_a_module", true);
    const QString text = ModulePermissions::encode(m);
    EXPECT_FALSE(text.contains("not_a_module"));
    // encode left this key out of the text, so normalize cannot return it and the comparison below
    // would fail with it present.
    m.remove("not_a_module");
    EXPECT_EQ(ModulePermissions::normalize(text), m);
    EXPECT_FALSE(ModulePermissions::isEnabled(m, "missing"));
}
