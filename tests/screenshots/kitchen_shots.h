#pragma once

#include <QString>

// The kitchen display board (1366x768, 1024x768, 390x844), one order card,
// the order details sheet, and the customer order display in its three
// layouts (boards alone, split with the slideshow, full-screen promotion
// with the ticker).
void renderKitchenShots(const QString& folder, const QString& suffix);
