/*
 * Keeps what the device remembers between runs: three tokens in the credential store, everything
 * else as entries of an INI preference file. Access by key is routed by that split, and ordinary
 * file changes pass through write or remove to a flush that throws when the file cannot be saved.
 * A batch depth and an unwritten flag let several changes share one flush, made when the outermost
 * batch ends. Maps and lists are stored as compact JSON, and the readers that parse it fall back
 * to empty input when the text is missing or unusable. Construction first cleans up what older
 * builds left in the file.
 */
#include "services/session_service.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QUuid>
#include <algorithm>

#include "local_db/app_database.h"
#include "models/loyalty_settings.h"
#include "models/promo_rule.h"
#include "platform/owner_only.h"
#include "platform/secret_store.h"
#include "utils/app_error.h"
#include "utils/log_categories.h"

namespace qpos {

namespace {

using namespace SessionKeys;

QString key(const char* k) { return QString::fromLatin1(k); }

// This list decides which keys value, setValue and removeValue send to the secret store. It also
// drives the read-ahead, the move out of the preference file at start-up and the full wipe, so a
// key added here is covered by all of them.
const char* const kSecretKeys[] = {kSessionToken, kAuthToken, kRefreshToken};

bool isSecretKey(const QString& k) {
    for (const char* s : kSecretKeys)
        if (k == QLatin1String(s)) return true;
    return false;
}

bool isMap(const QVariant& v) { return v.typeId() == QMetaType::QVariantMap || v.typeId() == QMetaType::QVariantHash; }

// Anything that is not a map, an invalid variant included, becomes an empty object, so the stored
// text is always a JSON object.
QString encodeObject(const QVariant& v) {
    const QJsonObject o = isMap(v) ? QJsonObject::fromVariantMap(v.toMap()) : QJsonObject();
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// What the session keeps of a signed-in user: ids, names and role, never a
// credential (the sign-in's user map may carry a password, a PIN or their
// hashes). Texts and numbers only.
QVariantMap sessionUser(const QVariantMap& user) {
    static const char* const kept[] = {
        "id",        "user_id",      "backend_user_id", "local_user_id", "tenant_id", "store_id", "branch_id", "name",
        "full_name", "display_name", "first_name",      "last_name",     "username",  "role",     "role_name"};
    QVariantMap out;
    for (const char* k : kept) {
        const QVariant v = user.value(QLatin1String(k));
        // A key missing from the map is left out rather than stored empty. Nested maps and lists
        // are dropped because their inner fields are not checked against the names above.
        if (!v.isValid() || isMap(v) || v.typeId() == QMetaType::QVariantList) continue;
        out.insert(QLatin1String(k), v);
    }
    return out;
}

QString encodeList(const QVariantList& list) {
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromVariantList(list)).toJson(QJsonDocument::Compact));
}

// The promotions as the backend sent them: a list, or an object carrying the
// list in "data" (else "promos"); only object entries are kept.
QVariantList normalizePromos(const QVariant& value) {
    QVariant v = value;
    if (isMap(v)) {
        const QVariantMap m = v.toMap();
        // The choice depends on "data" being present and not null, not on its type: a null "data"
        // falls through to "promos", while a "data" holding a text is taken and then gives an
        // empty result even if "promos" has a list.
        v = m.contains(QStringLiteral("data")) && !m.value(QStringLiteral("data")).isNull()
                ? m.value(QStringLiteral("data"))
                : m.value(QStringLiteral("promos"));
    }
    QVariantList out;
    if (v.typeId() != QMetaType::QVariantList) return out;
    for (const QVariant& e : v.toList())
        if (isMap(e)) out << QVariant(e.toMap());
    return out;
}

}  // namespace

