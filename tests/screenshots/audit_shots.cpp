/*
 * Renders PNG shots of the audit trail screen and the compliance command center from made-up data.
 * The audit screens read real records that seed() writes through AuditTrailService into a fresh
 * database, while the command center gets the fixed snapshot built by sample() and reads nothing
 * from that database. Each shot follows the same path: build a screen from its dependencies, size
 * it, show it, let queued calls run, then grab it. The short list is shot first, and only then is
 * the same database filled further for the scrolled shots, so the order of the two loops matters.
 */
#include "audit_shots.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QScrollBar>

#include "presentation/screens/audit/audit_trail_screen.h"
#include "presentation/screens/compliance/compliance_command_center_screen.h"
#include "services/audit_export_service.h"
#include "services/audit_trail_service.h"
#include "shot_support.h"
#include "support/catalog_fixture.h"
#include "support/event_loop.h"
#include "support/temp_app_data.h"
#include "widgets/modal_panel.h"

using namespace qpos;

namespace {

// Adds seven entries on each call and never clears earlier ones, so calling it again makes the
// list longer. The rows differ in action, module, user, reference, status and security flag, and
// everything else is the same for all seven.
void seed(AuditTrailService& audit) {
    struct Row {
        const char* action;
        const char* module;
        const char* user;
        const char* ref;
        const char* status;
        bool security;
    };
    // Between them the rows cover the statuses success, failed, denied and pending, security and
    // ordinary events, and one empty reference number. Dropping a row can take one of these cases
    // out of the pictures.
    const Row rows[] = {
        {"PRICE_CHANGED", "inventory", "Mae Santos", "SKU-00412", "success", false},
        {"VOID_TRANSACTION", "sales", "Ana Cruz", "SI-MAIN-001-0000248", "success", true},
        {"LOGIN_FAILED", "security", "jdelacruz", "", "failed", true},
        {"BIR_PROFILE_CHANGED", "compliance", "Owner", "BIR-PROFILE", "success", true},
        {"SUPPLIER_PAYMENT_ADDED", "supplier_ledger", "Mae Santos", "SP-2026-0007", "success", false},
        {"PERMISSION_DENIED", "security", "cashier2", "/audit-trail", "denied", true},
        {"BACKUP_CREATED", "backup", "System", "BK-20260302", "pending", false},
    };
    for (const Row& r : rows) {
        // Fresh options for each row, so no value carries over from the row before.
        AuditRecordOptions o;
        o.userName = QString::fromUtf8(r.user);
        o.role = QStringLiteral("owner");
        o.referenceNumber = QString::fromUtf8(r.ref);
        o.status = QString::fromUtf8(r.status);
        o.securityEvent = r.security;
        o.branchId = QStringLiteral("MAIN");
        o.terminalId = QStringLiteral("001");
        o.reason = QStringLiteral("Supplier price update from the March list");
        // The two payloads differ in shape on purpose of coverage: price and cost are in both,
        // name and totals only here, tags only in the after value. A viewer that compares them
        // therefore meets changed, removed and added keys, for example price going from 48.5 to
        // 52.0, as well as a nested map.
        o.beforeValue = QVariantMap{{"price", 48.5},
                                    {"cost", 36.0},
                                    {"name", QString::fromUtf8("Kape Barako 250 g")},
                                    {"totals", QVariantMap{{"vat", 5.2}, {"net", 43.3}}}};
        // The six-item list gives the payload viewer a list value to lay out beside the plain
        // numbers.
        o.afterValue = QVariantMap{{"price", 52.0},
                                   {"cost", 38.25},
                                   {"tags", QVariantList{"coffee", "local", "ground", "promo", "bulk", "new"}}};
        audit.record(QString::fromUtf8(r.action), QString::fromUtf8(r.module), o);
    }
}

// Builds the snapshot by hand, with no service or clock behind it, so the command center looks the
// same on each run. The figures are typed in separately but tell one story; change one and the
// related ones below need the same change.
CommandCenterSnapshot sample() {
    CommandCenterSnapshot s;
    s.generatedAt = QStringLiteral("2026-03-02T14:05:09.120");
    // The percentage is a literal and is not computed here. It agrees with the seven states above
    // it: six are Complete or Ready and one is Incomplete, and 6 / 7 is 85.7, which rounds to 86.
    s.compliance = {{"bir_profile", "Complete"},
                    {"invoice_series", "Complete"},
                    {"vat_engine", "Complete"},
                    {"x_reading", "Ready"},
                    {"z_reading", "Ready"},
                    {"audit_trail", "Complete"},
                    {"terminal_registration", "Incomplete"},
                    {"completion_percent", qint64(86)},
                    {"missing_tin", false},
                    {"missing_branch_code", false}};
    // This number agrees with the first series row below: prefix SI, branch MAIN, terminal 001,
    // and 248 padded to seven digits gives 0000248.
    s.invoices = {{"current_invoice", "SI-MAIN-001-0000248"}, {"active_series", true}, {"duplicates", qint64(0)}};
    // No active terminal goes with the Incomplete registration above and the missing terminal
    // alert at the end.
    s.terminals = {{"active", qint64(0)}};
    s.audit = {{"logs_today", qint64(37)}};
    s.backup = {{"age_hours", qint64(5)}};
    s.sync = {{"offline_queue_count", qint64(3)}};
    s.xReading = {{"number", "XR-2026-000042"}, {"status", "Generated"}};
    s.zReading = {{"status", "Not Generated"}};
    s.profile = {{"registered_business_name", QString::fromUtf8("Niña Trading Corp.")},
                 {"trade_name", QString::fromUtf8("Tindahan ni Aling Niña")},
                 {"tin", "123-456-789-000"},
                 {"rdo_code", "039"},
                 {"branch_code", "000"},
                 {"terminal_serial_number", "SN-7781"},
                 {"machine_identification_number", "MIN-2026-0001"},
                 {"compliance_lock_enabled", 1}};
    // One active series and one inactive series. The second has a current number of 0, below its
    // starting number of 1, which shows a series that has issued nothing yet.
    s.invoiceSeriesRows = {{{"prefix", "SI"},
                            {"branch_id", "MAIN"},
                            {"terminal_id", "001"},
                            {"current_number", 248},
                            {"starting_number", 1},
                            {"number_padding", 7},
                            {"status", "active"}},
                           {{"prefix", "SI"},
                            {"branch_id", "MAIN"},
                            {"terminal_id", "002"},
                            {"current_number", 0},
                            {"starting_number", 1},
                            {"number_padding", 7},
                            {"status", "inactive"}}};
    s.recentXReadings = {{{"number", "XR-2026-000042"},
                          {"terminal_name", "Front Counter"},
                          {"cashier", "Mae Santos"},
                          {"date", "2026-03-02T14:05:09.120"},
                          {"net_sales", 37730.0}}};
    // The customer name is a null QVariant, so this row shows how the screen displays a sale
    // without a customer.
    s.recentInvoices = {{{"invoice_number", "SI-MAIN-001-0000248"},
                         {"customer_name", QVariant()},
                         {"cashier_name", "Ana Cruz"},
                         {"created_at", "2026-03-02T13:58:00.000"},
                         {"grand_total", 1250.5},
                         {"status", "completed"}}};
    s.recentAudit = {{{"action", "VOID_TRANSACTION"},
                      {"user_name", "Ana Cruz"},
                      {"module", "sales"},
                      {"reference_number", "SI-MAIN-001-0000241"},
                      {"created_at", "2026-03-02T12:10:00.000"},
                      {"status", "success"}}};
    s.correctionRows = {{{"invoice_number", "SI-MAIN-001-0000241"},
                         {"type", "Void"},
                         {"amount", 0},
                         {"reason", "Wrong item"},
                         {"date", "2026-03-02T12:10:00.000"}}};
    s.configuration = {{"compliance_mode", "bir_ready"}, {"invoice_mode", "sales_invoice"},
                       {"audit_mode", "full"},           {"x_reading_mode", "enabled"},
                       {"z_reading_mode", "enabled"},    {"reprint_mode", "manager_approval"}};
    // Each alert has its cause in the values above: no active terminal, a Z reading that is Not
    // Generated, and three entries in the offline queue.
    s.alerts = {"Missing Terminal Assignment", "Pending Z Reading", "Pending Sync"};
    return s;
}

}  // namespace

