#pragma once

#include "utils/app_theme.h"

class QAbstractItemView;
class QAbstractScrollArea;
class QFrame;
class QPushButton;
class QToolButton;
class QWidget;

namespace qpos {

// What a container shows under its children, drawn by the application sheet
// from the properties setSurface sets ("surface", "surfaceTone"):
//   card      the card fill with the card outline, radius lg
//   outlined  no fill, the outline only, radius md
//   raised    the raised fill (a board's idle column) in the card outline, radius xl
//   band      the dark band of a display board, its labels in the band's text
//   brand     the brand's gradient (a page's overview header), radius xl; its
//             texts take TextTone::onBand
//   tinted    a wash of the tone with a light border of it, radius md; on a
//             push button the wash deepens while hovered or focused
//   accented  the card fill inside a light border of the tone, radius lg
//   solid     the tone itself, radius xs (an accent bar)
//   marked    a wash of the tone inside a full border of it (a selected card,
//             a ticket past its time)
//   bar       the card fill with a divider along its top edge, square (a bar
//             of actions under a page or a dialog's footer)
//   none      nothing: the page shows through
// Both themes and a switch between them follow with nothing set again.
struct Surface {
    enum class Kind { none, card, outlined, raised, band, brand, tinted, accented, marked, solid, bar };
    Kind kind = Kind::none;
    StatusTone tone = StatusTone::neutral;

    static const Surface none;
    static const Surface card;
    static const Surface outlined;
    static const Surface raised;
    static const Surface band;
    static const Surface brand;
    static const Surface bar;
    static Surface tinted(StatusTone tone) { return {Kind::tinted, tone}; }
    static Surface accented(StatusTone tone) { return {Kind::accented, tone}; }
    static Surface marked(StatusTone tone) { return {Kind::marked, tone}; }
    static Surface solid(StatusTone tone) { return {Kind::solid, tone}; }

    bool operator==(const Surface& o) const { return kind == o.kind && (!hasTone() || tone == o.tone); }
    bool hasTone() const { return kind == Kind::tinted || kind == Kind::accented || kind == Kind::marked || kind == Kind::solid; }
    // The "surface" value the sheet selects on (empty for none).
    static const char* kindName(Kind kind);
};

inline const Surface Surface::none{Surface::Kind::none};
inline const Surface Surface::card{Surface::Kind::card};
inline const Surface Surface::outlined{Surface::Kind::outlined};
inline const Surface Surface::raised{Surface::Kind::raised};
inline const Surface Surface::band{Surface::Kind::band};
inline const Surface Surface::brand{Surface::Kind::brand};
inline const Surface Surface::bar{Surface::Kind::bar};

void setSurface(QWidget* widget, Surface surface);
Surface surfaceOf(const QWidget* widget);

// How an item view sits on its page: framed (the theme's field-like frame),
// plain (no frame and no fill, on a card or a page), a drop target (plain
// inside a border of the primary colour while a drag hovers over it), or a
// sidebar (the raised fill, padded rounded items, the selected one on the
// primary container), or ruled (the theme's frame, each row ruled off by the
// divider colour and indented a little, as a table of records).
enum class ListSurface { framed, plain, dropTarget, sidebar, ruled };

// A thin line between two panes: horizontal (between rows) or vertical
// (between columns), in the divider colour.
void setDivider(QFrame* line, Qt::Orientation orientation);
void setListSurface(QAbstractItemView* view, ListSurface surface);

// A push button that shows only its children (a clickable header row): no
// fill, border or padding of its own; focused, a wash of the accent.
void setBareButton(QPushButton* button);

// A push button that is one row of a list: text-aligned left, no border,
// rounded 10; a navigation item shows a wash when hovered and a stronger one
// when checked (the selected item), a result row a faint wash that deepens
// when hovered.
enum class RowButton { navItem, result };
void setRowButton(QPushButton* button, RowButton kind);

// A checkable tool button of a small set (view modes): outlined, the checked
// one on the primary container.
void setSegmentButton(QToolButton* button);
// A checkable push button of a row that reads as one choice (the drawer's
// timing, a printer's connection): bordered on the surface, the checked one on
// the secondary container.
void setSegmentButton(QPushButton* button);

// A checkable push button among a few quick choices (an amount to pay, a
// payment method): the outlined shape, 40 high, radius md; the checked one
// (or one marked selected, when the button itself is not checkable) on a
// wash of the primary colour inside a border of the accent.
void setChoiceButton(QPushButton* button);
void setChoiceSelected(QPushButton* button, bool selected);

// One push button of a row of segments that reads as one control (the order
// type): the segment look, square where it meets its neighbours.
void setJoinedSegment(QPushButton* button, int index, int count);

// How much room a control takes: regular; compact for dense rows (a cart
// line, an order band): fields with a smaller padding, 24 high inside, push
// buttons 40 high at radius md (text buttons 32, a card header's action),
// icon buttons 34 square with an 18 glyph,
// bare when they carry the error tone (a line's remove glyph); narrow for
// push buttons side by side in a narrow bar: their height, less padding.
enum class Density { regular, compact, narrow };
void setDensity(QWidget* widget, Density density);

// A tool button on the primary colour (a page's main icon action), in the
// disabled colours while disabled.
void setFilledButton(QToolButton* button);

// A tool button of a navigation rail (an icon-font glyph, 48 square): the
// glyph muted on no fill, a faint wash of the primary colour hovered; active
// (the current place, the "active" property) on the primary colour.
void setRailButton(QToolButton* button, bool active);

// Narrow scroll bars on the area: a thin rounded handle, no track, no arrows.
void setThinScrollBars(QAbstractScrollArea* area);

// A tool button with a menu that shows no menu arrow (its glyph says it).
void hideMenuIndicator(QToolButton* button);

// Polishes the widget again so that the sheet's rules follow its properties.
void repolishWidget(QWidget* widget);

}  // namespace qpos
