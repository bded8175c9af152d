/*
 * Keeps the till's user accounts in the local users table and signs them in offline by password or
 * by PIN. Saves merge the incoming record with the stored row and end in one upsert on the id,
 * while password changes, resets and deletes touch the row directly. A side table holds a PIN
 * fingerprint per user, valid only for the pin_hash it was made from, so one typed PIN can be
 * compared with many users cheaply. A successful sign-in also rewrites credentials stored in an
 * older form. Several entry points first create or repair the administrator row, and the plan
 * methods list the hash work of a check without doing it.
 */
#include "repositories/user_repository.h"

#include <QtGlobal>

#include "local_db/app_database.h"
#include "models/role_registry.h"
#include "repositories/auth_session_store.h"
#include "repositories/offline_credential.h"
#include "repositories/settings_repository.h"
#include "utils/app_error.h"
#include "utils/lenient.h"

namespace qpos {

namespace {

const QString kAdminIdText = QString::fromLatin1(UserRepository::kAdminId);
const QString kAdminUsernameText = QString::fromLatin1(UserRepository::kAdminUsername);
const QString kUsers = QStringLiteral("users");
const QString kInitialAdminKey = QStringLiteral("initial_admin_credential");
const QString kPinFingerprintSaltKey = QStringLiteral("pin_fingerprint_salt");
const QString kPinFingerprints = QStringLiteral("user_pin_fingerprints");
// Shared by the PIN checks in saveUser, so a new, a kept and a legacy PIN are refused with the
// same words.
const QString kPinTaken = QStringLiteral("This PIN is already used by another user.");

// Text made only of spaces counts as blank, so such a value never replaces a stored one in a save.
bool blank(const QString& s) { return s.trimmed().isEmpty(); }
// A missing optional and one holding only spaces are treated alike. Code that must tell them apart
// tests the optional itself, as saveUserLocally does for disabledAt.
bool blank(const std::optional<QString>& s) { return !s || s->trimmed().isEmpty(); }

QString envInitialAdminPassword() { return qEnvironmentVariable(UserRepository::kInitialAdminPasswordVariable); }

}  // namespace

// The hasher is kept by address, so it must outlive the repository.
UserRepository::UserRepository(AppDatabase& db, AuditRecorder& audit, AuthSessionStore& session,
                               const CredentialHasher& hasher, Options options)
    : db_(db), audit_(audit), session_(session), hasher_(&hasher), options_(std::move(options)) {
    // Empty hooks are filled in here, which lets later code call options_.uuid() without testing
    // it first. A caller may set just the hooks it wants to replace.
    if (!options_.initialAdminPassword) options_.initialAdminPassword = envInitialAdminPassword;
    if (!options_.now) options_.now = systemNow;
    if (!options_.uuid) options_.uuid = newUuidV4;
}

UserRepository::UserRepository(AppDatabase& db, AuditRecorder& audit, AuthSessionStore& session,
                               const CredentialHasher& hasher)
    : UserRepository(db, audit, session, hasher, Options{}) {}

// ---------------------------------------------------------------- converters

QString UserRepository::stringValue(const QVariant& value, const QString& fallback) {
    // Invalid, null and blank values give the fallback, and so does the word "null" in any letter
    // case. Other text comes back untrimmed: " Null " yields the fallback, but " abc " keeps its
    // spaces.
    if (!value.isValid() || value.isNull()) return fallback;
    const QString text = value.toString();
    const QString t = text.trimmed();
    if (t.isEmpty() || t.toLower() == QLatin1String("null")) return fallback;
    return text;
}

// Text is read with the yes/no word set, and a value that is not a known flag gives the fallback
// instead of false.
bool UserRepository::toBool(const QVariant& value, bool fallback) {
    return knownFlagOr(value, fallback, FlagWords::YesNo);
}

// Either mark is enough: a row whose source is "local" but which carries a remote id still counts
// as synced. The answer decides whether tryLocalLogin applies the backend rules and whether
// upgraded credentials are marked as pending.
bool UserRepository::isBackendSyncedUser(const User& user) {
    return user.source == QLatin1String("synced") || !blank(user.remoteUserId);
}

// An unknown role gives an empty string, which callers test with isEmpty().
QString UserRepository::mapBackendRole(const QString& role) {
    const QString key = RoleRegistry::normalize(role);
    return RoleRegistry::keys().contains(key) ? key : QString();
}

// Only the length check trims. " ab " has two characters left and fails, while " abcd " passes and
// is handed on with its spaces, so the same spaces must be typed at sign-in.
Result<void> UserRepository::validatePassword(const QString& password) {
    if (password.trimmed().size() < 4)
        return Result<void>::failure(QStringLiteral("Password must be at least 4 characters."));
    return Result<void>::success();
}

// Returns the first reason that applies, or an empty string when the cached account may sign in
// offline. The disabled checks come first, so a disabled account is reported as such even if sync
// or offline login is off too.
QString UserRepository::cachedBackendLoginBlockReason(const User& user) {
    static const QString disabled = QStringLiteral("This backend user is disabled by admin.");
    if (!user.isActive) return disabled;
    // The comparison is exact, so these statuses match only in lower case.
    static const QStringList blockedStatuses = {QStringLiteral("disabled"), QStringLiteral("inactive"),
                                                QStringLiteral("deleted"), QStringLiteral("suspended")};
    if (blockedStatuses.contains(user.backendStatus)) return disabled;
    if (!blank(user.disabledAt)) return disabled;
    if (!user.syncEnabled) return QStringLiteral("This backend user is not enabled for POS device sync.");
    if (!user.offlineLoginAllowed) return QStringLiteral("Offline login is not enabled for this account.");
    // The backend's role is judged first, and the local role stands in when none was cached. A
    // backend role this device does not know still passes if the local role is known; the refusal
    // needs both to be unknown.
    const QString backendRole = user.backendRole.isEmpty() ? user.role : user.backendRole;
    if (!mapBackendRole(backendRole).isEmpty()) return {};
    if (!RoleRegistry::isKnown(user.role)) return QStringLiteral("This role is not allowed on this POS device.");
    return {};
}

// ---------------------------------------------------------------- settings

QVariantMap UserRepository::localSettings() {
    // Without a settings table the map is empty, so the readers below fall back to no endpoint and
    // sync switched off.
    if (!db_.instance().tableExists(QStringLiteral("settings"))) return {};
    return SettingsRepository::preferredSettingsRow(db_);
}

// A given normalizer receives the raw text and replaces the plain trim. The result must start with
// lower-case "http", which covers https as well; anything else is reported as no address.
std::optional<QString> UserRepository::apiBaseUrl(const std::function<QString(const QString&)>& normalizer) {
    const QString raw = stringValue(localSettings().value(QStringLiteral("api_endpoint")));
    const QString cleaned = normalizer ? normalizer(raw) : raw.trimmed();
    if (cleaned.isEmpty() || !cleaned.startsWith(QLatin1String("http"))) return std::nullopt;
    return cleaned;
}

// A missing setting or an unrecognised value means sync is off.
bool UserRepository::isBackendSyncEnabled() {
    return toBool(localSettings().value(QStringLiteral("enable_backend_sync")), false);
}

// ---------------------------------------------------------------- rows

std::optional<User> UserRepository::userRow(const QString& where, const QVariantList& args) {
    // At most one row is fetched and no order is given, so a condition that could match several
    // users does not say which one comes back.
    const auto rows = db_.query(kUsers, {}, where, args, {}, 1);
    if (rows.isEmpty()) return std::nullopt;
    return User::fromMap(rows.first());
}

std::optional<User> UserRepository::findById(const QString& id) { return userRow(QStringLiteral("id = ?"), {id}); }

void UserRepository::writeRow(const User& user) {
    // An upsert on the id: a clash on the unique user name fails instead of
    // silently deleting the other user's row.
    const QVariantMap row = user.toMap();
    QStringList cols;
    QStringList marks;
    QStringList updates;
    QVariantList args;
    // Names, marks and values are appended in the same pass, so the nth placeholder binds the nth
    // column. The id is left out of the updates because it is the conflict target; "excluded" is
    // the SQL name for the row the insert tried to add.
    for (const QString& c : User::columns()) {
        const QString q = SqlRunner::quoteIdentifier(c);
        cols << q;
        marks << QStringLiteral("?");
        if (c != QLatin1String("id")) updates << QStringLiteral("%1 = excluded.%1").arg(q);
        args << row.value(c);
    }
    db_.execute(
        QStringLiteral("INSERT INTO users (%1) VALUES (%2) ON CONFLICT(id) DO UPDATE SET %3")
            .arg(cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")), updates.join(QStringLiteral(", "))),
        bindableList(args));
}

// The tests run from strongest to weakest and the first match wins. An inactive user, or one
// without offline login, is "online_only" whatever credentials exist, and an active user with both
// a PIN hash and a password is "pin_ready". A status already on the record or the stored row
// counts only when no credential is found.
QString UserRepository::localCredentialStatusForSave(const std::optional<User>& existing,
                                                     const std::optional<QString>& plainPassword,
                                                     const User& record) const {
    if (!record.isActive || !record.offlineLoginAllowed) return QStringLiteral("online_only");
    if (!blank(record.pin) || !blank(record.pinHash)) return QStringLiteral("pin_ready");
    if (!blank(plainPassword) || !blank(record.password) || (existing && !blank(existing->password)) ||
        !blank(record.offlineCredentialHash) || (existing && !blank(existing->offlineCredentialHash)))
        return QStringLiteral("password_ready");
    if (!blank(record.credentialStatus)) return record.credentialStatus;
    if (existing && !blank(existing->credentialStatus)) return existing->credentialStatus;
    return QStringLiteral("unknown");
}

// Merges the record into the stored row and returns the row as written, including its final id and
// hashes. It does no validation and no clash check of its own; saveUser does those before calling
// it.
User UserRepository::saveUserLocally(const User& record, const std::optional<QString>& plainPassword) {
    std::optional<User> existing;
    if (!record.id.isEmpty()) existing = findById(record.id);
    // A record whose id is unknown can still adopt a row by user name: id "b" named "Ann" is
    // written onto row "a" named "ann". The administrator's row is excluded, so it can be reached
    // only through its id.
    if (!existing && !blank(record.username))
        existing = userRow(QStringLiteral("LOWER(username) = ? AND id <> ?"),
                           {record.username.trimmed().toLower(), kAdminIdText});
    const QString stamp = now();

    User row = record;
    // The stored id wins over the record's, so a match by user name updates that row instead of
    // adding a second one. A new id is generated only when neither side has one.
    row.id = existing ? existing->id : (!record.id.isEmpty() ? record.id : options_.uuid());
    // A plain password given separately wins, then a record value that is already a hash, then the
    // stored password. Text in record.password that is not a hash is therefore ignored for an
    // existing user and hashed only for a new one.
    if (!blank(plainPassword))
        row.password = hasher_->hashPassword(*plainPassword);
    else if (CredentialHasher::looksHashed(record.password))
        row.password = record.password;
    else if (existing)
        row.password = existing->password;
    else
        row.password = hasher_->hashPassword(record.password);
    row.role = RoleRegistry::normalize(record.role);
    // The plain PIN is dropped from every row written here; only its hash is stored.
    row.pin = std::nullopt;
    // The PIN to fingerprint: the record's new one, else a legacy plain PIN of
    // the existing row that is hashed now instead of being dropped.
    std::optional<QString> plainPin;
    // A record that brings its own pinHash replaces the old credential, so the legacy PIN is
    // picked up only when neither the record nor the stored row has a hash.
    if (!blank(record.pin))
        plainPin = *record.pin;
    else if (blank(record.pinHash) && existing && blank(existing->pinHash) && !blank(existing->pin))
        plainPin = *existing->pin;
    if (plainPin)
        row.pinHash = hasher_->hashPassword(*plainPin);
    else if (!blank(record.pinHash))
        row.pinHash = record.pinHash;
    else
        row.pinHash = existing ? existing->pinHash : QString();
    row.source = blank(record.source) ? QStringLiteral("local") : record.source;
    row.syncStatus = blank(record.syncStatus) ? QStringLiteral("local") : record.syncStatus;
    // A blank field in the record means "unchanged", so a save cannot clear these fields. With
    // "t1" stored, a blank tenantId leaves "t1"; for a new user the fallback is used.
    auto keep = [&](const QString& mine, const QString& theirs, const QString& fallback) {
        if (!blank(mine)) return mine;
        if (existing && !blank(theirs)) return theirs;
        return fallback;
    };
    row.remoteUserId = keep(record.remoteUserId, existing ? existing->remoteUserId : QString(), QString());
    row.tenantId = keep(record.tenantId, existing ? existing->tenantId : QString(), QString());
    row.storeId = keep(record.storeId, existing ? existing->storeId : QString(), QString());
    row.backendRole = keep(record.backendRole, existing ? existing->backendRole : QString(), QString());
    row.offlineCredentialHash =
        keep(record.offlineCredentialHash, existing ? existing->offlineCredentialHash : QString(), QString());
    row.permissionsJson =
        keep(record.permissionsJson, existing ? existing->permissionsJson : QString(), QStringLiteral("[]"));
    row.modulePermissionsJson = keep(record.modulePermissionsJson,
                                     existing ? existing->modulePermissionsJson : QString(), QStringLiteral("{}"));
    row.backendStatus =
        keep(record.backendStatus, existing ? existing->backendStatus : QString(), QStringLiteral("active"));
    // These fields are filled only when the optional is absent. An empty string is taken as a
    // value, so passing one for disabledAt clears the stored mark, because the login check treats
    // blank as not disabled.
    if (!record.disabledAt && existing) row.disabledAt = existing->disabledAt;
    if (!record.lastSyncedAt && existing) row.lastSyncedAt = existing->lastSyncedAt;
    if (!record.backendUpdatedAt && existing) row.backendUpdatedAt = existing->backendUpdatedAt;
    // Takes the incoming record, not the merged row, and looks at the stored row separately.
    row.credentialStatus = localCredentialStatusForSave(existing, plainPassword, record);
    // The creation time of an existing row is never moved, even if the record carries another one.
    if (existing && existing->createdAt)
        row.createdAt = existing->createdAt;
    else if (!record.createdAt)
        row.createdAt = stamp;
    row.updatedAt = stamp;
    writeRow(row);
    // Must use the hash just written: the fingerprint is looked up by user and pin_hash together,
    // so one stored with another hash would never be found.
    if (plainPin) recordPinFingerprint(row.id, row.pinHash, *plainPin);
    return row;
}

// ---------------------------------------------------------------- PIN fingerprints

QString UserRepository::pinFingerprint(const QString& pin) {
    // Every fingerprint is derived with the same stored salt, so two users with the same PIN get
    // equal fingerprints. Hashes with a salt of their own could not be compared that way.
    return hasher_->saltedCredential(pin, pinFingerprintSalt());
}

// The salt is created on first use and then read back. It has to stay the same, because
// fingerprints made with different salts differ even for equal PINs.
QString UserRepository::pinFingerprintSalt() {
    SqlRunner& db = db_.instance();
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS app_metadata (key TEXT PRIMARY KEY, value TEXT NOT NULL)"));
    QString salt =
        db.scalar(QStringLiteral("SELECT value FROM app_metadata WHERE key = ? LIMIT 1"), {kPinFingerprintSaltKey})
            .toString();
    // A blank stored value counts as missing, and the upsert then replaces it instead of failing
    // on the existing key.
    if (salt.trimmed().isEmpty()) {
        salt = CredentialHasher::newSalt();
        db.exec(QStringLiteral("INSERT INTO app_metadata (key, value) VALUES (?, ?) "
                               "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
                {kPinFingerprintSaltKey, salt});
    }
    return salt;
}

// Keeps one row per user and silently does nothing if the id, the hash or the PIN is blank.
// Storing pin_hash beside the fingerprint makes it expire by itself: once users.pin_hash changes,
// the pair no longer matches and nothing has to be deleted.
void UserRepository::recordPinFingerprint(const QString& userId, const QString& pinHash, const QString& pin) {
    if (userId.isEmpty() || blank(pinHash) || blank(pin)) return;
    db_.ensureSignInGuardSchema();
    db_.execute(QStringLiteral("INSERT INTO user_pin_fingerprints (user_id, pin_hash, fingerprint, updated_at) "
                               "VALUES (?, ?, ?, ?) ON CONFLICT(user_id) DO UPDATE SET pin_hash = excluded.pin_hash, "
                               "fingerprint = excluded.fingerprint, updated_at = excluded.updated_at"),
                {userId, pinHash, pinFingerprint(pin), now()});
}

// The hash is compared in SQL exactly as stored, so pass it untrimmed. No result means that the
// user has no fingerprint or that it belongs to an earlier PIN.
std::optional<QString> UserRepository::validPinFingerprint(const QString& userId, const QString& pinHash) {
    db_.ensureSignInGuardSchema();
    const auto rows = db_.query(kPinFingerprints, {QStringLiteral("fingerprint")},
                                QStringLiteral("user_id = ? AND pin_hash = ?"), {userId, pinHash}, {}, 1);
    if (rows.isEmpty()) return std::nullopt;
    const QString fingerprint = rows.first().value(QStringLiteral("fingerprint")).toString();
    // Rows without a fingerprint read as empty text in the caller's join. Returning an empty one
    // here would make two users without fingerprints look as if they shared a PIN.
    if (fingerprint.isEmpty()) return std::nullopt;
    return fingerprint;
}

// Used when only the hash is known, not the PIN. It tries the cheap comparisons first: equal
// fingerprints, then identical hash text. After that it checks the other users' legacy plain PINs
// against this hash.
bool UserRepository::storedPinTakenByOtherActiveUser(const QString& userId, const QString& pinHash,
                                                     const QString& exceptId) {
    const QString mine = pinHash.trimmed();
    if (mine.isEmpty()) return false;
    const auto fingerprint = validPinFingerprint(userId, pinHash);
    // A fingerprint counts only while it was made for the user's current pin_hash.
    const auto rows =
        db_.rawQuery(QStringLiteral("SELECT u.id, u.pin, u.pin_hash, f.fingerprint FROM users u "
                                    "LEFT JOIN user_pin_fingerprints f ON f.user_id = u.id AND f.pin_hash = u.pin_hash "
                                    "WHERE u.is_active = 1 AND u.id <> ?"),
                     {exceptId});
    for (const auto& r : rows) {
        if (fingerprint && r.value(QStringLiteral("fingerprint")).toString() == *fingerprint) return true;
        // The same credential text (a copied hash, or unsalted digests of one PIN).
        if (r.value(QStringLiteral("pin_hash")).toString().trimmed() == mine) return true;
    }
    // The callback uses only the rows already fetched and this pointer. Keep database access out
    // of it, since the index search runs it in parallel.
    const CredentialHasher* hasher = hasher_;
    return CredentialHasher::firstIndexInParallel(static_cast<int>(rows.size()), [&](int i) {
               const QString legacy = rows.at(i).value(QStringLiteral("pin")).toString();
               return !legacy.trimmed().isEmpty() && hasher->pinMatches(mine, legacy);
           }) >= 0;
}

// Collects the stored hash and legacy PIN of each active user other than exceptId; an empty
// exceptId leaves nobody out. The last field is false because a match here leads to a refusal, not
// to rehashing.
CredentialPlan UserRepository::planPinTaken(const QString& exceptId) {
    const auto rows = db_.query(kUsers, {QStringLiteral("id"), QStringLiteral("pin"), QStringLiteral("pin_hash")},
                                QStringLiteral("is_active = 1"));
    CredentialPlan plan;
    for (const auto& r : rows) {
        const QString id = r.value(QStringLiteral("id")).toString();
        if (!exceptId.isEmpty() && id == exceptId) continue;
        plan.candidates.append({r.value(QStringLiteral("pin_hash")).toString().trimmed(),
                                r.value(QStringLiteral("pin")).toString(), false});
    }
    return plan;
}

// Needs the plain PIN and tests it against each candidate's hash, then against its legacy PIN. A
// negative index means no match, so zero or more means the PIN is taken.
bool UserRepository::pinTakenByOtherActiveUser(const QString& pin, const QString& exceptId) {
    const CredentialPlan plan = planPinTaken(exceptId);
    const CredentialHasher* hasher = hasher_;
    const QString entry = pin.trimmed();
    return CredentialHasher::firstIndexInParallel(static_cast<int>(plan.candidates.size()), [&](int i) {
               const auto& c = plan.candidates.at(i);
               if (!c.stored.isEmpty() && hasher->pinMatches(c.stored, entry)) return true;
               return !c.legacy.trimmed().isEmpty() && c.legacy == entry;
           }) >= 0;
}

// ---------------------------------------------------------------- user store

QList<User> UserRepository::getUsers() {
    // The administrator is created or repaired first but left out of the list. It is filtered by
    // id and by user name, because the repair also accepts a row that has the name under another
    // id.
    ensureOfflineAdminUser();
    const auto rows = db_.query(kUsers, {}, QStringLiteral("id <> ? AND LOWER(username) <> ?"),
                                {kAdminIdText, kAdminUsernameText}, QStringLiteral("name ASC"));
    QList<User> users;
    users.reserve(rows.size());
    for (const auto& r : rows) users << User::fromMap(r);
    return users;
}

// Checks run in order and the first failure is returned; nothing is written until all of them
// pass. The result holds the merged row, so a new user's generated id is read from there.
Result<User> UserRepository::saveUser(const User& user, const std::optional<QString>& plainPassword) {
    const bool isNew = user.id.isEmpty();
    if (user.name.trimmed().isEmpty()) return Result<User>::failure(QStringLiteral("Full name is required."));
    if (user.username.trimmed().size() < 3)
        return Result<User>::failure(QStringLiteral("Username must be at least 3 characters."));
    // A new user must have a password. For an existing user a blank one skips the check, and the
    // stored password is kept by the save.
    if (isNew || !blank(plainPassword)) {
        const auto check = validatePassword(plainPassword.value_or(QString()));
        if (!check.isSuccess()) return Result<User>::failure(check.message());
    }
    // A user name belongs to one user, whatever its letter case: a save never
    // takes over (or overwrites) another user's row.
    const QString lowered = user.username.trimmed().toLower();
    // Case and outer spaces are ignored on both sides, so "ANN " clashes with "ann". An edit
    // leaves out the user's own row, or saving without a rename would always fail.
    const auto clash = isNew ? userRow(QStringLiteral("LOWER(TRIM(username)) = ?"), {lowered})
                             : userRow(QStringLiteral("LOWER(TRIM(username)) = ? AND id <> ?"), {lowered, user.id});
    if (clash) return Result<User>::failure(QStringLiteral("Username already exists."));
    // PINs stay unique among active users, whatever the edit: a new PIN, a kept
    // one, or an inactive user being activated.
    if (user.isActive) {
        // Only active users are compared, so an inactive one may hold a PIN that has since been
        // given to somebody else. That is why a kept PIN is checked again on each save of an
        // active user.
        const auto existing = isNew ? std::nullopt : findById(user.id);
        // These cases follow the choice saveUserLocally will make: a new PIN, else a hash that is
        // kept, else a legacy PIN about to be hashed. Change both places together, or the PIN
        // checked will not be the PIN stored.
        const bool keepsHash = blank(user.pin) && (!blank(user.pinHash) || (existing && !blank(existing->pinHash)));
        const std::optional<QString> legacyPin =
            existing && blank(existing->pinHash) && !blank(existing->pin) ? existing->pin : std::nullopt;
        if (!blank(user.pin)) {
            if (pinTakenByOtherActiveUser(*user.pin, user.id)) return Result<User>::failure(kPinTaken);
        } else if (keepsHash) {
            // Reading existing is valid here: when user.pinHash is blank, keepsHash can be true
            // only if a stored row with a hash was found.
            const QString hash = !blank(user.pinHash) ? user.pinHash : existing->pinHash;
            if (storedPinTakenByOtherActiveUser(user.id, hash, user.id)) return Result<User>::failure(kPinTaken);
        } else if (legacyPin && pinTakenByOtherActiveUser(*legacyPin, user.id)) {
            return Result<User>::failure(kPinTaken);
        }
    }
    return Result<User>::success(saveUserLocally(user, plainPassword));
}

// Refusals come back as a failure the caller can show, while a database that is not open is thrown
// as a state error.
Result<void> UserRepository::deleteUser(const QString& userId) {
    if (userId == kAdminIdText) return Result<void>::failure(QStringLiteral("QuorvelAdmin cannot be deleted."));
    if (!db_.isOpen()) throw AppError::state(QStringLiteral("Database has not been initialized"));
    if (!findById(userId)) return Result<void>::failure(QStringLiteral("User not found."));
    db_.remove(kUsers, QStringLiteral("id = ?"), {userId});
    return Result<void>::success();
}

// Sets a new password without asking for the current one, unlike changePassword. Both columns that
// tryLocalLogin may read are replaced, so the old password stops working whichever of them is
// used.
Result<void> UserRepository::resetUserPassword(const QString& newPassword, const QString& userId) {
    const auto check = validatePassword(newPassword);
    if (!check.isSuccess()) return check;
    if (!findById(userId)) return Result<void>::failure(QStringLiteral("User not found."));
    db_.update(kUsers,
               {{QStringLiteral("password"), hasher_->hashPassword(newPassword)},
                {QStringLiteral("offline_credential_hash"), hasher_->hashPassword(newPassword)},
                {QStringLiteral("credential_status"), QStringLiteral("password_ready")},
                {QStringLiteral("sync_status"), QStringLiteral("pending")},
                {QStringLiteral("updated_at"), now()}},
               QStringLiteral("id = ?"), {userId});
    return Result<void>::success();
}

Result<void> UserRepository::changePassword(const QString& currentPassword, const QString& newPassword,
                                            const QString& userId) {
    // Runs before the comparison so that a missing administrator exists, and a plain stored
    // administrator password has been hashed, when the row is read.
    ensureOfflineAdminUser();
    const auto user = findById(userId);
    if (!user) return Result<void>::failure(QStringLiteral("User not found"));
    if (!hasher_->passwordMatches(user->password, currentPassword))
        return Result<void>::failure(QStringLiteral("Current password is incorrect"));
    const auto check = validatePassword(newPassword);
    if (!check.isSuccess()) return check;
    // Only the password column is replaced. That is enough for synced users too, because sign-in
    // prefers it over the offline credential whenever it is not blank.
    db_.update(kUsers,
               {{QStringLiteral("password"), hasher_->hashPassword(newPassword)},
                {QStringLiteral("sync_status"), QStringLiteral("pending")},
                {QStringLiteral("updated_at"), now()}},
               QStringLiteral("id = ?"), {userId});
    return Result<void>::success();
}

// ---------------------------------------------------------------- administrator

std::optional<QString> UserRepository::initialAdminCredential() {
    // Looks for the credential in a fixed order: the stored one, then the password supplied by the
    // hook, by default an environment variable. If neither is usable there is no value, and the
    // administrator cannot be created yet.
    SqlRunner& db = db_.instance();
    if (db.tableExists(QStringLiteral("app_metadata"))) {
        const QString stored =
            db.scalar(QStringLiteral("SELECT value FROM app_metadata WHERE key = ? LIMIT 1"), {kInitialAdminKey})
                .toString();
        // A stored value in another form is passed over, and the upsert below replaces it once a
        // usable password is supplied.
        if (CredentialHasher::isCurrentForm(stored)) return stored;
    }
    const QString supplied = options_.initialAdminPassword ? options_.initialAdminPassword() : QString();
    if (!validatePassword(supplied).isSuccess()) return std::nullopt;
    // The hook may return a hash prepared earlier. An empty result or one not in the current form
    // is ignored, and the password is hashed here instead.
    QString credential =
        options_.precomputedAdminCredential ? options_.precomputedAdminCredential(supplied) : QString();
    if (!CredentialHasher::isCurrentForm(credential)) credential = hasher_->hashPassword(supplied);
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS app_metadata (key TEXT PRIMARY KEY, value TEXT NOT NULL)"));
    db.exec(QStringLiteral("INSERT INTO app_metadata (key, value) VALUES (?, ?) "
                           "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
            {kInitialAdminKey, credential});
    return credential;
}

// Applies the same test as ensureOfflineAdminUser but only reads, so asking never creates or
// repairs the account.
bool UserRepository::adminHasCredential() {
    const auto existing = userRow(QStringLiteral("id = ? OR LOWER(username) = ?"), {kAdminIdText, kAdminUsernameText});
    return existing && existing->isActive && CredentialHasher::looksHashed(existing->password);
}

// Returns true when an active administrator with a hashed password exists, creating or repairing
// the row if needed. The usual case ends at the first test with one query and no write, which is
// why callers can run it each time.
bool UserRepository::ensureOfflineAdminUser() {
    const auto existing = userRow(QStringLiteral("id = ? OR LOWER(username) = ?"), {kAdminIdText, kAdminUsernameText});
    if (existing && existing->isActive && CredentialHasher::looksHashed(existing->password)) return true;

    User admin;
    if (existing) {
        // Reactivate, and hash a plain stored password in place; a password that
        // is already a hash is never reset to the initial one.
        std::optional<QString> password;
        // A hash reaches this point only on an inactive row, since an active one has already
        // returned above.
        if (CredentialHasher::looksHashed(existing->password))
            password = existing->password;
        else if (!blank(existing->password))
            password = hasher_->hashPassword(existing->password);
        else
            password = initialAdminCredential();
        // Without any credential the row is left exactly as it was, still inactive or without a
        // password.
        if (!password) return false;
        UserChanges repair;
        repair.password = *password;
        repair.isActive = true;
        repair.source = QStringLiteral("local");
        repair.syncStatus = QStringLiteral("local");
        admin = existing->copyWith(repair);
    } else {
        const auto credential = initialAdminCredential();
        if (!credential) return false;
        admin.id = kAdminIdText;
        admin.name = QStringLiteral("Quorvel Admin");
        admin.username = kAdminUsernameText;
        admin.password = *credential;
        admin.role = QStringLiteral("admin");
    }
    // The password is already a hash at this point, so the save stores it as it is instead of
    // hashing it a second time.
    saveUserLocally(admin);
    return true;
}

// Not a plain query: it creates or repairs the administrator when a credential is available, and
// answers true only if that could not be done.
bool UserRepository::needsInitialAdminPassword() { return !ensureOfflineAdminUser(); }

Result<void> UserRepository::setInitialAdminPassword(const QString& password) {
    // This check may itself create the account from a stored or supplied credential. In that case
    // the password passed in is refused as already set.
    if (!needsInitialAdminPassword())
        return Result<void>::failure(QStringLiteral("The administrator password is already set."));
    const auto check = validatePassword(password);
    if (!check.isSuccess()) return check;
    // Hashed before the transaction starts, so the derivation does not lengthen it.
    const QString credential = hasher_->hashPassword(password);
    // The credential has to be stored first, because ensureOfflineAdminUser reads it back through
    // initialAdminCredential. Throwing inside the block ties the two steps together, so success is
    // not reported with only the credential in place.
    db_.transaction([&] {
        SqlRunner& db = db_.instance();
        db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS app_metadata (key TEXT PRIMARY KEY, value TEXT NOT NULL)"));
        db.exec(QStringLiteral("INSERT INTO app_metadata (key, value) VALUES (?, ?) "
                               "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
                {kInitialAdminKey, credential});
        if (!ensureOfflineAdminUser())
            throw AppError::state(QStringLiteral("The administrator account could not be created."));
    });
    return Result<void>::success();
}

void UserRepository::setInitialAdminPasswordWhileAlive(QObject* guard, const QString& password,
                                                       std::function<void(const Result<void>&)> answered) {
    // Without a callback nothing happens at all; the password is not set either.
    if (!answered) return;
    // These cases are bound to fail, so the direct call supplies the matching message without
    // starting a worker. The callback then runs before this method returns.
    if (!needsInitialAdminPassword() || !validatePassword(password).isSuccess()) {
        answered(setInitialAdminPassword(password));
        return;
    }
    // Only the hashing is prepared on the worker. The normal method then runs with the prepared
    // hashes and repeats its checks, since the account may have been set up meanwhile. The
    // password and callback are copied because they outlive this call, but the repository is held
    // by pointer and must still exist when the answer arrives.
    withCredentialsPreparedOnWorker(
        guard, QStringLiteral("Initial administrator password"), hasher_->writeIterations(),
        [password](PrecomputedCredentials& prepared) { prepared.prepareHashes({password}); },
        [this, password, answered](const PrecomputedCredentials& ready) {
            answered(withHasher(ready, [&] { return setInitialAdminPassword(password); }));
        });
}

// ---------------------------------------------------------------- sign-in

std::optional<Result<User>> UserRepository::tryLocalLogin(const QString& username, const QString& password) {
    // There are three outcomes. No value means this check does not settle the login: no active
    // user has the name, or a local user's password did not match. A failure is a definite refusal
    // of a synced user, and a success carries the user row.
    auto found = userRow(QStringLiteral("LOWER(username) = ? AND is_active = 1"), {username.trimmed().toLower()});
    if (!found) return std::nullopt;
    User user = *found;
    const bool synced = isBackendSyncedUser(user);
    if (synced) {
        // The block reason is tested before the password, so a disabled synced account is told so
        // whatever was typed.
        const QString reason = cachedBackendLoginBlockReason(user);
        if (!reason.isEmpty()) return Result<User>::failure(reason);
        // The offline credential is used only when the password column is blank.
        const QString credential = !blank(user.password) ? user.password : user.offlineCredentialHash;
        if (blank(credential)) return Result<User>::failure(QString::fromLatin1(kNoOfflineCredential));
        if (!hasher_->passwordMatches(credential, password))
            return Result<User>::failure(QStringLiteral("Invalid username or password."));
    } else if (!hasher_->passwordMatches(user.password, password)) {
        return std::nullopt;
    }
    // The typed password has just matched, so this is the moment an older or missing hash can be
    // replaced by a current one. A synced user who matched through the offline credential gets a
    // password hash here too, and skips this step next time.
    if (!CredentialHasher::isCurrentForm(user.password)) {
        user.password = hasher_->hashPassword(password);
        if (synced) {
            user.offlineCredentialHash = hasher_->hashPassword(password);
            user.syncStatus = QStringLiteral("pending");
        }
        user.updatedAt = now();
        // Writes the row as read plus these changes, without the merging and defaults of
        // saveUserLocally.
        writeRow(user);
    }
    return Result<User>::success(user);
}

// Drops the flag for a shared PIN, so a PIN held by two users looks the same as one held by
// nobody.
std::optional<User> UserRepository::findActiveUserByPin(const QString& pin) { return lookupActiveUserByPin(pin).user; }

// Fingerprints are compared first and slower hash checks follow for the rest. The PIN is accepted
// only if exactly one active user holds it, and accepting it may write to the database.
PinLookup UserRepository::lookupActiveUserByPin(const QString& pin) {
    const QString entry = pin.trimmed();
    if (entry.isEmpty()) return {};
    db_.ensureSignInGuardSchema();
    // A user whose fingerprint was made for the current pin_hash is matched
    // by comparing fingerprints: one derivation of the entry per distinct
    // salt and count (normally one), instead of one per user. Only users
    // without such a fingerprint are checked against their own hash.
    const auto rows =
        db_.rawQuery(QStringLiteral("SELECT u.*, f.fingerprint AS current_pin_fingerprint FROM users u "
                                    "LEFT JOIN user_pin_fingerprints f ON f.user_id = u.id AND f.pin_hash = u.pin_hash "
                                    "WHERE u.is_active = 1 ORDER BY u.rowid"));
    QList<User> users;
    QStringList fingerprints;
    users.reserve(rows.size());
    QHash<QString, QString> entryFingerprints;  // "count:salt" -> the entry's fingerprint
    for (const auto& r : rows) {
        users << User::fromMap(r);
        QString fingerprint = r.value(QStringLiteral("current_pin_fingerprint")).toString();
        // A fingerprint whose count cannot be read is treated as absent, which sends the user to
        // the hash check instead of shutting them out.
        const int iterations = CredentialHasher::usableIterations(fingerprint);
        if (iterations <= 0) fingerprint.clear();
        fingerprints << fingerprint;
        if (fingerprint.isEmpty()) continue;
        // The salt is the third part between colons: section 2 of "a:b:c:d" is "c".
        const QString salt = fingerprint.section(QLatin1Char(':'), 2, 2);
        const QString key = QString::number(iterations) + QLatin1Char(':') + salt;
        // Each pair of count and salt is derived once. Twenty users sharing one salt and count
        // cost one derivation, and a single fingerprint left with another count adds one more. The
        // current count goes through the hasher; others need the count passed explicitly.
        if (!entryFingerprints.contains(key))
            entryFingerprints.insert(key, iterations == hasher_->writeIterations()
                                              ? hasher_->saltedCredential(entry, salt)
                                              : CredentialHasher::formatCredential(entry, salt, iterations));
    }
    // Rebuilds the key used in the loop above, so the entry's fingerprint is present for each user
    // that has one. Call it only for those users.
    auto byFingerprint = [&](int i) {
        const QString& fingerprint = fingerprints.at(i);
        const QString key = QString::number(CredentialHasher::usableIterations(fingerprint)) + QLatin1Char(':') +
                            fingerprint.section(QLatin1Char(':'), 2, 2);
        return CredentialHasher::constantTimeEquals(fingerprint, entryFingerprints.value(key));
    };
    const CredentialHasher* hasher = hasher_;
    auto byHash = [&](int i) {
        const User& u = users.at(i);
        const QString stored = u.pinHash.trimmed();
        if (!stored.isEmpty() && hasher->passwordMatches(stored, entry)) return true;
        return u.pin && !u.pin->trimmed().isEmpty() && *u.pin == entry;
    };
    QList<int> hits;
    QList<int> unfingerprinted;
    // Users with a fingerprint are settled here, including those who still carry a legacy plain
    // PIN. The others are only noted by index.
    for (int i = 0; i < users.size(); ++i) {
        if (fingerprints.at(i).isEmpty())
            unfingerprinted << i;
        else if (byFingerprint(i) || (users.at(i).pin && !users.at(i).pin->trimmed().isEmpty() &&
                                      CredentialHasher::constantTimeEquals(*users.at(i).pin, entry)))
            hits << i;
    }
    // The slow checks stop at the second holder: a PIN that a second active
    // user also holds identifies nobody.
    const auto slowHit = [&](int from) {
        // The search sees positions relative to "from", so the offset is added back. With three
        // users left and the first hit at position 1, the second call starts at 2, tests one user,
        // and turns a relative 0 into 2.
        const int n = static_cast<int>(unfingerprinted.size()) - from;
        const int k =
            CredentialHasher::firstIndexInParallel(n, [&](int j) { return byHash(unfingerprinted.at(from + j)); });
        return k < 0 ? -1 : from + k;
    };
    // Two quick hits already make the PIN ambiguous, so the slow checks are skipped. After one
    // quick hit a single slow hit settles it; the second search runs only when there was no quick
    // hit.
    if (hits.size() < 2) {
        const int first = slowHit(0);
        if (first >= 0) {
            hits << unfingerprinted.at(first);
            if (hits.size() < 2) {
                const int second = slowHit(first + 1);
                if (second >= 0) hits << unfingerprinted.at(second);
            }
        }
    }
    // The flag separates the two empty answers: unset when nobody holds the PIN, true when several
    // users do. Only a single holder is passed on, so an ambiguous PIN upgrades no row.
    if (hits.isEmpty()) return {};
    if (hits.size() > 1) return {std::nullopt, true};
    return {acceptPinMatch(users.at(hits.first()), entry), false};
}

// Call only after the entry has matched this user, because the entry becomes the stored PIN
// without another check. The returned user carries the new hash.
User UserRepository::acceptPinMatch(User user, const QString& entry) {
    // Without a legacy PIN the match came from the stored hash.
    if (CredentialHasher::isCurrentForm(user.pinHash.trimmed()) && blank(user.pin)) {
        // Adds a missing fingerprint, so the next lookup finds this user by comparison instead of
        // a hash check.
        if (!validPinFingerprint(user.id, user.pinHash)) recordPinFingerprint(user.id, user.pinHash, entry);
        return user;
    }
    // Blanks the legacy PIN and stores the entry under a current hash. Once the row is saved this
    // way, a later match takes the short path above.
    user.pin = QString();
    user.pinHash = hasher_->hashPassword(entry);
    if (isBackendSyncedUser(user)) user.syncStatus = QStringLiteral("pending");
    user.updatedAt = now();
    writeRow(user);
    // The new hash has made any earlier fingerprint invalid, so a new one is recorded with it.
    recordPinFingerprint(user.id, user.pinHash, entry);
    return user;
}

// Checks the PIN of one known user, so it does not matter whether others share it. A match goes
// through the same upgrade as a PIN sign-in.
std::optional<User> UserRepository::verifyPinOfUser(const QString& userId, const QString& pin) {
    const QString entry = pin.trimmed();
    if (entry.isEmpty() || blank(userId)) return std::nullopt;
    const auto found = findById(userId.trimmed());
    if (!found || !found->isActive) return std::nullopt;
    const QString stored = found->pinHash.trimmed();
    const bool byHash = !stored.isEmpty() && hasher_->pinMatches(stored, entry);
    const bool byLegacy = !blank(found->pin) && CredentialHasher::constantTimeEquals(found->pin->trimmed(), entry);
    if (!byHash && !byLegacy) return std::nullopt;
    return acceptPinMatch(*found, entry);
}

std::optional<User> UserRepository::privilegedUserForPin(const QString& pin) {
    // The PIN is matched before the role is looked at, so a user refused for the role may still
    // have had an older PIN hash upgraded. A shared PIN gives no user here.
    auto user = findActiveUserByPin(pin);
    if (!user) return std::nullopt;
    const QString role = RoleRegistry::normalize(user->role);
    if (role != QLatin1String("owner") && role != QLatin1String("admin")) return std::nullopt;
    return user;
}

std::optional<User> UserRepository::restoreUser() {
    const QString id = session_.getUserId();
    if (id.trimmed().isEmpty()) return std::nullopt;
    const auto user = findById(id);
    if (!user) return std::nullopt;
    // An inactive user loses the saved session, while an id with no matching row returns nothing
    // and leaves the session as it is.
    if (!user->isActive) {
        session_.clearSession();
        return std::nullopt;
    }
    return user;
}

void UserRepository::clearSession() { session_.clearSession(); }

void UserRepository::recordAuthEvent(const QString& action, const AuthEventDetails& d) {
    AuditRecordOptions o;
    o.userId = d.userId;
    // A blank name is replaced, so an attempt without a known user still gets a readable entry.
    o.userName = d.userName.trimmed().isEmpty() ? QStringLiteral("Unknown User") : d.userName;
    o.role = d.role;
    o.reason = d.reason;
    o.status = d.status;
    o.securityEvent = d.securityEvent;
    o.deviceId = session_.getOrCreateDeviceId();
    // The security flag does two things: it is stored with the entry and it picks the entry's
    // category.
    audit_.record(action, d.securityEvent ? QStringLiteral("security") : QStringLiteral("authentication"), o);
}

// Predicts the check tryLocalLogin will make for this name, without the password. Its user lookup
// and choice of credential must stay in step with that method. An unknown or inactive user gives
// an empty plan.
CredentialPlan UserRepository::planPasswordLogin(const QString& username) {
    ensureOfflineAdminUser();
    CredentialPlan plan;
    const auto user = userRow(QStringLiteral("LOWER(username) = ? AND is_active = 1"), {username.trimmed().toLower()});
    if (!user) return plan;
    const bool synced = isBackendSyncedUser(*user);
    const QString credential = synced && blank(user->password) ? user->offlineCredentialHash : user->password;
    // The last field says that a match will be followed by rehashing. It looks at the password
    // column even when the offline credential is the one checked, as the upgrade in tryLocalLogin
    // does.
    plan.candidates.append({credential, QString(), !CredentialHasher::isCurrentForm(user->password)});
    // The upgrade of a synced user hashes the password twice, once for each credential column; a
    // local user needs one hash.
    plan.hashesOnMatch = synced ? 2 : 1;
    return plan;
}

CredentialPlan UserRepository::planPinLogin(const QString& pin) {
    ensureOfflineAdminUser();
    CredentialPlan plan;
    if (pin.trimmed().isEmpty()) return plan;
    db_.ensureSignInGuardSchema();
    // The checks lookupActiveUserByPin will make: the entry's fingerprint for
    // each salt of the users' current fingerprints, a hash check for each user
    // without one, and the fingerprint a first PIN sign-in records.
    const auto rows =
        db_.rawQuery(QStringLiteral("SELECT u.*, f.fingerprint AS current_pin_fingerprint FROM users u "
                                    "LEFT JOIN user_pin_fingerprints f ON f.user_id = u.id AND f.pin_hash = u.pin_hash "
                                    "WHERE u.is_active = 1 ORDER BY u.rowid"));
    for (const auto& r : rows) {
        const QString fingerprint = r.value(QStringLiteral("current_pin_fingerprint")).toString();
        const int iterations = CredentialHasher::usableIterations(fingerprint);
        // A usable fingerprint needs no hash check, only the entry derived with its salt. Salts
        // with another count are not listed, because the lookup derives those without going
        // through the hasher.
        if (iterations > 0) {
            const QString salt = fingerprint.section(QLatin1Char(':'), 2, 2);
            if (iterations == hasher_->writeIterations() && !plan.salts.contains(salt)) plan.salts << salt;
            continue;
        }
        const User u = User::fromMap(r);
        const QString stored = u.pinHash.trimmed();
        // The last field is the opposite of the short-path test in acceptPinMatch: it is true when
        // a match would make that method hash the entry again.
        plan.candidates.append(
            {stored, u.pin.value_or(QString()), !(CredentialHasher::isCurrentForm(stored) && blank(u.pin))});
    }
    // The repository's own salt is added even if no user has a fingerprint yet, because accepting
    // a match may record the first one with it. It is often in the list already, hence the check
    // for duplicates.
    const QString own = pinFingerprintSalt();
    if (!plan.salts.contains(own)) plan.salts << own;
    return plan;
}

}  // namespace qpos
