#include "platform/keychain_secret_store.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#ifdef QPOS_HAVE_KEYCHAIN
#include <qt6keychain/keychain.h>
#endif

namespace qpos {

#ifdef QPOS_HAVE_KEYCHAIN
namespace {

struct JobResult {
    bool finished = false;
    QKeychain::Error error = QKeychain::NoError;
    QString text;
};

// Runs a keychain job to its end (or the time-out) and deletes it. A job that
// does not answer in time is left to delete itself when it finishes.
JobResult runJob(QKeychain::Job* job, int timeoutMs) {
    JobResult result;
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&result, &loop](QKeychain::Job* j) {
        result.finished = true;
        result.error = j->error();
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(j)) result.text = read->textData();
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    if (!result.finished) loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (result.finished) {
        delete job;
    } else {
        QObject::disconnect(job, nullptr, &loop, nullptr);
        job->setAutoDelete(true);
    }
    return result;
}

}  // namespace
#endif

KeychainSecretStore::KeychainSecretStore(QString service, int timeoutMs)
    : service_(std::move(service)),
      timeoutMs_(timeoutMs),
#ifdef QPOS_HAVE_KEYCHAIN
      available_(QCoreApplication::instance() != nullptr)
#else
      available_(false)
#endif
{
}

void KeychainSecretStore::fallBack() {
    // Keep what this run already knows, in memory only.
    for (auto it = cache_.cbegin(); it != cache_.cend(); ++it)
        if (it.value()) memory_.write(it.key(), *it.value());
    cache_.clear();
    available_ = false;
}

KeychainSecretStore::Outcome KeychainSecretStore::runRead(const QString& key, QString* value) {
#ifdef QPOS_HAVE_KEYCHAIN
    auto* job = new QKeychain::ReadPasswordJob(service_);
    job->setKey(key);
    const JobResult r = runJob(job, timeoutMs_);
    if (r.finished && r.error == QKeychain::NoError) {
        *value = r.text;
        return Outcome::Ok;
    }
    if (r.finished && r.error == QKeychain::EntryNotFound) return Outcome::NotFound;
#else
    Q_UNUSED(key);
    Q_UNUSED(value);
#endif
    return Outcome::Failed;
}

KeychainSecretStore::Outcome KeychainSecretStore::runWrite(const QString& key, const QString& value) {
#ifdef QPOS_HAVE_KEYCHAIN
    auto* job = new QKeychain::WritePasswordJob(service_);
    job->setKey(key);
    job->setTextData(value);
    const JobResult r = runJob(job, timeoutMs_);
    if (r.finished && r.error == QKeychain::NoError) return Outcome::Ok;
#else
    Q_UNUSED(key);
    Q_UNUSED(value);
#endif
    return Outcome::Failed;
}

KeychainSecretStore::Outcome KeychainSecretStore::runDelete(const QString& key) {
#ifdef QPOS_HAVE_KEYCHAIN
    auto* job = new QKeychain::DeletePasswordJob(service_);
    job->setKey(key);
    const JobResult r = runJob(job, timeoutMs_);
    if (r.finished && r.error == QKeychain::NoError) return Outcome::Ok;
    if (r.finished && r.error == QKeychain::EntryNotFound) return Outcome::NotFound;
#else
    Q_UNUSED(key);
#endif
    return Outcome::Failed;
}

std::optional<QString> KeychainSecretStore::read(const QString& key) {
    if (!available_) return memory_.read(key);
    const auto cached = cache_.constFind(key);
    if (cached != cache_.cend()) return *cached;
    QString value;
    switch (runRead(key, &value)) {
    case Outcome::Ok: cache_.insert(key, value); return value;
    case Outcome::NotFound: cache_.insert(key, std::nullopt); return std::nullopt;
    case Outcome::Failed: break;
    }
    fallBack();
    return memory_.read(key);
}

void KeychainSecretStore::write(const QString& key, const QString& value) {
    if (available_ && runWrite(key, value) == Outcome::Ok) {
        cache_.insert(key, value);
        return;
    }
    if (available_) fallBack();
    memory_.write(key, value);
}

void KeychainSecretStore::remove(const QString& key) {
    memory_.remove(key);
    if (!available_) return;
    if (runDelete(key) == Outcome::Failed) {
        cache_.insert(key, std::nullopt);
        fallBack();
        return;
    }
    cache_.insert(key, std::nullopt);
}

std::unique_ptr<SecretStore> createPlatformSecretStore() { return std::make_unique<KeychainSecretStore>(); }

}  // namespace qpos
