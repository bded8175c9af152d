#pragma once

#include <QList>
#include <QString>

#include "viewmodels/laundry_board_rules.h"
#include "widgets/text_style.h"

class QColor;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace qpos {

// The small pieces the laundry board and its tool sheets are built of.
namespace laundry_screen_ui {

// Bottom sheets of the laundry screen are at most this wide.
inline constexpr int kSheetWidth = 760;

// An icon of the icon font, `size` square.
QLabel* glyph(const char* name, const QColor& color, int size, QWidget* parent);
// A vertical layout of `w` without margins, its items `spacing` apart.
QVBoxLayout* flatColumn(QWidget* w, int spacing);
// A frameless scroll area over `inner` that scrolls down only.
QScrollArea* verticalScroller(QWidget* inner, QWidget* parent);
// A word-wrapped label in the theme's text style.
QLabel* text(const QString& s, TextStyle style, int weight, bool muted, QWidget* parent);
// The metrics as tiles in rows that wrap: icon, a one-line label and a
// one-line bold value (object name "laundryMetricValue-<label>"), each 190
// wide or as wide as its label needs; `fullWidth` tiles grow to the row.
QWidget* metricRow(const QList<laundry_board::Metric>& metrics, const QList<const char*>& icons, bool fullWidth,
                   QWidget* parent);

}  // namespace laundry_screen_ui
}  // namespace qpos
