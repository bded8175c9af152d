/*
 * Paints the order cards of one laundry stage column and turns clicks and keys on them into action
 * signals. LaundryBoardCard::of turns an order into ready texts, badges and buttons,
 * LaundryStageModel holds those cards, and the delegate measures and paints them without a widget
 * per card. Measuring, painting and hit testing all take their rectangles from layoutOf, so a
 * button reacts where it is drawn as long as the three keep using the same padding and gap. The
 * list emits the order id and the action key and leaves the work to the receiver. Heights are kept
 * between layouts and dropped whenever the model is about to reset.
 */
#include "presentation/screens/laundry/laundry_board_list.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextLayout>
#include <algorithm>

#include "utils/app_theme.h"
#include "widgets/icons.h"
#include "widgets/theme_context.h"

namespace qpos {

using namespace laundry_board;

namespace {

// These pixel sizes feed both the measuring and the painting code, so changing one moves the drawn
// boxes and their click areas together.
constexpr int kSpacing = 4;
constexpr int kBadgeHeight = 22;
constexpr int kBadgeGap = 6;
constexpr int kButtonHeight = 34;
constexpr int kButtonGap = 6;
constexpr int kButtonPadding = 14;
constexpr int kIconSize = 16;
constexpr int kRadius = 12;

// Sizes are set in pixels so that the text uses the same unit as the fixed badge and button
// heights.
QFont pixelFont(TextStyle style, int weight) {
    QFont f;
    f.setPixelSize(textSize(style));
    f.setWeight(QFont::Weight(weight));
    return f;
}

QFont titleFont() { return pixelFont(TextStyle::titleSmall, 800); }
QFont bodyFont(int weight = 400) { return pixelFont(TextStyle::bodyMedium, weight); }
QFont smallFont() { return pixelFont(TextStyle::bodySmall, 400); }
QFont badgeFont() { return pixelFont(TextStyle::bodySmall, 700); }
QFont buttonFont() { return pixelFont(TextStyle::bodyMedium, 600); }

// The 16 px are 8 on each side of the text. paintBadge cuts the text at the box width less 8, so a
// badge at its full width is not shortened.
int badgeWidth(const QString& text) { return QFontMetrics(badgeFont()).horizontalAdvance(text) + 16; }

// Has to agree with paintButton, which places the icon and label in this width. A 60 px label with
// an icon gives 60 + 28 + 22 = 110; there the content starts 14 px in and the label keeps 66 px,
// enough to be drawn uncut.
int buttonWidth(const LaundryBoardCard::Action& a) {
    return QFontMetrics(buttonFont()).horizontalAdvance(a.label) + 2 * kButtonPadding + (a.icon ? kIconSize + 6 : 0);
}

// The huge height only gives the wrapped text room to grow; the height returned is that of the
// text itself. The width is raised to at least 1 for very narrow columns.
int wrappedHeight(const QFont& font, const QString& text, int width) {
    return QFontMetrics(font)
        .boundingRect(QRect(0, 0, std::max(1, width), 1 << 20), Qt::TextWordWrap, text)
        .height();
}

// The text in at most `maxLines` lines of `width`, the last one cut with an
// ellipsis when more would follow.
QStringList clampLines(const QFont& font, const QString& text, int width, int maxLines) {
    QStringList out;
    QTextLayout layout(text, font);
    layout.beginLayout();
    while (out.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // The break is worked out here, so the line's textLength must not be read earlier.
        line.setLineWidth(std::max(1, width));
        if (out.size() == maxLines - 1) {
            // The last allowed line takes everything from its start to the end of the text, not
            // just its own part, so that elidedText can see whether more follows. simplified()
            // turns line breaks into spaces because the result is drawn as one line.
            QString rest = text.mid(line.textStart()).simplified();
            out << QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
            break;
        }
        out << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return out;
}

// Boxes of the given widths flowed into rows of `width`, `gap` apart; the
// rectangles are relative to the flow's top left.
QList<QRect> flow(const QList<int>& widths, int width, int height, int gap) {
    // Example with a row of 150, height 22 and gap 6: widths 60, 80 and 50 give x = 0 and x = 66
    // (ending at 146), then 152 + 50 is too wide and the third box goes to x = 0, y = 28. The
    // result has one rectangle per width, in the same order.
    QList<QRect> out;
    int x = 0;
    int y = 0;
    for (int w : widths) {
        // A box wider than the row is cut to the row; its text is then shortened when painted.
        w = std::min(w, std::max(1, width));
        // The test for x > 0 keeps the first box of a row where it is, so no empty row can arise.
        if (x > 0 && x + w > width) {
            x = 0;
            y += height + gap;
        }
        out << QRect(x, y, w, height);
        x += w + gap;
    }
    return out;
}

// Works because the boxes of a flow share one height and the last one lies in the lowest row.
// QRect::bottom() is the last row inside the box, hence the + 1: with two rows of 22 and a gap of
// 6 the last box starts at 28, its bottom is 49 and the height is 50.
int flowHeight(const QList<QRect>& rects) { return rects.isEmpty() ? 0 : rects.last().bottom() + 1; }

// Where everything of a card goes in a content area `width` wide, relative
// to the content's top left.
struct CardLayout {
    QRect number, stage, customer, contact, service, quantity;
    QList<QRect> badges;
    QRect note;
    QStringList noteLines;
    QList<QRect> actions;
    int height = 0;
};

// Walks down the card with y as the next free row. The badge and action rectangles come out in the
// same order and number as the card's own lists, and callers index the two side by side. The
// height leaves out the padding and the gap between cards, which sizeHint adds.
CardLayout layoutOf(const LaundryBoardCard& card, int width) {
    CardLayout l;
    const int stageWidth = std::min(badgeWidth(card.stageLabel), width);
    const int titleHeight = std::max(QFontMetrics(titleFont()).lineSpacing(), kBadgeHeight);
    // The stage badge gets its space first, at the right edge; the order number has what is left
    // less 8 px and is cut if it is too long.
    l.stage = QRect(width - stageWidth, 0, stageWidth, kBadgeHeight);
    l.number = QRect(0, 0, std::max(0, l.stage.left() - 8), titleHeight);
    int y = titleHeight + kSpacing;
    l.customer = QRect(0, y, width, QFontMetrics(bodyFont()).lineSpacing());
    y = l.customer.bottom() + 1 + kSpacing;
    // Without a contact the rectangle stays null, which paint tests before drawing, and the lines
    // below move up.
    if (!card.order.contactNumber.trimmed().isEmpty()) {
        l.contact = QRect(0, y, width, wrappedHeight(smallFont(), card.order.contactNumber, width));
        y = l.contact.bottom() + 1 + kSpacing;
    }
    l.service = QRect(0, y, width, wrappedHeight(bodyFont(600), card.order.serviceName, width));
    y = l.service.bottom() + 1 + kSpacing;
    l.quantity = QRect(0, y, width, wrappedHeight(smallFont(), card.quantityLine, width));
    y = l.quantity.bottom() + 1 + kSpacing + 2;
    QList<int> badgeWidths;
    for (const Badge& b : card.badges) badgeWidths << badgeWidth(b.text);
    const QList<QRect> badges = flow(badgeWidths, width, kBadgeHeight, kBadgeGap);
    for (const QRect& r : badges) l.badges << r.translated(0, y);
    // flowHeight is 0 for a card without badges, so only the 2 px and the spacing are added then.
    y += flowHeight(badges) + 2 + kSpacing;
    if (!card.note.isEmpty()) {
        l.noteLines = clampLines(bodyFont(), card.note, width, 2);
        // The height follows the lines really made, one or two, so a short note leaves no blank
        // line.
        l.note = QRect(0, y, width, int(l.noteLines.size()) * QFontMetrics(bodyFont()).lineSpacing());
        y = l.note.bottom() + 1 + kSpacing;
    }
    y += 4;
    QList<int> buttonWidths;
    for (const LaundryBoardCard::Action& a : card.actions) buttonWidths << buttonWidth(a);
    const QList<QRect> buttons = flow(buttonWidths, width, kButtonHeight, kButtonGap);
    for (const QRect& r : buttons) l.actions << r.translated(0, y);
    y += flowHeight(buttons);
    l.height = y;
    return l;
}

// Leaves its own pen and font set on the painter, so whatever is drawn next must set both again.
void paintBadge(QPainter* p, const QRect& r, const QString& text, const QColor& color) {
    QPainterPath pill;
    pill.addRoundedRect(QRectF(r), 8, 8);
    p->fillPath(pill, withOpacity(color, AppTheme::statusFillOpacity(currentTokens())));
    p->setPen(color);
    p->setFont(badgeFont());
    p->drawText(r, Qt::AlignCenter, QFontMetrics(badgeFont()).elidedText(text, Qt::ElideRight, r.width() - 8));
}

// A button in the theme's look for its kind: tonal on the secondary
// container, outlined in the outline colour, text on nothing; disabled ones
// in the theme's disabled colours.
void paintButton(QPainter* p, const QRect& r, const LaundryBoardCard::Action& a, const ColorTokens& t) {
    QPainterPath shape;
    // The half pixel inset puts the 1 px outline on pixel centres; on whole coordinates
    // antialiasing would smear it over two pixel rows.
    const QRectF box = QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5);
    // Half the height makes the ends fully round, 17 px for a 34 px button; the tonal look uses
    // the card's own corner radius.
    shape.addRoundedRect(box, a.look == LaundryBoardCard::Look::tonal ? kRadius : r.height() / 2.0,
                         a.look == LaundryBoardCard::Look::tonal ? kRadius : r.height() / 2.0);
    QColor text = t.accentText;
    switch (a.look) {
    case LaundryBoardCard::Look::tonal:
        p->fillPath(shape, a.enabled ? t.secondaryContainer : t.buttonDisabled);
        text = a.enabled ? t.onSecondaryContainer : t.buttonDisabledText;
        break;
    case LaundryBoardCard::Look::outlined:
        p->setPen(QPen(t.outline, 1));
        p->setBrush(Qt::NoBrush);
        p->drawPath(shape);
        if (!a.enabled) text = t.buttonDisabledText;
        break;
    case LaundryBoardCard::Look::text:
        if (!a.enabled) text = t.buttonDisabledText;
        break;
    }
    const QFont font = buttonFont();
    const int labelWidth = QFontMetrics(font).horizontalAdvance(a.label);
    const int contentWidth = labelWidth + (a.icon ? kIconSize + 6 : 0);
    // Icon and label are centred as one block, but start at least 7 px from the left edge when the
    // button was squeezed by a narrow column.
    int x = r.left() + std::max(kButtonPadding / 2, (r.width() - contentWidth) / 2);
    if (a.icon) {
        // Drawn once per glyph and colour: a repaint draws many cards.
        static QHash<QString, QPixmap> drawn;
        // The colour with its alpha is part of the key, so a theme change or a button turning
        // disabled gets its own pixmap instead of one in the old colour.
        const QString key = QString::fromLatin1(a.icon) + QLatin1Char('/') + text.name(QColor::HexArgb);
        auto found = drawn.constFind(key);
        if (found == drawn.cend()) found = drawn.insert(key, glyphPixmap(a.icon, kIconSize, text));
        p->drawPixmap(QRect(x, r.center().y() - kIconSize / 2, kIconSize, kIconSize), *found);
        x += kIconSize + 6;
    }
    p->setPen(text);
    p->setFont(font);
    // Runs from behind the icon to 7 px before the right edge and never below zero width; a label
    // that does not fit ends in an ellipsis.
    const QRect label(x, r.top(), std::max(0, r.right() - x - kButtonPadding / 2), r.height());
    p->drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(font).elidedText(a.label, Qt::ElideRight, label.width()));
}

}  // namespace

