#include "platform/preference_store.h"

namespace qpos {

QString PreferenceStore::valueOr(const QString& key, const QString& fallback) const {
    const auto v = value(key);
    return v ? *v : fallback;
}

bool PreferenceStore::flag(const QString& key) const {
    const auto v = value(key);
    if (!v) return false;
    const QString t = v->trimmed();
    return t.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0 || t == QStringLiteral("1");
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