SessionService::SessionService(SecretStore& secrets, const QString& preferencesPath)
    : secrets_(secrets),
      path_(preferencesPath.isEmpty()
                ? QDir(AppDatabase::getWritableAppDataPath()).filePath(QStringLiteral("device_preferences.ini"))
                : preferencesPath),
      settings_(std::make_unique<QSettings>(path_, QSettings::IniFormat)) {
    // The credential store may take seconds to answer: its reads start now,
    // at start-up, so the window's first use of a token finds the answer.
    QStringList secretKeys;
    for (const char* s : kSecretKeys) secretKeys << key(s);
    secrets_.readAhead(secretKeys);
    moveLegacySecretsOutOfPreferences();
    dropStoredCredentials();
    // Comes after both clean-ups, since each of them may just have written the file anew.
    keepToOwner(path_);
}

SessionService::~SessionService() = default;

void SessionService::flush() {
    settings_->sync();
    // sync returns nothing, so a failed save shows only in the status.
    if (settings_->status() != QSettings::NoError)
        throw AppError::plain(QStringLiteral("Cannot save the device preferences in %1").arg(path_));
    // Each save writes a new file: it is made the owner's alone every time.
    keepToOwner(path_);
}

void SessionService::flushUnlessBatched() {
    // The change is already in settings_, so reads inside the batch see it; only the explicit sync
    // is put off until endBatch.
    if (batchDepth_ > 0) {
        unwritten_ = true;
        return;
    }
    flush();
}

// Batches nest: with a depth of 2 the inner end lowers it to 1 and returns, and the outer end
// reaches 0 and flushes once, provided something was changed in between.
void SessionService::endBatch() {
    // The depth drops first: a failed write leaves no batch open.
    if (--batchDepth_ > 0 || !unwritten_) return;
    unwritten_ = false;
    flush();
}

// Same as endBatch, but a failed save ends in the log instead of reaching the caller.
void SessionService::endBatchQuietly() {
    try {
        endBatch();
    } catch (const std::exception& e) {
        qCWarning(lcAuth).noquote() << "Device preferences not saved: " + errorText(e);
    }
}

// Goes to the preference file without checking for a secret key, so a token must be saved through
// setValue or secrets_ directly.
void SessionService::write(const QString& k, const QVariant& v) {
    settings_->setValue(k, v);
    flushUnlessBatched();
}

void SessionService::remove(const QString& k) {
    // An absent key costs no save of the file, which keeps clearing an already empty session
    // cheap.
    if (!settings_->contains(k)) return;
    settings_->remove(k);
    flushUnlessBatched();
}

// A token that an older build left in the preference file moves to the secret store.
void SessionService::moveLegacySecretsOutOfPreferences() {
    bool moved = false;
    for (const char* s : kSecretKeys) {
        const QString k = key(s);
        if (!settings_->contains(k)) continue;
        const QString value = settings_->value(k).toString();
        // A token already in the secret store wins over the file's copy. The write comes before
        // the removal, so if it throws, the file still has the token.
        if (!value.isEmpty() && !secrets_.read(k)) secrets_.write(k, value);
        settings_->remove(k);
        moved = true;
    }
    if (moved) settings_->sync();
}

// A user map that an older build stored whole (with its password, PIN or
// their hashes) keeps only what the session needs.
void SessionService::dropStoredCredentials() {
    const QString k = key(kBackendUser);
    if (!settings_->contains(k)) return;
    const QString stored = settings_->value(k).toString();
    const QJsonDocument doc = QJsonDocument::fromJson(stored.toUtf8());
    const QString kept = encodeObject(sessionUser(doc.isObject() ? doc.object().toVariantMap() : QVariantMap()));
    // JSON objects are written with sorted keys, so a map cleaned once encodes to the same text on
    // the next start and the file is left alone. Text that is no JSON object is replaced by an
    // empty object.
    if (kept == stored) return;
    settings_->setValue(k, kept);
    settings_->sync();
}

// No value means the key is absent; an entry stored as empty text still comes back as a value.
std::optional<QString> SessionService::value(const QString& k) {
    if (isSecretKey(k)) return secrets_.read(k);
    if (!settings_->contains(k)) return std::nullopt;
    return settings_->value(k).toString();
}

void SessionService::setValue(const QString& k, const QString& v) {
    if (isSecretKey(k)) {
        secrets_.write(k, v);
        return;
    }
    write(k, v);
}

