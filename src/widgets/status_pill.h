#pragma once

#include <QString>

#include "utils/app_theme.h"

class QLabel;
class QWidget;

namespace qpos {

// A status pill: a short label in bold type of its tone's colour on a wash of
// that colour, rounded. The theme's style sheet draws it from the properties
// set here ("pillTone", "pillSize"), in both themes and across a switch; no
// sheet of its own. Small pills sit in dense rows (dialog headers, cards).
enum class PillSize { regular, small };

void setPillTone(QLabel* label, StatusTone tone, PillSize size = PillSize::regular);
QLabel* statusPill(const QString& text, StatusTone tone, QWidget* parent = nullptr, PillSize size = PillSize::regular);

// A count over an icon button (the items in a cart): small bold figures in
// the on-primary colour on the error colour, round, 18 high ("countBadge").
void setCountBadge(QLabel* label);

}  // namespace qpos
