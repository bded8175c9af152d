/*
 * Paints the coffee screens' report rows, metric tiles and ingredient cards directly instead of
 * building widgets for them. New data goes through a setter into a model or the tile list, and the
 * setter then fixes the widget's height to fit, so the view itself has nothing to scroll.
 * Delegates and paintEvent read the current theme while drawing, which is why a theme change needs
 * just a repaint. Ingredient buttons are painted too: geometryFor places them both for the
 * delegate and for the event filter that turns clicks into signals. The lists change no ingredient
 * themselves; they emit a row number and leave the work to the receiver.
 */
#include "presentation/screens/coffee_shop/coffee_shop_lists.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "utils/app_formatters.h"
#include "utils/app_theme.h"
#include "widgets/icons.h"
#include "widgets/surface.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace {

using coffee_screen::ListForm;
using Action = CoffeeIngredientList::Action;

// Space below each ingredient card. It is part of the row's height, so view heights must count it.
// CoffeeMetricGrid has its own kGap of 10, which hides this one inside that class.
constexpr int kGap = 8;
constexpr int kTableRow = 60;
constexpr int kListRow = 68;
constexpr int kIconButton = 40;
// Room for three buttons: 3 * 40 plus two gaps of 4 plus the 8 at the card's edge is 136. A larger
// button or a fourth action needs a wider column here.
constexpr int kActionsColumn = 144;

// An ingredient's status: low waits on a restock, else ready.
StatusTone stockTone(bool low) { return low ? StatusTone::pending : StatusTone::ready; }

// A card's rounded fill and outline, drawn once per size, theme and state: a
// list's rows and a grid's tiles share one size, and stroking a rounded
// outline with antialiasing costs far more than drawing its image.
QPixmap cardImage(const QSize& size, qreal dpr, const ColorTokens& t, bool current) {
    // The key has to name everything the image depends on. A new input to the drawing that is left
    // out of it would bring back an image made for another state.
    const QString key = QStringLiteral("coffeeCard/%1x%2/%3/%4/%5")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(dpr)
                            .arg(t.dark ? 1 : 0)
                            .arg(current ? 1 : 0);
    QPixmap out;
    if (QPixmapCache::find(key, &out)) return out;
    // The pixmap holds device pixels but is painted in logical ones: a 300x60 card at ratio 2 gets
    // 600x120 pixels. The ratio must be set before the painter opens, or the card would fill just
    // a quarter of it.
    out = QPixmap(size * dpr);
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(current ? t.primary : cardOutline(t), current ? 1.6 : 1));
    p.setBrush(t.card);
    // The half-pixel inset puts the centre of the 1-pixel outline on pixel centres, so the line
    // stays sharp and inside the image.
    p.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5), Radius::md, Radius::md);
    p.end();
    QPixmapCache::insert(key, out);
    return out;
}

void drawCard(QPainter* p, const QRect& r, const ColorTokens& t, bool current) {
    // The ratio comes from the device being painted, so a window on a high-density screen gets its
    // own cached image.
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    p->drawPixmap(r.topLeft(), cardImage(r.size(), dpr, t, current));
}

// Draws either a glyph or, when icon is null, the text in the same circle. The painter keeps the
// pen, brush and font set here, so whatever is drawn next must set its own.
void drawBadge(QPainter* p, const QRect& r, const QColor& fill, const QColor& ink, const char* icon,
               const QString& text) {
    p->setPen(Qt::NoPen);
    p->setBrush(fill);
    p->drawEllipse(r);
    p->setPen(ink);
    if (icon) {
        // The glyph scales with the circle: a badge 32 high gets an 18-pixel icon, one 36 high
        // gets 20.
        p->setFont(iconFont(r.height() / 2 + 2));
        p->drawText(r, Qt::AlignCenter, iconText(icon));
    } else {
        QFont f = QGuiApplication::font();
        f.setPixelSize(12);
        f.setBold(true);
        p->setFont(f);
        p->drawText(r, Qt::AlignCenter, text);
    }
}

void drawText(QPainter* p, const QRect& r, const QString& text, int size, bool bold, const QColor& color,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    // The application's text font: the painter may still hold the icon font.
    QFont f = QGuiApplication::font();
    f.setPixelSize(size);
    f.setBold(bold);
    p->setFont(f);
    p->setPen(color);
    // Text wider than the rectangle ends in an ellipsis, so callers can pass names of any length
    // without them running into the next column.
    p->drawText(r, align, QFontMetrics(f).elidedText(text, Qt::ElideRight, r.width()));
}

