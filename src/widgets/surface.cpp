#include "widgets/surface.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QStyle>
#include <QWidget>

namespace qpos {

const char* Surface::kindName(Kind kind) {
    switch (kind) {
    case Kind::card: return "card";
    case Kind::outlined: return "outlined";
    case Kind::raised: return "raised";
    case Kind::band: return "band";
    case Kind::brand: return "brand";
    case Kind::tinted: return "tinted";
    case Kind::accented: return "accented";
    case Kind::marked: return "marked";
    case Kind::solid: return "solid";
    case Kind::none: break;
    }
    return "";
}

void repolishWidget(QWidget* widget) {
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

void setSurface(QWidget* widget, Surface surface) {
    if (surfaceOf(widget) == surface && widget->property("surface").isValid() == (surface.kind != Surface::Kind::none))
        return;
    // A plain QWidget paints no sheet background unless asked to.
    widget->setAttribute(Qt::WA_StyledBackground, surface.kind != Surface::Kind::none);
    widget->setProperty("surface", surface.kind == Surface::Kind::none
                                       ? QVariant()
                                       : QVariant(QString::fromLatin1(Surface::kindName(surface.kind))));
    widget->setProperty("surfaceTone", surface.hasTone()
                                           ? QVariant(QString::fromLatin1(AppTheme::statusToneName(surface.tone)))
                                           : QVariant());
    repolishWidget(widget);
}

Surface surfaceOf(const QWidget* widget) {
    const QString kind = widget->property("surface").toString();
    for (Surface::Kind k : {Surface::Kind::card, Surface::Kind::outlined, Surface::Kind::raised, Surface::Kind::band, Surface::Kind::brand,
                            Surface::Kind::tinted, Surface::Kind::accented, Surface::Kind::marked,
                            Surface::Kind::solid}) {
        if (kind != QLatin1String(Surface::kindName(k))) continue;
        Surface s{k};
        const QString tone = widget->property("surfaceTone").toString();
        for (StatusTone t : kStatusTones)
            if (tone == QLatin1String(AppTheme::statusToneName(t))) s.tone = t;
        return s;
    }
    return Surface::none;
}

void setBareButton(QPushButton* button) {
    button->setFlat(true);
    button->setProperty("variant", QStringLiteral("bare"));
    repolishWidget(button);
}

void setRowButton(QPushButton* button, RowButton kind) {
    button->setProperty("variant", kind == RowButton::navItem ? QStringLiteral("navItem") : QStringLiteral("resultRow"));
    repolishWidget(button);
}

void setSegmentButton(QToolButton* button) {
    button->setProperty("variant", QStringLiteral("segment"));
    repolishWidget(button);
}

void setFilledButton(QToolButton* button) {
    button->setProperty("variant", QStringLiteral("filled"));
    repolishWidget(button);
}

void setSegmentButton(QPushButton* button) {
    button->setProperty("variant", QStringLiteral("segment"));
    repolishWidget(button);
}

void setRailButton(QToolButton* button, bool active) {
    button->setProperty("variant", QStringLiteral("rail"));
    button->setProperty("active", active);
    repolishWidget(button);
}

void setThinScrollBars(QAbstractScrollArea* area) {
    area->setProperty("scrollBars", QStringLiteral("thin"));
    repolishWidget(area);
    // The bars match by the area's property: polish them again too.
    repolishWidget(area->verticalScrollBar());
    repolishWidget(area->horizontalScrollBar());
}

void hideMenuIndicator(QToolButton* button) {
    button->setProperty("menuIndicator", QStringLiteral("none"));
    repolishWidget(button);
}

void setDivider(QFrame* line, Qt::Orientation orientation) {
    line->setFrameShape(QFrame::NoFrame);
    line->setProperty("divider", orientation == Qt::Horizontal ? QVariant(true) : QVariant(QStringLiteral("vertical")));
    repolishWidget(line);
}

void setListSurface(QAbstractItemView* view, ListSurface surface) {
    const QVariant value = surface == ListSurface::plain        ? QVariant(QStringLiteral("plain"))
                           : surface == ListSurface::dropTarget ? QVariant(QStringLiteral("dropTarget"))
                           : surface == ListSurface::sidebar    ? QVariant(QStringLiteral("sidebar"))
                           : surface == ListSurface::ruled      ? QVariant(QStringLiteral("ruled"))
                                                                : QVariant();
    if (view->property("listSurface") == value) return;
    view->setProperty("listSurface", value);
    if (surface != ListSurface::framed && surface != ListSurface::ruled) view->setFrameShape(QFrame::NoFrame);
    repolishWidget(view);
}

}  // namespace qpos
