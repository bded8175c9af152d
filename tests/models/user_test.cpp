/*
 * Checks how a User is read from a database row and written back. Every test starts from the same
 * minimal row, changes or drops columns and passes it through User::fromMap; the result is looked
 * at as fields, as the row toMap would store, or as the error thrown. Copying with changes is
 * checked on the same ground, by fields and by whole rows.
 */
#include <gtest/gtest.h>

#include "models/user.h"
#include "support/qt_printers.h"
#include "support/temp_app_data.h"
#include "utils/app_error.h"

using namespace qpos;

namespace {
// Holds just the five columns whose absence makes User::fromMap throw, so whatever else a test
// reads comes from a default. A column that becomes required has to be added here too, or the
// tests that read this row fail.
QVariantMap minimalRow() {
    return {{"id", "u1"}, {"name", "Ana"}, {"username", "ana"}, {"password", "x"}, {"role", "cashier"}};
}
}  // namespace

// The three flags that grant access read NULL as the column default (true)
// but never read a text they do not know as true (accessFlag; the full table
// of cases is in tests/utils/lenient_test.cpp).
TEST(UserTest, AccessFlagsNeverReadUnknownTextAsTrue) {
    const std::pair<QVariant, bool> cases[] = {
        {QVariant(), true},
        {QVariant(0), false},
        {QVariant(2), true},
        {QVariant(true), true},
        {QVariant(false), false},
        {QVariant("inactive"), false},
        {QVariant(" No "), false},
        {QVariant("maybe"), false},
        {QVariant("disabled"), false},
        {QVariant(""), false},
        {QVariant("enabled"), false},
        {QVariant("null"), false},
        {QVariant("active"), true},
        {QVariant(" YES "), true},
        {QVariant("FALSE"), false},
        {QVariant("0"), false},
        {QVariant("1"), true},
        {QVariant(QMetaType(QMetaType::QString)), true},  // an SQL NULL
    };
    for (const char* column : {"is_active", "offline_login_allowed", "sync_enabled"}) {
        for (const auto& [value, expected] : cases) {
            SCOPED_TRACE(std::string(column) + " = '" + value.toString().toStdString() + "'");
            QVariantMap row = minimalRow();
            row.insert(QString::fromLatin1(column), value);
            const User u = User::fromMap(row);
            // The last branch takes whatever is left, so a fourth column added to the list above
            // would be read from syncEnabled unless it gets a branch of its own.
            const bool read = QLatin1String(column) == QLatin1String("is_active")               ? u.isActive
                              : QLatin1String(column) == QLatin1String("offline_login_allowed") ? u.offlineLoginAllowed
                                                                                                : u.syncEnabled;
            EXPECT_EQ(read, expected);
            EXPECT_EQ(User::boolFromDb(value), expected);
            // The record writes what it read, so a stored "maybe" becomes a plain 0.
            EXPECT_EQ(u.toMap().value(QString::fromLatin1(column)).toInt(), expected ? 1 : 0);
        }
    }
}

TEST(UserTest, MissingColumnsTakeTheirDefaultsAndToMapWritesThem) {
    QVariantMap row = minimalRow();
    // A column that is there but NULL must end at its default just as an absent one does: this one
    // is written back as "{}", and permissions_json, which the row lacks, as "[]".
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
    // Only the set of names counts, not the order in which the table lists its columns.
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
    // An empty set of changes must give back an equal row, which also covers the columns not named
    // above.
    EXPECT_EQ(u.copyWith({}).toMap(), u.toMap());
}