// Measures with the same font that drawText builds, so a rectangle made from this width fits the
// text. The two must change together.
int textWidth(const QFont&, int size, bool bold, const QString& text) {
    QFont f = QGuiApplication::font();
    f.setPixelSize(size);
    f.setBold(bold);
    return QFontMetrics(f).horizontalAdvance(text);
}

// ---------------------------------------------------------------- report rows

class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The cast holds while the view shows a CoffeeRowModel directly; a proxy model in between
        // would make it invalid.
        const auto* model = static_cast<const CoffeeRowModel*>(index.model());
        const CoffeeListRow& row = model->rowAt(index.row());
        const ColorTokens& t = currentTokens();
        const QRect r = option.rect;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (option.state & QStyle::State_HasFocus) {
            p->setPen(Qt::NoPen);
            p->setBrush(withOpacity(t.primary, 0.08));
            p->drawRoundedRect(r, 10, 10);
        }
        p->setPen(QPen(t.divider, 1));
        // The divider is drawn at the top of the rows after the first, so there is none above the
        // list or below its last row.
        if (index.row() > 0) p->drawLine(r.left(), r.top(), r.right(), r.top());
        const bool hasBadge = row.icon || !row.badgeText.isEmpty();
        const QRect badge =
            hasBadge ? QRect(r.left() + 4, r.center().y() - 16, 32, 32) : QRect(r.left(), r.top(), 0, 0);
        if (hasBadge) drawBadge(p, badge, withOpacity(t.primary, 0.14), t.primary, row.icon, row.badgeText);
        // The figure takes its own width plus 4, but at most a third of the row, so the title
        // keeps its space. In a row 600 wide, a figure measuring 90 gets min(200, 94) = 94.
        const int figureW = std::min(r.width() / 3, textWidth(option.font, 14, true, row.figure) + 4);
        const QRect figure(r.right() - figureW - 4, r.top(), figureW, r.height());
        drawText(p, figure, row.figure, 14, true, t.onSurface, Qt::AlignRight | Qt::AlignVCenter);
        const int left = hasBadge ? badge.right() + 12 : r.left() + 8;
        // Title and subtitle share what lies between badge and figure, less 12 pixels on each
        // side. With a badge, a row 600 wide starting at 0 and a figure box of 94, left is 47, the
        // figure starts at 501 and width is 442.
        const int width = figure.left() - 12 - left;
        drawText(p, QRect(left, r.top() + 9, width, 22), row.title, 14, true, t.onSurface);
        drawText(p, QRect(left, r.top() + 31, width, 20), row.subtitle, 12, false, mutedText(t));
        p->restore();
    }
    // The height must stay the constant that CoffeeRowList::setRows multiplies by, or the last
    // rows would be cut off or empty space left below them.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), CoffeeRowList::kRowHeight};
    }
};

// ---------------------------------------------------------------- ingredient rows

struct RowGeometry {
    QRect card;
    // In order from left to right; empty in the menu form.
    QList<std::pair<Action, QRect>> buttons;
    // Stays a null rectangle unless the menu form has an action to offer, so isValid() tells
    // whether to draw it, and contains() is false for it.
    QRect menu;
};

// The one place that decides where a row's buttons sit. Painting and hit testing both call it with
// the same form and actions, which keeps the clickable areas on the drawn ones.
RowGeometry geometryFor(const QRect& cell, ListForm form, const QList<Action>& allowed) {
    RowGeometry g;
    // The gap is cut from the bottom of the cell, so a click there still belongs to the row but
    // hits no button.
    g.card = cell.adjusted(0, 0, 0, -kGap);
    const int y = g.card.center().y() - kIconButton / 2;
    if (form == ListForm::menuRows) {
        if (!allowed.isEmpty()) g.menu = QRect(g.card.right() - 8 - kIconButton + 1, y, kIconButton, kIconButton);
        return g;
    }
    int right = g.card.right() - 8;
    // Buttons are placed from the right edge inwards, and prepending restores reading order, so
    // first() is the leftmost. With the card's right edge at 599, remove spans 552 to 591, stock
    // 508 to 547 and edit 464 to 503. When an action is missing, the others close up to the right.
    for (auto it = allowed.crbegin(); it != allowed.crend(); ++it) {
        g.buttons.prepend({*it, QRect(right - kIconButton + 1, y, kIconButton, kIconButton)});
        right -= kIconButton + 4;
    }
    return g;
}

