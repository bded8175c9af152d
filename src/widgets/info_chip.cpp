/*
 * Builds two kinds of chip, a plain text label and a captioned figure, leaving colours and type to
 * the theme's helpers and sheet.
 */
#include "widgets/info_chip.h"

#include <QVBoxLayout>

#include "widgets/surface.h"
#include "widgets/theme_context.h"

namespace qpos {

InfoChip::InfoChip(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setProperty("infoChip", true);
    // Maximum keeps the chip from growing past its text when the layout has width to spare; Fixed
    // holds its height.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

InfoFigureChip::InfoFigureChip(const QString& caption, const QString& name, QWidget* parent, StatusTone tone)
    : QFrame(parent) {
    setObjectName(name + QStringLiteral("Chip"));
    setSurface(this, Surface::tinted(tone));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(Spacing::md, Spacing::xs + 2, Spacing::md, Spacing::xs + 2);
    v->setSpacing(0);
    v->addWidget(themedLabel(caption, TextStyle::bodySmall, 500, true, this));
    value_ = themedLabel({}, TextStyle::titleSmall, 800, false, this);
    value_->setObjectName(name);
    v->addWidget(value_);
}

}  // namespace qpos
