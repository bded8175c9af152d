#pragma once

#include <QString>

// Renders the dashboard: an owner's with a month of sales (on its own and in
// the home shell), a manager's without the profit right, a failed load and
// a failed reload, a cashier's, a quiet store, the period sheet and the
// loading skeleton.
void renderDashboardShots(const QString& folder, const QString& suffix);
