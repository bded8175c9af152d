#pragma once

#include <QString>

// The audit trail (list, details with the payload viewer, export choices) and
// the compliance command center at the desktop and phone sizes.
void renderAuditShots(const QString& folder, const QString& suffix);
