#pragma once

#include <QString>

// Renders the compliance report pack with sample sales, paged and empty.
void renderReportsShots(const QString& folder, const QString& suffix);
