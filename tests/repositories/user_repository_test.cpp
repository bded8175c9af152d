/*
 * Exercises the user repository through its public calls and then reads the database rows back,
 * because a returned message alone does not show what was written. Each test builds its own
 * fixture or fresh database, so no rows pass from one test to another, but within a test later
 * checks often depend on what earlier ones left behind. Raw SQL plants states that an ordinary
 * save would refuse or convert, such as plain PINs, plain passwords and a second holder of a PIN.
 * Hashes are salted, so tests compare the stored text to see whether something was derived again,
 * and use the hasher to see whether a password or PIN still matches.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "repositories/user_repository.h"
#include "services/privileged_pin_verifier.h"
#include "support/auth_fixture.h"
#include "support/qt_printers.h"
#include "utils/app_error.h"

using namespace qpos;
using test::AuthFixture;
using test::countRows;
using test::makeUser;

namespace {

// An id without a row gives an empty map rather than a failure, because value(0) on an empty list
// returns a default. Every column then reads as an invalid variant, so a check for empty text
// would also pass on a missing row.
QVariantMap rowOf(AppDatabase& db, const QString& id) { return db.query("users", {}, "id = ?", {id}).value(0); }

}  // namespace

// Checks both the rules and their order. The first case breaks all three at once, with a blank
// name, a two-letter username and a one-character password, and must report the name.
TEST(UserRepositoryTest, SaveValidatesInOrder) {
    AuthFixture f;
    struct Case {
        User user;
        // No value means that no password was supplied: a new user is then refused, while an
        // existing one keeps the stored password.
        std::optional<QString> password;
        QString message;
    };
    User existing = f.addUser("Existing", "existing", "cashier", "pass1");
    // Lengths are measured after trimming: " ab " has four characters but counts as two, and " 123
    // " has five but counts as three. The last case shows that a password supplied for an existing
    // user has to meet the same minimum.
    const QList<Case> cases = {
        {makeUser("  ", "ab", "cashier"), QString("x"), "Full name is required."},
        {makeUser("Ana", " ab ", "cashier"), QString("x"), "Username must be at least 3 characters."},
        {makeUser("Ana", "ana", "cashier"), std::nullopt, "Password must be at least 4 characters."},
        {makeUser("Ana", "ana", "cashier"), QString(" 123 "), "Password must be at least 4 characters."},
        {existing, QString("12"), "Password must be at least 4 characters."},
    };
    for (const auto& c : cases) {
        const auto r = f.users->saveUser(c.user, c.password);
        EXPECT_FALSE(r.isSuccess());
        EXPECT_EQ(r.message(), c.message);
    }
    // An edit without a new password keeps the stored one.
    existing.name = "Renamed";
    ASSERT_TRUE(f.users->saveUser(existing).isSuccess());
    // Compares the stored text instead of asking the hasher, since hashing the same password again
    // would give a different text that still matches.
    EXPECT_EQ(rowOf(f.db, existing.id).value("password").toString(), existing.password);
    EXPECT_EQ(rowOf(f.db, existing.id).value("name").toString(), "Renamed");
}

TEST(UserRepositoryTest, AUserNameBelongsToOneUserWhateverItsCase) {
    AuthFixture f;
    const User ana = f.addUser("Ana", "Ana.Cruz", "cashier", "pass1");
    // Differs from the stored name only in case, and the new user's id and role make no difference
    // to the clash.
    auto r = f.users->saveUser(makeUser("Impostor", "ana.cruz", "admin"), QString("pass2"));
    EXPECT_FALSE(r.isSuccess());
    EXPECT_EQ(r.message(), "Username already exists.");
    // The administrator's name is taken too.
    f.users->ensureOfflineAdminUser();
    r = f.users->saveUser(makeUser("Admin 2", "QuorvelAdmin", "admin"), QString("pass2"));
    EXPECT_EQ(r.message(), "Username already exists.");
    // Renaming another user to a taken name is refused instead of deleting a row.
    User ben = f.addUser("Ben", "ben", "cashier", "pass1");
    ben.username = "ANA.CRUZ";
    EXPECT_EQ(f.users->saveUser(ben).message(), "Username already exists.");
    // Both rows are read back: the refusal has to leave Ana's row in place and Ben's old username
    // unchanged.
    EXPECT_EQ(rowOf(f.db, ana.id).value("name").toString(), "Ana");
    EXPECT_EQ(rowOf(f.db, ben.id).value("username").toString(), "ben");
}

TEST(UserRepositoryTest, SavedRowsAreNormalisedAndHashed) {
    AuthFixture f;
    // The last argument is a plain PIN carried in the record, while the password is passed
    // separately to the save. The role is written in its display form to show that it is stored as
    // "admin".
    User u = makeUser("Cara", "cara", "Store Admin", "7788");
    auto saved = f.users->saveUser(u, QString("secret1"));
    ASSERT_TRUE(saved.isSuccess());
    const auto row = rowOf(f.db, saved.data()->id);
    EXPECT_EQ(row.value("role").toString(), "admin");
    // The plain PIN must be null in the row and not merely empty; only its hash is kept.
    EXPECT_TRUE(row.value("pin").isNull());
    EXPECT_TRUE(row.value("password").toString().startsWith("pbkdf2_sha256:2:"));
    EXPECT_TRUE(f.hasher.passwordMatches(row.value("pin_hash").toString(), "7788"));
    // The status is derived from the record. An active user with a PIN becomes "pin_ready", one
    // with only a password "password_ready", as the reset test shows, and an inactive one
    // "online_only" even though a password was saved.
    EXPECT_EQ(row.value("credential_status").toString(), "pin_ready");
    EXPECT_EQ(row.value("module_permissions_json").toString(), "{}");
    EXPECT_FALSE(row.value("created_at").toString().isEmpty());

    User inactive = makeUser("Dan", "dan", "cashier");
    inactive.isActive = false;
    saved = f.users->saveUser(inactive, QString("secret2"));
    EXPECT_EQ(rowOf(f.db, saved.data()->id).value("credential_status").toString(), "online_only");

    // A record with an unhashed password and no existing row stores its hash.
    User legacy = makeUser("Eve", "eve", "cashier");
    legacy.password = "plainpw";
    // No password argument is given here, so the plain text inside the record itself has to be
    // recognised as unhashed and converted before it is written.
    const User stored = f.users->saveUserLocally(legacy);
    EXPECT_TRUE(f.hasher.passwordMatches(stored.password, "plainpw"));
    // A successful match does not prove that the stored text was changed, so the plain text is
    // ruled out separately.
    EXPECT_NE(stored.password, "plainpw");
}

TEST(UserRepositoryTest, PinsAreUniqueAmongActiveUsers) {
    AuthFixture f;
    f.addUser("Ana", "ana", "cashier", "pass1", "1234");
    // Inserted directly because a save would hash the PIN. The row leaves is_active to the column
    // default, and the refusal of 5555 further down depends on that default making Leo active.
    f.db.execute(
        "INSERT INTO users (id, name, username, password, role, pin) VALUES ('legacy', 'Leo', 'leo', 'x', "
        "'cashier', '5555')");
    // The spaces around the PIN are trimmed before the comparison, so " 1234 " clashes with Ana's
    // 1234.
    const auto dup = f.users->saveUser(makeUser("Ben", "ben", "cashier", " 1234 "), QString("pass2"));
    EXPECT_EQ(dup.message(), "This PIN is already used by another user.");
    EXPECT_EQ(f.users->saveUser(makeUser("Ben", "ben", "cashier", "5555"), QString("pass2")).message(),
              "This PIN is already used by another user.");
    // An inactive user's PIN does not block, and a user may keep his own PIN.
    User gone = f.addUser("Gus", "gus", "cashier", "pass1", "9999", false);
    // The username "ben" is still free at this point because both earlier attempts were refused
    // without creating a row.
    ASSERT_TRUE(f.users->saveUser(makeUser("Ben", "ben", "cashier", "9999"), QString("pass2")).isSuccess());
    // The user is loaded from the database so that the save carries her real id; the uniqueness
    // check has to leave out the row being edited, or she would clash with herself.
    User ana = User::fromMap(f.db.query("users", {}, "username = 'ana'").first());
    ana.pin = "1234";
    EXPECT_TRUE(f.users->saveUser(ana).isSuccess());
    (void)gone;
}

TEST(UserRepositoryTest, PinsStayUniqueAmongActiveUsersWhateverTheEdit) {
    AuthFixture f;
    const QString taken = QStringLiteral("This PIN is already used by another user.");
    User ana = f.addUser("Ana", "ana", "cashier", "pass1", "1234");
    // Ana leaves: her PIN no longer blocks, and Ben takes it.
    ana.isActive = false;
    ASSERT_TRUE(f.users->saveUser(ana).isSuccess());
    // Ben's saved record is kept because a later case copies his PIN hash into another user.
    const User ben = *f.users->saveUser(makeUser("Ben", "ben", "cashier", "1234"), QString("pass2")).data();

    struct Case {
        const char* name;
        // The edit is a function so that it runs when its turn comes and sees the rows as the
        // earlier cases left them. The order matters: Ana is still inactive in the second case
        // only because the first was refused.
        std::function<User()> edit;
        bool refused;
    };
    // The cases reach the same rule by different routes: a stored PIN that becomes active again, a
    // fresh PIN, an unchanged own PIN, and a hash copied without any plain PIN. Checking only a
    // newly typed PIN would miss the first and the last.
    const std::vector<Case> cases{
        {"activating a user whose kept PIN an active user holds",
         [&] {
             User u = *f.users->findById(ana.id);
             u.isActive = true;
             return u;
         },
         true},
        {"activating with a new PIN of her own",
         [&] {
             User u = *f.users->findById(ana.id);
             u.isActive = true;
             u.pin = "7777";
             return u;
         },
         false},
        {"editing a user under the PIN he already holds",
         [&] {
             User u = *f.users->findById(ben.id);
             u.name = "Benedict";
             return u;
         },
         false},
        {"copying another active user's stored PIN",
         [&] {
             User u = f.addUser("Cyd", "cyd", "cashier", "pass1", "4321");
             u.pinHash = ben.pinHash;
             return u;
         },
         true},
    };
    for (const auto& c : cases) {
        const User edited = c.edit();
        // Read after the edit function has run, because the last case creates Cyd's row inside it.
        // Taken earlier, the snapshot would be empty and the comparison would fail.
        const QVariantMap before = rowOf(f.db, edited.id);
        const auto result = f.users->saveUser(edited);
        EXPECT_EQ(!result.isSuccess(), c.refused) << c.name;
        if (c.refused) {
            EXPECT_EQ(result.message(), taken) << c.name;
            // Compares the whole row, so that a refused save which still touched a status or a
            // timestamp would be noticed.
            EXPECT_EQ(rowOf(f.db, edited.id), before) << c.name << ": nothing written";
        }
    }
    // Depends on the second case having been saved: Ana now holds 7777, while 1234 stays with Ben.
    EXPECT_TRUE(f.hasher.pinMatches(rowOf(f.db, ana.id).value("pin_hash").toString(), "7777"));

    // A legacy plain PIN counts as well, and is hashed instead of dropped by an edit.
    f.db.execute(
        "INSERT INTO users (id, name, username, password, role, pin, is_active) VALUES ('leg', 'Leo', "
        "'leo', 'x', 'cashier', '1234', 0)");
    User leo = *f.users->findById("leg");
    // Clears the plain PIN from the loaded record, like an edit that does not carry it. The
    // repository then has to take 1234 from the stored row, both to find the clash with Ben and to
    // hash it.
    leo.pin.reset();
    leo.isActive = true;
    EXPECT_EQ(f.users->saveUser(leo).message(), taken);
    leo.isActive = false;
    // An inactive user may keep a PIN that somebody else uses, so this save succeeds and is the
    // one that converts the plain PIN.
    ASSERT_TRUE(f.users->saveUser(leo).isSuccess());
    EXPECT_TRUE(f.hasher.pinMatches(rowOf(f.db, "leg").value("pin_hash").toString(), "1234"));

    // Rows from the backend user sync are stored as they come.
    User synced = makeUser("Dan", "dan", "cashier", "1234");
    // The source marks the record as coming from the sync. Ben already holds 1234 and is active,
    // yet the row is written and the active clash is left for the PIN look-up to handle.
    synced.source = "synced";
    EXPECT_NO_THROW(f.users->saveUserLocally(synced, QString("pass3")));
    EXPECT_EQ(countRows(f.db, "users", "username = 'dan' AND is_active = 1"), 1);
}

TEST(UserRepositoryTest, APinThatTwoActiveUsersHoldIdentifiesNobody) {
    AuthFixture f;
    const User own = f.addUser("Oscar", "oscar", "owner", "pass1", "1234");
    f.addUser("Ina", "ina", "cashier", "pass1", "5678");
    // Establishes that the PIN works while it has one holder, so the later refusals can only come
    // from the second one.
    EXPECT_TRUE(f.users->verifyPrivilegedPin("1234"));
    // A restore or the user sync brings a second active holder of 1234 (a legacy plain PIN here).
    f.db.execute(
        "INSERT INTO users (id, name, username, password, role, pin) VALUES ('leg', 'Leo', 'leo', 'x', "
        "'cashier', '1234')");
    // The look-up tells a shared PIN from an unknown one through its ambiguous flag; in both cases
    // no user is returned.
    const auto shared = f.users->lookupActiveUserByPin(" 1234 ");
    EXPECT_TRUE(shared.ambiguous);
    EXPECT_FALSE(shared.user);
    EXPECT_FALSE(f.users->findActiveUserByPin("1234"));
    // One of the two holders is an owner, but that is not enough: a shared PIN gives no privilege
    // either.
    EXPECT_FALSE(f.users->verifyPrivilegedPin("1234"));
    EXPECT_EQ(rowOf(f.db, "leg").value("pin").toString(), "1234");  // no upgrade written
    // Ambiguity belongs to a single PIN, so Ina's 5678 is not affected by the clash on 1234.
    EXPECT_FALSE(f.users->lookupActiveUserByPin("5678").ambiguous);
    // Once the second holder leaves, the PIN is the owner's again.
    f.db.execute("UPDATE users SET is_active = 0 WHERE id = 'leg'");
    EXPECT_EQ(f.users->findActiveUserByPin("1234")->id, own.id);
}

// A user row from the sync carries only its PIN hash: its fingerprint is
// made at the holder's first PIN sign-in on this device, and from then on the
// PIN stays unique; before that a second holder makes it sign nobody in.
TEST(UserRepositoryTest, ASyncedPinGetsItsFingerprintAtTheFirstPinSignIn) {
    const QString taken = QStringLiteral("This PIN is already used by another user.");
    // Both orders are run because they end differently: the fingerprint exists before Ana is
    // activated in the first and is still missing in the second.
    for (const bool signedInFirst : {true, false}) {
        SCOPED_TRACE(signedInFirst ? "signed in first" : "activated first");
        AuthFixture f;
        User ana = f.addUser("Ana", "ana", "cashier", "pass1", "2468");
        ana.isActive = false;
        // Ana's row keeps 2468 while she is inactive, which lets Dan hold the same PIN without a
        // clash for now.
        ASSERT_TRUE(f.users->saveUser(ana).isSuccess());
        User dan = makeUser("Dan", "dan", "cashier");
        dan.source = "synced";
        dan.pinHash = f.hasher.hashPassword("2468");
        dan = f.users->saveUserLocally(dan, QString("pass3"));
        // Saving a record that has only a hash writes no fingerprint, since the plain PIN is not
        // known at that moment.
        EXPECT_EQ(countRows(f.db, "user_pin_fingerprints", "user_id = ?", {dan.id}), 0);

        // Prepared before the branches but not saved yet, so each branch decides whether the
        // sign-in or the activation comes first.
        User activated = *f.users->findById(ana.id);
        activated.isActive = true;
        if (signedInFirst) {
            // The fallback to an empty user turns a failed look-up into an id mismatch instead of
            // reading an empty optional.
            ASSERT_EQ(f.users->lookupActiveUserByPin("2468").user.value_or(User{}).id, dan.id);
            // The fingerprint row also records the hash it was made for, which is how one that has
            // become out of date can later be recognised.
            EXPECT_EQ(countRows(f.db, "user_pin_fingerprints", "user_id = ? AND pin_hash = ?", {dan.id, dan.pinHash}),
                      1);
            EXPECT_EQ(f.users->saveUser(activated).message(), taken);
            EXPECT_FALSE(f.users->findById(ana.id)->isActive);
            EXPECT_EQ(f.users->findActiveUserByPin("2468")->id, dan.id);
        } else {
            // The clash cannot be seen without the plain PIN: the PIN signs nobody in.
            ASSERT_TRUE(f.users->saveUser(activated).isSuccess());
            const auto shared = f.users->lookupActiveUserByPin("2468");
            EXPECT_TRUE(shared.ambiguous);
            EXPECT_FALSE(shared.user);
            // An ambiguous look-up must not record anything, or the PIN would be credited to one
            // of its holders.
            EXPECT_EQ(countRows(f.db, "user_pin_fingerprints", "user_id = ?", {dan.id}), 0);
        }
    }
}

// The look-up compares fingerprints only while they were made for the stored
// hash: a hash replaced behind the repository's back (a restore, the sync) is
// checked by itself, and the old PIN no longer signs in.
TEST(UserRepositoryTest, AFingerprintOfAReplacedPinHashNoLongerCounts) {
    AuthFixture f;
    const User ana = f.addUser("Ana", "ana", "cashier", "pass1", "1357");
    EXPECT_EQ(f.users->findActiveUserByPin("1357")->id, ana.id);
    // Writes around the repository, so the fingerprint of 1357 stays in its table while the user's
    // hash already belongs to 8642.
    f.db.execute("UPDATE users SET pin_hash = ? WHERE id = ?", {f.hasher.hashPassword("8642"), ana.id});
    EXPECT_FALSE(f.users->findActiveUserByPin("1357"));
    EXPECT_EQ(f.users->findActiveUserByPin("8642")->id, ana.id);
    // Asked again after 8642 has signed in, so that the old PIN is shown to stay refused once the
    // new one has been used.
    EXPECT_EQ(f.users->findActiveUserByPin("1357"), std::nullopt);
}

// A PIN sign-in's plan, worked out off the counter, covers every derivation
// the look-up then makes: users with a fingerprint, a hash-only user from the
// sync (first sign-in records its fingerprint), a legacy plain PIN (upgraded).
TEST(UserRepositoryTest, APinSignInPlanCoversEveryDerivationOfTheLookUp) {
    AuthFixture f;
    const User ana = f.addUser("Ana", "ana", "cashier", "pass1", "1357");
    f.addUser("Ben", "ben", "cashier", "pass1", "2468");
    User dan = makeUser("Dan", "dan", "cashier");
    dan.source = "synced";
    dan.pinHash = f.hasher.hashPassword("9753");
    dan = f.users->saveUserLocally(dan, QString("pass3"));
    f.db.execute(
        "INSERT INTO users (id, name, username, password, role, pin) VALUES ('leg', 'Leo', 'leo', 'oldpw', 'cashier', "
        "'5555')");
    // 9753 and 5555 appear twice on purpose. The first sign-in records a fingerprint or replaces a
    // plain PIN with a hash, so the second one meets a changed row and needs a different plan.
    const struct {
        const char* pin;
        QString user;  // empty: nobody
    } cases[] = {{"1357", ana.id}, {"9753", dan.id}, {"9753", dan.id}, {"5555", "leg"}, {"5555", "leg"}, {"0000", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pin);
        // Made anew for each case, because the previous look-up may have changed the rows that the
        // plan is based on.
        const CredentialPlan plan = f.users->planPinLogin(c.pin);
        PrecomputedCredentials prepared(f.hasher.writeIterations());
        for (const QString& salt : plan.salts) prepared.prepareSalted(c.pin, salt);
        prepared.prepare(plan, c.pin);
        // The look-up runs with the prepared credentials in place of the usual hasher, only for
        // the duration of the callback.
        const auto found = f.users->withHasher(prepared, [&] { return f.users->lookupActiveUserByPin(c.pin); });
        EXPECT_EQ(found.user.value_or(User{}).id, c.user);
        // Any other count would mean that the look-up needed a derivation the plan had left out,
        // and would have had to do that slow work itself.
        EXPECT_EQ(prepared.unpreparedDerivations(), 0);
    }
}

TEST(UserRepositoryTest, DeleteAndResetReportMissingUsers) {
    AuthFixture f;
    const User ana = f.addUser("Ana", "ana", "cashier", "pass1");
    EXPECT_EQ(f.users->deleteUser(UserRepository::kAdminId).message(), "QuorvelAdmin cannot be deleted.");
    EXPECT_EQ(f.users->deleteUser("nobody").message(), "User not found.");
    EXPECT_EQ(f.users->resetUserPassword("newpass", "nobody").message(), "User not found.");
    EXPECT_EQ(f.users->resetUserPassword("12", ana.id).message(), "Password must be at least 4 characters.");

    ASSERT_TRUE(f.users->resetUserPassword("newpass", ana.id).isSuccess());
    const auto row = rowOf(f.db, ana.id);
    EXPECT_TRUE(f.hasher.passwordMatches(row.value("password").toString(), "newpass"));
    // A reset writes the password and the offline credential together. Each is hashed with its own
    // salt, so both match "newpass" although their texts differ.
    EXPECT_TRUE(f.hasher.passwordMatches(row.value("offline_credential_hash").toString(), "newpass"));
    EXPECT_NE(row.value("password"), row.value("offline_credential_hash"));
    EXPECT_EQ(row.value("sync_status").toString(), "pending");
    EXPECT_EQ(row.value("credential_status").toString(), "password_ready");

    ASSERT_TRUE(f.users->deleteUser(ana.id).isSuccess());
    EXPECT_EQ(countRows(f.db, "users", "id = ?", {ana.id}), 0);

    // This database is never opened. It separates the two kinds of failure: a refused request
    // comes back as a result with a message, while an unusable database throws.
    AppDatabase closed(QStringLiteral("/nonexistent/x.db"));
    AuditTrailService audit(closed);
    InMemoryAuthSessionStore session;
    UserRepository repo(closed, audit, session, f.hasher);
    try {
        repo.deleteUser("x");
        // Reached only if nothing was thrown; without it the test would pass silently in that
        // case.
        ADD_FAILURE();
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), "Database has not been initialized");
    }
}

TEST(UserRepositoryTest, ChangePassword) {
    AuthFixture f;
    const User ana = f.addUser("Ana", "ana", "cashier", "pass1");
    EXPECT_EQ(f.users->changePassword("pass1", "newpass", "nobody").message(), "User not found");
    EXPECT_EQ(f.users->changePassword("wrong", "newpass", ana.id).message(), "Current password is incorrect");
    EXPECT_EQ(f.users->changePassword("pass1", "123", ana.id).message(), "Password must be at least 4 characters.");
    // The current password is trimmed before it is checked, so the surrounding spaces do not make
    // it wrong.
    ASSERT_TRUE(f.users->changePassword(" pass1 ", "newpass", ana.id).isSuccess());
    const auto row = rowOf(f.db, ana.id);
    EXPECT_TRUE(f.hasher.passwordMatches(row.value("password").toString(), "newpass"));
    EXPECT_EQ(row.value("sync_status").toString(), "pending");
}

TEST(UserRepositoryTest, TheAdministratorIsCreatedRepairedButNeverReset) {
    AuthFixture f;
    EXPECT_FALSE(f.users->needsInitialAdminPassword());
    auto admin = f.users->findById(UserRepository::kAdminId);
    ASSERT_TRUE(admin);
    EXPECT_EQ(admin->username, "quorveladmin");
    EXPECT_EQ(admin->role, "admin");
    EXPECT_EQ(admin->credentialStatus, "password_ready");
    EXPECT_TRUE(f.hasher.passwordMatches(admin->password, AuthFixture::kAdminPassword));
    // The administrator's row exists, as just shown, but is left out of the user list.
    EXPECT_TRUE(f.users->getUsers().isEmpty());

    // A changed password survives deactivation: the repair only reactivates.
    ASSERT_TRUE(f.users->changePassword(AuthFixture::kAdminPassword, "changed-pw", admin->id).isSuccess());
    f.db.execute("UPDATE users SET is_active = 0 WHERE id = ?", {admin->id});
    // Called for its side effect: listing users also repairs the administrator's row, so the
    // returned list is ignored.
    f.users->getUsers();
    admin = f.users->findById(UserRepository::kAdminId);
    EXPECT_TRUE(admin->isActive);
    EXPECT_TRUE(f.hasher.passwordMatches(admin->password, "changed-pw"));

    // A plain stored password is hashed in place.
    f.db.execute("UPDATE users SET password = 'plain-admin' WHERE id = ?", {admin->id});
    // The plain text is treated as the current password and hashed as it stands; it is not
    // replaced by the initial one.
    f.users->ensureOfflineAdminUser();
    admin = f.users->findById(UserRepository::kAdminId);
    EXPECT_TRUE(admin->password.startsWith("pbkdf2_sha256:"));
    EXPECT_TRUE(f.hasher.passwordMatches(admin->password, "plain-admin"));

    // A deleted row comes back with the initial password; only hashes are stored.
    f.db.execute("DELETE FROM users WHERE id = ?", {admin->id});
    f.users->getUsers();
    admin = f.users->findById(UserRepository::kAdminId);
    ASSERT_TRUE(admin);
    EXPECT_TRUE(f.hasher.passwordMatches(admin->password, AuthFixture::kAdminPassword));
    // The initial credential is kept outside the users table, so it is still there after the
    // administrator's row has been deleted.
    const QString stored =
        f.db.instance().scalar("SELECT value FROM app_metadata WHERE key = 'initial_admin_credential'").toString();
    EXPECT_TRUE(stored.startsWith("pbkdf2_sha256:"));
    EXPECT_FALSE(stored.contains(AuthFixture::kAdminPassword));
}

TEST(UserRepositoryTest, AUserNamedQuorveladminIsRepairedAsTheAdministrator) {
    AuthFixture f;
    f.db.execute("DELETE FROM users");
    // The row differs from the usual administrator in id, letter case, active state and password
    // form, so it can be recognised only by its username.
    f.db.execute(
        "INSERT INTO users (id, name, username, password, role, is_active) VALUES "
        "('other-id', 'Old Admin', 'QuorvelAdmin', 'oldplain', 'admin', 0)");
    f.users->ensureOfflineAdminUser();
    // A single remaining row under the old id shows that the existing user was adopted and no
    // second administrator was added beside it.
    EXPECT_EQ(countRows(f.db, "users"), 1);
    const auto row = rowOf(f.db, "other-id");
    EXPECT_EQ(row.value("is_active").toInt(), 1);
    EXPECT_TRUE(f.hasher.passwordMatches(row.value("password").toString(), "oldplain"));
}

TEST(UserRepositoryTest, FirstRunAsksForTheInitialPassword) {
    // The braces matter: with parentheses after QString this line would declare a function instead
    // of creating the fixture.
    AuthFixture f(QString{});
    EXPECT_TRUE(f.users->needsInitialAdminPassword());
    // Without an initial password no administrator row is created yet, so nobody can sign in
    // before one has been chosen.
    EXPECT_EQ(countRows(f.db, "users"), 0);
    EXPECT_EQ(f.users->setInitialAdminPassword("abc").message(), "Password must be at least 4 characters.");
    ASSERT_TRUE(f.users->setInitialAdminPassword("first-run-pw").isSuccess());
    EXPECT_FALSE(f.users->needsInitialAdminPassword());
    // This password is long enough, so the refusal comes from the one already set. The match at
    // the end confirms that the first password still stands.
    EXPECT_EQ(f.users->setInitialAdminPassword("another").message(), "The administrator password is already set.");
    const auto admin = f.users->findById(UserRepository::kAdminId);
    ASSERT_TRUE(admin);
    EXPECT_TRUE(f.hasher.passwordMatches(admin->password, "first-run-pw"));
}

TEST(UserRepositoryTest, LocalPasswordSignInUpgradesOlderForms) {
    AuthFixture f;
    f.db.execute(
        "INSERT INTO users (id, name, username, password, role) VALUES ('u1', 'Ana', 'Ana', 'oldpw', 'cashier')");
    // For a local user a failed sign-in gives no answer at all instead of a failed result. Backend
    // users, tested below, get a result with a message.
    EXPECT_FALSE(f.users->tryLocalLogin("ana", "wrong").has_value());
    EXPECT_FALSE(f.users->tryLocalLogin("nobody", "oldpw").has_value());
    auto r = f.users->tryLocalLogin("  ANA ", "oldpw");
    ASSERT_TRUE(r && r->isSuccess());
    const QString upgraded = rowOf(f.db, "u1").value("password").toString();
    EXPECT_TRUE(upgraded.startsWith("pbkdf2_sha256:"));
    EXPECT_TRUE(f.hasher.passwordMatches(upgraded, "oldpw"));
    r = f.users->tryLocalLogin("ana", "oldpw");
    ASSERT_TRUE(r && r->isSuccess());
    // The same text after a second sign-in shows that a password already in the current form is
    // not hashed again.
    EXPECT_EQ(rowOf(f.db, "u1").value("password").toString(), upgraded);

    f.db.execute("UPDATE users SET is_active = 0 WHERE id = 'u1'");
    EXPECT_FALSE(f.users->tryLocalLogin("ana", "oldpw").has_value());
}

TEST(UserRepositoryTest, BackendUsersGetTheirOwnAnswers) {
    AuthFixture f;
    struct Case {
        // A fragment of an UPDATE statement that spoils one aspect of an otherwise valid backend
        // user.
        const char* setup;
        QString message;
    };
    const Case cases[] = {
        {"backend_status = 'suspended'", "This backend user is disabled by admin."},
        {"disabled_at = '2025-01-01'", "This backend user is disabled by admin."},
        {"sync_enabled = 0", "This backend user is not enabled for POS device sync."},
        {"offline_login_allowed = 0", "Offline login is not enabled for this account."},
        {"role = 'night_shift', backend_role = ''", "This role is not allowed on this POS device."},
        {"password = '', offline_credential_hash = ''",
         "This backend user has no offline credential saved. Connect to internet and sync/login again."},
        {"password = 'other'", "Invalid username or password."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setup);
        // The row is rebuilt for each case, so a restriction set by one case cannot decide the
        // message of the next.
        f.db.execute("DELETE FROM users WHERE id = 'b1'");
        f.db.execute(
            "INSERT INTO users (id, name, username, password, role, source) VALUES "
            "('b1', 'Bea', 'bea', 'pw123', 'cashier', 'synced')");
        f.db.execute(QStringLiteral("UPDATE users SET %1 WHERE id = 'b1'").arg(QLatin1String(c.setup)));
        const auto r = f.users->tryLocalLogin("bea", "pw123");
        ASSERT_TRUE(r.has_value());
        EXPECT_FALSE(r->isSuccess());
        EXPECT_EQ(r->message(), c.message);
    }
    // The offline credential serves when the password is empty, and both are upgraded.
    f.db.execute("UPDATE users SET password = '', offline_credential_hash = ? WHERE id = 'b1'",
                 {QStringLiteral("sha256:") + CredentialHasher::sha256Hex("pw123")});
    // Uses the row left by the last case, whose only change was the password, so none of the
    // earlier restrictions is in force.
    const auto ok = f.users->tryLocalLogin("bea", "pw123");
    ASSERT_TRUE(ok && ok->isSuccess());
    const auto row = rowOf(f.db, "b1");
    EXPECT_TRUE(row.value("password").toString().startsWith("pbkdf2_sha256:"));
    EXPECT_TRUE(row.value("offline_credential_hash").toString().startsWith("pbkdf2_sha256:"));
    EXPECT_EQ(row.value("sync_status").toString(), "pending");
}

TEST(UserRepositoryTest, PinSignInFindsUpgradesAndVerifiesPrivilege) {
    AuthFixture f;
    const User mgr = f.addUser("Mia", "mia", "manager", "pass1", "2222");
    const User own = f.addUser("Oscar", "oscar", "owner", "pass1", "3333");
    f.addUser("Ina", "ina", "owner", "pass1", "4444", false);
    f.db.execute(
        "INSERT INTO users (id, name, username, password, role, pin) VALUES ('leg', 'Leo', 'leo', 'x', 'cashier', "
        "'5555')");
    // Holds a plain SHA-256 digest of the PIN, an older form that has to be accepted once and then
    // replaced.
    f.db.execute(
        "INSERT INTO users (id, name, username, password, role, pin_hash) VALUES ('dig', 'Dee', 'dee', 'x', "
        "'cashier', ?)",
        {QStringLiteral("sha256:") + CredentialHasher::sha256Hex("6666")});

    EXPECT_FALSE(f.users->findActiveUserByPin("   ").has_value());
    EXPECT_FALSE(f.users->findActiveUserByPin("4444").has_value());
    EXPECT_EQ(f.users->findActiveUserByPin(" 2222 ")->id, mgr.id);

    const auto leo = f.users->findActiveUserByPin("5555");
    ASSERT_TRUE(leo);
    auto row = rowOf(f.db, "leg");
    EXPECT_EQ(row.value("pin").toString(), "");
    EXPECT_TRUE(f.hasher.passwordMatches(row.value("pin_hash").toString(), "5555"));
    const QString updatedAt = row.value("updated_at").toString();
    const QString hash = row.value("pin_hash").toString();
    ASSERT_TRUE(f.users->findActiveUserByPin("5555"));
    // A second upgrade would draw a new salt and change this text. That makes it a stronger sign
    // than the timestamp, which could be equal for two writes made close together.
    EXPECT_EQ(rowOf(f.db, "leg").value("pin_hash").toString(), hash);  // not written again
    EXPECT_EQ(rowOf(f.db, "leg").value("updated_at").toString(), updatedAt);

    ASSERT_TRUE(f.users->findActiveUserByPin("6666"));
    EXPECT_TRUE(rowOf(f.db, "dig").value("pin_hash").toString().startsWith("pbkdf2_sha256:"));
    // The digest text itself is not a PIN: only the digits it was made from find the user.
    EXPECT_FALSE(f.users->findActiveUserByPin(QStringLiteral("sha256:") + CredentialHasher::sha256Hex("6666")));

    // Mia's PIN signs her in, but a manager does not count as privileged. Ina is an owner and is
    // still refused below because she is inactive.
    EXPECT_FALSE(f.users->verifyPrivilegedPin("2222"));
    EXPECT_TRUE(f.users->verifyPrivilegedPin("3333"));
    EXPECT_FALSE(f.users->verifyPrivilegedPin("4444"));
    (void)own;
}

TEST(UserRepositoryTest, RestoreAndSettings) {
    AuthFixture f;
    const User ana = f.addUser("Ana", "ana", "cashier", "pass1");
    EXPECT_FALSE(f.users->restoreUser());
    f.session.saveUserId(ana.id);
    EXPECT_EQ(f.users->restoreUser()->id, ana.id);
    f.db.execute("UPDATE users SET is_active = 0 WHERE id = ?", {ana.id});
    EXPECT_FALSE(f.users->restoreUser());
    // A failed restore also clears the remembered id, so the next start does not try the inactive
    // user again.
    EXPECT_EQ(f.session.getUserId(), "");

    // Removes existing settings so that only the three rows added here compete for selection.
    f.db.execute("DELETE FROM settings");
    test::addSettingsRow(f.db, "a", "https://cloud.example", true);
    test::addSettingsRow(f.db, "b", "null", false);
    test::addSettingsRow(f.db, "c", "  ", false);
    EXPECT_EQ(f.users->localSettings().value("id").toString(), "a");
    EXPECT_EQ(f.users->apiBaseUrl().value_or("none"), "https://cloud.example");
    EXPECT_TRUE(f.users->isBackendSyncEnabled());
    f.db.execute("UPDATE settings SET api_endpoint = 'ftp://x' WHERE id = 'a'");
    // An unsupported scheme does not change which row is chosen, only whether its endpoint is
    // offered as a base URL.
    EXPECT_EQ(f.users->localSettings().value("id").toString(), "a");
    EXPECT_FALSE(f.users->apiBaseUrl().has_value());
    f.db.execute("UPDATE settings SET api_endpoint = '' WHERE id = 'a'");
    // Once the endpoint of "a" is empty, the choice moves to "c", not to "b", whose endpoint is
    // the text "null".
    EXPECT_EQ(f.users->localSettings().value("id").toString(), "c");
}

TEST(UserRepositoryTest, AuthEventsNameTheDeviceAndTheUnknownUser) {
    AuthFixture f;
    AuthEventDetails d;
    d.reason = "PIN not found or the user is inactive.";
    d.status = "failed";
    // This flag files the event under "security"; the second event leaves its details at their
    // defaults and goes to "authentication".
    d.securityEvent = true;
    f.users->recordAuthEvent("INVALID_PIN", d);
    f.users->recordAuthEvent("LOGIN_SUCCESS");
    const auto rows = f.auditRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0).value("module").toString(), "security");
    EXPECT_EQ(rows.at(0).value("user_name").toString(), "Unknown User");
    EXPECT_EQ(rows.at(0).value("device_id").toString(), f.session.getOrCreateDeviceId());
    EXPECT_EQ(rows.at(1).value("module").toString(), "authentication");
}

// A credential derived ahead (on a worker) for the supplied password is used
// as it is; one for another password, or none, is derived here instead.
TEST(UserRepositoryTest, TheFirstStartUsesTheCredentialDerivedAhead) {
    struct Case {
        const char* name;
        const char* aheadFor;  // the password the credential was derived for; null: none
        bool usesAhead;
    };
    for (const Case& c : {Case{"derived ahead", "first-start-pw", true}, Case{"none ahead", nullptr, false}}) {
        SCOPED_TRACE(c.name);
        test::FreshDatabase fresh;
        CredentialHasher hasher{2};
        AuditTrailService audit(fresh.db());
        InMemoryAuthSessionStore session;
        const QString ahead = c.aheadFor ? hasher.hashPassword(QString::fromLatin1(c.aheadFor)) : QString();
        // Records each password for which a ready credential is requested, so the test can see
        // that it happens exactly once and with the supplied password.
        QStringList askedFor;
        UserRepository::Options options;
        options.initialAdminPassword = [] { return QStringLiteral("first-start-pw"); };
        // Captures by reference, so the list and the credential are declared before the repository
        // and outlive it.
        options.precomputedAdminCredential = [&](const QString& password) {
            askedFor << password;
            return ahead;
        };
        UserRepository users(fresh.db(), audit, session, hasher, options);
        EXPECT_FALSE(users.adminHasCredential());
        ASSERT_TRUE(users.ensureOfflineAdminUser());
        EXPECT_TRUE(users.adminHasCredential());
        EXPECT_EQ(askedFor, QStringList{QStringLiteral("first-start-pw")});
        const auto admin = users.findById(UserRepository::kAdminId);
        ASSERT_TRUE(admin);
        // Salting makes this comparison meaningful: the texts are equal only if the ready
        // credential was stored unchanged, since deriving it again from the same password would
        // give another text.
        EXPECT_EQ(admin->password == ahead, c.usesAhead);
        EXPECT_TRUE(hasher.passwordMatches(admin->password, QStringLiteral("first-start-pw")));
    }
}

// The owner/admin PIN rule has one implementation: the approver that guarded
// changes ask names exactly the user that verifyPrivilegedPin accepts.
TEST(UserRepositoryTest, PrivilegedPinCheckAndApproverAgree) {
    AuthFixture f;
    const User own = f.addUser("Oscar", "oscar", "owner", "pass1", "3333");
    const User adm = f.addUser("Ada", "ada", "Store Admin", "pass1", "7777");
    f.addUser("Mia", "mia", "manager", "pass1", "2222");
    f.addUser("Ina", "ina", "owner", "pass1", "4444", false);
    f.addUser("Cy", "cy", "cashier", "pass1", "5555");
    UserPinVerifier verifier(*f.users);
    struct Case {
        QString pin;
        QString approverId;  // empty: nobody
    };
    // Covers both privileged roles, one of them saved as "Store Admin" and one PIN typed with
    // spaces, and then the refusals: a manager, an inactive owner, a cashier, an empty PIN and an
    // unknown one.
    const QList<Case> cases = {
        {"3333", own.id}, {" 7777 ", adm.id}, {"2222", ""}, {"4444", ""}, {"5555", ""}, {"", ""}, {"9999", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pin.toStdString());
        const auto user = f.users->privilegedUserForPin(c.pin);
        const auto approver = verifier.approverForPin(c.pin);
        // All three ways of asking are held against the same expected id, so a change to the rule
        // in only one of them fails here.
        EXPECT_EQ(f.users->verifyPrivilegedPin(c.pin), !c.approverId.isEmpty());
        EXPECT_EQ(user ? user->id : QString(), c.approverId);
        EXPECT_EQ(approver ? approver->id : QString(), c.approverId);
        if (approver) EXPECT_TRUE(approver->role == "owner" || approver->role == "admin");
    }
}
