/*
 * Covers the life of a stored password or PIN: writing it with a salt and an iteration count,
 * checking an entry against each accepted form, and moving the slow derivations to a worker
 * thread. CredentialHasher derives directly, with the count taken from the stored text when it
 * checks. PrecomputedCredentials is first given a CredentialPlan and an entry, then answers the
 * same questions from those results and derives on the spot what was not prepared. The
 * application's iteration count and the worker pool are shared by the whole process, so the tests
 * that touch them must leave them as they were. Most counts are tiny to keep the derivations
 * quick.
 */
#include <gtest/gtest.h>
#include <QAtomicInt>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

#include <QObject>
#include <QThread>
#include <QTimer>
#include <memory>

#include "support/event_loop.h"
#include "support/held_workers.h"
#include "support/qt_printers.h"
#include "utils/background.h"
#include "utils/credentials.h"

using namespace qpos;

namespace {

// The salt enters the HMAC as this text in UTF-8, 32 bytes, and is not decoded from hex to 16.
const QString kSalt = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kVector = QStringLiteral(
    "pbkdf2_sha256:2:0123456789abcdef0123456789abcdef:"
    "02e446ea9aa29e17e8f518dba8d2f40c9d926082ebd5cf7a7bf4016698ea78a1");

// The secret is the HMAC key and the message is the data; Qt's hash takes them in the order
// message, key. toHex gives lower-case digits, the case the stored forms use.
QString singleHmac(const QString& secret, const QByteArray& message) {
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(message, secret.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// The published construction with the four-byte block index, one iteration.
QString standardPbkdf2OneRound(const QString& secret, const QString& salt) {
    // The explicit length is needed because the bytes start with NUL; taken as a C string, the
    // block index would be empty and the salt alone would be hashed.
    return singleHmac(secret, salt.toUtf8() + QByteArray("\x00\x00\x00\x01", 4));
}

}  // namespace

TEST(CredentialsTest, PasswordChecksAcceptEveryStoredForm) {
    // These two differ just in what follows the salt, ":1" as text against the four-byte index.
    // The first must verify and the second must not, so replacing the derivation with a library
    // PBKDF2 would lock out credentials already stored.
    const QString one = QStringLiteral("pbkdf2_sha256:1:%1:%2").arg(kSalt, singleHmac("1234", (kSalt + ":1").toUtf8()));
    const QString standard = QStringLiteral("pbkdf2_sha256:1:%1:%2").arg(kSalt, standardPbkdf2OneRound("1234", kSalt));
    const QString digest = QStringLiteral("sha256:") + CredentialHasher::sha256Hex("secret");
    struct Case {
        QString stored;
        QString entry;
        bool matches;
        const char* why;
    };
    // Malformed rows must give false and not throw or fall back to a plain text comparison.
    // Entries are trimmed but stored text is not, so "letmein " in storage can match no entry.
    const QList<Case> cases = {
        {kVector, " 1234 ", true, "known vector, entry trimmed"},
        {kVector, "1235", false, "wrong entry"},
        {kVector.toUpper().replace("PBKDF2_SHA256", "pbkdf2_sha256"), "1234", false, "key compared case-sensitively"},
        {one, "1234", true, "one iteration is the single HMAC of salt + \":1\""},
        {standard, "1234", false, "standard PBKDF2 block index does not verify"},
        {QStringLiteral("pbkdf2_sha256:abc:%1:%2").arg(kSalt, "00"), "1234", false, "count abc"},
        {QStringLiteral("pbkdf2_sha256:0:%1:%2").arg(kSalt, "00"), "1234", false, "count 0"},
        {QStringLiteral("pbkdf2_sha256:-5:%1:%2").arg(kSalt, "00"), "1234", false, "count -5"},
        {QStringLiteral("pbkdf2_sha256:2::abc"), "1234", false, "empty salt"},
        {QStringLiteral("pbkdf2_sha256:2:%1:").arg(kSalt), "1234", false, "empty key"},
        {QStringLiteral("pbkdf2_sha256:2:%1").arg(kSalt), "1234", false, "three fields"},
        {kVector + ":x", "1234", false, "five fields"},
        {digest, " secret ", true, "sha256 digest of trimmed entry"},
        {digest, "Secret", false, "other digest"},
        {digest.toUpper().replace("SHA256:", "sha256:"), "secret", false, "digest must be lower-case hex"},
        {"letmein", "  letmein ", true, "plain text against trimmed entry"},
        {"letmein ", "letmein ", false, "plain stored text ending in a blank never matches"},
        {"", "x", false, "empty stored"},
        {"x", "   ", false, "blank entry"},
    };
    // The hasher's own count does not decide a check: the row with a stored count of 1 verifies
    // although this hasher was made with 2.
    const CredentialHasher hasher(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(CredentialHasher::checkPassword(c.stored, c.entry), c.matches);
        // Manager PINs follow the same rules: a "sha256:" PIN is checked by digest.
        EXPECT_EQ(hasher.pinMatches(c.stored, c.entry), c.matches);
    }
    // Typing the stored digest itself must not pass, since the entry is hashed before it is
    // compared.
    EXPECT_FALSE(hasher.pinMatches(digest, digest));
}

// A stored count beyond ten times the default makes the credential unusable:
// the check fails at once instead of deriving for minutes or hours.
TEST(CredentialsTest, IterationCountIsBounded) {
    // Ten times the production count of 120000.
    EXPECT_EQ(CredentialHasher::kMaxIterations, 1200000);
    const QString key(64, QLatin1Char('0'));
    // The largest 32-bit int, one above the limit, and a number too large for an int, which must
    // be refused and not wrap to a small count.
    for (const char* count : {"2147483647", "1200001", "99999999999"}) {
        const QString stored = QStringLiteral("pbkdf2_sha256:%1:%2:%3").arg(QLatin1String(count), kSalt, key);
        EXPECT_FALSE(CredentialHasher::checkPassword(stored, "1234")) << count;
        const PrecomputedCredentials precomputed(2);
        EXPECT_FALSE(precomputed.passwordMatches(stored, "1234")) << count;
        EXPECT_FALSE(precomputed.pinMatches(stored, "1234")) << count;
    }
    // The bound itself is usable, one more is not.
    struct Case {
        const char* count;
        int usable;
    };
    // Zero stands for unusable, so a stored count of "0", a negative one and text that is no
    // number all give the same answer.
    const Case counts[] = {
        {"1", 1}, {"120000", 120000}, {"1200000", 1200000}, {"1200001", 0}, {"2147483647", 0}, {"0", 0}, {"-1", 0},
        {"x", 0}};
    for (const auto& c : counts) {
        const QString stored = QStringLiteral("pbkdf2_sha256:%1:%2:%3").arg(QLatin1String(c.count), kSalt, key);
        EXPECT_EQ(CredentialHasher::usableIterations(stored), c.usable) << c.count;
    }
    EXPECT_EQ(CredentialHasher::usableIterations(kVector), 2);
    EXPECT_EQ(CredentialHasher::usableIterations("sha256:" + key), 0);
    // New credentials are never written with a count the checks would refuse.
    EXPECT_EQ(CredentialHasher(2147483647).writeIterations(), CredentialHasher::kMaxIterations);
    // Writing clamps to the usable range at both ends, so a hasher made with 0 still writes
    // credentials that can be checked.
    EXPECT_EQ(CredentialHasher(0).writeIterations(), 1);
}

// The application's hasher writes the production count unless a test
// process lowered it; a lowered count stays within the usable range.
TEST(CredentialsTest, TheApplicationCountIsTheProductionDefault) {
    EXPECT_EQ(CredentialHasher::applicationIterations(), CredentialHasher::kDefaultIterations);
    const std::pair<int, int> cases[] = {{2, 2}, {0, 1}, {2147483647, CredentialHasher::kMaxIterations}};
    // The setter is static and its value outlives the test, which is why the default is put back
    // after the loop. EXPECT does not leave the function, so the reset is reached even when a row
    // fails.
    for (const auto& [asked, kept] : cases) {
        CredentialHasher::setApplicationIterations(asked);
        EXPECT_EQ(CredentialHasher::applicationIterations(), kept) << asked;
    }
    CredentialHasher::setApplicationIterations(CredentialHasher::kDefaultIterations);
}

TEST(CredentialsTest, HashingUsesFreshSaltsAndTheCurrentForm) {
    const CredentialHasher hasher;  // the production count
    // One hash is made from the padded text and one from the bare text, and both must accept
    // either form, so trimming has to happen when writing as well as when checking.
    const QString a = hasher.hashPassword(" hunter2 ");
    const QString b = hasher.hashPassword("hunter2");
    EXPECT_NE(a, b);
    const QStringList parts = a.split(':');
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts.at(0), "pbkdf2_sha256");
    EXPECT_EQ(parts.at(1), "120000");
    // The salt is 32 characters; the key is a SHA-256 result of 32 bytes, hence 64 hex digits.
    EXPECT_EQ(parts.at(2).size(), 32);
    EXPECT_EQ(parts.at(3).size(), 64);
    EXPECT_EQ(parts.at(3), parts.at(3).toLower());
    for (const QString& stored : {a, b}) {
        EXPECT_TRUE(hasher.passwordMatches(stored, "hunter2"));
        EXPECT_TRUE(hasher.passwordMatches(stored, "  hunter2  "));
        EXPECT_FALSE(hasher.passwordMatches(stored, "hunter3"));
    }
    EXPECT_TRUE(CredentialHasher::looksHashed(a));
    // Just the prefix is examined: "sha256:ab" counts as hashed although it is far too short to be
    // a digest.
    EXPECT_TRUE(CredentialHasher::looksHashed("sha256:ab"));
    EXPECT_FALSE(CredentialHasher::looksHashed("pbkdf2:1"));
}

TEST(CredentialsTest, AsyncVariantsAgreeWithTheDirectOnes) {
    const CredentialHasher hasher(50);
    QFuture<QString> made = hasher.hashPasswordAsync("pin 99");
    made.waitForFinished();
    EXPECT_TRUE(hasher.passwordMatches(made.result(), "pin 99"));
    QFuture<bool> check = hasher.passwordMatchesAsync(kVector, "1234");
    check.waitForFinished();
    EXPECT_TRUE(check.result());
}

// The predicate holds from target upwards, so several threads may find hits at once and the lowest
// index must win: with 17 items and target 8, indexes 8 to 16 all hit and the answer is 8. A
// target of -1 means no hit.
TEST(CredentialsTest, ParallelSearchFindsTheFirstHitLikeASequentialOne) {
    for (int count : {0, 1, 3, 17, 64}) {
        for (int target : {-1, 0, count / 2, count - 1}) {
            if (target >= count) continue;
            // Atomic because the predicate can run on several threads at the same time.
            QAtomicInt calls;
            const int found = CredentialHasher::firstIndexInParallel(count, [&](int i) {
                calls.ref();
                return target >= 0 && i >= target;
            });
            EXPECT_EQ(found, count == 0 ? -1 : target) << count << " " << target;
            EXPECT_LE(calls.loadRelaxed(), count);
        }
    }
}

TEST(CredentialsTest, PrecomputedAnswersMatchAndHandOutFreshHashes) {
    const CredentialHasher direct(3);
    const QString good = direct.hashPassword("4321");
    // The candidates are a wrong hash, a matching plain PIN and a matching hash. The search must
    // stop at index 1, the first match, and leave index 2 without a prepared answer.
    CredentialPlan plan;
    plan.candidates.append({direct.hashPassword("1111"), QString(), false});
    plan.candidates.append({QString(), "4321", true});  // legacy plain PIN, needs an upgrade
    plan.candidates.append({good, QString(), false});
    plan.hashesOnMatch = 2;
    PrecomputedCredentials pre(3);
    pre.prepare(plan, "4321");
    EXPECT_EQ(pre.preparedMatch(), 1);
    EXPECT_FALSE(pre.passwordMatches(plan.candidates.at(0).stored, "4321"));
    EXPECT_TRUE(pre.passwordMatches(good, "4321"));  // not prepared: computed directly
    // The plan asks for two hashes. No hash may be handed out twice, as two records would then
    // share a salt, and the third call below must still return one that verifies.
    const QString first = pre.hashPassword("4321");
    const QString second = pre.hashPassword(" 4321 ");
    EXPECT_NE(first, second);
    EXPECT_TRUE(direct.passwordMatches(first, "4321"));
    EXPECT_TRUE(direct.passwordMatches(second, "4321"));
    EXPECT_TRUE(direct.passwordMatches(pre.hashPassword("4321"), "4321"));
}

// The derivations of a prepared check run on a worker while the caller's
// event loop turns (a timer queued before the call runs first); the check
// itself runs on the caller's thread with them answered, and not at all
// once its guard is gone.
TEST(CredentialsTest, ChecksPreparedOnAWorkerAreHandedOnOnlyWhileTheirGuardLives) {
    // With a fixed salt and count the credential is the same on each run, so the worker's
    // derivation can be compared with it.
    const QString stored = CredentialHasher::formatCredential(QStringLiteral("1234"), kSalt, 50);
    for (const bool guardGoes : {false, true}) {
        auto guard = std::make_unique<QObject>();
        QThread* preparedOn = nullptr;
        int checks = 0;
        bool matched = false;
        // Starts at -1 so that a check that did not run cannot look like one without unprepared
        // derivations.
        int unprepared = -1;
        {
            test::HeldWorkerPool held;
            bool timerRan = false;
            QTimer::singleShot(0, [&] { timerRan = true; });
            // The plan is local to this block while the worker may run after it, so the first
            // callback below takes a copy. What the callbacks capture by reference is declared
            // outside the block.
            CredentialPlan plan;
            plan.candidates << CredentialPlan::Candidate{stored, QString(), false};
            withCredentialsPreparedOnWorker(
                guard.get(), QStringLiteral("test check"), 50,
                [&preparedOn, plan](PrecomputedCredentials& prepared) {
                    preparedOn = QThread::currentThread();
                    prepared.prepare(plan, QStringLiteral("1234"));
                },
                [&](const PrecomputedCredentials& ready) {
                    ++checks;
                    EXPECT_EQ(QThread::currentThread(), guard->thread());
                    matched = ready.pinMatches(stored, QStringLiteral(" 1234 "));
                    // Read after pinMatches, so a derivation made by that call would be counted.
                    unprepared = ready.unpreparedDerivations();
                });
            ASSERT_TRUE(test::waitUntil([&] { return timerRan; }));
            test::drainQueuedCalls();
            EXPECT_EQ(checks, 0);
            // The guard goes before the block ends, so it is already dead when the check would be
            // handed on.
            if (guardGoes) guard.reset();
        }
        if (guardGoes) {
            // An absent call cannot be waited for. The worker must finish first and the queued
            // calls must then be run, otherwise a check that wrongly arrived late would go
            // unnoticed.
            workerPool().waitForDone(5000);
            test::drainQueuedCalls();
            EXPECT_EQ(checks, 0);
            continue;
        }
        ASSERT_TRUE(test::waitUntil([&] { return checks == 1; }));
        EXPECT_NE(preparedOn, QThread::currentThread());
        EXPECT_TRUE(matched);
        // Zero shows that the padded " 1234 " was answered from the result prepared for "1234",
        // with nothing derived on the caller's thread.
        EXPECT_EQ(unprepared, 0);
    }
}
