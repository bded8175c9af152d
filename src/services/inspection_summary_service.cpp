/*
 * Answers the questions of the inspection screen: the stored lists, the terminal's identity, a
 * compliance checklist and a dashboard summary. Every query that loads these starts by checking
 * the user's permission and preparing the schemas, either directly or through the checklist. The
 * dashboard is derived from the checklist by counting its "Complete" entries, so the two share
 * that exact word. Terminal details are merged from the terminal, invoice series and profile rows,
 * with fixed defaults where a row is absent.
 */
#include "services/inspection_summary_service.h"

#include <cmath>

#include "local_db/app_database.h"
#include "models/terminal_status.h"
#include "repositories/branch_lookup.h"
#include "repositories/permission_checker.h"
#include "utils/app_error.h"

namespace qpos {

namespace {

// A missing column, a null and a text of spaces all count as blank, because each becomes an empty
// string after trimming.
bool blank(const QVariantMap& row, const char* key) {
    return row.value(QLatin1String(key)).toString().trimmed().isEmpty();
}

// The column when the row exists (an empty stored text stays empty), else the fallback.
QString columnOr(const QVariantMap& row, const char* key, const QString& fallback) {
    // The test is on the whole row, not the column: a terminal stored with an empty serial number
    // reports an empty one, even when the profile holds a number.
    return row.isEmpty() ? fallback : row.value(QLatin1String(key)).toString();
}

}  // namespace

// The database is held by reference and the user by pointer, so both must outlive this object.
// With a null user, ensure() skips the permission check.
InspectionSummaryService::InspectionSummaryService(AppDatabase& db, const PermissionChecker* user,
                                                   std::function<QString()> deviceId)
    : db_(db), user_(user), deviceId_(std::move(deviceId)) {}

// Rounds a half up: 5 of 8 is 62.5, plus 0.5 is 63, and floor keeps 63. A total of zero gives 0
// instead of a division by zero.
int InspectionSummaryService::readiness(int complete, int total) {
    if (total <= 0) return 0;
    return static_cast<int>(std::floor(complete * 100.0 / total + 0.5));
}

// The permission is checked first, so a refused user causes no schema work.
void InspectionSummaryService::ensure() {
    if (user_ && !user_->can(kPermission))
        throw AppError::state(QStringLiteral("You do not have permission to view the inspection mode."));
    db_.ensureInspectionSchema();
    db_.ensureBirProfileSchema();
    db_.ensureInvoiceSeriesSchema();
    db_.ensureBranchTerminalSchema();
    db_.ensureAuditTrailSchema();
    db_.ensureOfflineComplianceSchema();
    db_.ensureBackupComplianceSchema();
}

// Looks the name up in SQLite's own catalogue. It tells only whether the table exists, not whether
// it has rows.
bool InspectionSummaryService::tableExists(const QString& name) {
    return !db_.rawQuery(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?"), {name})
                .isEmpty();
}

// Sessions with the same opened_at are ordered by rowid, which puts the later insert first; the
// other lists break ties in the same way.
QList<QVariantMap> InspectionSummaryService::sessions() {
    ensure();
    return db_.rawQuery(QStringLiteral("SELECT * FROM inspection_sessions ORDER BY opened_at DESC, rowid DESC"));
}

// The rows come back whole, so the payload column is still JSON text that the caller has to parse.
QList<QVariantMap> InspectionSummaryService::trainingSessions() {
    ensure();
    return db_.rawQuery(QStringLiteral("SELECT * FROM training_sessions ORDER BY started_at DESC, rowid DESC"));
}

QList<QVariantMap> InspectionSummaryService::demoDataSets() {
    ensure();
    return db_.rawQuery(QStringLiteral("SELECT * FROM demo_data_sets ORDER BY created_at DESC, rowid DESC"));
}

QList<QVariantMap> InspectionSummaryService::exports() {
    ensure();
    return db_.rawQuery(QStringLiteral("SELECT * FROM inspection_exports ORDER BY created_at DESC, rowid DESC"));
}

// Chooses the terminal first, because its assigned series decides which invoice series is read.
// The result is a list of pairs, not a map, so the order below is kept.
QList<QPair<QString, QString>> InspectionSummaryService::terminalInformation() {
    ensure();
    // Returns an empty map when nothing matches, which is what makes columnOr use its fallback.
    auto firstOf = [this](const QString& sql, const QVariantList& args = {}) {
        const auto rows = db_.rawQuery(sql, args);
        return rows.isEmpty() ? QVariantMap() : rows.first();
    };
    // This device's own terminal first: a host also lists the terminals of
    // the counters joined to it, and a counter its terminal of before a new code.
    const QString device = deviceId_ ? deviceId_().trimmed() : QString();
    // The device id is bound twice: the second test stops an empty id from matching terminals
    // whose device_id is empty too. This device's terminal wins even when its status is not
    // usable; among the others, usable ones come first, then the most recently updated.
    const QVariantMap terminal =
        firstOf(QStringLiteral("SELECT * FROM terminals ORDER BY CASE WHEN device_id = ? AND ? <> '' THEN 0 ELSE 1 "
                               "END, CASE WHEN LOWER(TRIM(status)) IN %1 THEN 0 ELSE 1 END, updated_at DESC LIMIT 1")
                    .arg(QLatin1String(terminal_status::kUsableSqlList)),
                {device, device});
    QVariantMap series = firstOf(QStringLiteral("SELECT * FROM invoice_series WHERE id = ? LIMIT 1"),
                                 {columnOr(terminal, "assigned_invoice_series_id", {})});
    // Used when no terminal exists or its assigned series is not found. The status is sorted
    // alphabetically, so 'active' comes before a word such as 'closed'.
    if (series.isEmpty())
        series = firstOf(QStringLiteral("SELECT * FROM invoice_series ORDER BY status ASC, updated_at DESC LIMIT 1"));
    const QVariantMap profile = firstOf(QStringLiteral("SELECT * FROM bir_profiles LIMIT 1"));
    // The branch code is taken from the terminal, then from the profile, then "MAIN"; the terminal
    // code goes from the terminal to the series to "001" in the same way.
    const QString profileBranch = columnOr(profile, "branch_code", QStringLiteral("MAIN"));
    const QString seriesTerminal = columnOr(series, "terminal_id", QStringLiteral("001"));
    // InspectionModeService picks out branch_code and terminal_code by these exact keys; renaming
    // one would silently leave its sample invoice on the defaults. With no rows at all, the
    // invoice series reads SI-MAIN-001.
    return {
        {QStringLiteral("branch"), columnOr(profile, "branch_name", {})},
        {QStringLiteral("branch_code"), columnOr(terminal, "branch_id", profileBranch)},
        {QStringLiteral("terminal"), columnOr(terminal, "name", {})},
        {QStringLiteral("terminal_code"), columnOr(terminal, "code", seriesTerminal)},
        {QStringLiteral("min"),
         columnOr(terminal, "machine_id", columnOr(profile, "machine_identification_number", {}))},
        {QStringLiteral("serial_number"),
         columnOr(terminal, "serial_number", columnOr(profile, "terminal_serial_number", {}))},
        {QStringLiteral("invoice_series"), columnOr(series, "prefix", QStringLiteral("SI")) + QLatin1Char('-') +
                                               columnOr(series, "branch_id", QStringLiteral("MAIN")) +
                                               QLatin1Char('-') +
                                               columnOr(series, "terminal_id", QStringLiteral("001"))},
        {QStringLiteral("version"), columnOr(terminal, "pos_version", QStringLiteral("current"))},
    };
}

// Eight entries, each "Complete" or a weaker word: "Incomplete" for the profile, series and
// terminal, "Warning" for the rest.
InspectionSummaryService::Checklist InspectionSummaryService::complianceChecklist() {
    ensure();
    const auto profiles = db_.rawQuery(QStringLiteral("SELECT * FROM bir_profiles LIMIT 1"));
    // The empty check must come first, since first() may not be called on an empty list. All four
    // fields have to be filled in.
    const bool profileComplete = !profiles.isEmpty() && !blank(profiles.first(), "registered_business_name") &&
                                 !blank(profiles.first(), "tin") && !blank(profiles.first(), "branch_code") &&
                                 !blank(profiles.first(), "terminal_serial_number");
    auto exists = [this](const char* sql) { return !db_.rawQuery(QString::fromLatin1(sql)).isEmpty(); };
    const auto item = [](bool ok, const char* otherwise) {
        return ok ? QStringLiteral("Complete") : QString::fromLatin1(otherwise);
    };
    // The VAT, reading and audit entries test only that a table exists, so an empty table still
    // counts as "Complete". The series and backup entries need a row with the right status.
    return {
        {QStringLiteral("BIR Profile"), item(profileComplete, "Incomplete")},
        {QStringLiteral("Invoice Series"),
         item(exists("SELECT 1 FROM invoice_series WHERE status = 'active' LIMIT 1"), "Incomplete")},
        {QStringLiteral("VAT Settings"), item(tableExists(QStringLiteral("tax_breakdowns")), "Warning")},
        {QStringLiteral("X Reading"), item(tableExists(QStringLiteral("x_readings")), "Warning")},
        {QStringLiteral("Z Reading"), item(tableExists(QStringLiteral("z_readings")), "Warning")},
        {QStringLiteral("Audit Trail"), item(tableExists(QStringLiteral("audit_logs")), "Warning")},
        {QStringLiteral("Backup Status"),
         item(exists("SELECT 1 FROM backup_logs WHERE status = 'created' LIMIT 1"), "Warning")},
        {QStringLiteral("Terminal Setup"), item(branch_lookup::usableTerminalExists(db_), "Incomplete")},
    };
}

// With 6 of 8 entries complete, readiness is 75 and warnings is 2; "Incomplete" and "Warning"
// count alike. The checklist has to be loaded first, because its ensure() covers the two session
// queries that follow.
QVariantMap InspectionSummaryService::dashboardSummary() {
    const Checklist checklist = complianceChecklist();
    int complete = 0;
    for (const auto& [label, status] : checklist)
        if (status == QLatin1String("Complete")) ++complete;
    const auto newest =
        db_.rawQuery(QStringLiteral("SELECT opened_at FROM inspection_sessions ORDER BY opened_at DESC LIMIT 1"));
    const auto open =
        db_.rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM inspection_sessions WHERE status = 'opened'"));
    const int openCount = open.isEmpty() ? 0 : open.first().value(QStringLiteral("n")).toInt();
    // One open session is enough to turn the status from "Ready" to "Open". With no sessions
    // stored, last_session is an empty string.
    return {{QStringLiteral("status"), openCount < 1 ? QStringLiteral("Ready") : QStringLiteral("Open")},
            {QStringLiteral("readiness"), readiness(complete, static_cast<int>(checklist.size()))},
            {QStringLiteral("last_session"),
             newest.isEmpty() ? QString() : newest.first().value(QStringLiteral("opened_at")).toString()},
            {QStringLiteral("warnings"), static_cast<int>(checklist.size()) - complete}};
}

}  // namespace qpos
