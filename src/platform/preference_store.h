#pragma once

#include <QHash>
#include <QString>
#include <optional>

namespace qpos {

// The per-device key-value preference store: text values under text keys.
// Flags are stored as the texts "true" and "false".
class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;

    // The stored text, or none when the key is absent.
    virtual std::optional<QString> value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QString& value) = 0;
    virtual void remove(const QString& key) = 0;

    bool contains(const QString& key) const { return value(key).has_value(); }
    QString valueOr(const QString& key, const QString& fallback) const;

    // A flag reads as the shared lenient flag reader reads its text ("true",
    // "1", "yes" … are on); an absent key or an unknown text reads as off.
    bool flag(const QString& key) const;
    void setFlag(const QString& key, bool on);
};

// A store held in memory, for tests and for devices without a settings store.
class InMemoryPreferenceStore : public PreferenceStore {
public:
    std::optional<QString> value(const QString& key) const override;
    void setValue(const QString& key, const QString& value) override;
    void remove(const QString& key) override;
    int size() const { return values_.size(); }

private:
    QHash<QString, QString> values_;
};

}  // namespace qpos
