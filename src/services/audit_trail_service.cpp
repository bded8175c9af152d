/*
 * Writes audit entries with their secrets masked, searches them and keeps the retention setting.
 * record() builds an entry, redacts its before and after maps and stores it together with a
 * pending row in the offline mirror, both as one unit. Outside a transaction it first runs the
 * full schema steps; inside one, ensureAuditTable() and mirrorAuditLog() create the tables if
 * needed. The redaction walks nested maps and lists by recursion between redactSecrets(),
 * redactValue() and redactList(). Entry numbers come from one process-wide atomic, while the
 * answers about secret keys are kept per thread.
 */
#include "services/audit_trail_service.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QTime>
#include <atomic>
#include <chrono>

#include "local_db/app_database.h"
#include "local_db/batch_statement.h"
#include "local_db/schema/schema.h"

namespace qpos {

namespace {

const QString kRedacted = QStringLiteral("[redacted]");

// Microseconds since the epoch, strictly increasing within this process, so
// two entries written in the same microsecond still get distinct numbers.
qint64 uniqueMicros() {
    static std::atomic<qint64> last{0};
    const qint64 now =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    qint64 prev = last.load();
    qint64 next = 0;
    do {
        // With `last` at 500 and a clock that reads 500, or 480 after being set back, the next
        // number is 501. If another thread stores its number first, the exchange fails and reloads
        // prev, so the loop must work out `next` again from it. The weak form may also fail
        // without a cause, which costs one more round.
        next = now > prev ? now : prev + 1;
    } while (!last.compare_exchange_weak(prev, next));
    return next;
}

QVariant redactValue(const QVariant& value);

QVariantList redactList(const QVariantList& list) {
    QVariantList out;
    out.reserve(list.size());
    for (const QVariant& v : list) out << redactValue(v);
    return out;
}

QVariant redactValue(const QVariant& value) {
    // Maps, hashes, lists and their JSON counterparts are the values searched for keys further
    // down; others go back unchanged. Hashes and JSON objects are turned into a QVariantMap first,
    // so a value may come back in another type than it went in.
    switch (value.typeId()) {
    case QMetaType::QVariantMap: return AuditTrailService::redactSecrets(value.toMap());
    case QMetaType::QVariantHash: {
        QVariantMap m;
        const QVariantHash h = value.toHash();
        for (auto it = h.cbegin(); it != h.cend(); ++it) m.insert(it.key(), it.value());
        return AuditTrailService::redactSecrets(m);
    }
    case QMetaType::QVariantList: return redactList(value.toList());
    case QMetaType::QJsonObject: return AuditTrailService::redactSecrets(value.toJsonObject().toVariantMap());
    case QMetaType::QJsonArray: return redactList(value.toJsonArray().toVariantList());
    default: return value;
    }
}

QString trimmedLower(const QString& s) { return s.trimmed().toLower(); }

// The entry's row: every column of AuditLog, then is_archived 0.
const QString& insertEntrySql() {
    static const QString sql = [] {
        // Built once, on first use. record() appends its 0 after log.values(), so values() must
        // follow the order of AuditLog::columns() and is_archived must stay last.
        QStringList columns = AuditLog::columns();
        columns << QStringLiteral("is_archived");
        QStringList quoted, marks;
        for (const QString& c : columns) {
            quoted << QLatin1Char('"') + c + QLatin1Char('"');
            marks << QStringLiteral("?");
        }
        return QStringLiteral("INSERT INTO \"audit_logs\" (%1) VALUES (%2)")
            .arg(quoted.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    }();
    return sql;
}

const QString kInsertMirror = QStringLiteral(
    "INSERT OR IGNORE INTO \"offline_audit_logs\" (\"id\", \"audit_id\", \"source_audit_id\", \"action\", "
    "\"module\", \"reference_number\", \"status\", \"created_at\", \"synced_at\") "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");

}  // namespace

AuditTrailService::AuditTrailService(AppDatabase& db, UuidFn uuid, NowFn now)
    : db_(db), uuid_(std::move(uuid)), now_(std::move(now)) {}

bool AuditTrailService::isSecretKey(const QString& key) {
    // Entries name the same few hundred keys (a sale's columns) over and over:
    // each answer is kept, up to a bound, per thread.
    constexpr qsizetype kKeptAnswers = 1024;
    // One table per thread needs no lock. Nothing is evicted: once 1024 keys are kept, a new key
    // is worked out each time, so unusual key names cannot make the table grow without end.
    thread_local QHash<QString, bool> kept;
    if (const auto it = kept.constFind(key); it != kept.cend()) return *it;
    const bool secret = secretKeyText(key);
    if (kept.size() < kKeptAnswers) kept.insert(key, secret);
    return secret;
}

bool AuditTrailService::secretKeyText(const QString& key) {
    // Case and separators go first, so "PIN_Hash", "pin-hash" and "pin hash" all read "pinhash"
    // and match the fragment "hash".
    QString k = key.toLower();
    k.remove(QLatin1Char('_'));
    k.remove(QLatin1Char('-'));
    k.remove(QLatin1Char(' '));
    static const char* const fragments[] = {"password", "passwd", "passcode", "hash",
                                            "token",    "secret", "apikey",   "privatekey"};
    for (const char* f : fragments)
        if (k.contains(QLatin1String(f))) return true;
    // Here "pin" counts only at the end: "manager_pin" becomes "managerpin" and is secret, while
    // "shipping" has the same letters in its middle and stays readable.
    return k.endsWith(QLatin1String("pin"));
}

QVariantMap AuditTrailService::redactSecrets(const QVariantMap& value) {
    // A flat map without a secret key (a sale's row) is returned as it is, uncopied.
    const auto nested = [](const QVariant& v) {
        switch (v.typeId()) {
        case QMetaType::QVariantMap:
        case QMetaType::QVariantHash:
        case QMetaType::QVariantList:
        case QMetaType::QJsonObject:
        case QMetaType::QJsonArray: return true;
        default: return false;
        }
    };
    // The check stops at the first secret key or nested value. A nested value forces the rebuild
    // below even if it turns out to hold no secret, because its inner keys are not looked at here.
    bool unchanged = true;
    for (auto it = value.cbegin(); unchanged && it != value.cend(); ++it)
        unchanged = !isSecretKey(it.key()) && !nested(it.value());
    if (unchanged) return value;
    QVariantMap out;
    // A secret key masks its whole value: a map or list stored under "token" is replaced in one
    // piece and not walked into.
    for (auto it = value.cbegin(); it != value.cend(); ++it)
        out.insert(it.key(), isSecretKey(it.key()) ? QVariant(kRedacted) : redactValue(it.value()));
    return out;
}

void AuditTrailService::ensureAuditTable() {
    if (!schemaReady()) schema::ensureAuditLogTable(db_.instance());
}

// The audit table with its triggers and the offline mirror are known to exist
// (created and committed in this run), so an entry inside a sale's transaction
// runs no CREATE statements.
bool AuditTrailService::schemaReady() const {
    return db_.schemaEnsured("ensureAuditTrailSchema") && db_.schemaEnsured("ensureOfflineComplianceSchema");
}

void AuditTrailService::mirrorAuditLog(const QString& action, const QString& auditId, const QString& module,
                                       const QString& referenceNumber) {
    // A caller's transaction may be the first use of the trail in this run, before the schema
    // steps are known to be done, so the table is created inside that transaction.
    if (!schemaReady())
        db_.execute(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS offline_audit_logs ("
            "id TEXT PRIMARY KEY, audit_id TEXT NOT NULL UNIQUE, source_audit_id TEXT NOT NULL DEFAULT '', "
            "action TEXT NOT NULL, module TEXT NOT NULL, reference_number TEXT NOT NULL DEFAULT '', "
            "status TEXT NOT NULL DEFAULT 'pending', created_at TEXT NOT NULL, "
            "synced_at TEXT NOT NULL DEFAULT '')"));
    // The values in the order the map of the earlier form listed them
    // (each drawn in that order too: the id, then the number, then the time).
    QString id = uuid_();
    QString mirrorId = QStringLiteral("OFF-AUD-") + QString::number(uniqueMicros());
    // The values follow the column list of kInsertMirror. OR IGNORE skips a row whose id or
    // audit_id is already taken instead of failing the caller's transaction.
    db_.keptStatement(kInsertMirror)
        .run(bindableList({std::move(id), std::move(mirrorId), auditId, action, module, referenceNumber,
                           QStringLiteral("pending"), isoLocalNow(now_), QString()}));
}

AuditLog AuditTrailService::record(const QString& action, const QString& module, const AuditRecordOptions& o) {
    if (!db_.inTransaction()) {
        db_.ensureAuditTrailSchema();
        db_.ensureOfflineComplianceSchema();
    }

    AuditLog log;
    log.createdAt = isoLocalNow(now_);
    // The number keeps entries of this process apart; the eight UUID characters do the same for
    // two terminals that hit the same microsecond. The result looks like
    // AUD-1700000000000000-3f2a9c1e.
    log.auditId = QStringLiteral("AUD-") + QString::number(uniqueMicros()) + QLatin1Char('-') + uuid_().left(8);
    log.id = uuid_();
    const QString name = o.userName.trimmed();
    log.userName = name.isEmpty() ? QStringLiteral("System") : name;
    log.action = action.trimmed().toUpper();
    log.module = trimmedLower(module);
    log.status = trimmedLower(o.status);
    log.userId = o.userId;
    log.role = o.role;
    log.branchId = o.branchId;
    log.terminalId = o.terminalId;
    log.deviceId = o.deviceId;
    log.referenceNumber = o.referenceNumber;
    log.reason = o.reason;
    // An absent map is passed on as nullopt and not as an empty map, so encodeValue() can tell the
    // two apart. The redaction has to come before the encoding, because the encoded value is what
    // gets stored and returned.
    log.beforeValue =
        AuditLog::encodeValue(o.beforeValue ? std::optional<QVariantMap>(redactSecrets(*o.beforeValue)) : std::nullopt);
    log.afterValue =
        AuditLog::encodeValue(o.afterValue ? std::optional<QVariantMap>(redactSecrets(*o.afterValue)) : std::nullopt);
    log.ipAddress = QString();
    log.applicationVersion = QString::fromLatin1(kApplicationVersion);
    log.isSecurityEvent = o.securityEvent;

    // The entry and its offline mirror are one unit: inside a caller's
    // transaction this is a savepoint of it, otherwise a transaction of its own.
    db_.transaction([&] {
        ensureAuditTable();
        QVariantList row = log.values();
        row << 0;  // is_archived
        db_.keptStatement(insertEntrySql()).run(bindableList(std::move(row)));
        mirrorAuditLog(log.action, log.auditId, log.module, log.referenceNumber);
    });
    return log;
}

QList<AuditLog> AuditTrailService::search(const AuditLogFilter& f) {
    db_.ensureAuditTrailSchema();
    // The marks are positional, so each branch must append its arguments in the order of its
    // conditions. Without any filter the condition text stays empty and the newest kSearchLimit
    // entries come back.
    QStringList where;
    QVariantList args;
    if (f.from) {
        where << QStringLiteral("created_at >= ?");
        args << isoLocal(*f.from);
    }
    const QString text = f.searchText.trimmed();
    if (!text.isEmpty()) {
        where << QStringLiteral(
            "(user_id LIKE ? OR user_name LIKE ? OR reference_number LIKE ? OR action LIKE ? OR module LIKE ?)");
        const QString pattern = QLatin1Char('%') + text + QLatin1Char('%');
        for (int i = 0; i < 5; ++i) args << pattern;
    }
    if (f.to) {
        // Stored times carry milliseconds: "to" holds its whole last second, so
        // the bound is the start of the next second, exclusive.
        QDateTime end = *f.to;
        // A "to" of 10:15:30.250 is cut to 10:15:30.000 and the bound becomes 10:15:31.000, so an
        // entry stamped 10:15:30.999 is found and one at 10:15:31.000 is not.
        end.setTime(QTime(end.time().hour(), end.time().minute(), end.time().second()));
        where << QStringLiteral("created_at < ?");
        args << isoLocal(end.addSecs(1));
    }
    const std::pair<const char*, const QString*> exact[] = {
        {"branch_id", &f.branch}, {"terminal_id", &f.terminal}, {"role", &f.role},
        {"module", &f.module},    {"action", &f.action},        {"status", &f.status},
    };
    for (const auto& [column, value] : exact) {
        // Both sides are trimmed and lowered: record() stores the action in upper case, and the
        // filter "login" still finds "LOGIN". A blank filter adds no condition. The column name
        // goes into the SQL text itself, so it must stay a constant from the table above; the
        // value is bound.
        const QString v = trimmedLower(*value);
        if (v.isEmpty()) continue;
        where << QStringLiteral("LOWER(TRIM(%1)) = ?").arg(QLatin1String(column));
        args << v;
    }
    if (f.securityEventsOnly) where << QStringLiteral("is_security_event = 1");

    const auto rows = db_.query(QStringLiteral("audit_logs"), {}, where.join(QStringLiteral(" AND ")), args,
                                QStringLiteral("created_at DESC"), kSearchLimit);
    QList<AuditLog> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out << AuditLog::fromMap(row);
    return out;
}

void AuditTrailService::setRetentionPolicy(const QString& policy) {
    db_.ensureAuditTrailSchema();
    static const QStringList allowed = {QStringLiteral("1_year"), QStringLiteral("3_years"), QStringLiteral("5_years"),
                                        QStringLiteral("forever")};
    const QString value = allowed.contains(policy) ? policy : QStringLiteral("forever");
    const QString now = isoLocal(now_());
    const int changed = db_.update(QStringLiteral("audit_retention_settings"),
                                   {{QStringLiteral("keep_logs"), value}, {QStringLiteral("updated_at"), now}},
                                   QStringLiteral("id = ?"), {QStringLiteral("default")});
    // No changed row means the setting has not been stored yet. With Ignore, a "default" row that
    // has appeared in the meantime stays as it is and raises no error.
    if (changed == 0)
        db_.insert(QStringLiteral("audit_retention_settings"),
                   {{QStringLiteral("id"), QStringLiteral("default")},
                    {QStringLiteral("keep_logs"), value},
                    {QStringLiteral("updated_at"), now}},
                   AppDatabase::Conflict::Ignore);
}

QString AuditTrailService::retentionPolicy() {
    db_.ensureAuditTrailSchema();
    const auto rows = db_.query(QStringLiteral("audit_retention_settings"), {QStringLiteral("keep_logs")},
                                QStringLiteral("id = ?"), {QStringLiteral("default")}, {}, 1);
    // A missing row reads as "forever", the same value an unknown policy is stored as.
    return rows.isEmpty() ? QStringLiteral("forever") : rows.first().value(QStringLiteral("keep_logs")).toString();
}

}  // namespace qpos
