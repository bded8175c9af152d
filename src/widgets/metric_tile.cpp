/*
 * Builds two small tiles out of labels and leaves most of their look to the style sheet, which
 * picks its rules by object names and dynamic properties set here. MetricTile can change its value
 * and tone later, and a new tone needs a repolish. IconMetricTile is laid out once, with both its
 * lines built by the same helper.
 */
#include "widgets/metric_tile.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "widgets/elided_label.h"
#include "widgets/surface.h"

namespace qpos {

MetricTile::MetricTile(const QString& objectName, const QString& label, const QString& value, StatusTone tone,
                       QWidget* parent)
    : QFrame(parent), tone_(tone), value_(new QLabel(value, this)), label_(new QLabel(label, this)) {
    setObjectName(objectName);
    // Lets the style sheet paint a background on this QFrame subclass.
    setAttribute(Qt::WA_StyledBackground, true);
    setProperty("metricTone", QString::fromLatin1(AppTheme::statusToneName(tone)));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Spacing::md + 2, Spacing::sm + 2, Spacing::md + 2, Spacing::sm + 2);
    column->setSpacing(0);
    value_->setObjectName(objectName + QStringLiteral("Value"));
    value_->setProperty("metricPart", QStringLiteral("value"));
    label_->setObjectName(objectName + QStringLiteral("Label"));
    label_->setProperty("metricPart", QStringLiteral("label"));
    // A long label wraps and makes the tile taller instead of forcing it wider.
    label_->setWordWrap(true);
    column->addWidget(value_);
    column->addWidget(label_);
}

void MetricTile::setValue(const QString& value) { value_->setText(value); }

QString MetricTile::value() const { return value_->text(); }

void MetricTile::setTone(StatusTone tone) {
    if (tone == tone_) return;
    tone_ = tone;
    setProperty("metricTone", QString::fromLatin1(AppTheme::statusToneName(tone)));
    // Qt does not re-evaluate property selectors when a property changes, so the tile and the
    // value, whose colour follows the tile's tone, are polished again.
    repolishWidget(this);
    repolishWidget(value_);
}

namespace {

ElidedLabel* metricLine(const MetricLine& line, QWidget* parent) {
    auto* label = new ElidedLabel(line.text, line.maxLines, parent);
    if (!line.objectName.isEmpty()) label->setObjectName(line.objectName);
    // At 0 the property stays unset, so no rule that selects on it applies.
    if (line.px > 0) label->setProperty("textSize", line.px);
    if (line.weight > 0) label->setProperty("textWeight", line.weight);
    label->setTone(line.tone);
    return label;
}

}  // namespace

IconMetricTile::IconMetricTile(QWidget* icon, const MetricLine& top, const MetricLine& bottom, int iconGap,
                               Qt::Alignment iconAlignment, QWidget* parent)
    : QWidget(parent), row_(new QHBoxLayout(this)) {
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(iconGap);
    // With the default empty alignment the icon fills its cell; a set one keeps it at its own size
    // there.
    row_->addWidget(icon, 0, iconAlignment);
    auto* lines = new QWidget(this);
    auto* column = new QVBoxLayout(lines);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    top_ = metricLine(top, lines);
    bottom_ = metricLine(bottom, lines);
    column->addWidget(top_);
    column->addWidget(bottom_);
    // Stretch 1 against the icon's 0 hands the spare width to the lines, so a widget added to
    // row() later without stretch sits at the trailing edge.
    row_->addWidget(lines, 1);
}

}  // namespace qpos
