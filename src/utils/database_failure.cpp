/*
 * Turns an SQLite error text and the statement that raised it into an AppError with a lead, a
 * reason and a detail for the log. The message is first sorted into a kind by the phrases it
 * contains; the kind then selects the reason, and the statement, helped by the message for
 * constraint failures, supplies the lead. The helpers read both texts with plain string tests and
 * patterns, and fall back to general wording when these find nothing, so an unfamiliar message or
 * table still gives a complete sentence.
 */
#include "utils/database_failure.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

namespace qpos {

namespace {

using Database = AppError::Database;

// What a row of a table is, where the sentence names it.
QString recordNoun(const QString& table) {
    // Table names are looked up exactly, in lower case. A table that is not listed becomes
    // "record", which leadFor treats as unknown, so a new table needs an entry here before a
    // sentence can name its rows.
    static const QHash<QString, QString> nouns{
        {QStringLiteral("transactions"), QStringLiteral("sale")},
        {QStringLiteral("transaction_items"), QStringLiteral("sale line")},
        {QStringLiteral("payments"), QStringLiteral("payment")},
        {QStringLiteral("refund_transactions"), QStringLiteral("refund")},
        {QStringLiteral("void_transactions"), QStringLiteral("void")},
        {QStringLiteral("products"), QStringLiteral("product")},
        {QStringLiteral("categories"), QStringLiteral("category")},
        {QStringLiteral("brands"), QStringLiteral("brand")},
        {QStringLiteral("customers"), QStringLiteral("customer")},
        {QStringLiteral("suppliers"), QStringLiteral("supplier")},
        {QStringLiteral("users"), QStringLiteral("user")},
        {QStringLiteral("roles"), QStringLiteral("role")},
        {QStringLiteral("terminals"), QStringLiteral("terminal")},
        {QStringLiteral("branches"), QStringLiteral("branch")},
        {QStringLiteral("invoice_series"), QStringLiteral("invoice series")},
        {QStringLiteral("invoice_number_logs"), QStringLiteral("invoice number record")},
        {QStringLiteral("cashier_shifts"), QStringLiteral("shift")},
        {QStringLiteral("x_readings"), QStringLiteral("X reading")},
        {QStringLiteral("z_readings"), QStringLiteral("Z reading")},
        {QStringLiteral("audit_logs"), QStringLiteral("audit entry")},
        {QStringLiteral("purchase_orders"), QStringLiteral("purchase order")},
        {QStringLiteral("stock_receipts"), QStringLiteral("stock receipt")},
        {QStringLiteral("stock_transfers"), QStringLiteral("stock transfer")},
        {QStringLiteral("kiosk_orders"), QStringLiteral("kiosk order")},
        {QStringLiteral("laundry_orders"), QStringLiteral("laundry order")},
        {QStringLiteral("queue_tickets"), QStringLiteral("queue ticket")},
        {QStringLiteral("electronics_repair_jobs"), QStringLiteral("repair job")},
        {QStringLiteral("electronics_serial_items"), QStringLiteral("serial number")},
    };
    return nouns.value(table, QStringLiteral("record"));
}

// The order of the tests matters: "series" must come before the general ending in s, or "invoice
// series" would gain "es". The others give "branch" to "branches", "category" to "categories" and
// "sale" to "sales".
QString plural(const QString& noun) {
    if (noun.endsWith(QLatin1String("series"))) return noun;
    if (noun.endsWith(QLatin1String("ch")) || noun.endsWith(QLatin1Char('s'))) return noun + QStringLiteral("es");
    if (noun.endsWith(QLatin1String("ry")) || noun.endsWith(QLatin1String("ty")))
        return noun.chopped(1) + QStringLiteral("ies");
    return noun + QLatin1Char('s');
}

// A column's name as words: "invoice_number" -> "invoice number", "sku" -> "SKU".
QString columnWords(const QString& column) {
    // The words are matched one by one, so "customer_id" becomes "customer ID" while a word
    // without an entry stays as it is.
    static const QHash<QString, QString> upper{
        {QStringLiteral("sku"), QStringLiteral("SKU")}, {QStringLiteral("tin"), QStringLiteral("TIN")},
        {QStringLiteral("pin"), QStringLiteral("PIN")}, {QStringLiteral("id"), QStringLiteral("ID")},
        {QStringLiteral("or"), QStringLiteral("OR")},   {QStringLiteral("url"), QStringLiteral("URL")}};
    QStringList words;
    for (const QString& w : column.split(QLatin1Char('_'), Qt::SkipEmptyParts)) words << upper.value(w, w);
    return words.join(QLatin1Char(' '));
}

// The "table.column" names after a constraint's colon.
QList<std::pair<QString, QString>> constrainedColumns(const QString& engine) {
    // "UNIQUE constraint failed: products.branch_id, products.sku" yields (products, branch_id)
    // and (products, sku). A message without a colon yields an empty list, which callers must
    // check before taking the first column.
    QList<std::pair<QString, QString>> out;
    const qsizetype colon = engine.indexOf(QLatin1Char(':'));
    if (colon < 0) return out;
    for (const QString& part : engine.mid(colon + 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString name = part.trimmed();
        const qsizetype dot = name.indexOf(QLatin1Char('.'));
        // A part with no dot, or with nothing before it, names no table; an index or constraint
        // name is dropped this way.
        if (dot <= 0) continue;
        out.append({name.left(dot), name.mid(dot + 1)});
    }
    return out;
}

// The first word of a statement, upper-cased.
QString verbOf(const QString& sql) {
    // A statement that does not start with letters gives an empty word, which equals none of the
    // verbs the callers test for.
    static const QRegularExpression word(QStringLiteral("^\\s*([A-Za-z]+)"));
    return word.match(sql).captured(1).toUpper();
}

// A guard's own sentence: SQLite's messages never end with a full stop.
bool isOwnSentence(const QString& engine) {
    // Only the shape is tested, so a trigger's RAISE text is kept word for word only if it starts
    // with a capital, contains a space and ends with a full stop. "UNIQUE constraint failed:
    // users.pin" fails on the last point.
    const QString t = engine.trimmed();
    return t.size() > 2 && t.at(0).isUpper() && t.endsWith(QLatin1Char('.')) && t.contains(QLatin1Char(' '));
}

// The kind of constraint is read from a lower-cased copy, while table and column names come from
// the original text. The table of the first column gives the noun for the whole sentence.
QString constraintReason(const QString& engine, bool deleting) {
    const QString lowered = engine.toLower();
    const auto columns = constrainedColumns(engine);
    const QString noun = columns.isEmpty() ? QStringLiteral("record") : recordNoun(columns.first().first);
    if (lowered.startsWith(QLatin1String("unique constraint failed")) && !columns.isEmpty()) {
        // A terminal or branch is no record of this terminal's own.
        const bool own = noun != QLatin1String("terminal") && noun != QLatin1String("branch");
        // For "transactions.invoice_number" this gives "its invoice number is already used by
        // another sale on this terminal."
        if (columns.size() == 1)
            return QStringLiteral("its %1 is already used by another %2%3.")
                .arg(columnWords(columns.first().second), noun, own ? QStringLiteral(" on this terminal") : QString());
        QStringList words;
        for (const auto& c : columns) words << columnWords(c.second);
        // The last column is taken off so that it can follow "and": the columns branch_id and sku
        // of products read "another product on this terminal has the same branch ID and SKU."
        const QString last = words.takeLast();
        return QStringLiteral("another %1 on this terminal has the same %2 and %3.")
            .arg(noun, words.join(QStringLiteral(", ")), last);
    }
    if (lowered.startsWith(QLatin1String("not null constraint failed")) && !columns.isEmpty())
        return QStringLiteral("its %1 is missing.").arg(columnWords(columns.first().second));
    if (lowered.startsWith(QLatin1String("check constraint failed")))
        return QStringLiteral("one of its values is not allowed.");
    // SQLite uses the same text whether a parent is still referenced or a child points at nothing,
    // and names no table, so the statement's verb has to tell the two apart.
    if (lowered.startsWith(QLatin1String("foreign key constraint failed")))
        return deleting ? QStringLiteral("other records on this terminal still refer to it.")
                        : QStringLiteral("it refers to a record that is not stored on this terminal.");
    // Reached among others by a unique failure that names an index instead of columns, where no
    // column can be quoted.
    return QStringLiteral("it conflicts with a record already stored on this terminal.");
}

bool isRead(const QString& sql) {
    const QString verb = verbOf(sql);
    if (verb == QLatin1String("SELECT") || verb == QLatin1String("WITH") || verb == QLatin1String("EXPLAIN"))
        return true;
    return verb == QLatin1String("PRAGMA") && !sql.contains(QLatin1Char('='));
}

// The table whose row an insert or update stores, else empty (a delete, a
// commit: "the change").
QString writtenTable(const QString& sql) {
    // The optional "OR word" covers forms such as INSERT OR IGNORE, and an opening quote, backtick
    // or bracket is skipped, so the capture is the bare name that recordNoun can look up.
    static const QRegularExpression target(
        QStringLiteral("^\\s*(?:INSERT(?:\\s+OR\\s+\\w+)?\\s+INTO|REPLACE\\s+INTO|UPDATE(?:\\s+OR\\s+\\w+)?)"
                       "\\s+[\"`\\[]?([A-Za-z0-9_]+)"),
        QRegularExpression::CaseInsensitiveOption);
    return target.match(sql).captured(1);
}

// Builds the first half of the sentence. Reads are answered at once, whatever the failure; for
// writes the noun is worked out from the table, with "The change was not stored" when no table is
// known.
QString leadFor(Database failure, const QString& engine, const QString& sql) {
    if (isRead(sql)) return QStringLiteral("The records could not be read");
    QString table = writtenTable(sql);
    if (failure == Database::Constraint && !table.isEmpty()) {
        const auto columns = constrainedColumns(engine);
        // The failing row may belong to another table than the one the statement names, for
        // instance when a trigger writes there. Taking the engine's table also keeps the lead on
        // the same noun as constraintReason.
        if (!columns.isEmpty()) table = columns.first().first;
    }
    const QString noun = table.isEmpty() ? QString() : recordNoun(table);
    if (noun.isEmpty() || noun == QLatin1String("record")) return QStringLiteral("The change was not stored");
    // A statement of many rows (a batch of received sales) stores many records.
    static const QRegularExpression manyRows(QStringLiteral("\\)\\s*,\\s*\\("));
    // "VALUES (1, 2), (3, 4)" contains the closing and opening brackets the pattern looks for and
    // gives "The sales were not stored". An UPDATE is left out, since such brackets in it do not
    // mean several stored rows.
    if (verbOf(sql) != QLatin1String("UPDATE") && sql.contains(manyRows))
        return QStringLiteral("The %1 were not stored").arg(plural(noun));
    return QStringLiteral("The %1 was not stored").arg(noun);
}

}  // namespace

// The tests run from top to bottom and the first hit decides. Phrases are sought in the
// lower-cased text, but isOwnSentence needs the original, because it checks for a leading capital.
AppError::Database databaseFailureOf(const QString& engineMessage) {
    const QString m = engineMessage.toLower();
    if (m.contains(QLatin1String("disk is full"))) return Database::Full;
    if (m.contains(QLatin1String("database is locked")) || m.contains(QLatin1String("database table is locked")) ||
        m.contains(QLatin1String("database schema is locked")) || m.contains(QLatin1String("database is busy")))
        return Database::Busy;
    if (m.contains(QLatin1String("readonly database")) || m.contains(QLatin1String("read-only")))
        return Database::ReadOnly;
    if (m.contains(QLatin1String("malformed")) || m.contains(QLatin1String("file is not a database")) ||
        m.contains(QLatin1String("file is encrypted")) || m.contains(QLatin1String("database corrupt")))
        return Database::Corrupt;
    if (m.contains(QLatin1String("constraint failed")) || isOwnSentence(engineMessage)) return Database::Constraint;
    return Database::Other;
}

QString databaseFailureReason(AppError::Database failure, const QString& engineMessage, const QString& sql) {
    switch (failure) {
    case Database::Full: return QStringLiteral("the computer's disk is full. Free some disk space, then try again.");
    case Database::Busy: return QStringLiteral("the database is busy with another task. Try again in a moment.");
    case Database::ReadOnly:
        return QStringLiteral(
            "the database file cannot be written to. Check that the data folder can be written, then try again.");
    case Database::Corrupt:
        return QStringLiteral(
            "the database file is damaged. Restore a recent backup from Settings > Backup & Restore.");
    case Database::Constraint:
        // A guard's sentence must be tried first: it has no "constraint failed" prefix, so
        // constraintReason would replace it with its general closing sentence.
        if (isOwnSentence(engineMessage)) return engineMessage.trimmed();
        return constraintReason(engineMessage, verbOf(sql) == QLatin1String("DELETE"));
    case Database::None:
    case Database::Other: break;
    }
    // A disk I/O error has no kind of its own and arrives here as Other, so its text is recognised
    // only at this point.
    if (engineMessage.toLower().contains(QLatin1String("disk i/o error")))
        return QStringLiteral("the disk could not be read or written. Check the disk, then try again.");
    return QStringLiteral(
        "the database could not finish the task. Try again; if it keeps failing, restart the application.");
}

AppError databaseFailure(const QString& engineMessage, const QString& sql) {
    const Database failure = databaseFailureOf(engineMessage);
    // Both values go in through one arg call, which fills the places in a single pass; with
    // chained calls a "%2" inside the engine's message would be taken for a place to fill.
    const QString detail = QStringLiteral("DatabaseException(%1) sql '%2'").arg(engineMessage, sql);
    const QString reason = databaseFailureReason(failure, engineMessage, sql);
    // A guard's sentence stands alone: it already says what was refused.
    if (failure == Database::Constraint && isOwnSentence(engineMessage))
        return AppError::database(failure, QString(), reason, detail);
    return AppError::database(failure, leadFor(failure, engineMessage, sql), reason, detail);
}

}  // namespace qpos
