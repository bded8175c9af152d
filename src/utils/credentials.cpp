/*
 * Derives and checks password and PIN credentials, and can do the slow derivations ahead of time
 * on a worker. CredentialHasher writes salted credentials with an iterated HMAC-SHA-256 and checks
 * an entry against three stored forms, told apart by their prefix. PrecomputedCredentials fills
 * caches through its prepare methods and then answers the same calls from them, deriving on the
 * spot what was not prepared. withCredentialsPreparedOnWorker ties this together: prepare runs on
 * the worker, then the filled object goes to the caller's use function. The caches are guarded by
 * one mutex, which is not held during a derivation.
 */
#include "utils/credentials.h"
#include "utils/app_error.h"
#include "utils/background.h"
#include "utils/worker.h"

#include <QCryptographicHash>
#include <QPromise>
#include <QThreadPool>
#include <QUuid>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace qpos {

namespace {

// Stored credentials begin with one of these tags, so changing one would make existing credentials
// unrecognisable. Neither tag is a prefix of the other, so the order in which they are tested does
// not matter.
const QLatin1String kCurrentTag("pbkdf2_sha256:");
const QLatin1String kDigestTag("sha256:");
// The block and digest sizes of SHA-256 in bytes.
constexpr int kBlock = 64;
constexpr int kDigest = 32;

// HMAC-SHA-256 with the key pads prepared once per derivation.
class HmacSha256 {
public:
    explicit HmacSha256(QByteArray key) {
        // HMAC replaces a key longer than one block by its digest. A shorter key counts as padded
        // with zeros, which is why the pads are filled completely first and only the key's own
        // bytes are mixed in.
        if (key.size() > kBlock) key = QCryptographicHash::hash(key, QCryptographicHash::Sha256);
        std::memset(inner_, 0x36, kBlock);
        std::memset(outer_, 0x5c, kBlock);
        for (int i = 0; i < key.size(); ++i) {
            inner_[i] = static_cast<char>(inner_[i] ^ key[i]);
            outer_[i] = static_cast<char>(outer_[i] ^ key[i]);
        }
    }

    // Computes hash(outer pad + hash(inner pad + message)). The message is fully consumed before
    // out is written, so both may be the same buffer, as they are in pbkdf2Sha256Hex. The inner
    // digest is a view into in_, which must not be reset before out_ has read it. The two hash
    // objects are reused, so an instance serves one thread at a time.
    void mac(QByteArrayView message, char* out) {
        in_.reset();
        in_.addData(QByteArrayView(inner_, kBlock));
        in_.addData(message);
        const QByteArrayView innerDigest = in_.resultView();
        out_.reset();
        out_.addData(QByteArrayView(outer_, kBlock));
        out_.addData(innerDigest);
        std::memcpy(out, out_.resultView().data(), kDigest);
    }

private:
    char inner_[kBlock];
    char outer_[kBlock];
    QCryptographicHash in_{QCryptographicHash::Sha256};
    QCryptographicHash out_{QCryptographicHash::Sha256};
};

struct ParsedCredential {
    int iterations = 0;
    QString salt;
    QString key;
};

std::optional<ParsedCredential> parseCurrent(const QString& stored) {
    const QStringList parts = stored.split(QLatin1Char(':'));
    // The parts are tag, count, salt and key. A salt with a colon in it would make five parts and
    // be rejected.
    if (parts.size() != 4) return std::nullopt;
    bool ok = false;
    const int iterations = parts.at(1).toInt(&ok);
    // A count beyond the bound would make one check run for minutes or hours:
    // such a credential is unusable, not slow.
    if (!ok || iterations <= 0 || iterations > CredentialHasher::kMaxIterations || parts.at(2).isEmpty() ||
        parts.at(3).isEmpty())
        return std::nullopt;
    return ParsedCredential{iterations, parts.at(2), parts.at(3)};
}

}  // namespace

// Clamped to the range parseCurrent accepts, so that a credential written with this count can be
// read back.
CredentialHasher::CredentialHasher(int writeIterations)
    : writeIterations_(std::clamp(writeIterations, 1, kMaxIterations)) {}

CredentialHasher::~CredentialHasher() = default;

namespace {
std::atomic<int> applicationCount{CredentialHasher::kDefaultIterations};
}  // namespace

int CredentialHasher::applicationIterations() { return applicationCount.load(); }

void CredentialHasher::setApplicationIterations(int count) {
    // The same range as in the constructor, for the same reason.
    applicationCount.store(std::clamp(count, 1, kMaxIterations));
}