const char* actionGlyph(Action a) {
    switch (a) {
    case Action::edit: return "pencil";
    case Action::stock: return "package-variant";
    case Action::remove: return "delete";
    }
    return "pencil";
}

QString actionTooltip(Action a) {
    switch (a) {
    case Action::edit: return QStringLiteral("Edit ingredient");
    case Action::stock: return QStringLiteral("Stock in / adjust");
    case Action::remove: return QStringLiteral("Delete ingredient");
    }
    return {};
}

QString actionMenuText(Action a) {
    switch (a) {
    case Action::edit: return QStringLiteral("Edit Ingredient");
    case Action::stock: return QStringLiteral("Stock In / Adjust");
    case Action::remove: return QStringLiteral("Delete Ingredient");
    }
    return {};
}

// The table's share columns: Ingredient 3, Category 2, Stock 2, Low Alert 2,
// then the fixed actions column.
QList<QRect> tableColumns(const QRect& card) {
    // A card 796 wide leaves 630 after the margins and the actions column, so one share is 70. The
    // columns then start at 14, 224, 364 and 504 and are 202, 132, 132 and 132 wide, each giving
    // up 8 as a gap. Pixels lost in the division by 9 stay unused on the right.
    const QRect inner = card.adjusted(14, 0, -8 - kActionsColumn, 0);
    const int unit = inner.width() / 9;
    QList<QRect> out;
    int x = inner.left();
    for (int share : {3, 2, 2, 2}) {
        out.append(QRect(x, card.top(), unit * share - 8, card.height()));
        x += unit * share;
    }
    return out;
}

