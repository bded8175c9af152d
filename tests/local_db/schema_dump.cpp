#include "local_db/schema_dump.h"

#include <QRegularExpression>
#include <QSet>
#include <QUuid>
#include <algorithm>

#include "utils/app_error.h"

namespace qpos::test {

namespace {

// The text is taken by value, so replace() works on a copy. Line breaks and tabs count as white
// space too: an index written over three lines gives the same line as one written on a single
// line.
QString collapse(QString sql) {
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    return sql.replace(spaces, QStringLiteral(" ")).trimmed();
}

// A column without a default shows as "-", whereas an explicit DEFAULT NULL arrives as the text
// NULL and stays visible as such.
QString shownDefault(const QVariant& value, bool normalize) {
    if (value.isNull()) return QStringLiteral("-");
    const QString text = value.toString();
    if (!normalize) return text;
    static const QRegularExpression bareWord(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    static const QSet<QString> keywords = {QStringLiteral("NULL"),         QStringLiteral("TRUE"),
                                           QStringLiteral("FALSE"),        QStringLiteral("CURRENT_TIME"),
                                           QStringLiteral("CURRENT_DATE"), QStringLiteral("CURRENT_TIMESTAMP")};
    // With normalizing on, normal becomes 'normal'. Numbers and text already in quotes do not
    // match the pattern, and keywords such as CURRENT_TIMESTAMP are kept bare because quoting
    // would turn them into plain strings.
    if (bareWord.match(text).hasMatch() && !keywords.contains(text.toUpper()))
        return QLatin1Char('\'') + text + QLatin1Char('\'');
    return text;
}

}  // namespace

QStringList schemaLines(SqlRunner& db, const SchemaDumpOptions& options) {
    QStringList lines;
    // An underscore is a wildcard in LIKE, so it is escaped; otherwise a table called sqliteXdata
    // would be skipped as well.
    const auto tables =
        db.select(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                                 "ESCAPE '\\' ORDER BY name"));
    for (const auto& t : tables) {
        const QString table = t.value(QStringLiteral("name")).toString();
        const QString q = SqlRunner::quoteIdentifier(table);
        lines << QStringLiteral("table %1").arg(table);
        QStringList columns;
        for (const auto& c : db.select(QStringLiteral("PRAGMA table_info(%1)").arg(q))) {
            QString line =
                QStringLiteral("%1 %2 notnull=%3 default=%4 pk=%5")
                    .arg(c.value(QStringLiteral("name")).toString(), c.value(QStringLiteral("type")).toString(),
                         c.value(QStringLiteral("notnull")).toString(),
                         shownDefault(c.value(QStringLiteral("dflt_value")), options.normalizeDefaults),
                         c.value(QStringLiteral("pk")).toString());
            // Position 7 gives the prefix "007 ". It is left out when sorting by name, since it
            // would bring back the very difference that sorting is meant to hide.
            if (!options.sortColumns)
                line.prepend(
                    QStringLiteral("%1 ").arg(c.value(QStringLiteral("cid")).toInt(), 3, 10, QLatin1Char('0')));
            // Passing both texts in one arg() call fills them in a single pass, so a default that
            // contains %1 is not expanded again.
            columns << QStringLiteral("table %1 column %2").arg(table, line);
        }
        if (options.sortColumns) columns.sort();
        lines << columns;
        QStringList autoIndexes;
        for (const auto& i : db.select(QStringLiteral("PRAGMA index_list(%1)").arg(q))) {
            const QString origin = i.value(QStringLiteral("origin")).toString();
            if (origin == QLatin1String("c")) continue;  // explicit indexes are listed with their SQL
            // The name serves to look up the columns and is not printed, because SQLite numbers
            // automatic indexes by their order in the table. The columns keep their index order,
            // so a key on (a, b) differs from one on (b, a).
            const QString index = i.value(QStringLiteral("name")).toString();
            QStringList cols;
            for (const auto& ic :
                 db.select(QStringLiteral("PRAGMA index_info(%1)").arg(SqlRunner::quoteIdentifier(index))))
                cols << ic.value(QStringLiteral("name")).toString();
            autoIndexes << QStringLiteral("table %1 key %2 unique=%3 (%4)")
                               .arg(table, origin, i.value(QStringLiteral("unique")).toString(),
                                    cols.join(QStringLiteral(", ")));
        }
        autoIndexes.sort();
        lines << autoIndexes;
        if (options.rowCounts)
            lines << QStringLiteral("table %1 rows=%2")
                         .arg(table, db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(q)).toString());
    }
    // Automatic indexes have no SQL in sqlite_master, so the filter drops them here; they already
    // appear as key lines under their table.
    const auto objects = db.select(QStringLiteral(
        "SELECT type, name, tbl_name, sql FROM sqlite_master WHERE type IN ('index', 'trigger') AND sql IS NOT NULL "
        "ORDER BY type, name"));
    for (const auto& o : objects) {
        lines << QStringLiteral("%1 %2 on %3: %4")
                     .arg(o.value(QStringLiteral("type")).toString(), o.value(QStringLiteral("name")).toString(),
                          o.value(QStringLiteral("tbl_name")).toString(),
                          collapse(o.value(QStringLiteral("sql")).toString()));
    }
    return lines;
}

QString dumpSchema(SqlRunner& db, const SchemaDumpOptions& options) {
    return schemaLines(db, options).join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// The sets answer membership, while the loops run over the lists to keep their order. Lists x, y
// and y, z give "- x" and "+ z". Lines that merely moved or repeat are not reported, and equal
// lists give an empty string.
QString schemaDifference(const QStringList& a, const QStringList& b) {
    const QSet<QString> inA(a.cbegin(), a.cend());
    const QSet<QString> inB(b.cbegin(), b.cend());
    QStringList out;
    for (const QString& line : a)
        if (!inB.contains(line)) out << QStringLiteral("- ") + line;
    for (const QString& line : b)
        if (!inA.contains(line)) out << QStringLiteral("+ ") + line;
    return out.join(QLatin1Char('\n'));
}

}  // namespace qpos::test
