#pragma once

#include <QString>

// Renders the home shell for an owner, a manager and a cashier at a desktop,
// two tablet and a phone size, and the open drawer (suffix "-light"/"-dark").
void renderHomeShots(const QString& folder, const QString& suffix);