class IngredientDelegate : public QStyledItemDelegate {
public:
    // The const_cast serves just to make the list the QObject parent, which deletes the delegate;
    // painting reads the list through the const pointer.
    IngredientDelegate(const CoffeeIngredientList* list)
        : QStyledItemDelegate(const_cast<CoffeeIngredientList*>(list)), list_(list) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto* model = static_cast<const CoffeeIngredientModel*>(index.model());
        const CoffeeIngredient& i = model->ingredientAt(index.row());
        const ColorTokens& t = currentTokens();
        const ListForm form = list_->form();
        // Form and allowed actions are asked for on each paint, not stored, so a repaint is enough
        // after either changes.
        const RowGeometry g = geometryFor(option.rect, form, list_->allowedActions());
        const bool low = coffee_screen::isLow(i);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        drawCard(p, g.card, t, option.state & QStyle::State_HasFocus);
        const QString stock = AppFormatters::quantity(i.stockQty) + QLatin1Char(' ') + i.unit;
        const QString level = AppFormatters::quantity(i.lowStockLevel) + QLatin1Char(' ') + i.unit;
        const char* glyph = low ? "alert" : "package-variant";
        if (form == ListForm::table) {
            // In the table, one status colour tints both the badge and the alert pill; the list
            // forms use the theme's container colours instead.
            const QColor status = AppTheme::statusColor(t, stockTone(low));
            const QList<QRect> cols = tableColumns(g.card);
            const QRect badge(cols[0].left(), g.card.center().y() - 15, 30, 30);
            drawBadge(p, badge, withOpacity(status, 0.14), status, glyph, {});
            // 40 is the 30-pixel badge plus a gap of 10.
            drawText(p, cols[0].adjusted(40, 0, 0, 0), i.name, 14, true, t.onSurface);
            drawText(p, cols[1], i.category, 13, false, t.onSurface);
            drawText(p, cols[2], stock, 14, true, t.onSurface);
            // The alert level as a small status pill.
            QFont f = option.font;
            f.setPixelSize(12);
            f.setBold(true);
            // The pill adds 10 pixels on each side of its text but never outgrows its column; a
            // longer level is then elided by drawText.
            const int pillW = std::min(cols[3].width(), QFontMetrics(f).horizontalAdvance(level) + 20);
            const QRect pill(cols[3].left(), g.card.center().y() - 12, pillW, 24);
            p->setPen(Qt::NoPen);
            p->setBrush(withOpacity(status, 0.14));
            p->drawRoundedRect(pill, 12, 12);
            drawText(p, pill, level, 12, true, status, Qt::AlignCenter);
        } else {
            const QRect badge(g.card.left() + 12, g.card.center().y() - 18, 36, 36);
            drawBadge(p, badge, low ? t.errorContainer : t.primaryContainer,
                      low ? t.onErrorContainer : t.onPrimaryContainer, glyph, {});
            // The stock figure ends to the left of whatever actions the row has: the menu button,
            // else the leftmost icon button, else nearly the card's edge when no action is
            // allowed.
            const int actionsLeft = g.menu.isValid()
                                        ? g.menu.left()
                                        : (g.buttons.isEmpty() ? g.card.right() - 4 : g.buttons.first().second.left());
            // Capped at a third of the card, like the report figure, so that a long quantity
            // cannot squeeze out the name.
            const int stockW = std::min(g.card.width() / 3, textWidth(option.font, 14, true, stock) + 4);
            const QRect stockRect(actionsLeft - 8 - stockW, g.card.top(), stockW, g.card.height());
            drawText(p, stockRect, stock, 14, true, t.onSurface, Qt::AlignRight | Qt::AlignVCenter);
            const int left = badge.right() + 12;
            const int width = stockRect.left() - 8 - left;
            drawText(p, QRect(left, g.card.top() + 8, width, 22), i.name, 14, true, t.onSurface);
            drawText(p, QRect(left, g.card.top() + 30, width, 20), QStringLiteral("Low alert ") + level, 12, false,
                     mutedText(t));
        }
        // This loop and the menu block below exclude each other, since geometryFor fills in one or
        // the other.
        for (const auto& [action, rect] : g.buttons) {
            const QColor c = action == Action::remove ? t.error : t.primary;
            p->setPen(Qt::NoPen);
            p->setBrush(withOpacity(c, 0.10));
            p->drawRoundedRect(rect, 10, 10);
            p->setFont(iconFont(20));
            p->setPen(c);
            p->drawText(rect, Qt::AlignCenter, iconText(actionGlyph(action)));
        }
        if (g.menu.isValid()) {
            p->setFont(iconFont(22));
            p->setPen(t.onSurface);
            p->drawText(g.menu, Qt::AlignCenter, iconText("dots-vertical"));
        }
        p->restore();
    }
    // Must give the same sum as CoffeeIngredientList::rowHeight(), from which the view's fixed
    // height is computed.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), (list_->form() == ListForm::table ? kTableRow : kListRow) + kGap};
    }

private:
    const CoffeeIngredientList* list_;
};

}  // namespace

// ---------------------------------------------------------------- CoffeeRowModel / list

void CoffeeRowModel::setRows(QList<CoffeeListRow> rows) {
    // The reset tells attached views to drop their indexes and current row. The swap has to happen
    // between the two calls, so that no view reads old row numbers against new data.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int CoffeeRowModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant CoffeeRowModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const CoffeeListRow& r = rows_.at(index.row());
    if (role == Qt::DisplayRole) return r.title;
    // The rows are painted, so this joined text is what gives a screen reader the subtitle and
    // figure as well as the title.
    if (role == Qt::AccessibleTextRole)
        return r.title + QStringLiteral(", ") + r.subtitle + QStringLiteral(", ") + r.figure;
    return {};
}

CoffeeRowList::CoffeeRowList(const QString& objectName, QWidget* parent) : QListView(parent) {
    setObjectName(objectName);
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Scroll bars can be off because setRows makes the list as tall as its content.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setListSurface(this, ListSurface::plain);
    setItemDelegate(new RowDelegate(this));
    onThemeChanged(this, [this](bool) { viewport()->update(); });
    model_ = new CoffeeRowModel(this);
    setModel(model_);
    // Without rows the list takes no space; otherwise it would keep the default height of a list
    // view until the first setRows.
    setFixedHeight(0);
    connect(this, &QListView::clicked, this, [this](const QModelIndex& i) { emit rowActivated(i.row()); });
}

void CoffeeRowList::setRows(QList<CoffeeListRow> rows) {
    model_->setRows(std::move(rows));
    // Set after the model has its new rows, as the height is counted from them: 5 rows give 300.
    setFixedHeight(model_->rowCount() * kRowHeight);
}

