#pragma once

#include <QByteArrayView>
#include <QString>
#include <QVariantList>
#include <memory>
#include <optional>
#include <vector>

class QSqlDatabase;

namespace qpos {

// A row's values already in the form a BatchStatement binds them (see
// there), made where there is time to spare, a worker parsing a batch, so
// the statement's thread only points SQLite at them: texts in UTF-8 (UTF-16
// where a text holds a lone surrogate, or is the text of another kind of
// value), back to back in one buffer the row owns. Made on any thread.
class BoundRow {
public:
    BoundRow() = default;
    explicit BoundRow(const QVariantList& values);
    qsizetype size() const { return qsizetype(values_.size()); }
    // The values as the Qt driver would be handed them.
    QVariantList values() const;

    // Built a value at a time, in column order, by a reader that has the
    // values as bytes already (a received text read without a tree of it):
    // room for `values` values and `bytes` bytes of text first, then each
    // value. A text is well-formed UTF-8.
    void reserve(qsizetype values, qsizetype bytes);
    // No values, the room for them kept (a row filled again and again).
    void clear();
    void appendNull();
    void appendInt(qint64 value);
    void appendDouble(double value);
    void appendText(QByteArrayView utf8);
    // Value `i` replaced by a text.
    void setText(qsizetype i, QByteArrayView utf8);
    // Value `i`'s text as bound in UTF-8; nothing for NULL, a number, a blob
    // or a text bound in UTF-16.
    std::optional<QByteArrayView> utf8At(qsizetype i) const;
    bool isNull(qsizetype i) const { return values_[size_t(i)].kind == Kind::Null; }

private:
    friend class BatchStatement;
    enum class Kind : unsigned char { Null, Int, Double, Text, Text16, Blob };
    struct Value {
        Kind kind = Kind::Null;
        union {
            qint64 i;
            double d;
            struct {
                qint32 at;
                qint32 size;
            } bytes;
        };
        Value() : i(0) {}
    };
    std::vector<Value> values_;
    QByteArray bytes_;
};

// A statement prepared once for many rows on one connection and run a row
// (or a statement's worth of rows) at a time. Its values are bound as the Qt
// driver binds them (a null or invalid value, a null text: NULL; a number as
// a number; a byte array as a blob; any other value as its text), but
// straight to SQLite where the build has it, without the driver's copies of
// every value and names of every placeholder: an import binds millions.
// A failure throws the database failure of throwDatabaseFailure (its detail
// "DatabaseException(<engine's words>) sql '<sql>'") and leaves the statement
// ready for the next row.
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
    void runRows(const BoundRow* const* rows, qsizetype n);
    // The rows the last run inserted, changed or deleted (triggers' rows not
    // counted), as the Qt driver's numRowsAffected tells them.
    int changes() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace qpos
