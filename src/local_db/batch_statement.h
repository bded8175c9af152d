#pragma once

#include <QString>
#include <QVariantList>
#include <memory>

class QSqlDatabase;

namespace qpos {

// A statement prepared once for many rows on one connection and run a row
// (or a statement's worth of rows) at a time. Its values are bound as the Qt
// driver binds them (a null or invalid value, a null text: NULL; a number as
// a number; a byte array as a blob; any other value as its text), but
// straight to SQLite where the build has it, without the driver's copies of
// every value and names of every placeholder: an import binds millions.
// A failure throws AppError "DatabaseException(<engine's words>) sql '<sql>'"
// and leaves the statement ready for the next row.
class BatchStatement {
public:
    BatchStatement(QSqlDatabase& connection, QString sql);
    ~BatchStatement();
    BatchStatement(const BatchStatement&) = delete;
    BatchStatement& operator=(const BatchStatement&) = delete;

    void run(const QVariantList& args);
    void run(const QString& arg);
    // The rows one after the other, for a statement of that many rows.
    void runRows(const QVariantList* const* rows, qsizetype n);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace qpos
