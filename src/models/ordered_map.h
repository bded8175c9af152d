#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

namespace qpos {

// A map from text keys to values that keeps the order in which keys were
// first inserted. Re-inserting a key replaces its value in place. Look-ups
// and inserts go through a hash index, so reading a stored text of many
// entries stays linear in its length; removing a key re-indexes the entries
// after it.
template <typename V>
class OrderedMap {
public:
    using Entry = std::pair<QString, V>;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<Entry> entries) {
        for (const auto& e : entries) insert(e.first, e.second);
    }

    bool isEmpty() const { return entries_.isEmpty(); }
    qsizetype size() const { return entries_.size(); }

    bool contains(const QString& key) const { return indexOf(key) >= 0; }

    // The value stored under key, or fallback when there is none.
    V value(const QString& key, const V& fallback = V()) const {
        const qsizetype i = indexOf(key);
        return i >= 0 ? entries_.at(i).second : fallback;
    }
    // Pointer to the stored value or nullptr.
    const V* find(const QString& key) const {
        const qsizetype i = indexOf(key);
        return i >= 0 ? &entries_.at(i).second : nullptr;
    }

    void insert(const QString& key, const V& value) {
        const qsizetype i = indexOf(key);
        if (i >= 0) {
            entries_[i].second = value;
            return;
        }
        index_.insert(key, entries_.size());
        entries_.append({key, value});
    }
    void remove(const QString& key) {
        const qsizetype i = indexOf(key);
        if (i < 0) return;
        entries_.removeAt(i);
        index_.remove(key);
        for (qsizetype k = i; k < entries_.size(); ++k) index_[entries_.at(k).first] = k;
    }
    void clear() {
        entries_.clear();
        index_.clear();
    }

    QStringList keys() const {
        QStringList out;
        out.reserve(entries_.size());
        for (const auto& e : entries_) out << e.first;
        return out;
    }

    auto begin() const { return entries_.cbegin(); }
    auto end() const { return entries_.cend(); }

    bool operator==(const OrderedMap& other) const { return entries_ == other.entries_; }
    bool operator!=(const OrderedMap& other) const { return !(*this == other); }

private:
    qsizetype indexOf(const QString& key) const { return index_.value(key, -1); }

    QList<Entry> entries_;
    QHash<QString, qsizetype> index_;
};

}  // namespace qpos