// ---- the card -----------------------------------------------------------------------------

LaundryBoardCard LaundryBoardCard::of(const LaundryOrder& order, bool canOperate, bool moving, bool printing) {
    // The order in which actions are added is the order of the painted buttons and of the keyboard
    // menu. Stage label and tone come from the status as displayed, while the buttons are decided
    // from the order itself.
    LaundryBoardCard c;
    c.order = order;
    const QString shown = displayStatus(order.status);
    // The laundry_board:: prefix is needed here: inside this class the plain names stageLabel,
    // stageTone and quantityLine mean the fields.
    c.stageLabel = laundry_board::stageLabel(shown);
    c.stageTone = laundry_board::stageTone(shown);
    c.quantityLine = laundry_board::quantityLine(order);
    c.badges = laundry_board::cardBadges(order);
    const QString notes = visibleNotes(order.notes);
    if (!notes.isEmpty()) c.note = QStringLiteral("Note: ") + notes;
    // A user who cannot operate the board gets this single button, enabled even while a move or a
    // print runs.
    if (!canOperate) {
        c.actions << Action{QStringLiteral("viewDetails"), QStringLiteral("View Details"), Look::text};
        return c;
    }
    // A running move disables the stage, payment and cancel buttons but leaves them in place, so
    // the card keeps its shape while waiting. Printing and details stay usable meanwhile.
    if (const auto move = stageAction(order))
        c.actions << Action{QStringLiteral("stage"), move->label, Look::tonal, !moving, move->target};
    if (laundry_board::isOwing(order))
        c.actions << Action{QStringLiteral("pay"), QStringLiteral("Pay Now / Settle Payment"), Look::outlined, !moving};
    if (offersCancel(order)) c.actions << Action{QStringLiteral("cancel"), QStringLiteral("Cancel"), Look::text, !moving};
    const bool receipt = order.isCompleted();
    // Printing changes the label and disables this button alone. Otherwise a completed order reads
    // "Reprint" and any other "Print Stub", under the same key.
    c.actions << Action{QStringLiteral("print"),
                        printing ? QStringLiteral("Printing...")
                                 : (receipt ? QStringLiteral("Reprint") : QStringLiteral("Print Stub")),
                        Look::outlined,
                        !printing,
                        {},
                        "printer"};
    c.actions << Action{QStringLiteral("details"), QStringLiteral("Details"), Look::text};
    return c;
}

