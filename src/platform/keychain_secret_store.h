#pragma once

#include <QHash>
#include <memory>

#include "platform/in_memory_secret_store.h"
#include "platform/secret_store.h"

namespace qpos {

// Secrets in the operating system's credential store (Windows Credential
// Manager, macOS Keychain, the Secret Service on Linux) through QtKeychain.
// The first failure other than "no such entry" (no service, access refused,
// no answer within the time-out) switches the store to memory for the rest of
// this run; nothing is ever written in the clear.
//
// The keychain's jobs run on a thread of their own, started with the first
// job; the caller waits for the answer (at most the time-out) without
// running an event loop, so no timer or queued call of the caller's thread
// runs in the middle of a read or write. readAhead() starts the reads at
// start-up: a later read() takes that answer, waiting only for what is left
// of it (the same time-out, counted from the read()).
class KeychainSecretStore : public SecretStore {
public:
    explicit KeychainSecretStore(QString service = QStringLiteral("Quorvel POS"), int timeoutMs = 5000);

    std::optional<QString> read(const QString& key) override;
    void write(const QString& key, const QString& value) override;
    void remove(const QString& key) override;
    bool isPersistent() const override { return available_; }
    void readAhead(const QStringList& keys) override;

    struct PendingJob;

private:
    enum class Outcome { Ok, NotFound, Failed };
    Outcome runRead(const QString& key, QString* value);
    Outcome runWrite(const QString& key, const QString& value);
    Outcome runDelete(const QString& key);
    void fallBack();

    QString service_;
    int timeoutMs_;
    bool available_;
    // Values read or written in this run, so a read needs the keychain once.
    QHash<QString, std::optional<QString>> cache_;
    // Reads started by readAhead() whose answer no read() has taken yet.
    QHash<QString, std::shared_ptr<PendingJob>> ahead_;
    InMemorySecretStore memory_;
};

}  // namespace qpos
