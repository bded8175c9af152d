#include "widgets/glyph_combo_box.h"

#include <QPainter>
#include <QWheelEvent>

#include "utils/app_theme.h"
#include "widgets/field_input_policy.h"
#include "widgets/icons.h"
#include "widgets/theme_context.h"

namespace qpos {

GlyphComboBox::GlyphComboBox(QWidget* parent, int markInset, bool wheelNeedsFocus)
    : QComboBox(parent), markInset_(markInset), wheelNeedsFocus_(wheelNeedsFocus) {
    setProperty("glyphMark", true);  // the application sheet draws no arrow of its own
}

void GlyphComboBox::setMarkColor(const QColor& color) {
    markColor_ = color;
    update();
}

void GlyphComboBox::paintEvent(QPaintEvent* event) {
    if (!FieldInputPolicy::paintCutText(this)) QComboBox::paintEvent(event);
    QPainter p(this);
    const QFont f = iconFont(18);
    p.setFont(f);
    // Unless told otherwise, the muted text colour of the theme now shown.
    p.setPen(markColor_.isValid() ? markColor_ : currentTokens().onSurfaceVariant);
    p.drawText(QRect(width() - markInset_, 0, 20, height()), Qt::AlignCenter, iconText("menu-down"));
}

void GlyphComboBox::wheelEvent(QWheelEvent* event) {
    if (!wheelNeedsFocus_ || hasFocus())
        QComboBox::wheelEvent(event);
    else
        event->ignore();
}

}  // namespace qpos