// Gives the full texts even where painting shortens them with an ellipsis. A blank contact and an
// empty note are left out, as they are on the painted card.
QStringList LaundryBoardCard::texts() const {
    QStringList out{order.orderNumber, stageLabel, order.customerName};
    if (!order.contactNumber.trimmed().isEmpty()) out << order.contactNumber;
    out << order.serviceName << quantityLine;
    for (const Badge& b : badges) out << b.text;
    if (!note.isEmpty()) out << note;
    for (const Action& a : actions) out << a.label;
    return out;
}

// The pointer leads into this card's own list, so it holds only while the card lives and its
// actions stay unchanged. It is null for a key the card does not offer.
const LaundryBoardCard::Action* LaundryBoardCard::action(const QString& key) const {
    for (const Action& a : actions)
        if (a.key == key) return &a;
    return nullptr;
}

// ---- the model ------------------------------------------------------------------------------

LaundryStageModel::LaundryStageModel(QList<LaundryBoardCard> cards, QObject* parent) : QAbstractListModel(parent) {
    setCards(std::move(cards));
}

// Replaces everything in a full reset instead of comparing rows. The reset also makes
// LaundryStageList drop the kept heights, so changing cards_ without it would leave cards at their
// old height.
void LaundryStageModel::setCards(QList<LaundryBoardCard> cards) {
    beginResetModel();
    cards_ = std::move(cards);
    rows_.clear();
    rows_.reserve(cards_.size());
    // Should an id occur twice, the later row wins, because insert replaces the value.
    for (int i = 0; i < cards_.size(); ++i) rows_.insert(cards_.at(i).order.id, i);
    endResetModel();
}

int LaundryStageModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(cards_.size());
}

QVariant LaundryStageModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= cards_.size()) return {};
    const LaundryBoardCard& c = cards_.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return c.order.orderNumber;
    // A painted card has no child labels for a screen reader to find, so all its texts are offered
    // as one string.
    case Qt::AccessibleTextRole: return c.texts().join(QStringLiteral(", "));
    case OrderIdRole: return c.order.id;
    case TextsRole: return c.texts();
    default: return {};
    }
}

// ---- the delegate ---------------------------------------------------------------------------

LaundryBoardCardDelegate::LaundryBoardCardDelegate(QObject* parent) : CardDelegate(parent) {}

// Measures a card once per order and width. For an item 320 px wide the layout gets 300, and the
// height is that of the layout plus 20 px of padding and the gap below the card. An index from
// another kind of model, or past the last row, gets height 0.
QSize LaundryBoardCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const LaundryStageModel*>(index.model());
    if (!model || index.row() >= model->rowCount()) return {option.rect.width(), 0};
    const LaundryBoardCard& card = model->cardAt(index.row());
    const int width = std::max(0, option.rect.width() - 2 * kPadding);
    // There is one entry per order, so a new width overwrites the old one. The entry knows nothing
    // of the card's content, which is why new cards need forgetHeights().
    const auto kept = heights_.constFind(card.order.id);
    if (kept != heights_.cend() && kept->first == width) return {option.rect.width(), kept->second};
    const int height = layoutOf(card, width).height + 2 * kPadding + kGap;
    heights_.insert(card.order.id, {width, height});
    return {option.rect.width(), height};
}

