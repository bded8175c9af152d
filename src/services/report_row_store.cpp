/*
 * Packs report cells into two parallel arrays, kinds_ and values_, indexed by row * columns_ +
 * column. A text's value is its packed place in the chunks, a number's value is its bits, and what
 * fits neither goes to others_ with its index as the value. Rows come whole through append(),
 * which looks for a recent repeat in the column, or cell by cell through the add calls, closed by
 * endRow(). cell() and textAt() unpack the same layout, so writing and reading have to change
 * together.
 */
#include "services/report_row_store.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace qpos {

namespace {

// A text's place in the buffer: its offset in the high 40 bits, its length
// in the low 24.
constexpr int kLengthBits = 24;
constexpr quint64 kMaxLength = (quint64(1) << kLengthBits) - 1;
// Of the 40 offset bits the low 20 are the place in the chunk, which leaves 20 for the chunk's
// number. A text 100 characters into chunk 2 has the offset 2 * 1048576 + 100 = 2097252.
constexpr quint64 kMaxOffset = (quint64(1) << (64 - kLengthBits)) - 1;
// Characters per chunk; an offset is the chunk's number times this plus the
// place in the chunk.
constexpr int kChunkBits = 20;
constexpr qsizetype kChunkChars = qsizetype(1) << kChunkBits;

}  // namespace

void ReportRowStore::reserve(qsizetype rows, qsizetype columns) {
    if (rows <= 0 || columns <= 0) return;
    kinds_.reserve(size_t(rows * columns));
    values_.reserve(size_t(rows * columns));
}

// columns_ stays, so later rows keep the width fixed before. The remembered texts must go together
// with the chunks, because their stored places point into them.
void ReportRowStore::clear() {
    rows_ = 0;
    open_ = 0;
    kinds_.clear();
    values_.clear();
    chunks_.clear();
    others_.clear();
    for (Recent& r : recent_) r = Recent{};
}

quint64 ReportRowStore::storeText(qsizetype column, const QString& text) {
    Recent& r = recent_[size_t(column)];
    // The first 64 lookups are free; after that one in eight must have hit. At 64 lookups, 8 hits
    // go on and 7 stop the column, which then stays stopped until clear() because neither counter
    // moves any more.
    const bool looking = r.lookups < 64 || r.hits * 8 >= r.lookups;
    if (looking) {
        ++r.lookups;
        for (qsizetype i = 0; i < r.used; ++i)
            if (r.texts[size_t(i)] == text) {
                ++r.hits;
                return r.stored[size_t(i)];
            }
    }
    if (chunks_.empty() || chunks_.back().size() + size_t(text.size()) > size_t(kChunkChars)) {
        // A later chunk is taken whole at once; the first grows, for the
        // many short reports.
        chunks_.emplace_back();
        if (chunks_.size() > 1) chunks_.back().reserve(size_t(kChunkChars));
    }
    std::vector<char16_t>& chunk = chunks_.back();
    const quint64 offset = (quint64(chunks_.size() - 1) << kChunkBits) | quint64(chunk.size());
    const auto* units = reinterpret_cast<const char16_t*>(text.constData());
    chunk.insert(chunk.end(), units, units + text.size());
    const quint64 stored = (offset << kLengthBits) | quint64(text.size());
    if (!looking) return stored;
    // The slots form a ring: after the eighth the first is overwritten, whether or not it was hit
    // lately.
    r.texts[size_t(r.next)] = text;
    r.stored[size_t(r.next)] = stored;
    r.next = (r.next + 1) % qsizetype(r.texts.size());
    r.used = std::min(r.used + 1, qsizetype(r.texts.size()));
    return stored;
}

bool ReportRowStore::makeRoom(qsizetype length) {
    // Refuses a text longer than one chunk, and leaves room in the offset range for the chunk that
    // may be opened below.
    if (length > kChunkChars || (quint64(chunks_.size()) << kChunkBits) + quint64(kChunkChars) > kMaxOffset)
        return false;
    if (chunks_.empty() || chunks_.back().size() + size_t(length) > size_t(kChunkChars)) {
        chunks_.emplace_back();
        if (chunks_.size() > 1) chunks_.back().reserve(size_t(kChunkChars));
    }
    return true;
}

void ReportRowStore::addCell(Kind kind, quint64 value) {
    kinds_.push_back(kind);
    values_.push_back(value);
    ++open_;
}

// kNotHeld cannot be mistaken for a real place: its low 24 bits would mean a length of 16777215,
// more than a chunk holds.
quint64 ReportRowStore::addText(QStringView text) {
    if (!makeRoom(text.size())) {
        addCell(other, quint64(others_.size()));
        others_.append(QVariant(text.toString()));
        return kNotHeld;
    }
    std::vector<char16_t>& chunk = chunks_.back();
    const quint64 offset = (quint64(chunks_.size() - 1) << kChunkBits) | quint64(chunk.size());
    const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
    chunk.insert(chunk.end(), units, units + text.size());
    const quint64 held = (offset << kLengthBits) | quint64(text.size());
    addCell(ReportRowStore::text, held);
    return held;
}

