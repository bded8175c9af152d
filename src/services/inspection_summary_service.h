#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <QVariantMap>

namespace qpos {

class AppDatabase;
class PermissionChecker;

// The read side of the inspection mode: what the store shows an inspector.
// Every read first makes sure the schemas it looks at exist; reads need
// "financial.view_sales" when a checker is given.
class InspectionSummaryService {
public:
    static inline const QString kPermission = QStringLiteral("financial.view_sales");
    using Checklist = QList<QPair<QString, QString>>;  // item label, "Complete" / "Incomplete" / "Warning"

    // deviceId: this device's id, whose own terminal (and its series) the
    // terminal information names first; none: the newest usable terminal.
    explicit InspectionSummaryService(AppDatabase& db, const PermissionChecker* user = nullptr,
                                      std::function<QString()> deviceId = {});

    QList<QVariantMap> sessions();
    QList<QVariantMap> trainingSessions();
    QList<QVariantMap> demoDataSets();
    QList<QVariantMap> exports();
    // branch, branch_code, terminal, terminal_code, min, serial_number,
    // invoice_series, version — in that order.
    QList<QPair<QString, QString>> terminalInformation();
    Checklist complianceChecklist();
    // status ("Ready" / "Open"), readiness (0..100), last_session, warnings.
    QVariantMap dashboardSummary();

    // Complete items over all items, times 100, halves rounded up.
    static int readiness(int complete, int total);

private:
    void ensure();
    bool tableExists(const QString& name);

    AppDatabase& db_;
    const PermissionChecker* user_;
    std::function<QString()> deviceId_;
};

}  // namespace qpos