// The derived key is exactly one digest long, so a single block is computed. The first message is
// the salt with the text ":1" appended, "ab12:1" for the salt "ab12". Any change to that text, the
// encoding or the loop would make every credential stored in this form fail its check.
QString CredentialHasher::pbkdf2Sha256Hex(const QString& secret, const QString& salt, int iterations) {
    HmacSha256 hmac(secret.toUtf8());
    char u[kDigest];
    char t[kDigest];
    hmac.mac((salt + QLatin1String(":1")).toUtf8(), u);
    std::memcpy(t, u, kDigest);
    // Starts at 1 because the first MAC is already done: a count of 1 skips the loop. Each round
    // feeds the previous MAC back in and folds the result into t.
    for (int i = 1; i < iterations; ++i) {
        hmac.mac(QByteArrayView(u, kDigest), u);
        for (int j = 0; j < kDigest; ++j) t[j] = static_cast<char>(t[j] ^ u[j]);
    }
    return QString::fromLatin1(QByteArray(t, kDigest).toHex());
}

// Must produce the four colon-separated parts that parseCurrent expects. The count is stored along
// with the key, so credentials written with other counts still check after the setting changes.
QString CredentialHasher::formatCredential(const QString& secret, const QString& salt, int iterations) {
    return kCurrentTag + QString::number(iterations) + QLatin1Char(':') + salt + QLatin1Char(':') +
           pbkdf2Sha256Hex(secret, salt, iterations);
}

// Id128 gives 32 hex digits without braces or dashes, and so no colon that would upset the stored
// format.
QString CredentialHasher::newSalt() { return QUuid::createUuid().toString(QUuid::Id128); }

QString CredentialHasher::sha256Hex(const QString& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool CredentialHasher::looksHashed(const QString& text) {
    // Looks at the tag alone; a tagged text that cannot be parsed still counts as hashed.
    return text.startsWith(kDigestTag) || text.startsWith(kCurrentTag);
}

bool CredentialHasher::isCurrentForm(const QString& text) { return text.startsWith(kCurrentTag); }

// Returns 0 for whatever cannot be checked as the current form: another form, a malformed text or
// a count out of bounds.
int CredentialHasher::usableIterations(const QString& stored) {
    if (!stored.startsWith(kCurrentTag)) return 0;
    const auto parsed = parseCurrent(stored);
    return parsed ? parsed->iterations : 0;
}

// Goes through the longer length and collects differences instead of stopping at the first, so the
// loop count does not show where the texts differ. Positions past the end read as 0; the length
// test at the start keeps a text from equalling the same text with trailing null characters.
bool CredentialHasher::constantTimeEquals(const QString& a, const QString& b) {
    const qsizetype n = std::max(a.size(), b.size());
    unsigned diff = a.size() == b.size() ? 0u : 1u;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t ca = i < a.size() ? a.at(i).unicode() : 0;
        const char16_t cb = i < b.size() ? b.at(i).unicode() : 0;
        diff |= static_cast<unsigned>(ca ^ cb);
    }
    return diff == 0;
}

bool CredentialHasher::checkPassword(const QString& stored, const QString& entry) {
    // Trimmed here because hashPassword and saltedCredential trim before deriving; " 1234 " and
    // "1234" are the same entry.
    const QString e = entry.trimmed();
    if (stored.isEmpty() || e.isEmpty()) return false;
    if (stored.startsWith(kCurrentTag)) {
        const auto parsed = parseCurrent(stored);
        // An unusable credential must end here. Falling through to the plain comparison would let
        // the stored text itself be accepted as the entry.
        if (!parsed) return false;
        return constantTimeEquals(pbkdf2Sha256Hex(e, parsed->salt, parsed->iterations), parsed->key);
    }
    // This form has no salt or count. The digest is lower-case hex, and the comparison is
    // case-sensitive.
    if (stored.startsWith(kDigestTag)) return constantTimeEquals(stored, kDigestTag + sha256Hex(e));
    return constantTimeEquals(stored, e);
}

QString CredentialHasher::hashPassword(const QString& text) const {
    return formatCredential(text.trimmed(), newSalt(), writeIterations_);
}

QString CredentialHasher::saltedCredential(const QString& text, const QString& salt) const {
    // With a given salt the result is repeatable, unlike hashPassword, so it can be prepared in
    // advance and looked up by salt and text.
    return formatCredential(text.trimmed(), salt, writeIterations_);
}

bool CredentialHasher::passwordMatches(const QString& stored, const QString& entry) const {
    return checkPassword(stored, entry);
}

bool CredentialHasher::pinMatches(const QString& stored, const QString& entry) const {
    return checkPassword(stored, entry);
}

QFuture<QString> CredentialHasher::hashPasswordAsync(const QString& text) const {
    // Copied so that the task does not capture this; the hasher may be gone by the time the task
    // runs.
    const int iterations = writeIterations_;
    return QtConcurrent::run(&workerPool(),
                             [text, iterations] { return formatCredential(text.trimmed(), newSalt(), iterations); });
}

