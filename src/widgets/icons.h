#pragma once

#include <QColor>
#include <QLabel>
#include <QPixmap>
#include <QString>

namespace qpos {

// The code point of a Material Design icon by its glyph name ("inbox",
// "magnify", "cart" …); 0 when the font has no such glyph.
char32_t iconCode(const char* name);

// A label that shows one icon of the icon font at the given pixel size.
class IconLabel : public QLabel {
    Q_OBJECT
public:
    IconLabel(const char* name, int size, QWidget* parent = nullptr);
    void setIcon(const char* name);
    void setColor(const QColor& color);

private:
    int size_;
};

// The icon as text in the icon font, for buttons and labels that set the font.
QString iconText(const char* name);

// The icon drawn in the icon font at `size` logical pixels in `color`, at
// twice the resolution, on a transparent ground (for QIcon pixmaps).
QPixmap glyphPixmap(const char* name, int size, const QColor& color);

}  // namespace qpos
