/*
 * Gathers the sync settings, token and identity of a run into one SyncContext and turns that
 * context into the opening members of request bodies. The reader takes switches and group key from
 * the preferred settings row, but searches the rows separately for an endpoint, so the two may
 * come from different rows. Token and identity come from the backend access and the session
 * service. The field builders work on the finished context alone and do not go back to the
 * database.
 */
#include "services/sync/sync_context.h"

#include <QHostAddress>
#include <QUrl>

#include "local_db/app_database.h"
#include "local_db/sql_runner.h"
#include "repositories/settings_repository.h"
#include "services/session_service.h"
#include "services/sync/backend_access.h"
#include "utils/app_constants.h"
#include "utils/lenient.h"

namespace qpos {

namespace {

// Trimming only decides whether the value counts as set; the value itself is appended as it was
// passed in.
void addWhenSet(JsonFields& out, const char* key, const QString& value) {
    if (!value.trimmed().isEmpty()) out.append({QLatin1String(key), value});
}

QString trimmedOrEmpty(const std::optional<QString>& value) { return value.value_or(QString()).trimmed(); }

// Any name other than localhost must parse as a literal IP address. QHostAddress does no lookup,
// so a host name that merely resolves to this machine gives a null address and is refused.
bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

}  // namespace

JsonFields SyncContext::identityFields() const {
    JsonFields out;
    addWhenSet(out, "sync_group_key", syncGroupKey);
    addWhenSet(out, "device_id", deviceId);
    addWhenSet(out, "session_token", sessionToken);
    addWhenSet(out, "tenant_id", tenantId);
    addWhenSet(out, "store_id", storeId);
    return out;
}

// Unlike identityFields, device_id is appended without a check, so the member is present even when
// the id is empty.
JsonFields SyncContext::tenantFields() const {
    JsonFields out;
    addWhenSet(out, "tenant_id", tenantId);
    addWhenSet(out, "store_id", storeId);
    out.append({QStringLiteral("device_id"), deviceId});
    return out;
}

SyncContextReader::SyncContextReader(Dependencies deps) : deps_(deps) {}

// The checks run on the normalised text, and that same text is returned. An http URL to localhost
// passes, while http to another host gives an empty string, which makes reachable() false.
QString SyncContextReader::usableEndpoint(const QString& stored) {
    const QString cleaned = AppConstants::normalizeApiEndpoint(stored);
    if (cleaned.isEmpty()) return {};
    const QUrl url(cleaned, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return {};
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) return cleaned;
    if (scheme == QLatin1String("http") && isLoopbackHost(url.host())) return cleaned;
    return {};
}

SyncContext SyncContextReader::read() {
    reads_.fetch_add(1);
    SyncContext c;
    static const QStringList wanted{QStringLiteral("api_endpoint"), QStringLiteral("enable_backend_sync"),
                                    QStringLiteral("auto_sync_sales_to_backend"),
                                    QStringLiteral("sync_on_sale_completed"), QStringLiteral("sync_group_key")};
    QList<QVariantMap> rows;
    if (deps_.db.isOpen()) {
        const QStringList present = deps_.db.instance().columnNames(QStringLiteral("settings"));
        // Starting with rowid keeps the select list valid even when the table has none of the
        // wanted columns. Columns the table lacks are left out, as naming one would make the whole
        // query fail; their settings then fall back to the defaults below.
        QStringList select{QStringLiteral("rowid")};
        for (const QString& column : wanted)
            if (present.contains(column)) select << SqlRunner::quoteIdentifier(column);
        if (!present.isEmpty())
            rows = deps_.db.rawQuery(QStringLiteral("SELECT ") + select.join(QStringLiteral(", ")) +
                                     QStringLiteral(" FROM settings ORDER BY rowid"));
    }
    // A closed database or a table without columns also ends here as "no row", which
    // autoSyncOnSaleCompleted() treats differently from a row with sync switched off.
    c.hasSettingsRow = !rows.isEmpty();
    const QVariantMap preferred = SettingsRepository::pickPreferredSettingsRow(rows);
    c.syncEnabled = flagOr(preferred.value(QStringLiteral("enable_backend_sync")), false);
    c.autoSyncSales = flagOr(preferred.value(QStringLiteral("auto_sync_sales_to_backend")), true);
    c.syncOnSaleCompleted = flagOr(preferred.value(QStringLiteral("sync_on_sale_completed")), true);
    c.syncGroupKey = cleanText(preferred.value(QStringLiteral("sync_group_key"))).trimmed().toUpper();
    // The endpoint of the last row that has a usable one.
    for (qsizetype i = rows.size() - 1; i >= 0 && c.endpoint.isEmpty(); --i)
        c.endpoint = usableEndpoint(readText(rows.at(i).value(QStringLiteral("api_endpoint"))));

    c.token = deps_.access.storedAuthToken().value_or(QString());
    c.deviceId = deps_.session.getOrCreateDeviceId();
    c.sessionToken = trimmedOrEmpty(deps_.session.getBackendSessionToken());
    c.tenantId = trimmedOrEmpty(deps_.session.getBackendTenantId());
    c.storeId = trimmedOrEmpty(deps_.session.getBackendStoreId());
    c.modules = ModulePermissions::normalize(deps_.session.getModulePermissionsJson().value_or(QString()));
    c.loyalty = deps_.session.getLoyaltySettings();
    c.promos = deps_.session.getActivePromos();
    return c;
}

}  // namespace qpos
