#pragma once

#include <QAbstractAnimation>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QString>
#include <QWidget>
#include <cmath>
#include <optional>

#include "presentation/shell/app_shell.h"
#include "widgets/elided_label.h"
#include "widgets/icons.h"

namespace qpos::test {

// The relative luminance of a colour and the contrast of two (WCAG 2).
inline double relativeLuminance(const QColor& c) {
    auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
inline double contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// One label as the window shows it: the colour its text (or glyph) is drawn
// in and the colour under it.
struct ShownLabel {
    QWidget* widget = nullptr;
    QString name;
    QString text;
    bool icon = false;  // a glyph of the icon font: 3:1 is enough for it
    QColor ink;
    QColor ground;
    double contrast() const { return contrastRatio(ink, ground); }
};

// The colour a widget paints its text or glyph in, read from what it paints:
// drawn alone on a transparent ground, its most opaque pixel (a fully covered
// one where there is one). The alpha of the answer is that pixel's coverage:
// a thin glyph that covers no pixel whole reads less exactly. Empty when it
// paints nothing.
inline std::optional<QColor> paintedInk(QWidget& w) {
    QImage image(w.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    int most = 0;
    QColor ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > most) {
                most = c.alpha();
                ink = c;
            }
        }
    if (most == 0) return std::nullopt;
    return ink;
}

// Whether a painted ink is the colour, allowing for the rounding of a pixel
// the glyph covers only in part.
inline bool inkIs(const QColor& ink, const QColor& colour) {
    const int slack = ink.alpha() >= 250 ? 3 : 12;
    return std::abs(ink.red() - colour.red()) <= slack && std::abs(ink.green() - colour.green()) <= slack &&
           std::abs(ink.blue() - colour.blue()) <= slack;
}

// Whether the widget is one of the kit's labels that paint themselves: their
// colour is read from what they paint. An icon label is a QLabel, drawn in
// the foreground the sheet gives it (read exactly from its palette).
inline bool paintsItsLabel(const QWidget& w) {
    return qobject_cast<const ElidedLabel*>(&w) || qobject_cast<const FitTextLabel*>(&w) ||
           qobject_cast<const StatusBadge*>(&w);
}

// The colour a label draws its text in: what the kit's painted labels paint,
// a plain or icon label's foreground from the sheet (QLabel draws with it).
inline QColor labelInk(QWidget& w) {
    if (paintsItsLabel(w))
        if (auto ink = paintedInk(w)) {
            ink->setAlpha(255);
            return *ink;
        }
    return w.palette().color(QPalette::WindowText);
}

// The colour most of the widget's outermost ring of pixels shows in the
// window's picture: the ground the text sits on (a pill's wash, a card, the page).
inline QColor groundUnder(const QImage& window, const QRect& r) {
    QHash<QRgb, int> counts;
    auto take = [&](int x, int y) {
        if (x >= 0 && y >= 0 && x < window.width() && y < window.height()) ++counts[window.pixel(x, y)];
    };
    for (int x = r.left(); x <= r.right(); ++x) {
        take(x, r.top());
        take(x, r.bottom());
    }
    for (int y = r.top() + 1; y < r.bottom(); ++y) {
        take(r.left(), y);
        take(r.right(), y);
    }
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    return QColor::fromRgb(best);
}

// Whether every animation under the widget that ends has ended (the cards
// fade to a new theme's colours over a short time).
inline bool animationsSettled(const QWidget& root) {
    for (QAbstractAnimation* a : root.findChildren<QAbstractAnimation*>())
        if (a->loopCount() >= 0 && a->state() == QAbstractAnimation::Running) return false;
    return true;
}

inline bool isShownLabel(QWidget* w) {
    if (qobject_cast<StatusBadge*>(w)) return true;
    if (auto* e = qobject_cast<ElidedLabel*>(w)) return !e->text().trimmed().isEmpty();
    if (auto* f = qobject_cast<FitTextLabel*>(w)) return !f->text().trimmed().isEmpty();
    if (auto* l = qobject_cast<QLabel*>(w))
        return !l->text().trimmed().isEmpty() && l->pixmap().isNull() && l->textFormat() != Qt::RichText &&
               !Qt::mightBeRichText(l->text());
    return false;
}

// Every label, icon label and status badge the window shows whole (not
// scrolled out of sight, nothing over it), with its ink and ground.
inline QList<ShownLabel> shownLabels(QWidget& window) {
    const QImage picture = window.grab().toImage();
    QList<ShownLabel> out;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&window) || !isShownLabel(w)) continue;
        if (w->width() < 4 || w->height() < 4) continue;
        if (w->visibleRegion() != QRegion(w->rect())) continue;
        // Clipped by a scroll area's viewport or another ancestor: not all of it shows.
        bool clipped = false;
        const QRect inWindow(w->mapTo(&window, QPoint(0, 0)), w->size());
        for (QWidget* a = w->parentWidget(); a && a != &window; a = a->parentWidget())
            if (!QRect(a->mapTo(&window, QPoint(0, 0)), a->size()).contains(inWindow)) {
                clipped = true;
                break;
            }
        if (clipped) continue;
        ShownLabel s;
        s.widget = w;
        s.name = w->objectName();
        s.icon = qobject_cast<IconLabel*>(w) != nullptr;
        if (auto* e = qobject_cast<ElidedLabel*>(w)) s.text = e->text();
        else if (auto* f = qobject_cast<FitTextLabel*>(w)) s.text = f->text();
        else if (auto* b = qobject_cast<StatusBadge*>(w)) s.text = b->label();
        else if (auto* l = qobject_cast<QLabel*>(w)) s.text = l->text();
        s.ink = labelInk(*w);
        s.ground = groundUnder(picture, inWindow);
        out.append(s);
    }
    return out;
}

}  // namespace qpos::test
