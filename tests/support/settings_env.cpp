/*
 * Wires a settings repository to the fixture's database, session, audit trail and clock, with ids
 * uuid-1, uuid-2 and so on; count puts its where text into the SQL as written.
 */
#include "support/settings_env.h"

namespace qpos::test {

SettingsEnv::SettingsEnv()
    : repository(
          fresh.db(), session, audit, [this] { return QStringLiteral("uuid-%1").arg(++uuidCount); }, &clock) {}

int SettingsEnv::count(const QString& table, const QString& where) {
    return sql()
        .scalar(QStringLiteral("SELECT COUNT(*) FROM %1%2")
                    .arg(SqlRunner::quoteIdentifier(table),
                         where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where))
        .toInt();
}

}  // namespace qpos::test
