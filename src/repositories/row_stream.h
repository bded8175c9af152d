#pragma once

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <vector>

#include "local_db/app_database.h"
#include "utils/app_error.h"

namespace qpos {

// Streams the rows of a query one at a time, so a read over every stored sale
// never holds all the row maps at once. The map handed to `onRow` is reused
// for the next row. A failing statement throws AppError (plain kind).
template <typename OnRow>
void forEachRow(AppDatabase& db, const QString& sql, const QVariantList& args, OnRow&& onRow) {
    QSqlQuery q(db.instance().connection());
    q.setForwardOnly(true);
    const auto fail = [&] {
        throw AppError::plain(QStringLiteral("DatabaseException(%1) sql '%2'").arg(q.lastError().databaseText(), sql));
    };
    if (!q.prepare(sql)) fail();
    for (int i = 0; i < args.size(); ++i) q.bindValue(i, args.at(i));
    if (!q.exec()) fail();
    const QSqlRecord rec = q.record();
    QVariantMap row;
    std::vector<QVariantMap::iterator> cells;
    cells.reserve(rec.count());
    for (int i = 0; i < rec.count(); ++i) cells.push_back(row.insert(rec.fieldName(i), QVariant()));
    while (q.next()) {
        for (int i = 0; i < rec.count(); ++i) *cells[i] = q.value(i);
        onRow(std::as_const(row));
    }
    if (q.lastError().isValid()) fail();
}

}  // namespace qpos
