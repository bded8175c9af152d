#include "widgets/metric_tile.h"

#include <QLabel>
#include <QVBoxLayout>

#include "widgets/surface.h"

namespace qpos {

MetricTile::MetricTile(const QString& objectName, const QString& label, const QString& value, StatusTone tone,
                       QWidget* parent)
    : QFrame(parent), tone_(tone), value_(new QLabel(value, this)), label_(new QLabel(label, this)) {
    setObjectName(objectName);
    setAttribute(Qt::WA_StyledBackground, true);
    setProperty("metricTone", QString::fromLatin1(AppTheme::statusToneName(tone)));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Spacing::md + 2, Spacing::sm + 2, Spacing::md + 2, Spacing::sm + 2);
    column->setSpacing(0);
    value_->setObjectName(objectName + QStringLiteral("Value"));
    value_->setProperty("metricPart", QStringLiteral("value"));
    label_->setObjectName(objectName + QStringLiteral("Label"));
    label_->setProperty("metricPart", QStringLiteral("label"));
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
    repolishWidget(this);
    repolishWidget(value_);
}

}  // namespace qpos