quint64 ReportRowStore::addLatin1(QByteArrayView text) {
    if (!makeRoom(text.size())) {
        addCell(other, quint64(others_.size()));
        others_.append(QVariant(QString::fromLatin1(text)));
        return kNotHeld;
    }
    std::vector<char16_t>& chunk = chunks_.back();
    const quint64 offset = (quint64(chunks_.size() - 1) << kChunkBits) | quint64(chunk.size());
    // Through unsigned char, so that a byte such as 0xE9 becomes U+00E9 and is not sign-extended.
    for (const char c : text) chunk.push_back(char16_t(static_cast<unsigned char>(c)));
    const quint64 held = (offset << kLengthBits) | quint64(text.size());
    addCell(ReportRowStore::text, held);
    return held;
}

quint64 ReportRowStore::storeValue(qsizetype column, const QVariant& v, bool lookUp) {
    Kind kind = other;
    quint64 value = 0;
    switch (v.typeId()) {
    case QMetaType::UnknownType: kind = invalid; break;
    case QMetaType::QString: {
        const auto* s = static_cast<const QString*>(v.constData());
        // A null text goes to others_, since a text cell would read back as empty instead of null.
        if (s->isNull()) break;
        if (lookUp) {
            // storeText() checks no limits itself, so those of makeRoom() are tested here; a text
            // beyond them stays `other`.
            if (s->size() <= kChunkChars &&
                (quint64(chunks_.size()) << kChunkBits) + quint64(kChunkChars) <= kMaxOffset) {
                kind = text;
                value = storeText(column, *s);
            }
            break;
        }
        // addText() adds the cell itself; going on to addCell() below would add a second one.
        return addText(*s);
    }
    case QMetaType::Double:
        if (v.isNull()) break;  // a typed null stays as it is
        kind = real;
        value = std::bit_cast<quint64>(v.toDouble());
        break;
    case QMetaType::LongLong:
        if (v.isNull()) break;
        kind = integer;
        value = quint64(v.toLongLong());
        break;
    default: break;
    }
    if (kind == other) {
        value = quint64(others_.size());
        others_.append(v);
    }
    addCell(kind, value);
    return kind == text ? value : kNotHeld;
}

// The column is used only for lookups, so this also works on the first row, while recent_ is still
// empty.
quint64 ReportRowStore::addValue(const QVariant& value) { return storeValue(open_, value, false); }

void ReportRowStore::addHeld(quint64 held) { addCell(text, held); }

void ReportRowStore::addReal(double value) { addCell(real, std::bit_cast<quint64>(value)); }

void ReportRowStore::addInteger(qint64 value) { addCell(integer, quint64(value)); }

// Nothing is padded or cut here: each later row must have added exactly columns_ cells, or the
// index arithmetic of cell() shifts for the rows after it.
void ReportRowStore::endRow() {
    if (columns_ < 0) {
        columns_ = open_;
        recent_.resize(size_t(columns_));
    }
    open_ = 0;
    ++rows_;
}

void ReportRowStore::append(const QVariantList& cells) {
    if (columns_ < 0) {
        columns_ = cells.size();
        recent_.resize(size_t(columns_));
    }
    for (qsizetype c = 0; c < columns_; ++c) {
        storeValue(c, c < cells.size() ? cells.at(c) : QVariant(), true);
    }
    open_ = 0;
    ++rows_;
}

std::optional<QString> ReportRowStore::textAt(qsizetype row, qsizetype column) const {
    if (row < 0 || row >= rows_ || column < 0 || column >= columns_) return std::nullopt;
    const size_t at = size_t(row * columns_ + column);
    if (Kind(kinds_[at]) != text) return std::nullopt;
    const quint64 value = values_[at];
    const qsizetype length = qsizetype(value & kMaxLength);
    // The offset of an empty text is not used: with the last chunk exactly full it would not name
    // a place inside it.
    if (length == 0) return QString(QLatin1String(""));
    const quint64 offset = value >> kLengthBits;
    const std::vector<char16_t>& chunk = chunks_[size_t(offset >> kChunkBits)];
    // The first chunk may move its characters as it grows, so the result is to be used before more
    // text is added.
    return QString::fromRawData(reinterpret_cast<const QChar*>(chunk.data() + (offset & (kChunkChars - 1))), length);
}

QVariant ReportRowStore::cell(qsizetype row, qsizetype column) const {
    if (row < 0 || row >= rows_ || column < 0 || column >= columns_) return {};
    const size_t at = size_t(row * columns_ + column);
    const quint64 value = values_[at];
    switch (Kind(kinds_[at])) {
    case invalid: return {};
    case text: {
        // A copy of its own; an empty text reads back empty, not null.
        const QString raw = *textAt(row, column);
        return raw.isEmpty() ? QString(QLatin1String("")) : QString(raw.constData(), raw.size());
    }
    case real: return std::bit_cast<double>(value);
    case integer: return QVariant::fromValue<qint64>(qint64(value));
    case other: return others_.at(qsizetype(value));
    }
    return {};
}

QVariantList ReportRowStore::row(qsizetype row) const {
    QVariantList cells;
    if (row < 0 || row >= rows_) return cells;
    cells.reserve(columns_);
    for (qsizetype c = 0; c < columns_; ++c) cells << cell(row, c);
    return cells;
}

}  // namespace qpos
