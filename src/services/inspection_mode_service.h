#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "services/inspection_summary_service.h"
#include "utils/service_support.h"

namespace qpos {

class AppDatabase;
class AuditRecorder;
class Clock;
class PermissionChecker;

// The read-only inspection and demonstration environment: inspection and
// training sessions, demo data sets and the demo report pack, all fixed
// sample content marked "SAMPLE ONLY". Nothing here reads or changes sales,
// stock, settings or receipts. Ids are the prefix, the clock's microseconds
// and eight characters of a UUID; rows are inserted plainly, never replaced.
// What the screen reads (the lists, the terminal, the checklist and its
// summary) comes from `summaries()`, the one reader of these tables.
class InspectionModeService {
public:
    static constexpr const char* kSampleOnly = "SAMPLE ONLY";
    static constexpr const char* kSampleFooter = "SAMPLE ONLY - No live business data affected.";
    static constexpr const char* kFirstCustomer = "Juana Sample";
    static constexpr const char* kSecondCustomer = "Pedro Demo";

    struct Dependencies {
        AppDatabase& db;
        AuditRecorder& audit;
        const PermissionChecker* signedIn = nullptr;  // the user named on audit entries; none: "System"
        const Clock* clock = nullptr;                 // none: the system clock
        UuidFn uuid = newUuidV4;
        QString exportFolder{};  // empty: "exports/inspection" in the app-data folder
        // This device's id: the terminal the summaries name first.
        std::function<QString()> deviceId = {};
    };

    explicit InspectionModeService(Dependencies deps);

    QString openInspectionSession();
    QString startTrainingSession();
    // `id` followed by the payload's members.
    QVariantMap generateDemoDataSet();
    // The seven sample documents, one empty line apart; also written to a file of its own.
    QByteArray exportDemoReportPack();

    QByteArray sampleInvoice(const QString& paperName);
    QByteArray sampleXReading();
    QByteArray sampleZReading();
    QByteArray sampleVoidDocument();
    QByteArray sampleRefundDocument();

    // The read side, as the signed-in user (who needs its permission).
    InspectionSummaryService& summaries() { return summaries_; }

    // The payloads as compact JSON texts keep these member orders.
    static QString demoPayloadJson();
    static QString trainingPayloadJson();
    QString sampleDocument(const QStringList& body, const QString& subtitle, const QString& title) const;

private:
    void ensure();
    QString now() const;
    QString newId(const QString& prefix) const;
    void audit(const QString& action, const QVariantMap& after, const QString& reference);
    QString writeFile(const QString& fileName, const QByteArray& bytes);

    Dependencies deps_;
    InspectionSummaryService summaries_;
};

}  // namespace qpos
