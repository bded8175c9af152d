#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>
#include <optional>

#include "services/inspection_summary_service.h"

namespace qpos::inspection_rules {

// Everything the inspection screen shows, stored together.
struct InspectionData {
    QVariantMap summary;
    InspectionSummaryService::Checklist checklist;
    QList<QPair<QString, QString>> terminal;
    QList<QVariantMap> sessions, exports, demoDataSets, trainingSessions;
};

// The seven reads of one load: all of them, or (on any failure) none and the
// message "Unable to load Inspection Mode: " + the failure's text.
struct InspectionLoad {
    std::optional<InspectionData> data;
    QString error;
};
InspectionLoad loadInspection(InspectionSummaryService& service);

inline const QString kLoadFailedPrefix = QStringLiteral("Unable to load Inspection Mode: ");

}  // namespace qpos::inspection_rules