void CoffeeRowList::keyPressEvent(QKeyEvent* event) {
    // Enter without a current row falls through to QListView, as do the arrow keys that move the
    // current row.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        emit rowActivated(currentIndex().row());
        return;
    }
    QListView::keyPressEvent(event);
}

// ---------------------------------------------------------------- metric grid

CoffeeMetricGrid::CoffeeMetricGrid(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("coffeeMetricGrid"));
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Lets a layout ask for the height at a given width; fewer columns mean more lines of tiles.
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    onThemeChanged(this, [this](bool) { update(); });
}

void CoffeeMetricGrid::setTiles(QList<coffee_screen::MetricTile> tiles) {
    tiles_ = std::move(tiles);
    // The tile count affects both the columns and the lines, so the height is worked out again
    // even when the width is unchanged.
    setFixedHeight(heightForWidth(width()));
    update();
}

int CoffeeMetricGrid::columnsFor(int width) const {
    // Height and painting both get their columns here, so they agree on the number of lines. A set
    // layout width wins over the width passed in. The result must be at least 1, because callers
    // divide by it.
    return coffee_screen::metricColumns(layoutWidth_ > 0 ? layoutWidth_ : width, static_cast<int>(tiles_.size()));
}

int CoffeeMetricGrid::columns() const { return columnsFor(width()); }

void CoffeeMetricGrid::setLayoutWidth(int width) {
    if (width == layoutWidth_) return;
    layoutWidth_ = width;
    setFixedHeight(heightForWidth(this->width()));
    update();
}

int CoffeeMetricGrid::heightForWidth(int width) const {
    const int cols = columnsFor(width);
    // Rounds up: 7 tiles in 3 columns give (7 + 2) / 3 = 3 lines, so the height is 3 * 112 + 2 *
    // 10 = 356. No tiles give 0 lines and height 0.
    const int rows = (static_cast<int>(tiles_.size()) + cols - 1) / cols;
    return rows <= 0 ? 0 : rows * kTileHeight + (rows - 1) * kGap;
}

QSize CoffeeMetricGrid::sizeHint() const { return {600, heightForWidth(600)}; }

void CoffeeMetricGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int h = heightForWidth(width());
    // Setting the height causes another resize. The comparison ends that cycle, since the second
    // pass finds the height already right.
    if (h != height()) setFixedHeight(h);
}

void CoffeeMetricGrid::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorTokens& t = currentTokens();
    const int cols = columns();
    const int tileW = (width() - kGap * (cols - 1)) / cols;
    for (int i = 0; i < tiles_.size(); ++i) {
        const QRect r((i % cols) * (tileW + kGap), (i / cols) * (kTileHeight + kGap), tileW, kTileHeight);
        // Tiles outside the area to repaint are skipped, which saves drawing their text when just
        // part of the grid is exposed.
        if (!event->rect().intersects(r)) continue;
        const coffee_screen::MetricTile& m = tiles_.at(i);
        drawCard(&p, r, t, false);
        // Leaves 90 pixels of height for the icon, label, value and caption, whose offsets below
        // end at 88. A taller tile line needs kTileHeight raised as well.
        const QRect inner = r.adjusted(14, 12, -14, -10);
        p.setFont(iconFont(22));
        p.setPen(t.primary);
        p.drawText(QRect(inner.left(), inner.top(), 24, 24), Qt::AlignCenter, iconText(m.icon));
        drawText(&p, QRect(inner.left(), inner.top() + 28, inner.width(), 18), m.label, 12, false, mutedText(t));
        drawText(&p, QRect(inner.left(), inner.top() + 46, inner.width(), 26), m.value, 18, true, t.onSurface);
        if (!m.caption.isEmpty())
            drawText(&p, QRect(inner.left(), inner.top() + 72, inner.width(), 16), m.caption, 11, false, mutedText(t));
    }
}

// ---------------------------------------------------------------- ingredient list

void CoffeeIngredientModel::setIngredients(QList<CoffeeIngredient> ingredients) {
    beginResetModel();
    ingredients_ = std::move(ingredients);
    endResetModel();
}

int CoffeeIngredientModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(ingredients_.size());
}

QVariant CoffeeIngredientModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= ingredients_.size()) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return ingredients_.at(index.row()).name;
    return {};
}

