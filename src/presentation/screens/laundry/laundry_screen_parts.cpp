/*
 * Builds the plain widgets that the laundry views are put together from: icon labels, margin-free
 * columns, vertical scrollers, wrapped labels and rows of metric tiles. The functions keep no
 * state; each makes a widget or layout under the parent it is given and hands back the pointer.
 * metricRow calls the file's own metricTile once per metric, which in turn draws its icon through
 * glyph.
 */
#include "presentation/screens/laundry/laundry_screen_parts.h"

#include <algorithm>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "widgets/elided_label.h"
#include "widgets/icons.h"
#include "widgets/metric_tile.h"
#include "widgets/surface.h"
#include "widgets/theme_context.h"
#include "widgets/wrap_layout.h"

namespace qpos::laundry_screen_ui {

using laundry_board::Metric;

namespace {

constexpr int kMetricWidth = 190;

// A bordered tile: icon, a one-line label and a one-line bold value.
QWidget* metricTile(const Metric& m, const char* icon, bool fullWidth, QWidget* parent) {
    const ColorTokens& t = currentTokens();
    auto* tile = new QFrame(parent);
    tile->setObjectName(QStringLiteral("laundryMetricTile"));
    setSurface(tile, Surface::outlined);
    auto* h = new QHBoxLayout(tile);
    h->setContentsMargins(12, 10, 12, 10);
    auto* figure = new IconMetricTile(glyph(icon, t.primary, 22, tile), {m.label, {}, 0, 0, TextTone::muted},
                                      {m.value, QStringLiteral("laundryMetricValue-") + m.label, 0, 700}, 10, {}, tile);
    h->addWidget(figure);
    ElidedLabel* label = figure->topLine();
    // 190 wide, or as wide as its label needs ("Laundry Sales Today" is
    // never cut); the value may still be cut as it grows.
    label->ensurePolished();
    // Left margin, icon, gap, label text, 4 spare pixels, right margin. A label 100 wide needs
    // 160, so the tile stays at 190; one 140 wide needs 200 and gets it. Change these numbers
    // together with the margins, icon size and gap above.
    const int needed = 12 + 22 + 10 + QFontMetrics(label->font()).horizontalAdvance(m.label) + 4 + 12;
    const int width = std::max(kMetricWidth, needed);
    // A full-width tile gets only a lower bound, so the layout may stretch it; the others are
    // pinned to the computed width.
    if (fullWidth)
        tile->setMinimumWidth(width);
    else
        tile->setFixedWidth(width);
    return tile;
}

}  // namespace

QLabel* glyph(const char* name, const QColor& color, int size, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setPixmap(glyphPixmap(name, size, color));
    l->setFixedSize(size, size);
    return l;
}

QVBoxLayout* flatColumn(QWidget* w, int spacing) {
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(spacing);
    return v;
}

QScrollArea* verticalScroller(QWidget* inner, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of the inner widget.
    scroll->setWidget(inner);
    return scroll;
}

QWidget* metricRow(const QList<Metric>& metrics, const QList<const char*>& icons, bool fullWidth, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* wrap = new WrapLayout(10, 10, row);
    wrap->setContentsMargins(0, 0, 0, 0);
    // Icons pair with metrics by position; a metric beyond the end of the icon list gets the chart
    // icon.
    for (int i = 0; i < metrics.size(); ++i)
        wrap->addWidget(metricTile(metrics[i], icons.value(i, "chart-line"), fullWidth, row));
    return row;
}

QLabel* text(const QString& s, TextStyle style, int weight, bool muted, QWidget* parent) {
    auto* l = themedLabel(s, style, weight, muted, parent);
    l->setWordWrap(true);
    return l;
}

}  // namespace qpos::laundry_screen_ui
