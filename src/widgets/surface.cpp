/*
 * Translates enums and flags into dynamic properties that the application sheet selects on, then
 * polishes the widget again. The properties double as the stored state: surfaceOf reads a surface
 * back from them, and several setters compare with them to skip a needless repolish. The strings
 * written here must match the sheet's selectors exactly. Many button looks share the one "variant"
 * property, so the last such call wins.
 */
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
    case Kind::bar: return "bar";
    case Kind::none: break;
    }
    return "";
}

// A style sheet doesn't look at its property selectors again when a property changes; unpolish and
// polish make it do so, and update schedules the repaint. Set the property before calling this.
void repolishWidget(QWidget* widget) {
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

void setSurface(QWidget* widget, Surface surface) {
    // surfaceOf answers none both for a missing property and for a name it doesn't know. The
    // second test tells them apart, so that asking for none still clears an unknown name.
    if (surfaceOf(widget) == surface && widget->property("surface").isValid() == (surface.kind != Surface::Kind::none))
        return;
    // A plain QWidget paints no sheet background unless asked to.
    widget->setAttribute(Qt::WA_StyledBackground, surface.kind != Surface::Kind::none);
    widget->setProperty("surface", surface.kind == Surface::Kind::none
                                       ? QVariant()
                                       : QVariant(QString::fromLatin1(Surface::kindName(surface.kind))));
    // Kinds without a tone drop the property, so going from tinted to card leaves no old tone
    // behind for the sheet to match.
    widget->setProperty("surfaceTone", surface.hasTone()
                                           ? QVariant(QString::fromLatin1(AppTheme::statusToneName(surface.tone)))
                                           : QVariant());
    repolishWidget(widget);
}

// Reads back what setSurface wrote by comparing names. A new kind must be added to this list as
// well as to kindName, or its widgets read as none.
Surface surfaceOf(const QWidget* widget) {
    const QString kind = widget->property("surface").toString();
    for (Surface::Kind k : {Surface::Kind::card, Surface::Kind::outlined, Surface::Kind::raised, Surface::Kind::band, Surface::Kind::brand,
                            Surface::Kind::tinted, Surface::Kind::accented, Surface::Kind::marked,
                            Surface::Kind::solid, Surface::Kind::bar}) {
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

void setChoiceButton(QPushButton* button) {
    button->setProperty("choice", true);
    repolishWidget(button);
}

void setChoiceSelected(QPushButton* button, bool selected) {
    // An unset property also reads as false; the validity test lets a first call with false still
    // write it.
    if (button->property("selected").toBool() == selected && button->property("selected").isValid()) return;
    button->setProperty("selected", selected);
    repolishWidget(button);
}

void setJoinedSegment(QPushButton* button, int index, int count) {
    button->setProperty("variant", QStringLiteral("segment"));
    // Of three segments, index 0 is first, 1 is middle and 2 is last.
    const char* join = count <= 1 ? "" : index == 0 ? "first" : index == count - 1 ? "last" : "middle";
    button->setProperty("segmentJoin", *join ? QVariant(QString::fromLatin1(join)) : QVariant());
    repolishWidget(button);
}

void setDensity(QWidget* widget, Density density) {
    const QVariant value = density == Density::compact  ? QVariant(QStringLiteral("compact"))
                           : density == Density::narrow ? QVariant(QStringLiteral("narrow"))
                                                        : QVariant();
    // Regular is the absence of the property, so a widget never given a density returns here when
    // asked for regular.
    if (widget->property("density") == value) return;
    widget->setProperty("density", value);
    repolishWidget(widget);
}

// Call again whenever the current place changes: active is a plain property, not the button's
// checked state.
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
    // Horizontal is stored as true and vertical as a string, so the sheet's selectors have to use
    // these two different forms.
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
    // Framed and ruled leave the view's frame shape as it is.
    if (surface != ListSurface::framed && surface != ListSurface::ruled) view->setFrameShape(QFrame::NoFrame);
    repolishWidget(view);
}

}  // namespace qpos
