// How a failed statement of the local database reads: a sentence of what was
// not stored or read and why, the engine's words kept for the log only.
#include <gtest/gtest.h>

#include <stdexcept>

#include "utils/app_error.h"
#include "utils/database_failure.h"
#include "utils/shown_text.h"

namespace qpos {
namespace {

// "sql" is matched in any case, so it also catches names such as sqlite_master. The other words
// are matched as the engine and exception text write them.
bool carriesDatabaseWords(const QString& text) {
    return text.contains(QLatin1String("sql"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("DatabaseException")) || text.contains(QLatin1String("constraint")) ||
           text.contains(QLatin1String("Exception: "));
}

// The engine's text decides the kind and the reason after the colon, while the statement decides
// the opening: "database table is locked" on a SELECT gives "The records could not be read", and
// the same state on BEGIN IMMEDIATE gives "The change was not stored".
TEST(DatabaseFailureWords, EachEngineFailureReadsAsASentence) {
    using D = AppError::Database;
    // Rows that share an engine text show what the statement adds. A failed foreign key on INSERT
    // means the new row points to a missing record, on DELETE that other records still point to
    // this one. Three value groups after VALUES turn "The sale was" into "The sales were", and a
    // quoted table name is still recognised. The audit log text is already a sentence and passes
    // through unchanged.
    const struct {
        const char* engine;
        const char* sql;
        D kind;
        const char* message;
    } cases[] = {
        {"UNIQUE constraint failed: transactions.invoice_number", "INSERT OR FAIL INTO transactions (id) VALUES (?)",
         D::Constraint,
         "The sale was not stored: its invoice number is already used by another sale on this terminal."},
        {"UNIQUE constraint failed: terminals.code", "INSERT INTO terminals (id, code) VALUES (?, ?)", D::Constraint,
         "The terminal was not stored: its code is already used by another terminal."},
        {"UNIQUE constraint failed: products.sku", "UPDATE products SET sku = ? WHERE id = ?", D::Constraint,
         "The product was not stored: its SKU is already used by another product on this terminal."},
        {"UNIQUE constraint failed: invoice_series.branch_id, invoice_series.terminal_id, invoice_series.prefix",
         "INSERT INTO invoice_series (id) VALUES (?)", D::Constraint,
         "The invoice series was not stored: another invoice series on this terminal has the same branch ID, "
         "terminal ID and prefix."},
        {"NOT NULL constraint failed: customers.name", "INSERT INTO customers (id) VALUES (?)", D::Constraint,
         "The customer was not stored: its name is missing."},
        {"FOREIGN KEY constraint failed", "INSERT INTO \"transaction_items\" (id) VALUES (?)", D::Constraint,
         "The sale line was not stored: it refers to a record that is not stored on this terminal."},
        {"FOREIGN KEY constraint failed", "DELETE FROM categories WHERE id = ?", D::Constraint,
         "The change was not stored: other records on this terminal still refer to it."},
        {"CHECK constraint failed: qty_positive", "INSERT INTO stock_movements (id) VALUES (?)", D::Constraint,
         "The change was not stored: one of its values is not allowed."},
        {"Audit logs are immutable and cannot be edited.", "UPDATE audit_logs SET reason = ?", D::Constraint,
         "Audit logs are immutable and cannot be edited."},
        {"database or disk is full", "COMMIT", D::Full,
         "The change was not stored: the computer's disk is full. Free some disk space, then try again."},
        {"database or disk is full", "INSERT INTO transactions (id) VALUES (?), (?), (?)", D::Full,
         "The sales were not stored: the computer's disk is full. Free some disk space, then try again."},
        {"database is locked", "BEGIN IMMEDIATE", D::Busy,
         "The change was not stored: the database is busy with another task. Try again in a moment."},
        {"database table is locked", "SELECT * FROM products", D::Busy,
         "The records could not be read: the database is busy with another task. Try again in a moment."},
        {"attempt to write a readonly database", "INSERT INTO payments (id) VALUES (?)", D::ReadOnly,
         "The payment was not stored: the database file cannot be written to. Check that the data folder can be "
         "written, then try again."},
        {"database disk image is malformed", "PRAGMA integrity_check", D::Corrupt,
         "The records could not be read: the database file is damaged. Restore a recent backup from Settings > "
         "Backup & Restore."},
        {"file is not a database", "SELECT count(*) FROM sqlite_master", D::Corrupt,
         "The records could not be read: the database file is damaged. Restore a recent backup from Settings > "
         "Backup & Restore."},
        {"disk I/O error", "COMMIT", D::Other,
         "The change was not stored: the disk could not be read or written. Check the disk, then try again."},
        {"no such table: transactions", "SELECT id FROM transactions", D::Other,
         "The records could not be read: the database could not finish the task. Try again; if it keeps failing, "
         "restart the application."},
    };
    // Each row runs through the same checks, and the trace prints the engine text, as the message
    // alone would not tell which row failed where two rows expect the same sentence.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.engine);
        const AppError e = databaseFailure(QString::fromLatin1(c.engine), QString::fromLatin1(c.sql));
        EXPECT_EQ(e.databaseFailure(), c.kind);
        // The two classifications are separate: databaseFailure() tells what went wrong in the
        // database, while kind() stays Plain for all of these rows.
        EXPECT_EQ(e.kind(), AppError::Kind::Plain);
        // Compared as std::string so that a mismatch prints as readable text.
        EXPECT_EQ(e.message().toStdString(), c.message);
        // Shown any way the screens show an error, it is the sentence alone.
        EXPECT_EQ(errorText(e), e.message());
        // errorText, shownErrorText and what() are separate routes to the user, and a prefix or
        // the engine's words added on one of them would show up here.
        EXPECT_EQ(shownErrorText(e), e.message());
        EXPECT_EQ(QString::fromUtf8(e.what()), e.message());
        EXPECT_FALSE(carriesDatabaseWords(e.message())) << e.message().toStdString();
        // The engine's words and the statement are kept for the log.
        EXPECT_EQ(e.databaseDetail(),
                  QStringLiteral("DatabaseException(%1) sql '%2'").arg(QLatin1String(c.engine), QLatin1String(c.sql)));
        // The log needs both the engine's text and the statement, since neither is in the message.
        // The check is for containment, so errorDetail may add more around them.
        EXPECT_TRUE(errorDetail(e).contains(e.databaseDetail()));
    }
}

TEST(DatabaseFailureWords, ARestatedFailureNamesItsRecordAndKeepsItsDetail) {
    // The statement gives the general opening "The sale was not stored", which the restated error
    // replaces with one that names the invoice.
    const AppError e = databaseFailure(QStringLiteral("UNIQUE constraint failed: transactions.invoice_number"),
                                       QStringLiteral("INSERT INTO transactions (id) VALUES (?)"));
    // Just the part before the colon is swapped: the new opening is given without a colon or full
    // stop, and the reason "its invoice number is already used by another sale on this terminal"
    // follows it.
    const AppError named = e.restated(QStringLiteral("Sale SI-MAIN-003-0000001 was not stored"));
    EXPECT_EQ(named.message(), QStringLiteral("Sale SI-MAIN-003-0000001 was not stored: its invoice number is already "
                                              "used by another sale on this terminal."));
    EXPECT_EQ(named.databaseFailure(), AppError::Database::Constraint);
    // Kind, detail and reason must survive the rewording, otherwise the log would lose the
    // engine's text as soon as a caller named the record.
    EXPECT_EQ(named.databaseDetail(), e.databaseDetail());
    EXPECT_EQ(named.databaseReason(), e.databaseReason());
    // what() has to follow the new message; text kept from the first error would still carry the
    // general opening.
    EXPECT_EQ(QString::fromUtf8(named.what()), named.message());

    // Any other error is told as it was, its kind and words unchanged.
    for (const AppError& other :
         {AppError::state(QStringLiteral("Select a customer before using Utang / Credit.")),
          AppError::plain(QStringLiteral("disk full")), AppError::http(QStringLiteral("HTTP 500: boom"), 500)}) {
        // An error that did not come from the database ignores the new opening, so callers can
        // restate whatever they caught without checking its type first.
        const AppError same = other.restated(QStringLiteral("Sale SI-1 was not stored"));
        EXPECT_EQ(same.message(), other.message());
        EXPECT_EQ(same.kind(), other.kind());
        EXPECT_EQ(errorText(same), errorText(other));
        // Without database detail, errorDetail falls back to the text shown to the user, as the
        // next check expects.
        EXPECT_FALSE(same.isDatabaseFailure());
        EXPECT_EQ(errorDetail(same), errorText(other));
    }
    // The checks in the loop compare two results of the same function, so a change to errorText
    // could pass them; this one pins the literal sentence, with no class name or prefix in front.
    EXPECT_EQ(errorText(AppError::state(QStringLiteral("Select a customer before using Utang / Credit."))),
              QStringLiteral("Select a customer before using Utang / Credit."));
    // Exceptions of other types are accepted too, and their what() text is used as it is.
    EXPECT_EQ(errorDetail(std::runtime_error("boom")), QStringLiteral("boom"));
}

}  // namespace
}  // namespace qpos