// The database, services and permissions are locals declared before the screens that point to
// them. Locals are destroyed in reverse order, so no screen outlives what it uses.
void renderAuditShots(const QString& folder, const QString& suffix) {
    test::FreshDatabase fresh;
    AuditTrailService audit(fresh.db());
    seed(audit);
    test::FakePermissions user;
    // The export permission is the only right granted here, and the export service is given this
    // user.
    user.rights = {AuditExportService::kPermission};
    AuditExportService exports(audit, &user);
    // One desktop size and one phone size, both taken while the database holds just the first
    // seven seeded entries.
    for (QSize size : {QSize(1366, 768), QSize(390, 844)}) {
        // Returns a new screen on each call, so the details opened for one shot cannot show up
        // behind the export choices in another.
        const auto make = [&] {
            AuditTrailScreen::Dependencies deps;
            deps.service = &exports;
            deps.role = [] { return QStringLiteral("owner"); };
            return std::make_unique<AuditTrailScreen>(deps);
        };
        {
            auto screen = make();
            screen->resize(size);
            screen->show();
            // Work that the screen queued while being shown has to run before the grab, or the
            // picture could catch it half filled.
            test::drainQueuedCalls();
            shots::grabScreen(*screen, folder, shots::sized("audit-trail", size, suffix), size);
            // Opens the details on the screen just shot, so the plain list has to be grabbed
            // before this call.
            screen->showDetails(1);
            shots::grabScreen(*screen, folder, shots::sized("audit-payload-viewer", size, suffix), size);
        }
        {
            auto screen = make();
            screen->resize(size);
            screen->show();
            test::drainQueuedCalls();
            screen->showExportChoices();
            shots::grabScreen(*screen, folder, shots::sized("audit-export-choices", size, suffix), size);
        }
        {
            ComplianceCommandCenterScreen::Dependencies deps;
            deps.snapshot = [] { return sample(); };
            deps.role = [] { return QStringLiteral("owner"); };
            ComplianceCommandCenterScreen screen(deps);
            screen.resize(size);
            screen.show();
            // The snapshot can still be empty right after show(), so wait until the screen holds
            // it. The drain that follows runs calls queued in the meantime.
            test::waitFor([&] { return !screen.snapshot().isEmpty(); });
            test::drainQueuedCalls();
            shots::grabScreen(screen, folder, shots::sized("compliance-command-center", size, suffix), size);
        }
    }
    // A day's worth of entries: the table scrolls, shown part way down.
    for (int round = 0; round < 6; ++round) seed(audit);
    // Seven entries from the first call plus six rounds of seven make 49 seeded entries by now.
    // Only list shots are taken here, at three widths.
    for (QSize size : {QSize(1366, 768), QSize(1024, 768), QSize(800, 600)}) {
        AuditTrailScreen::Dependencies deps;
        deps.service = &exports;
        deps.role = [] { return QStringLiteral("owner"); };
        AuditTrailScreen screen(deps);
        screen.resize(size);
        screen.show();
        test::drainQueuedCalls();
        // The table is looked up by object name; if that name changes, the shot is still taken but
        // unscrolled. The scroll range is read after the drain because it depends on the filled
        // table. With a maximum of 30, the bar would go to 10.
        if (auto* table = screen.findChild<QAbstractItemView*>(QStringLiteral("auditTable")))
            table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum() / 3);
        shots::grabScreen(screen, folder, shots::sized("audit-trail-long", size, suffix), size);
    }
}
