#include "platform/keychain_secret_store.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QSemaphore>
#include <QThread>
#include <functional>

#ifdef QPOS_HAVE_KEYCHAIN
#include <qt6keychain/keychain.h>
#endif

namespace qpos {

// The thread the keychain's jobs live on, with its own event loop (the jobs
// answer through signals). Ends with the store; a job still running then is
// deleted with the thread's context.
struct KeychainSecretStore::JobThread {
    QThread thread;
    QObject* context = new QObject;

    JobThread() {
        thread.setObjectName(QStringLiteral("qpos keychain"));
        context->moveToThread(&thread);
        QObject::connect(&thread, &QThread::finished, context, &QObject::deleteLater);
        thread.start();
    }
    ~JobThread() {
        thread.quit();
        thread.wait();
    }
};

KeychainSecretStore::JobThread& KeychainSecretStore::jobThread() {
    if (!jobThread_) jobThread_ = std::make_unique<JobThread>();
    return *jobThread_;
}

KeychainSecretStore::~KeychainSecretStore() = default;

#ifdef QPOS_HAVE_KEYCHAIN
namespace {

struct JobResult {
    bool finished = false;
    QKeychain::Error error = QKeychain::NoError;
    QString text;
};

// Starts the job `make` builds on the job thread and waits for its answer, at
// most `timeoutMs`, blocking without an event loop. A job that does not answer
// in time is deleted once it finishes.
JobResult runJob(QObject* context, const std::function<QKeychain::Job*(QObject* parent)>& make, int timeoutMs) {
    struct Shared {
        QSemaphore answered;
        JobResult result;
    };
    auto shared = std::make_shared<Shared>();
    QMetaObject::invokeMethod(
        context,
        [context, make, shared] {
            QKeychain::Job* job = make(context);
            job->setAutoDelete(false);
            job->setInsecureFallback(false);
            QObject::connect(job, &QKeychain::Job::finished, context, [shared](QKeychain::Job* j) {
                shared->result.finished = true;
                shared->result.error = j->error();
                if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(j)) shared->result.text = read->textData();
                j->deleteLater();
                shared->answered.release();
            });
            job->start();
        },
        Qt::QueuedConnection);
    if (!shared->answered.tryAcquire(1, timeoutMs)) return {};
    return shared->result;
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
    const JobResult r = runJob(
        jobThread().context,
        [service = service_, key](QObject* parent) {
            auto* job = new QKeychain::ReadPasswordJob(service, parent);
            job->setKey(key);
            return job;
        },
        timeoutMs_);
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
    const JobResult r = runJob(
        jobThread().context,
        [service = service_, key, value](QObject* parent) {
            auto* job = new QKeychain::WritePasswordJob(service, parent);
            job->setKey(key);
            job->setTextData(value);
            return job;
        },
        timeoutMs_);
    if (r.finished && r.error == QKeychain::NoError) return Outcome::Ok;
#else
    Q_UNUSED(key);
    Q_UNUSED(value);
#endif
    return Outcome::Failed;
}

KeychainSecretStore::Outcome KeychainSecretStore::runDelete(const QString& key) {
#ifdef QPOS_HAVE_KEYCHAIN
    const JobResult r = runJob(
        jobThread().context,
        [service = service_, key](QObject* parent) {
            auto* job = new QKeychain::DeletePasswordJob(service, parent);
            job->setKey(key);
            return job;
        },
        timeoutMs_);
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
