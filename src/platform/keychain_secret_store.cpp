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

namespace {

// The one thread every keychain job of this process lives on, with its own
// event loop (the jobs answer through signals; the credential store's client
// keeps state per thread, so it is always the same one). Started with the
// first job; it ends before the application object goes, a job still running
// then deleted with the thread's context.
class KeychainThread {
public:
    static QObject* context() {
        static KeychainThread* running = [] {
            auto* made = new KeychainThread;
            qAddPostRoutine([] { running->stop(); });
            return made;
        }();
        return running->context_;
    }

private:
    KeychainThread() {
        thread_.setObjectName(QStringLiteral("qpos keychain"));
        context_->moveToThread(&thread_);
        QObject::connect(&thread_, &QThread::finished, context_, &QObject::deleteLater);
        thread_.start();
    }
    void stop() {
        thread_.quit();
        thread_.wait();
    }

    QThread thread_;
    QObject* context_ = new QObject;
};

}  // namespace

#ifdef QPOS_HAVE_KEYCHAIN
namespace {

struct JobResult {
    bool finished = false;
    QKeychain::Error error = QKeychain::NoError;
    QString text;
};

}  // namespace
#endif

// A job started on the job thread, and its answer once it has come.
struct KeychainSecretStore::PendingJob {
    QSemaphore answered;
#ifdef QPOS_HAVE_KEYCHAIN
    JobResult result;
#endif
};

#ifdef QPOS_HAVE_KEYCHAIN
namespace {

using PendingJob = KeychainSecretStore::PendingJob;

// Starts the job `make` builds on the job thread, without waiting for it.
std::shared_ptr<PendingJob> startJob(QObject* context, const std::function<QKeychain::Job*(QObject* parent)>& make) {
    auto shared = std::make_shared<PendingJob>();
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
    return shared;
}

// The answer of a started job, waiting for it at most `timeoutMs`, blocking
// without an event loop. A job that does not answer in time is deleted once
// it finishes.
JobResult awaitJob(const std::shared_ptr<PendingJob>& job, int timeoutMs) {
    if (!job->answered.tryAcquire(1, timeoutMs)) return {};
    job->answered.release();  // the answer stays readable
    return job->result;
}

// Starts the job `make` builds and waits for its answer, at most `timeoutMs`.
JobResult runJob(QObject* context, const std::function<QKeychain::Job*(QObject* parent)>& make, int timeoutMs) {
    return awaitJob(startJob(context, make), timeoutMs);
}

QKeychain::Job* makeRead(const QString& service, const QString& key, QObject* parent) {
    auto* job = new QKeychain::ReadPasswordJob(service, parent);
    job->setKey(key);
    return job;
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
    ahead_.clear();
    available_ = false;
}

KeychainSecretStore::Outcome KeychainSecretStore::runRead(const QString& key, QString* value) {
#ifdef QPOS_HAVE_KEYCHAIN
    const std::shared_ptr<PendingJob> started = ahead_.take(key);
    const JobResult r =
        started ? awaitJob(started, timeoutMs_)
                : runJob(
                      KeychainThread::context(),
                      [service = service_, key](QObject* parent) { return makeRead(service, key, parent); },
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
        KeychainThread::context(),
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
        KeychainThread::context(),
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

void KeychainSecretStore::readAhead(const QStringList& keys) {
#ifdef QPOS_HAVE_KEYCHAIN
    if (!available_) return;
    for (const QString& key : keys) {
        if (cache_.contains(key) || ahead_.contains(key)) continue;
        ahead_.insert(key, startJob(KeychainThread::context(), [service = service_, key](QObject* parent) {
                          return makeRead(service, key, parent);
                      }));
    }
#else
    Q_UNUSED(keys);
#endif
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
    ahead_.remove(key);  // its answer would be older than this value
    if (available_ && runWrite(key, value) == Outcome::Ok) {
        cache_.insert(key, value);
        return;
    }
    if (available_) fallBack();
    memory_.write(key, value);
}

void KeychainSecretStore::remove(const QString& key) {
    ahead_.remove(key);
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
