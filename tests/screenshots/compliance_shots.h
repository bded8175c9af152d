#pragma once

#include <QString>

// The E-Invoice Center (export list, queue) and the Inspection Mode screen
// (checklist, training) at 1366x768 and 390x844.
void renderComplianceShots(const QString& folder, const QString& suffix);
