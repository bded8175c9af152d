#pragma once

#include <QString>

// The printer and cash drawer settings of an administrator (drawer after
// print on, label printing open and on), at 1366x768 and 390x844, scrolled
// to the drawer policy and to the label group.
void renderPrinterSetupShots(const QString& folder, const QString& suffix);