QFuture<bool> CredentialHasher::passwordMatchesAsync(const QString& stored, const QString& entry) const {
    return QtConcurrent::run(&workerPool(), [stored, entry] { return checkPassword(stored, entry); });
}

namespace {

// `work` on a worker, its answer handed to the returned future on `guard`'s
// thread while the guard lives; the promise goes with the dropped answer, so
// the future is canceled then.
template <typename T, typename Work>
QFuture<T> whileAlive(QObject* guard, const QString& name, Work work) {
    // Shared because both the success and the failure callback hold it, and a QPromise itself can
    // be moved but not copied.
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> future = promise->future();
    runOnWorker(
        guard, name, std::move(work),
        [promise](T answer) {
            promise->addResult(std::move(answer));
            promise->finish();
        },
        [promise](const QString& text) {
            // The failure text travels as an exception, which is thrown again where the future's
            // result is read.
            promise->setException(std::make_exception_ptr(AppError::plain(text)));
            promise->finish();
        });
    return future;
}

}  // namespace

QFuture<QString> CredentialHasher::hashPasswordWhileAlive(QObject* guard, const QString& text) const {
    const int iterations = writeIterations_;
    return whileAlive<QString>(guard, QStringLiteral("Credential derivation"),
                               [text, iterations] { return formatCredential(text.trimmed(), newSalt(), iterations); });
}

// Returns the lowest index that satisfies pred, or -1. Whole batches are evaluated, so pred may
// also run for indexes after the hit: with batches of 4 and a hit at 5, it runs for 0 to 7. It has
// to tolerate being called from several threads at once.
int CredentialHasher::firstIndexInParallel(int count, const std::function<bool(int)>& pred) {
    if (count <= 0) return -1;
    // At least 1, or the loop below would never advance.
    const int batch = std::max(1, workerPool().maxThreadCount());
    for (int start = 0; start < count; start += batch) {
        const int end = std::min(count, start + batch);
        QList<int> indexes;
        for (int i = start; i < end; ++i) indexes << i;
        // A lone index is evaluated on the calling thread, as there is nothing to run beside it.
        const QList<bool> hits = indexes.size() == 1
                                     ? QList<bool>{pred(indexes.first())}
                                     : QtConcurrent::blockingMapped(indexes, [&pred](int i) { return pred(i); });
        // The mapped results keep the order of the indexes, so the first true one is the lowest in
        // the batch.
        for (int k = 0; k < hits.size(); ++k)
            if (hits.at(k)) return start + k;
    }
    return -1;
}

PrecomputedCredentials::PrecomputedCredentials(int writeIterations) : CredentialHasher(writeIterations) {}

QString PrecomputedCredentials::cacheKey(const QString& stored, const QString& entry) {
    // The separator keeps pairs apart that would otherwise join to the same text, such as "ab"
    // with "c" and "a" with "bc". The entry is trimmed as in checkPassword, so padded entries find
    // the same answer. Salts and texts are keyed the same way in salted_.
    return stored + QChar(0x1f) + entry.trimmed();
}

// The same two-way test that prepare applies to each candidate; the two need to stay in step.
bool CredentialPlan::fits(const Candidate& c, const QString& entry) {
    const QString e = entry.trimmed();
    if (!c.stored.isEmpty() && CredentialHasher::checkPassword(c.stored, e)) return true;
    return !c.legacy.trimmed().isEmpty() && !e.isEmpty() && CredentialHasher::constantTimeEquals(c.legacy, e);
}

void PrecomputedCredentials::prepareSignIn(const CredentialPlan& plan, const QString& entry, bool byPin) {
    if (!byPin) {
        prepare(plan, entry);
        return;
    }
    for (const QString& salt : plan.salts) prepareSalted(entry.trimmed(), salt);
    prepare(plan, entry);
    // A PIN held by a second active user identifies nobody: those checks too.
    const int hit = preparedMatch();
    if (hit >= 0 && hit + 1 < plan.candidates.size()) {
        CredentialPlan rest;
        rest.candidates = plan.candidates.mid(hit + 1);
        // This pass is run for its checks, so it must not add upgrade hashes to those already
        // made.
        for (auto& c : rest.candidates) c.upgradeOnMatch = false;
        prepare(rest, entry);
    }
}

