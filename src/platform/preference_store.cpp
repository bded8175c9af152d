/*
 * Builds the text and flag helpers on the virtual value() and setValue(), so they work alike over
 * each backing store, and keeps the in-memory store in a hash.
 */
#include "platform/preference_store.h"

#include <QVariant>

#include "utils/lenient.h"

namespace qpos {

QString PreferenceStore::valueOr(const QString& key, const QString& fallback) const {
    const auto v = value(key);
    // A stored empty text counts as present and is returned; the fallback covers only an absent
    // key.
    return v ? *v : fallback;
}

bool PreferenceStore::flag(const QString& key) const {
    const auto v = value(key);
    return v && readFlag(QVariant(*v));
}

void PreferenceStore::setFlag(const QString& key, bool on) {
    setValue(key, on ? QStringLiteral("true") : QStringLiteral("false"));
}

std::optional<QString> InMemoryPreferenceStore::value(const QString& key) const {
    const auto it = values_.constFind(key);
    if (it == values_.constEnd()) return std::nullopt;
    return *it;
}

void InMemoryPreferenceStore::setValue(const QString& key, const QString& value) { values_.insert(key, value); }

void InMemoryPreferenceStore::remove(const QString& key) { values_.remove(key); }

}  // namespace qpos
