#pragma once

#include <QColor>
#include <QLabel>
#include <QPixmap>
#include <QString>

#include "widgets/text_style.h"

class QAbstractButton;

namespace qpos {

// The code point of a Material Design icon by its glyph name ("inbox",
// "magnify", "cart" …); 0 when the font has no such glyph.
char32_t iconCode(const char* name);

// A label that shows one icon of the icon font at the given pixel size
// (AppTheme::kIconSizeMin..kIconSizeMax). Its colour is a role: the theme's
// icon colour until a tone is given, then the tone's colour in the theme in
// force. The application sheet draws both from the properties set here
// ("role", "iconSize", "tone"), so a theme switch recolours it by itself.
class IconLabel : public QLabel {
    Q_OBJECT
public:
    IconLabel(const char* name, int size, QWidget* parent = nullptr);
    void setIcon(const char* name);
    void setTone(TextTone tone) { setLabelTone(this, tone); }
    int iconSize() const { return size_; }

private:
    int size_;
};

// The icon as text in the icon font, for buttons and labels that set the font.
QString iconText(const char* name);

// The icon drawn in the icon font at `size` logical pixels in `color`, at
// twice the resolution, on a transparent ground (for QIcon pixmaps).
QPixmap glyphPixmap(const char* name, int size, const QColor& color);

// A glyph picture by role: the icon drawn in the tone's colour of the theme
// in force, as a button's icon or as a label's picture, and drawn again at
// each theme switch for as long as the widget lives. Setting another one
// replaces it.
void setGlyphIcon(QAbstractButton* button, const char* name, int size, TextTone tone);
void setGlyphPixmap(QLabel* label, const char* name, int size, TextTone tone);

}  // namespace qpos