// The content rectangle has to match the one in paint, which takes off kGap first and the padding
// after. If they drift apart, clicks land beside the drawn buttons.
QList<QRect> LaundryBoardCardDelegate::actionRects(const LaundryBoardCard& card, const QRect& rect) const {
    const QRect content = rect.adjusted(kPadding, kPadding, -kPadding, -kPadding - kGap);
    QList<QRect> out;
    for (const QRect& r : layoutOf(card, content.width()).actions) out << r.translated(content.topLeft());
    return out;
}

void LaundryBoardCardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const LaundryStageModel*>(index.model());
    if (!model || index.row() >= model->rowCount()) return;
    const LaundryBoardCard& card = model->cardAt(index.row());
    const ColorTokens& t = currentTokens();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The gap between cards belongs to the item and is left unpainted at its bottom; sizeHint has
    // already added it.
    const QRect frame = option.rect.adjusted(0, 0, 0, -kGap);
    // The thicker focus outline marks the card that Enter and Space act on.
    const bool current = option.state.testFlag(QStyle::State_HasFocus);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    p->fillPath(outline, t.card);
    p->setPen(QPen(current ? t.fieldFocus : cardOutline(t), current ? 2 : 1));
    p->setBrush(Qt::NoBrush);
    p->drawPath(outline);

    const QRect content = frame.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    const CardLayout l = layoutOf(card, content.width());
    const QPoint at = content.topLeft();
    // The wrap flag must agree with layoutOf: wrapped texts were measured with wrappedHeight, the
    // others as a single line that is cut here. Switching only one side would clip the text or
    // leave empty space.
    auto text = [&](const QRect& r, const QFont& font, const QColor& color, const QString& s, bool wrap) {
        p->setFont(font);
        p->setPen(color);
        if (wrap)
            p->drawText(r.translated(at), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, s);
        else
            p->drawText(r.translated(at), Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(font).elidedText(s, Qt::ElideRight, r.width()));
    };
    text(l.number, titleFont(), t.onSurface, card.order.orderNumber, false);
    paintBadge(p, l.stage.translated(at), card.stageLabel, AppTheme::statusColor(t, card.stageTone));
    text(l.customer, bodyFont(), t.onSurface, card.order.customerName, false);
    if (!l.contact.isEmpty()) text(l.contact, smallFont(), mutedText(t), card.order.contactNumber, true);
    text(l.service, bodyFont(600), t.onSurface, card.order.serviceName, true);
    text(l.quantity, smallFont(), mutedText(t), card.quantityLine, true);
    for (int i = 0; i < card.badges.size(); ++i)
        paintBadge(p, l.badges.at(i).translated(at), card.badges.at(i).text,
                   AppTheme::statusColor(t, card.badges.at(i).tone));
    if (!l.noteLines.isEmpty()) {
        p->setFont(bodyFont());
        p->setPen(mutedText(t));
        const int line = QFontMetrics(bodyFont()).lineSpacing();
        // The lines are drawn one by one because clampLines has already broken them; wrapping
        // again could break them elsewhere.
        for (int i = 0; i < l.noteLines.size(); ++i)
            p->drawText(QRect(l.note.left(), l.note.top() + i * line, l.note.width(), line).translated(at),
                        Qt::AlignLeft | Qt::AlignVCenter, l.noteLines.at(i));
    }
    for (int i = 0; i < card.actions.size(); ++i) paintButton(p, l.actions.at(i).translated(at), card.actions.at(i), t);
    p->restore();
}

// ---- the list -------------------------------------------------------------------------------

LaundryStageList::LaundryStageList(LaundryStageModel* model, QWidget* parent)
    : MobileCardList(parent), model_(model), delegate_(new LaundryBoardCardDelegate(this)) {
    // setModel does not take ownership, so the parent is what ties the model's life to the list.
    model_->setParent(this);
    // Card heights differ with contact, badges, note and button rows; with uniform sizes the view
    // would use one item's size for all.
    setUniformItemSizes(false);
    // Lays the items out again when the list is resized, so that the cards are measured for the
    // new width.
    setResizeMode(QListView::Adjust);
    setCardDelegate(delegate_);
    setModel(model_);
    // Done before the cards are exchanged, so the layout after the reset measures afresh.
    // Otherwise an order that gained a note would keep its old height, its id and width being the
    // same.
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { delegate_->forgetHeights(); });
    setFocusPolicy(Qt::StrongFocus);
}

