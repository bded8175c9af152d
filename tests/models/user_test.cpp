#include <gtest/gtest.h>

#include "models/user.h"
#include "support/qt_printers.h"
#include "utils/app_error.h"
#include "support/temp_app_data.h"

using namespace qpos;

namespace {
QVariantMap minimalRow() {
    return {{"id", "u1"}, {"name", "Ana"}, {"username", "ana"}, {"password", "x"}, {"role", "cashier"}};
}
}  // namespace

TEST(UserTest, StoredFlagsReadLeniently) {
    const std::pair<QVariant, bool> cases[] = {
        {QVariant(), true},          {QVariant(0), false},         {QVariant(2), true},
        {QVariant(true), true},      {QVariant(false), false},     {QVariant("inactive"), false},
        {QVariant(" No "), false},   {QVariant("maybe"), true},    {QVariant(""), true},
        {QVariant("active"), true},  {QVariant("FALSE"), false},   {QVariant("0"), false},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value.toString().toStdString());
        EXPECT_EQ(User::boolFromDb(value), expected);
    }
}

TEST(UserTest, MissingColumnsTakeTheirDefaultsAndToMapWritesThem) {
    QVariantMap row = minimalRow();
    row.insert("module_permissions_json", QVariant());
    row.insert("is_active", "inactive");
    const User u = User::fromMap(row);
    EXPECT_FALSE(u.isActive);
    EXPECT_EQ(u.source, "local");
    EXPECT_EQ(u.backendStatus, "active");
    EXPECT_EQ(u.credentialStatus, "unknown");
    EXPECT_FALSE(u.pin.has_value());
    const QVariantMap out = u.toMap();
    // Every column of the users table, nothing else.
    QStringList keys = out.keys(), columns = test::freshTableColumns("users");
    keys.sort();
    columns.sort();
    EXPECT_EQ(keys, columns);
    EXPECT_EQ(out.value("module_permissions_json").toString(), "{}");
    EXPECT_EQ(out.value("permissions_json").toString(), "[]");
    EXPECT_TRUE(out.value("pin").isNull());
    EXPECT_EQ(out.value("is_active").toInt(), 0);
    EXPECT_EQ(out.value("sync_enabled").toInt(), 1);
}

TEST(UserTest, RequiredColumnsMustBePresent) {
    for (const char* column : {"id", "name", "username", "password", "role"}) {
        QVariantMap row = minimalRow();
        row.remove(QString::fromLatin1(column));
        EXPECT_THROW(User::fromMap(row), AppError) << column;
    }
}

TEST(UserTest, CopyWithReplacesOnlyGivenFields) {
    const User u = User::fromMap(minimalRow());
    UserChanges c;
    c.password = "new";
    c.isActive = false;
    const User v = u.copyWith(c);
    EXPECT_EQ(v.password, "new");
    EXPECT_FALSE(v.isActive);
    EXPECT_EQ(v.role, "cashier");
    EXPECT_EQ(u.copyWith({}).toMap(), u.toMap());
}
