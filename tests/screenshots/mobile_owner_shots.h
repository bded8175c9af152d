#pragma once

#include <QString>

// Renders the owner's mobile view over a month of sales: the owner's (the
// page's top, its monitoring panels and its links) and a manager's without
// the profit right.
void renderMobileOwnerShots(const QString& folder, const QString& suffix);