CoffeeIngredientList::CoffeeIngredientList(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("coffeeIngredientList"));
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Fixed);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    // heightForWidth adds this same 8 between header and rows, so change both together.
    v->setSpacing(8);
    header_ = new QWidget(this);
    header_->setObjectName(QStringLiteral("coffeeIngredientTableHeader"));
    auto* h = new QHBoxLayout(header_);
    // Margins and the shares 3, 2, 2, 2 follow tableColumns, so the labels stand over the painted
    // cells. The header is laid out by Qt and the cells by hand, so a change to one has to be made
    // in the other.
    h->setContentsMargins(14, 0, 8, 0);
    h->setSpacing(8);
    for (const auto& [label, share] :
         {std::pair{"Ingredient", 3}, std::pair{"Category", 2}, std::pair{"Stock", 2}, std::pair{"Low Alert", 2}}) {
        auto* l = themedLabel(QString::fromLatin1(label), TextStyle::bodySmall, 700, true, header_);
        h->addWidget(l, share);
    }
    auto* actions = themedLabel(QStringLiteral("Actions"), TextStyle::bodySmall, 700, true, header_);
    actions->setFixedWidth(kActionsColumn);
    actions->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    h->addWidget(actions);
    v->addWidget(header_);
    view_ = new QListView(this);
    view_->setObjectName(QStringLiteral("coffeeIngredientView"));
    view_->setUniformItemSizes(true);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setListSurface(view_, ListSurface::plain);
    onThemeChanged(view_, [this](bool) { view_->viewport()->update(); });
    view_->setMouseTracking(true);
    model_ = new CoffeeIngredientModel(view_);
    view_->setModel(model_);
    view_->setItemDelegate(new IngredientDelegate(this));
    // Two filters are needed: mouse and tooltip events arrive at the viewport, key presses at the
    // view itself.
    view_->viewport()->installEventFilter(this);
    view_->installEventFilter(this);
    v->addWidget(view_);
    // Comes last because it uses the header, the view and the model created above.
    updateForm();
}

void CoffeeIngredientList::setIngredients(QList<CoffeeIngredient> ingredients) {
    model_->setIngredients(std::move(ingredients));
    updateForm();
}

void CoffeeIngredientList::setFormWidth(int width) {
    if (width == formWidth_) return;
    formWidth_ = width;
    updateForm();
}

void CoffeeIngredientList::setAllowed(bool manage, bool stock) {
    manage_ = manage;
    stock_ = stock;
    // A repaint is enough, as the allowed actions change which buttons are drawn but not the
    // height of a row.
    view_->viewport()->update();
}

QList<CoffeeIngredientList::Action> CoffeeIngredientList::allowedActions() const {
    // This order is the one seen on screen, both for the buttons from left to right and for the
    // menu from top to bottom. The manage flag governs edit and delete together; stock has its
    // own.
    QList<Action> out;
    if (manage_) out << Action::edit;
    if (stock_) out << Action::stock;
    if (manage_) out << Action::remove;
    return out;
}

int CoffeeIngredientList::rowHeight() const { return (form_ == ListForm::table ? kTableRow : kListRow) + kGap; }

int CoffeeIngredientList::heightForWidth(int width) const {
    // Works the form out from the given width instead of reading form_, because a layout may ask
    // about a width the list does not have yet. Five ingredients take 5 * 68 = 340 plus the header
    // and 8 as a table, or 5 * 76 = 380 as list rows.
    const bool table = coffee_screen::ingredientListForm(formWidth_ > 0 ? formWidth_ : width) == ListForm::table;
    const int rows = model_->rowCount() * ((table ? kTableRow : kListRow) + kGap);
    return rows + (table ? header_->sizeHint().height() + 8 : 0);
}

void CoffeeIngredientList::updateForm() {
    // The form must be settled first: rowHeight() and the delegate's size hint both read form_.
    form_ = coffee_screen::ingredientListForm(formWidth_ > 0 ? formWidth_ : width());
    header_->setVisible(form_ == ListForm::table);
    view_->setFixedHeight(model_->rowCount() * rowHeight());
    // The view keeps the row positions of its last layout, so it has to lay out again when the row
    // height has changed with the form.
    view_->doItemsLayout();
    setFixedHeight(heightForWidth(width()));
    view_->viewport()->update();
}