void SessionService::removeValue(const QString& k) {
    if (isSecretKey(k)) {
        secrets_.remove(k);
        return;
    }
    remove(k);
}

// A blank stored id counts as missing. The new id is stored before it is returned, so later calls
// give the same one; it survives clearSession but not clearAllLocalState.
QString SessionService::getOrCreateDeviceId() {
    const auto stored = value(key(kDeviceId));
    if (stored && !stored->trimmed().isEmpty()) return *stored;
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    write(key(kDeviceId), id);
    return id;
}

QString SessionService::getDeviceName() {
    const auto stored = value(key(kDeviceName));
    if (stored && !stored->trimmed().isEmpty()) return *stored;
    return QStringLiteral("POS Device");
}

void SessionService::saveDeviceName(const QString& name) { write(key(kDeviceName), name.trimmed()); }
void SessionService::saveUserId(const QString& userId) { write(key(kUserId), userId); }
std::optional<QString> SessionService::getUserId() { return value(key(kUserId)); }
void SessionService::saveThemeMode(const QString& mode) { write(key(kThemeMode), mode); }
std::optional<QString> SessionService::getThemeMode() { return value(key(kThemeMode)); }

// The token goes to the secret store at once, even inside a batch; only the expiry in the
// preference file waits for the batch to end.
void SessionService::saveBackendSession(const QString& sessionToken, const QString& expiresAt) {
    secrets_.write(key(kSessionToken), sessionToken);
    write(key(kSessionExpiresAt), expiresAt);
}

std::optional<QString> SessionService::getBackendSessionToken() { return secrets_.read(key(kSessionToken)); }
std::optional<QString> SessionService::getBackendAuthToken() { return secrets_.read(key(kAuthToken)); }
std::optional<QString> SessionService::getBackendRefreshToken() { return secrets_.read(key(kRefreshToken)); }

// A token that is blank after trimming deletes the stored one, so saving an empty text is the way
// to forget it.
void SessionService::saveBackendAuthToken(const QString& token) {
    const QString t = token.trimmed();
    if (t.isEmpty())
        secrets_.remove(key(kAuthToken));
    else
        secrets_.write(key(kAuthToken), t);
}

void SessionService::saveBackendRefreshToken(const QString& token) {
    const QString t = token.trimmed();
    if (t.isEmpty())
        secrets_.remove(key(kRefreshToken));
    else
        secrets_.write(key(kRefreshToken), t);
}

// Makes six separate changes, each saving the file unless the caller has a batch open. Missing
// permissions are stored as an empty list, so the two cases look alike afterwards.
void SessionService::saveBackendLoginContext(const QVariantMap& user, const QString& tenantId, const QString& storeId,
                                             const QString& role, const std::optional<QVariantList>& permissions,
                                             const QVariantMap& deviceConfig) {
    write(key(kBackendUser), encodeObject(sessionUser(user)));
    write(key(kTenantId), tenantId);
    write(key(kStoreId), storeId);
    write(key(kBackendRole), role);
    write(key(kBackendPermissions), encodeList(permissions.value_or(QVariantList())));
    write(key(kDeviceConfig), encodeObject(deviceConfig));
}

std::optional<QString> SessionService::getBackendTenantId() { return value(key(kTenantId)); }
std::optional<QString> SessionService::getBackendStoreId() { return value(key(kStoreId)); }
void SessionService::saveBackendUserLastSyncAt(const QString& time) { write(key(kUserLastSyncAt), time); }
std::optional<QString> SessionService::getBackendUserLastSyncAt() { return value(key(kUserLastSyncAt)); }

// Stored as given, without parsing; whoever reads it must normalize it.
void SessionService::saveModulePermissionsJson(const QString& encodedModuleMap) {
    write(key(kModulePermissions), encodedModuleMap);
}

std::optional<QString> SessionService::getModulePermissionsJson() { return value(key(kModulePermissions)); }

