/*
 * Stores the shop's settings as one row and carries out what a change to them entails. A save
 * first widens the table, then, inside one transaction, picks the preferred row, compares it with
 * the new record, replaces it and logs a tax change; the device theme and the backend push follow
 * only after that. Readers choose their row by the same rule as the save, so both see the same
 * record. The theme questions ask the device first and the stored settings second.
 */
#include "repositories/settings_repository.h"

#include <QDebug>
#include <QDir>
#include <QRegularExpression>
#include <QTimer>
#include <QUuid>
#include <cmath>
#include <nlohmann/json.hpp>

#include "local_db/app_database.h"
#include "repositories/audit_recorder.h"
#include "repositories/settings_device_state.h"
#include "utils/app_error.h"
#include "utils/clock.h"
#include "utils/lenient.h"
#include "utils/log_categories.h"

namespace qpos {

namespace {

const QString kTable = QStringLiteral("settings");
// Gives the rowid a key of its own beside the columns of SELECT *, so that saveSettings can
// address the very row it picked.
const QString kRowIdAlias = QStringLiteral("qpos_row_id");
const QString kTaxReason = QStringLiteral("Updated from Settings > Compliance");

// 1 or 0: true, a non-zero number, or the texts "1" and "true".
int toBoolInt(const QVariant& v) { return flagBit(v); }

// The value's text unless it is null, blank or the text "null".
QString stringValue(const QVariant& v, const QString& fallback) { return cleanText(v, fallback); }

double toDouble(const QVariant& v) { return readDouble(v, 0); }

bool endpointIsSet(const QVariant& v) {
    const QString t = (!v.isValid() || v.isNull()) ? QString() : v.toString().trimmed();
    return !t.isEmpty() && t.toLower() != QLatin1String("null");
}

// Scanning from the last row, the first one with an endpoint; else the last row.
const QVariantMap* pickPreferredRow(const QList<QVariantMap>& rows) {
    const qsizetype i = SettingsRepository::preferredSettingsRowIndex(rows);
    // The pointer leads into rows, so it is valid only while that list lives unchanged.
    return i < 0 ? nullptr : &rows.at(i);
}

// The column an engine error names as missing ("no column named x", "no such column: x").
QString missingColumn(const QString& error) {
    // From "table settings has no column named dark_mode" this captures "dark_mode". An error of
    // another kind gives an empty string, which writeCompat takes as a reason to rethrow.
    static const QRegularExpression re(QStringLiteral("(?:no column named |no such column: )([A-Za-z0-9_]+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(error);
    return m.hasMatch() ? m.captured(1) : QString();
}

// Writes the row, dropping one column the table lacks per retry.
template <typename Write>
void writeCompat(QVariantMap row, Write&& write) {
    for (;;) {
        try {
            write(row);
            return;
        } catch (const AppError& e) {
            const QString column = missingColumn(e.isDatabaseFailure() ? e.databaseDetail() : e.message());
            // Retrying makes sense only if the row gets smaller. An error that names no column, or
            // one the row does not hold, would come back unchanged on each retry, so it is
            // rethrown; otherwise the loop ends because the row runs out of columns to drop.
            if (column.isEmpty() || !row.contains(column)) throw;
            row.remove(column);
        }
    }
}

// ordered_json keeps the keys in the order they are set here, where the plain json type would sort
// them. A rate of 12 with "vat" and "inclusive" gives
// {"tax_rate":12.0,"tax_mode":"vat","tax_pricing_mode":"inclusive"}.
std::string taxJson(double rate, const QString& mode, const QString& pricing) {
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    o["tax_rate"] = rate;
    o["tax_mode"] = mode.toStdString();
    o["tax_pricing_mode"] = pricing.toStdString();
    return o.dump();
}

QVariantMap taxMap(double rate, const QString& mode, const QString& pricing) {
    return {{QStringLiteral("tax_rate"), rate},
            {QStringLiteral("tax_mode"), mode},
            {QStringLiteral("tax_pricing_mode"), pricing}};
}

}  // namespace

// The database, session, audit recorder and a given clock are held by reference, so they must
// outlive the repository. An empty uuid function is replaced by random UUIDs without braces.
SettingsRepository::SettingsRepository(AppDatabase& db, SettingsDeviceState& session, AuditRecorder& audit, UuidFn uuid,
                                       const Clock* clock)
    : db_(db),
      session_(session),
      audit_(audit),
      uuid_(uuid ? std::move(uuid) : UuidFn([] { return QUuid::createUuid().toString(QUuid::WithoutBraces); })),
      clock_(clock ? *clock : Clock::system()) {}

// clearLocalData deletes each of these with everything beneath it, so a name belongs here only if
// its whole content may go.
const QStringList& SettingsRepository::factoryResetFolders() {
    static const QStringList folders = {"product_images", "local_host_product_images", "local_host_order_display_media",
                                        "receipt_logos", "backup_temp"};
    return folders;
}

// Existing rows get 0 in a column added from this list, so a module is off until a save turns it
// on.
const QStringList& SettingsRepository::moduleSettingColumns() {
    static const QStringList columns = {
        "enable_restaurant_features",    "enable_coffee_shop", "enable_wholesale",       "enable_laundry_shop",
        "enable_electronics_appliances", "enable_pay_later",   "enable_kitchen_display", "enable_order_display"};
    return columns;
}

// Adds the business-module flags, then every other column of the record that
// an older table lacks, so no setting is silently dropped by a save.
void SettingsRepository::ensureRecordColumns() {
    SqlRunner& sql = db_.instance();
    QStringList existing = sql.columnNames(kTable);
    auto add = [&](const QString& column, const QString& definition) {
        // An empty definition means the column is not added. Names already present are passed
        // over, since adding a column twice is an SQL error.
        if (existing.contains(column) || definition.isEmpty()) return;
        sql.exec(QStringLiteral("ALTER TABLE settings ADD COLUMN %1 %2")
                     .arg(SqlRunner::quoteIdentifier(column), definition));
        // Keeps the list in step with the table. A module flag that is also a record column is
        // thus added once, with the definition from the first loop below.
        existing << column;
    };
    for (const QString& c : moduleSettingColumns()) add(c, QStringLiteral("INTEGER NOT NULL DEFAULT 0"));
    for (const QString& c : StoreSettings::columnNames()) add(c, StoreSettings::columnDefinition(c));
}

// A closed database is refused before anything is touched. An exception from the transaction also
// skips the theme and the push below, so neither runs for a save that failed.
void SettingsRepository::saveSettings(const StoreSettings& settings) {
    if (!db_.isOpen()) throw AppError::state(QStringLiteral("Database has not been initialized"));
    ensureRecordColumns();
    SqlRunner& sql = db_.instance();

    db_.transaction([&] {
        // Issues no ALTER when the call above has already added the columns; it makes sure they
        // exist for the reads and writes of this transaction.
        ensureRecordColumns();
        const QList<QVariantMap> rows =
            sql.select(QStringLiteral("SELECT rowid AS %1, * FROM settings ORDER BY rowid").arg(kRowIdAlias));
        // The row the readers show is the row this save replaces and compares with.
        const QVariantMap* previous = pickPreferredRow(rows);
        const QVariantMap prev = previous ? *previous : QVariantMap();

        // Worked out from the old row before it is overwritten. A blank output mode counts as
        // "kitchen_device", so an enabled display is a kitchen device unless the mode says
        // "print_kot".
        const bool wasKitchenDevice =
            previous && toBoolInt(prev.value(QStringLiteral("enable_kitchen_display"))) == 1 &&
            stringValue(prev.value(QStringLiteral("kitchen_output_mode")), QStringLiteral("kitchen_device")) !=
                QLatin1String("print_kot");
        // With no previous row the comparison starts from 0, "non_vat" and "inclusive". A first
        // save with just these values logs no tax change, while one with a rate of 12 does.
        const double prevRate = previous ? toDouble(prev.value(QStringLiteral("tax_rate"))) : 0;
        const QString prevMode = previous
                                     ? stringValue(prev.value(QStringLiteral("tax_mode")), QStringLiteral("non_vat"))
                                     : QStringLiteral("non_vat");
        const QString prevPricing =
            previous ? stringValue(prev.value(QStringLiteral("tax_pricing_mode")), QStringLiteral("inclusive"))
                     : QStringLiteral("inclusive");

        // Read after the columns were added, so the new ones are included. Record values without a
        // column in the table are left out of the row.
        const QStringList columns = sql.columnNames(kTable);
        QVariantMap row;
        for (const auto& [column, value] : settings.toMap())
            if (columns.contains(column)) row.insert(column, value);

        if (previous) {
            const QVariant rowId = prev.value(kRowIdAlias);
            // Removes the other rows so that the preferred one is the only one left for the update
            // below.
            sql.exec(QStringLiteral("DELETE FROM settings WHERE rowid <> ?"), {rowId});
            writeCompat(row, [&](const QVariantMap& values) {
                db_.update(kTable, values, QStringLiteral("rowid = ?"), {rowId});
            });
        } else {
            writeCompat(row,
                        [&](const QVariantMap& values) { db_.insert(kTable, values, AppDatabase::Conflict::Abort); });
        }

        const bool isKitchenDevice =
            settings.enableKitchenDisplay && settings.kitchenOutputMode != QLatin1String("print_kot");
        // When the kitchen device is switched off or gives way to "print_kot", orders still open
        // for it are closed in one go. IS NOT also matches a null kitchen_status, which <> would
        // pass over; orders already completed keep their completion time.
        if (wasKitchenDevice && !isKitchenDevice && sql.tableExists(QStringLiteral("transactions"))) {
            sql.exec(QStringLiteral("UPDATE \"transactions\" SET kitchen_status = ?, kitchen_completed_at = ? "
                                    "WHERE kitchen_status IS NOT ?"),
                     {QStringLiteral("completed"), clock_.now().toIso(), QStringLiteral("completed")});
        }

        // Leaves only the lambda: the theme and the push after the transaction still run. The
        // rates are compared exactly, so any difference in the number counts as a change.
        if (settings.taxRate == prevRate && settings.taxMode == prevMode && settings.taxPricingMode == prevPricing)
            return;
        const QString createdAt = clock_.now().toIso();
        db_.insert(QStringLiteral("tax_audit_logs"),
                   {{QStringLiteral("id"), uuid_()},
                    {QStringLiteral("action"), QStringLiteral("tax_settings_changed")},
                    {QStringLiteral("old_value"), QString::fromStdString(taxJson(prevRate, prevMode, prevPricing))},
                    {QStringLiteral("new_value"),
                     QString::fromStdString(taxJson(settings.taxRate, settings.taxMode, settings.taxPricingMode))},
                    {QStringLiteral("reason"), kTaxReason},
                    {QStringLiteral("created_at"), createdAt}},
                   AppDatabase::Conflict::Abort);
        AuditRecordOptions options;
        options.deviceId = session_.getOrCreateDeviceId();
        options.beforeValue = taxMap(prevRate, prevMode, prevPricing);
        options.afterValue = taxMap(settings.taxRate, settings.taxMode, settings.taxPricingMode);
        options.reason = kTaxReason;
        audit_.record(QStringLiteral("VAT_SETTING_CHANGE"), QStringLiteral("compliance"), options);
    });

    // Comes after the transaction so that the device theme does not run ahead of settings that
    // were not stored.
    session_.saveThemeMode(settings.darkMode ? QStringLiteral("dark") : QStringLiteral("light"));

    if (settings.enableBackendSync && pusher_) {
        SettingsPusher pusher = pusher_;
        // A zero timer runs the push once control is back in the event loop, so the save does not
        // wait for it. The lambda holds copies of the pusher and the settings and does not touch
        // the repository, which may be gone by then. The exception is caught inside because it
        // must not escape into Qt's event loop, and a failed push leaves the stored settings as
        // they are.
        QTimer::singleShot(0, [pusher, settings] {
            try {
                pusher(settings);
            } catch (const std::exception& e) {
                qCDebug(lcDb).noquote() << "Settings push failed:" << errorText(e);
            }
        });
    }
}

// Endpoints "a", "" and "null" give index 0; with none set, three rows give 2. An empty list skips
// the loop and gives 0 - 1 = -1.
qsizetype SettingsRepository::preferredSettingsRowIndex(const QList<QVariantMap>& rows) {
    for (qsizetype i = rows.size() - 1; i >= 0; --i)
        if (endpointIsSet(rows.at(i).value(QStringLiteral("api_endpoint")))) return i;
    return rows.size() - 1;
}

QVariantMap SettingsRepository::pickPreferredSettingsRow(const QList<QVariantMap>& rows) {
    const qsizetype i = preferredSettingsRowIndex(rows);
    return i < 0 ? QVariantMap() : rows.at(i);
}

QVariantMap SettingsRepository::preferredSettingsRow(AppDatabase& db) {
    return pickPreferredSettingsRow(db.keptRows(QStringLiteral("SELECT * FROM settings ORDER BY rowid")));
}

// The answer also holds api_endpoint when the table has that column, even if the caller did not
// name it. Repeated names are read once.
QVariantMap SettingsRepository::preferredSettingsRow(AppDatabase& db, const QStringList& columns) {
    const QString endpoint = QStringLiteral("api_endpoint");
    const QStringList present = db.instance().columnNames(QStringLiteral("settings"));
    QStringList wanted;
    for (const QString& c : columns)
        if (present.contains(c) && !wanted.contains(c)) wanted << c;
    if (wanted.isEmpty()) return preferredSettingsRow(db);
    // The choice between several rows looks at the endpoint.
    if (present.contains(endpoint) && !wanted.contains(endpoint)) wanted << endpoint;
    QStringList quoted;
    for (const QString& c : std::as_const(wanted)) quoted << SqlRunner::quoteIdentifier(c);
    return pickPreferredSettingsRow(
        db.keptRows(QStringLiteral("SELECT %1 FROM settings ORDER BY rowid").arg(quoted.join(QStringLiteral(", ")))));
}

StoreSettings SettingsRepository::getSettings() {
    const QVariantMap preferred = preferredSettingsRow(db_);
    if (preferred.isEmpty()) throw AppError::state(QStringLiteral("Settings row is missing"));
    return StoreSettings::fromMap(preferred);
}

// A choice made on the device answers without reading the settings, so a missing settings row
// throws only when there is no such choice.
ThemeMode SettingsRepository::getThemeMode() {
    if (const auto chosen = deviceThemeMode()) return *chosen;
    return getSettings().darkMode ? ThemeMode::dark : ThemeMode::light;
}

ThemeMode SettingsRepository::themeModeFor(const StoreSettings& settings) {
    if (const auto chosen = deviceThemeMode()) return *chosen;
    return settings.darkMode ? ThemeMode::dark : ThemeMode::light;
}

// The match is exact: a stored "Dark" or any other text counts as no choice, and the theme then
// follows the settings.
std::optional<ThemeMode> SettingsRepository::deviceThemeMode() {
    const auto stored = session_.getThemeMode();
    if (stored && *stored == QLatin1String("dark")) return ThemeMode::dark;
    if (stored && *stored == QLatin1String("light")) return ThemeMode::light;
    return std::nullopt;
}

// The tables go first: if clearing them throws, the folders and the device state are still
// untouched.
void SettingsRepository::clearLocalData() {
    db_.clearAllData();
    for (const QString& folder : factoryResetFolders()) {
        // Each folder has its own try, so one that cannot be deleted is logged and the reset goes
        // on with the next.
        try {
            const QString path = AppDatabase::getWritableAppDataPath(folder);
            QDir dir(path);
            if (dir.exists() && !dir.removeRecursively())
                throw AppError::plain(QStringLiteral("Cannot delete %1").arg(path));
        } catch (const std::exception& e) {
            qCDebug(lcDb).noquote() << "Factory reset skipped " + folder + " cleanup: " + errorText(e);
        }
    }
    session_.clearAllLocalState();
    // Must follow clearAllLocalState, so that the clearing does not take the new theme with it.
    session_.saveThemeMode(QStringLiteral("light"));
}

void SettingsRepository::clearOperationalData() { db_.clearOperationalData(); }

}  // namespace qpos