void PrecomputedCredentials::prepare(const CredentialPlan& plan, const QString& entry) {
    const auto& cs = plan.candidates;
    // -1 means not evaluated, 0 no match, 1 match. Each index writes its own element, so the
    // parallel calls need no lock; a vector<bool> would not allow that, since its neighbours share
    // a byte.
    std::vector<int> results(static_cast<size_t>(cs.size()), -1);
    const int hit = firstIndexInParallel(static_cast<int>(cs.size()), [&](int i) {
        const auto& c = cs.at(i);
        const bool storedOk = !c.stored.isEmpty() && checkPassword(c.stored, entry);
        // Records the stored credential's answer alone, without the legacy match, because the
        // cache later answers questions about exactly that stored text.
        results[static_cast<size_t>(i)] = storedOk ? 1 : 0;
        return storedOk || (!c.legacy.trimmed().isEmpty() && constantTimeEquals(c.legacy, entry.trimmed()));
    });
    QStringList made;
    if (hit >= 0 && cs.at(hit).upgradeOnMatch)
        for (int i = 0; i < plan.hashesOnMatch; ++i) made << CredentialHasher::hashPassword(entry);
    // Locked only once all derivations are done, so a lookup on another thread does not wait for
    // them.
    std::lock_guard<std::mutex> lock(mutex_);
    match_ = hit;
    // Every answer worked out is kept, those after the hit too: a check that
    // asks in parallel batches asks for the whole batch of the hit.
    for (int i = 0; i < static_cast<int>(cs.size()); ++i)
        if (results[static_cast<size_t>(i)] >= 0 && !cs.at(i).stored.isEmpty())
            checks_.insert(cacheKey(cs.at(i).stored, entry), results[static_cast<size_t>(i)] == 1);
    // Appends to what is there, so hashes from an earlier call remain available.
    if (!made.isEmpty()) hashes_[entry.trimmed()] << made;
}

void PrecomputedCredentials::prepareHashes(const QStringList& texts) {
    QList<QPair<QString, QString>> made;
    // Blank texts are skipped. A text listed twice gets two hashes, enough for two later
    // hashPassword calls.
    for (const QString& t : texts)
        if (!t.trimmed().isEmpty()) made.append({t.trimmed(), CredentialHasher::hashPassword(t)});
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [text, hash] : made) hashes_[text] << hash;
}

void PrecomputedCredentials::prepareSalted(const QString& text, const QString& salt) {
    if (text.trimmed().isEmpty() || salt.isEmpty()) return;
    const QString made = CredentialHasher::saltedCredential(text, salt);
    std::lock_guard<std::mutex> lock(mutex_);
    salted_.insert(cacheKey(salt, text), made);
}

QString PrecomputedCredentials::saltedCredential(const QString& text, const QString& salt) const {
    {
        // The lock covers the lookup alone; the fallback derivation below runs after it is
        // released.
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = salted_.constFind(cacheKey(salt, text));
        if (it != salted_.constEnd()) return it.value();
    }
    // Counts requests that no cache could answer and that are therefore derived on the calling
    // thread.
    ++unprepared_;
    return CredentialHasher::saltedCredential(text, salt);
}

QString PrecomputedCredentials::hashPassword(const QString& text) const {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = hashes_.find(text.trimmed());
        // Each prepared hash is handed out once, so two records with the same password do not end
        // up with the same salt. After two prepared hashes are taken, a third call derives its
        // own.
        if (it != hashes_.end() && !it->isEmpty()) return it->takeFirst();
    }
    ++unprepared_;
    return CredentialHasher::hashPassword(text);
}

bool PrecomputedCredentials::passwordMatches(const QString& stored, const QString& entry) const {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = checks_.constFind(cacheKey(stored, entry));
        // A cached false is an answer as well and is returned without deriving again.
        if (it != checks_.constEnd()) return it.value();
    }
    ++unprepared_;
    return checkPassword(stored, entry);
}

bool PrecomputedCredentials::pinMatches(const QString& stored, const QString& entry) const {
    // PINs and passwords share one cache, since their check is the same.
    return passwordMatches(stored, entry);
}

void withCredentialsPreparedOnWorker(QObject* guard, const QString& name, int writeIterations,
                                     std::function<void(PrecomputedCredentials&)> prepare,
                                     std::function<void(const PrecomputedCredentials&)> use) {
    using Prepared = std::shared_ptr<PrecomputedCredentials>;
    // Shared because the success and the failure callback below both need the function.
    auto handOver = std::make_shared<std::function<void(const PrecomputedCredentials&)>>(std::move(use));
    runOnWorker(
        guard, name,
        [writeIterations, prepare = std::move(prepare)] {
            auto prepared = std::make_shared<PrecomputedCredentials>(writeIterations);
            // Without a prepare function the caches stay empty, and use derives whatever it asks
            // for.
            if (prepare) prepare(*prepared);
            return prepared;
        },
        [handOver](const Prepared& ready) {
            if (*handOver) (*handOver)(*ready);
        },
        [handOver, writeIterations](const QString&) {
            // When the preparation fails, use still runs, with empty caches: the result is the
            // same kind of object, but every derivation then happens on the thread of this
            // callback.
            const PrecomputedCredentials unprepared(writeIterations);
            if (*handOver) (*handOver)(unprepared);
        });
}

}  // namespace qpos