void SessionService::saveAccountAccessCache(const AccountAccessCacheEntry& e) {
    saveModulePermissionsJson(e.moduleMapJson);
    write(key(kAccessCacheKey), e.cacheKey);
    write(key(kAccessLastSyncAt), e.lastSuccessfulSyncAt);
    write(key(kModulePermissionsVersion), e.modulesVersion);
    write(key(kModulePermissionsUpdatedAt), e.modulesUpdatedAt);
    write(key(kDeviceStatus), e.deviceStatus);
    write(key(kBackendUserRole), e.backendUserRole);
    write(key(kBackendServerTime), e.serverTime);
    // An unknown authorization removes the key, so an answer from an earlier sync does not pass
    // for the current one.
    if (e.deviceAuthorized)
        write(key(kDeviceAuthorized), *e.deviceAuthorized);
    else
        remove(key(kDeviceAuthorized));
}

std::optional<QString> SessionService::getAccountAccessLastSyncAt() { return value(key(kAccessLastSyncAt)); }

// Replaces all three entries each time: a value of the wrong type is stored as an empty object or
// list and wipes what was there before.
void SessionService::saveSaasAccountState(const QVariant& activePromos, const QVariant& alertSettings,
                                          const QVariant& loyaltySettings) {
    write(key(kLoyaltySettings), encodeObject(loyaltySettings));
    write(key(kActivePromos), encodeList(normalizePromos(activePromos)));
    write(key(kAlertStatus), encodeObject(alertSettings));
}

QList<PromoRule> SessionService::getActivePromos() {
    const auto stored = value(key(kActivePromos));
    if (!stored || stored->trimmed().isEmpty()) return {};
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(stored->toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray()) return {};
    QList<PromoRule> out;
    for (const QJsonValue& v : doc.array()) {
        if (!v.isObject()) continue;
        PromoRule p = PromoRule::fromMap(v.toObject().toVariantMap());
        if (p.active) out << p;
    }
    // Highest priority first. The stable sort keeps the stored order among equals: A with 1, B
    // with 5 and C with 5 come out as B, C, A.
    std::stable_sort(out.begin(), out.end(),
                     [](const PromoRule& a, const PromoRule& b) { return a.priority > b.priority; });
    return out;
}

LoyaltySettings SessionService::getLoyaltySettings() {
    const auto stored = value(key(kLoyaltySettings));
    // Missing, blank or unreadable text all lead to the settings that an empty map produces.
    if (!stored || stored->trimmed().isEmpty()) return LoyaltySettings::fromMap({});
    const QJsonDocument doc = QJsonDocument::fromJson(stored->toUtf8());
    return LoyaltySettings::fromMap(doc.isObject() ? doc.object().toVariantMap() : QVariantMap());
}

void SessionService::clearSession() {
    remove(key(kUserId));
    remove(key(kSignedInAt));
    remove(key(kSignedInTerminal));
    clearBackendAuthState();
}

// The list mixes secret and file keys, and removeValue sends each to its own store. A new key
// saved at backend sign-in has to be added here, or it outlasts the sign-out. The device id,
// device name, theme, promotions, loyalty and alert settings are not in it and stay.
void SessionService::clearBackendAuthState() {
    const char* const keys[] = {kSessionToken,
                                kSessionExpiresAt,
                                kAuthToken,
                                kRefreshToken,
                                kBackendUser,
                                kTenantId,
                                kStoreId,
                                kBackendRole,
                                kBackendPermissions,
                                kModulePermissions,
                                kModulePermissionsVersion,
                                kModulePermissionsUpdatedAt,
                                kAccessLastSyncAt,
                                kAccessCacheKey,
                                kDeviceAuthorized,
                                kDeviceStatus,
                                kBackendUserRole,
                                kBackendServerTime,
                                kDeviceConfig,
                                kUserLastSyncAt};
    for (const char* k : keys) removeValue(key(k));
}

// Also drops the device id, so the next getOrCreateDeviceId makes a new one. It calls flush
// directly and therefore saves at once, even while a batch is open.
void SessionService::clearAllLocalState() {
    for (const char* s : kSecretKeys) secrets_.remove(key(s));
    settings_->clear();
    flush();
}

}  // namespace qpos
