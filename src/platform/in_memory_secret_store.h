#pragma once

#include <QHash>

#include "platform/secret_store.h"

namespace qpos {

// Secrets held in memory for this run only; also the test double.
class InMemorySecretStore : public SecretStore {
public:
    std::optional<QString> read(const QString& key) override;
    void write(const QString& key, const QString& value) override { values_.insert(key, value); }
    void remove(const QString& key) override { values_.remove(key); }
    bool isPersistent() const override { return false; }
    int size() const { return static_cast<int>(values_.size()); }

private:
    QHash<QString, QString> values_;
};

}  // namespace qpos
