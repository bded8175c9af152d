#pragma once

#include <QString>

// The reports center (sales and payment reports, an owner's list, a role
// without reports) at 1366x768 and 390x844.
void renderReportsCenterShots(const QString& folder, const QString& suffix);
