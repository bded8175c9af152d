#pragma once

#include <QFuture>
#include <QHash>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QObject;

namespace qpos {

// Stored credentials and how an entry is checked against them.
//   current form  "pbkdf2_sha256:<iterations>:<salt>:<64 hex digits>", with
//                 1 <= iterations <= kMaxIterations; a credential with a
//                 larger count is unusable and matches nothing
//   legacy digest "sha256:<64 hex digits>" (accepted, never written)
//   plain         any other text of older rows (upgraded after the next good check)
// The derivation is a one-block HMAC-SHA-256 chain whose first message is the
// salt text followed by ":1" (not the four-byte block index of RFC 8018), so it
// only verifies with this exact construction.
//
// CredentialHasher is the object the repositories use. Its derivations are
// expensive (120000 HMAC rounds), so a UI that waits on one should use the
// *Async variants or a PrecomputedCredentials prepared on a worker thread.
class CredentialHasher {
public:
    static constexpr int kDefaultIterations = 120000;
    // The largest count a stored credential may name (ten times the default),
    // so a damaged or hostile row cannot tie up a check for long.
    static constexpr int kMaxIterations = 10 * kDefaultIterations;

    // writeIterations: the count written into new credentials (tests may lower
    // it), kept within 1..kMaxIterations.
    explicit CredentialHasher(int writeIterations = kDefaultIterations);
    virtual ~CredentialHasher();

    int writeIterations() const { return writeIterations_; }

    // The count the application's own hasher writes: kDefaultIterations. A
    // test process that starts the whole application many times may lower it
    // before it starts one, so its sign-ins spend no time on derivations that
    // are not what those tests check; the application never changes it, and
    // tests of the derivation itself construct a hasher with their count.
    static int applicationIterations();
    static void setApplicationIterations(int count);

    // A current-form credential of the trimmed text with a fresh salt.
    virtual QString hashPassword(const QString& text) const;
    // Password rules: pbkdf2 by derivation, "sha256:" by digest, else exact text
    // against the trimmed entry. Empty stored text or blank entry never match.
    virtual bool passwordMatches(const QString& stored, const QString& entry) const;
    // Manager PIN rules: the same as passwords (a "sha256:" PIN is checked by its
    // digest, never compared as text with the entry).
    virtual bool pinMatches(const QString& stored, const QString& entry) const;
    // A current-form credential of the trimmed text with the given salt (the
    // salted fingerprints that compare PINs without revealing them).
    virtual QString saltedCredential(const QString& text, const QString& salt) const;

    QFuture<QString> hashPasswordAsync(const QString& text) const;
    QFuture<bool> passwordMatchesAsync(const QString& stored, const QString& entry) const;
    // hashPassword's derivation on a worker (runOnWorker), its answer taken
    // on `guard`'s thread while the guard lives: once it is gone the future
    // is canceled and nothing waits on it. A failure arrives as the future's
    // exception. The answer is this class's own derivation (an override of
    // hashPassword is not asked).
    QFuture<QString> hashPasswordWhileAlive(QObject* guard, const QString& text) const;

    // The pure building blocks.
    static QString pbkdf2Sha256Hex(const QString& secret, const QString& salt, int iterations);
    static QString formatCredential(const QString& secret, const QString& salt, int iterations);
    static QString newSalt();
    static QString sha256Hex(const QString& text);
    static bool checkPassword(const QString& stored, const QString& entry);
    // "sha256:" or "pbkdf2_sha256:" prefix.
    static bool looksHashed(const QString& text);
    // "pbkdf2_sha256:" prefix.
    static bool isCurrentForm(const QString& text);
    // The iteration count of a usable current-form credential (four fields,
    // salt and key present, count in 1..kMaxIterations); 0 for any other text.
    static int usableIterations(const QString& stored);
    // Compares two texts in time independent of where they differ.
    static bool constantTimeEquals(const QString& a, const QString& b);

    // Smallest i in [0, count) for which pred(i) holds, or -1. Evaluates in
    // parallel batches of the thread pool's size and stops after the first
    // batch with a hit, so the answer equals a sequential search. pred must be
    // safe to run on worker threads (pure computation only).
    static int firstIndexInParallel(int count, const std::function<bool(int)>& pred);

private:
    int writeIterations_;
};

// The credential checks a sign-in is about to make, gathered on the UI thread
// so the derivations can run on a worker. A candidate fits when its stored
// credential matches the entry (password rules) or its legacy plain value
// equals the trimmed entry.
struct CredentialPlan {
    struct Candidate {
        QString stored;
        QString legacy;
        bool upgradeOnMatch = false;
    };
    QList<Candidate> candidates;
    int hashesOnMatch = 1;
    // Salts whose salted credential of the entry the sign-in will ask for.
    QStringList salts;

    // Whether candidate c fits the entry (pure, thread-safe).
    static bool fits(const Candidate& c, const QString& entry);
};

// A hasher whose answers were worked out ahead of time (on a worker thread)
// for the checks a sign-in is about to make. Lookups that were not prepared
// fall back to computing directly, so it is always correct.
class PrecomputedCredentials : public CredentialHasher {
public:
    explicit PrecomputedCredentials(int writeIterations = kDefaultIterations);

    // Works out the plan's checks for the entry (in order, up to the first
    // candidate that fits) and, when that candidate needs an upgrade, the fresh
    // credentials the upgrade will ask for. Meant to run on a worker thread.
    void prepare(const CredentialPlan& plan, const QString& entry);
    // What a password sign-in (prepare) or a PIN sign-in asks for: a PIN
    // sign-in also takes the salted fingerprints of the entry and checks
    // that no later candidate holds the same PIN. Meant to run on a worker.
    void prepareSignIn(const CredentialPlan& plan, const QString& entry, bool byPin);
    // Index of the first fitting candidate found by prepare(), or -1.
    int preparedMatch() const { return match_; }
    // One fresh credential of each text, for the hashPassword calls a save
    // is about to make; and the salted credential of a text. Meant to run on
    // a worker thread.
    void prepareHashes(const QStringList& texts);
    void prepareSalted(const QString& text, const QString& salt);

    QString hashPassword(const QString& text) const override;
    bool passwordMatches(const QString& stored, const QString& entry) const override;
    bool pinMatches(const QString& stored, const QString& entry) const override;
    QString saltedCredential(const QString& text, const QString& salt) const override;

    // How many derivations ran on the asking thread because they were not
    // prepared: 0 when the plan covered the sign-in.
    int unpreparedDerivations() const { return unprepared_.load(); }

private:
    static QString cacheKey(const QString& stored, const QString& entry);
    int match_ = -1;
    mutable std::mutex mutex_;
    QHash<QString, bool> checks_;
    mutable QHash<QString, QStringList> hashes_;
    QHash<QString, QString> salted_;
    mutable std::atomic<int> unprepared_{0};
};

// `prepare` run on a worker over a fresh PrecomputedCredentials writing with
// `writeIterations`; `use` is handed it on `guard`'s thread while the guard
// lives (runOnWorker), and is not called once the guard is gone. The check
// `use` makes therefore runs on the caller's thread with its derivations
// already done. Should `prepare` fail, `use` gets a hasher with nothing
// prepared, which still answers every question (only slower).
void withCredentialsPreparedOnWorker(QObject* guard, const QString& name, int writeIterations,
                                     std::function<void(PrecomputedCredentials&)> prepare,
                                     std::function<void(const PrecomputedCredentials&)> use);

}  // namespace qpos