// Finds the card first, then tests the point against freshly computed button rectangles. Disabled
// buttons count as no button. The key is returned as a copy and does not depend on the card
// staying in the model.
std::optional<std::pair<int, QString>> LaundryStageList::actionAt(const QPoint& at) const {
    const QModelIndex index = indexAt(at);
    if (!index.isValid()) return std::nullopt;
    const LaundryBoardCard& card = model_->cardAt(index.row());
    const QList<QRect> rects = delegate_->actionRects(card, visualRect(index));
    for (int i = 0; i < rects.size(); ++i)
        if (rects.at(i).contains(at) && card.actions.at(i).enabled)
            return std::pair{index.row(), card.actions.at(i).key};
    return std::nullopt;
}

// Disabled buttons are found here too, unlike in actionAt. A row outside the model gives an empty
// rectangle.
QRect LaundryStageList::actionRect(int row, const QString& key) const {
    if (row < 0 || row >= model_->rowCount()) return {};
    const LaundryBoardCard& card = model_->cardAt(row);
    const QList<QRect> rects = delegate_->actionRects(card, visualRect(model_->index(row)));
    for (int i = 0; i < card.actions.size(); ++i)
        if (card.actions.at(i).key == key) return rects.at(i);
    return {};
}

void LaundryStageList::mousePressEvent(QMouseEvent* event) {
    // Any other mouse button clears the remembered press, so a left press followed by a right one
    // triggers nothing.
    pressed_ = event->button() == Qt::LeftButton ? actionAt(event->position().toPoint()) : std::nullopt;
    MobileCardList::mousePressEvent(event);
}

void LaundryStageList::mouseReleaseEvent(QMouseEvent* event) {
    const auto released = event->button() == Qt::LeftButton ? actionAt(event->position().toPoint()) : std::nullopt;
    // Both row and key must match: pressing "pay" on row 2 and releasing on "cancel" of the same
    // row does nothing, so a user can slide off a button to call it off.
    const bool same = released && pressed_ && *released == *pressed_;
    // Cleared before the signal goes out, so no old press is left over when the receiver rebuilds
    // the board.
    pressed_.reset();
    MobileCardList::mouseReleaseEvent(event);
    // The action may rebuild the board, which lets this list go later.
    if (same) emit actionTriggered(model_->cardAt(released->first).order.id, released->second);
}

void LaundryStageList::mouseMoveEvent(QMouseEvent* event) {
    // The cursor uses the same test as a click, so the hand shows only over buttons that would
    // react.
    viewport()->setCursor(actionAt(event->position().toPoint()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    MobileCardList::mouseMoveEvent(event);
}

// Its items send the same signal as a click on the button. The menu shows without blocking and
// deletes itself on closing, so callers may use the returned pointer only while it is open. A row
// outside the model gives null.
QMenu* LaundryStageList::openActionMenu(int row) {
    if (row < 0 || row >= model_->rowCount()) return nullptr;
    const LaundryBoardCard& card = model_->cardAt(row);
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("laundryCardMenu-") + card.order.id);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<LaundryStageList> self(this);
    for (const LaundryBoardCard::Action& a : card.actions) {
        if (!a.enabled) continue;
        QAction* item = menu->addAction(a.label);
        item->setObjectName(QStringLiteral("laundryCardAction-") + a.key);
        // The id and key are copied because the card reference may be gone by the time an item is
        // chosen, if the model was reset while the menu was open.
        connect(item, &QAction::triggered, this, [self, id = card.order.id, key = a.key] {
            if (self) emit self->actionTriggered(id, key);
        });
    }
    const QRect at = visualRect(model_->index(row));
    // Opens at the left edge of the card's content, halfway down the card, in screen coordinates.
    menu->popup(viewport()->mapToGlobal(QPoint(at.left() + LaundryBoardCardDelegate::kPadding, at.center().y())));
    return menu;
}

void LaundryStageList::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // These keys end here once a card is current; without a current card, and for all other keys,
    // the base list decides.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && currentIndex().isValid()) {
        openActionMenu(currentIndex().row());
        return;
    }
    MobileCardList::keyPressEvent(event);
}

}  // namespace qpos
