#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace qpos {

// Where the terminal keeps its secrets (backend and session tokens): the
// operating system's credential store, or memory when none is available.
// Values never go to the plain preference store or to a log line.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The stored secret, or none. Never throws.
    virtual std::optional<QString> read(const QString& key) = 0;
    virtual void write(const QString& key, const QString& value) = 0;
    virtual void remove(const QString& key) = 0;
    // False while secrets live in memory only (they are gone after this run).
    virtual bool isPersistent() const = 0;
    // Starts reading `keys` now without waiting, so that a later read() of
    // one finds its answer (a store that answers at once does nothing).
    virtual void readAhead(const QStringList& keys) { (void)keys; }
};

// The store of this platform: the OS credential store when the build has one,
// falling back to memory for this run when it is not reachable.
std::unique_ptr<SecretStore> createPlatformSecretStore();

}  // namespace qpos
