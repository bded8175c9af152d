#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QByteArrayView>
#include <QStringView>
#include <array>
#include <optional>
#include <vector>

namespace qpos {

// The rows of a long report held compactly: a byte of kind and eight bytes
// of value per cell, the characters of every text in one buffer, a text the
// column held a moment ago stored once. A cell reads back as the very value
// appended (same type, same text, null or invalid alike); values of other
// types are kept as they are.
class ReportRowStore {
public:
    // Room for about `rows` rows of `columns` cells.
    void reserve(qsizetype rows, qsizetype columns);
    // The first row fixes the number of columns: a shorter row reads as
    // empty cells, cells past the columns are dropped.
    void append(const QVariantList& cells);
    void clear();

    // A row written cell by cell by a writer that has its cells at hand:
    // each call adds the row's next cell and endRow() closes it. The cells
    // read back exactly as append() of the same values gives them. A text
    // added answers where it is held, so that a text repeated on later rows
    // is added again by addHeld without a copy; kNotHeld when it went
    // elsewhere (add it again as text then).
    static constexpr quint64 kNotHeld = ~quint64(0);
    quint64 addText(QStringView text);
    // A text of Latin-1 (here: ASCII) characters.
    quint64 addLatin1(QByteArrayView text);
    void addHeld(quint64 held);
    // Any value, stored as append() stores it.
    quint64 addValue(const QVariant& value);
    void addReal(double value);
    void addInteger(qint64 value);
    void endRow();

    qsizetype size() const { return rows_; }
    qsizetype columnCount() const { return columns_; }
    // Invalid outside the rows or the columns.
    QVariant cell(qsizetype row, qsizetype column) const;
    QVariantList row(qsizetype row) const;
    // A text cell's text without a copy (it reads the store's characters,
    // so it must not outlive the store); nothing for any other cell.
    std::optional<QString> textAt(qsizetype row, qsizetype column) const;

private:
    enum Kind : quint8 { invalid, text, real, integer, other };
    // The texts a column held last, for the many rows that repeat them; a
    // column whose texts hardly repeat (an invoice number) stops looking.
    struct Recent {
        std::array<QString, 8> texts;
        std::array<quint64, 8> stored{};
        qsizetype used = 0, next = 0;
        qint64 lookups = 0, hits = 0;
    };
    quint64 storeText(qsizetype column, const QString& text);
    // Room for `length` more characters in the last chunk; false when a
    // text of that length cannot be held.
    bool makeRoom(qsizetype length);
    void addCell(Kind kind, quint64 value);
    // One cell as append() stores it (`lookUp`: a text the column held a
    // moment ago is stored once).
    quint64 storeValue(qsizetype column, const QVariant& value, bool lookUp);

    qsizetype open_ = 0;  // cells of the row being written

    qsizetype columns_ = -1;
    qsizetype rows_ = 0;
    std::vector<quint8> kinds_;
    std::vector<quint64> values_;
    // The characters in chunks of a fixed size, so that growing never
    // copies what is held; a text never spans two chunks.
    std::vector<std::vector<char16_t>> chunks_;
    QList<QVariant> others_;
    std::vector<Recent> recent_;
};

}  // namespace qpos
