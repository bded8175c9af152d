#include "widgets/icons.h"

#include <QPainter>

#include "utils/app_theme.h"

namespace qpos {

QString iconText(const char* name) {
    const char32_t code = iconCode(name);
    if (!code) return {};
    return QString::fromUcs4(&code, 1);
}

IconLabel::IconLabel(const char* name, int size, QWidget* parent) : QLabel(parent), size_(size) {
    setProperty("role", QStringLiteral("icon"));
    const QFont f = iconFont(size);
    setFont(f);
    setAlignment(Qt::AlignCenter);
    setStyleSheet(QStringLiteral("font-size: %1px;").arg(size));
    setIcon(name);
}

void IconLabel::setIcon(const char* name) { setText(iconText(name)); }

void IconLabel::setColor(const QColor& color) {
    setStyleSheet(QStringLiteral("color: %1; font-size: %2px;").arg(color.name(QColor::HexArgb)).arg(size_));
}

QPixmap glyphPixmap(const char* name, int size, const QColor& color) {
    const qreal dpr = 2;
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setFont(iconFont(size));
    p.setPen(color);
    p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, iconText(name));
    return pm;
}

}  // namespace qpos