void CoffeeIngredientList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // updateForm sets a fixed height and so can cause another resize. Running it just when the
    // form or the height is out of date stops the repetition.
    if (coffee_screen::ingredientListForm(formWidth_ > 0 ? formWidth_ : width()) != form_ ||
        height() != heightForWidth(width()))
        updateForm();
}

QRect CoffeeIngredientList::buttonRect(int row, Action action) const {
    // visualRect is in viewport coordinates, the same as the mouse positions the event filter
    // compares with.
    const RowGeometry g = geometryFor(view_->visualRect(model_->index(row, 0)), form_, allowedActions());
    for (const auto& [a, r] : g.buttons)
        if (a == action) return r;
    // An action that is not allowed, or any action in the menu form, gives a null rectangle that
    // contains no point.
    return {};
}

QRect CoffeeIngredientList::menuButtonRect(int row) const {
    return geometryFor(view_->visualRect(model_->index(row, 0)), form_, allowedActions()).menu;
}

QMenu* CoffeeIngredientList::newActionsMenu(int row) {
    // The list is just the QObject parent, so a menu that is not deleted sooner lives as long as
    // the list.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("coffeeIngredientActionsMenu"));
    menu->setToolTip(QStringLiteral("Ingredient actions"));
    for (Action a : allowedActions()) {
        QAction* act = menu->addAction(actionMenuText(a));
        // Row and action are captured by value, because the entry is triggered after this method
        // has returned.
        connect(act, &QAction::triggered, this, [this, row, a] { emit actionRequested(row, a); });
    }
    return menu;
}

bool CoffeeIngredientList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        const QPoint pos = me->position().toPoint();
        const QModelIndex index = view_->indexAt(pos);
        if (index.isValid() && me->button() == Qt::LeftButton) {
            // The clicked row becomes current before any signal goes out, so the keyboard
            // shortcuts then act on the same ingredient.
            view_->setCurrentIndex(index);
            if (menuButtonRect(index.row()).contains(pos)) {
                QMenu* menu = newActionsMenu(index.row());
                // popup() returns at once, so the menu cannot be deleted here; it deletes itself
                // when it closes.
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->popup(view_->viewport()->mapToGlobal(pos));
                return true;
            }
            for (Action a : allowedActions())
                if (buttonRect(index.row(), a).contains(pos)) {
                    emit actionRequested(index.row(), a);
                    return true;
                }
        }
    }
    if (watched == view_->viewport() && event->type() == QEvent::ToolTip) {
        auto* he = static_cast<QHelpEvent*>(event);
        const QModelIndex index = view_->indexAt(he->pos());
        if (index.isValid()) {
            if (menuButtonRect(index.row()).contains(he->pos())) {
                // Sets the text for the button under the pointer and returns false, so the event
                // goes on to the normal tooltip handling.
                view_->viewport()->setToolTip(QStringLiteral("Ingredient actions"));
                return false;
            }
            for (Action a : allowedActions())
                if (buttonRect(index.row(), a).contains(he->pos())) {
                    view_->viewport()->setToolTip(actionTooltip(a));
                    return false;
                }
        }
        // Away from the buttons the text is cleared, or the tooltip of the last button would
        // remain set for the whole viewport.
        view_->viewport()->setToolTip({});
    }
    if (watched == view_ && event->type() == QEvent::KeyPress) {
        // E edits, S changes stock, Delete removes the current ingredient.
        auto* ke = static_cast<QKeyEvent*>(event);
        const QModelIndex index = view_->currentIndex();
        // Auto-repeat is ignored, so holding Delete asks for one removal and not a stream of them.
        if (index.isValid() && !ke->isAutoRepeat()) {
            const QList<Action> allowed = allowedActions();
            std::optional<Action> a;
            // Return and Enter edit as well. The keys work in all forms, including the one that
            // shows just a menu button.
            if (ke->key() == Qt::Key_E || ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) a = Action::edit;
            if (ke->key() == Qt::Key_S) a = Action::stock;
            if (ke->key() == Qt::Key_Delete) a = Action::remove;
            // The keys obey the same permissions as the buttons. A key for an action that is not
            // allowed is left to the view, as if it had no meaning here.
            if (a && allowed.contains(*a)) {
                emit actionRequested(index.row(), *a);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace qpos
