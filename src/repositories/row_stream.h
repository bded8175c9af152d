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
void forEachRow(AppDatabase& db, const QString& sql, const QVariantList& args, OnRow&& onRow);

// The same stream for a reader of a few columns by position: `onRow` gets
// the query standing on each row (read it with value(i); do not move it).
template <typename OnRow>
void forEachQueryRow(AppDatabase& db, const QString& sql, const QVariantList& args, OnRow&& onRow) {
    QSqlQuery q(db.instance().connection());
    q.setForwardOnly(true);
    const auto fail = [&] { throwDatabaseFailure(q.lastError().databaseText(), sql); };
    if (!q.prepare(sql)) fail();
    for (int i = 0; i < args.size(); ++i) q.bindValue(i, args.at(i));
    if (!q.exec()) fail();
    while (q.next()) onRow(std::as_const(q));
    if (q.lastError().isValid()) fail();
}

template <typename OnRow>
void forEachRow(AppDatabase& db, const QString& sql, const QVariantList& args, OnRow&& onRow) {
    QVariantMap row;
    std::vector<QVariantMap::iterator> cells;
    bool named = false;
    forEachQueryRow(db, sql, args, [&](const QSqlQuery& q) {
        if (!named) {
            const QSqlRecord rec = q.record();
            cells.reserve(rec.count());
            for (int i = 0; i < rec.count(); ++i) cells.push_back(row.insert(rec.fieldName(i), QVariant()));
            named = true;
        }
        for (int i = 0; i < int(cells.size()); ++i) *cells[i] = q.value(i);
        onRow(std::as_const(row));
    });
}

}  // namespace qpos
