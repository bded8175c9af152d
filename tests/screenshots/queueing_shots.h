#pragma once

#include <QString>

// The queueing command centre (top and the ticket sections), the ticket,
// transfer and service setup sheets and the TV view, at 1366x768, 1024x768
// and 390x844.
void renderQueueingShots(const QString& folder, const QString& suffix);
