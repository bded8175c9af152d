#pragma once

#include <QString>

// The login screen's local host network: the modal as a dialog and as a
// bottom sheet, connected and not, and the join dialog with a message.
void renderLocalHostShots(const QString& folder, const QString& suffix);
