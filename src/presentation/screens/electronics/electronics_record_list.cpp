/*
 * Draws one tab's records as painted cards and turns clicks and keys on them into edit and print
 * requests. Tiles go from ElectronicsRecordList::setTiles into the view's model, the delegate
 * reads them back by row number, and the view reports that same row number in its signals. The
 * list switches between the tiles and the empty-state card, held as pages 0 and 1 of a small page
 * stack. The delegate's sizeHint, paint and printRect share the constants below, so a changed size
 * has to suit the three of them together.
 */
#include "presentation/screens/electronics/electronics_record_list.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "utils/app_theme.h"
#include "widgets/app_button.h"
#include "widgets/app_card.h"
#include "widgets/icons.h"
#include "widgets/state_views.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace {
constexpr int kPad = 14;
constexpr int kIcon = 40;
constexpr int kTitleHeight = 22;
constexpr int kLineHeight = 18;
constexpr int kGap = 6;  // between cards
constexpr int kMarkSize = 20;
constexpr int kPrintSize = 36;
}  // namespace

// Answers the page's index, which is its position in the order of adding. The first page becomes
// current at once; a later one starts hidden and is not sized until setCurrentIndex shows it.
int ElectronicsPageStack::addWidget(QWidget* page) {
    page->setParent(this);
    pages_ << page;
    if (current_ < 0) {
        current_ = 0;
        page->setGeometry(rect());
    } else {
        page->hide();
    }
    return int(pages_.size()) - 1;
}

void ElectronicsPageStack::setCurrentIndex(int index) {
    if (index == current_ || index < 0 || index >= pages_.size()) return;
    QWidget* shown = pages_.at(index);
    // Asked before the old page is hidden, because Qt takes the focus away from a widget that gets
    // hidden and the answer would be lost.
    const bool hadFocus = currentWidget() && currentWidget()->isAncestorOf(QApplication::focusWidget());
    if (QWidget* old = currentWidget()) old->hide();
    current_ = index;
    // resizeEvent sizes just the current page, so this one may still have the geometry of an
    // earlier stack size; it is fitted before it is shown.
    shown->setGeometry(rect());
    shown->show();
    if (hadFocus) shown->setFocus(Qt::OtherFocusReason);
}

// Width and height are maximised separately, so pages of 300x100 and 200x400 give 300x400. Hidden
// pages count too, which keeps the hint independent of the page shown.
QSize ElectronicsPageStack::sizeHint() const {
    QSize out(0, 0);
    for (const QWidget* page : pages_) out = out.expandedTo(page->sizeHint());
    return out;
}

QSize ElectronicsPageStack::minimumSizeHint() const {
    QSize out(0, 0);
    // A page's minimumSizeHint need not reflect a minimum set by hand with setMinimumSize, so the
    // larger of the two counts.
    for (const QWidget* page : pages_) out = out.expandedTo(page->minimumSizeHint().expandedTo(page->minimumSize()));
    return out;
}

void ElectronicsPageStack::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (QWidget* page = currentWidget()) page->setGeometry(rect());
}

// Replaces the tiles in a model reset. An attached view drops its current index and selection, and
// a row number held from before may now stand for another record.
void ElectronicsTileModel::setTiles(QList<electronics_rules::Tile> tiles) {
    beginResetModel();
    tiles_ = std::move(tiles);
    endResetModel();
}

int ElectronicsTileModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a tile has no children, so a valid parent has 0 rows.
    return parent.isValid() ? 0 : int(tiles_.size());
}

QVariant ElectronicsTileModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= tiles_.size()) return {};
    const auto& t = tiles_.at(index.row());
    // The card is painted, not built of widgets, so this joined text is what assistive tools and
    // the view's type-ahead search work with. trimmed() drops the space that an empty side note
    // leaves at the end.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return QStringList{t.title, t.subtitle, t.sideNote}.join(QLatin1Char(' ')).trimmed();
    return {};
}

// The height is the taller of icon and text, plus the padding and the gap below the card. One
// subtitle line gives max(40, 22 + 18) + 28 + 6 = 74, two lines give 58 + 34 = 92. An empty
// subtitle counts as one line, as split() in paint() also yields one.
QSize ElectronicsTileDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const ElectronicsTileModel*>(index.model());
    const int lines = model && index.row() < model->tiles().size()
                          ? int(model->tiles().at(index.row()).subtitle.count(QLatin1Char('\n'))) + 1
                          : 1;
    return {option.rect.width(), std::max(kIcon, kTitleHeight + lines * kLineHeight) + 2 * kPad + kGap};
}

// Shared by paint() and the mouse handling, so the painted button and its click area stay the
// same. For a 400x74 row at (0, 0) the card's right() is 399 and its centre is at y 33, which puts
// the button at x = 399 - 14 - 20 - 8 - 36 = 321 and y = 33 - 18 = 15.
QRect ElectronicsTileDelegate::printRect(const QRect& row) {
    const QRect card = row.adjusted(0, 0, 0, -kGap);
    // The pencil at the far right, the print button before it.
    return {card.right() - kPad - kMarkSize - 8 - kPrintSize, card.center().y() - kPrintSize / 2, kPrintSize,
            kPrintSize};
}

void ElectronicsTileDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const ElectronicsTileModel*>(index.model());
    if (!model || index.row() >= model->tiles().size()) return;
    const electronics_rules::Tile& tile = model->tiles().at(index.row());
    const ColorTokens& t = currentTokens();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect card = option.rect.adjusted(0, 0, -1, -kGap);
    const bool selected = option.state & (QStyle::State_Selected | QStyle::State_HasFocus);
    AppCardStyle::paint(*p, card, AppCardStyle::surface(t, selected));

    // The round leading icon.
    const QRect circle(card.left() + kPad, card.center().y() - kIcon / 2, kIcon, kIcon);
    p->setPen(Qt::NoPen);
    p->setBrush(t.primaryContainer);
    p->drawEllipse(circle);
    p->setFont(iconFont(22));
    p->setPen(t.onPrimaryContainer);
    p->drawText(circle, Qt::AlignCenter, iconText(icon_));

    // The trailing marks from the right: pencil, print, sync, side note.
    int right = card.right() - kPad;
    p->setFont(iconFont(kMarkSize));
    p->setPen(mutedText(t));
    p->drawText(QRect(right - kMarkSize, card.top(), kMarkSize, card.height()), Qt::AlignCenter, iconText("pencil"));
    right -= kMarkSize + 8;
    if (tile.printable) {
        const QRect print = printRect(option.rect);
        p->setPen(Qt::NoPen);
        p->setBrush(withOpacity(t.primary, 0.10));
        p->drawRoundedRect(print, 10, 10);
        p->setFont(iconFont(20));
        p->setPen(t.primary);
        p->drawText(print, Qt::AlignCenter, iconText("printer"));
        right = print.left() - 8;
    }
    // An unset value draws no mark and leaves its room to the text, while false draws the upload
    // cloud.
    if (tile.synced) {
        p->setFont(iconFont(kMarkSize));
        p->setPen(*tile.synced ? t.primary : mutedText(t));
        p->drawText(QRect(right - kMarkSize, card.top(), kMarkSize, card.height()), Qt::AlignCenter,
                    iconText(*tile.synced ? "cloud-check" : "cloud-upload"));
        right -= kMarkSize + 8;
    }
    QFont small = option.font;
    small.setPixelSize(12);
    small.setWeight(QFont::DemiBold);
    if (!tile.sideNote.isEmpty()) {
        // The note gets its text width plus 4 of slack but at most a third of the card, so a long
        // one is elided instead of crowding out the title.
        const int w = std::min(QFontMetrics(small).horizontalAdvance(tile.sideNote) + 4, card.width() / 3);
        p->setFont(small);
        p->setPen(t.onSurface);
        p->drawText(QRect(right - w, card.top(), w, card.height()), Qt::AlignRight | Qt::AlignVCenter,
                    QFontMetrics(small).elidedText(tile.sideNote, Qt::ElideRight, w));
        right -= w + 8;
    }

    // The title over the subtitle's lines.
    const int x = circle.right() + 12;
    // On a very narrow card the marks can reach past the icon; the floor of 0 keeps the text width
    // from going negative.
    const int w = std::max(0, right - x);
    QFont bold = option.font;
    bold.setPixelSize(15);
    bold.setWeight(QFont::Bold);
    QFont body = option.font;
    body.setPixelSize(13);
    const QStringList lines = tile.subtitle.split(QLatin1Char('\n'));
    const int textHeight = kTitleHeight + int(lines.size()) * kLineHeight;
    // Title and subtitle are centred as one block: with the centre at 33 and one line, the block
    // is 40 high, starts at 13 and has its subtitle at 35.
    int y = card.center().y() - textHeight / 2;
    p->setFont(bold);
    p->setPen(t.onSurface);
    p->drawText(QRect(x, y, w, kTitleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(bold).elidedText(tile.title, Qt::ElideRight, w));
    y += kTitleHeight;
    p->setFont(body);
    p->setPen(mutedText(t));
    for (const QString& line : lines) {
        p->drawText(QRect(x, y, w, kLineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(body).elidedText(line, Qt::ElideRight, w));
        y += kLineHeight;
    }
    p->restore();
}

ElectronicsTileView::ElectronicsTileView(const char* icon, QWidget* parent)
    : QListView(parent), model_(new ElectronicsTileModel(this)) {
    setModel(model_);
    setItemDelegate(new ElectronicsTileDelegate(icon, this));
    setFrameShape(QFrame::NoFrame);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(true);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // Where the style activates items on a single click, activated is emitted from inside the base
    // class's release handler. The "clicking" property marks that span; without it one click would
    // ask for the edit dialog twice.
    connect(this, &QListView::activated, this, [this](const QModelIndex& index) {
        // Enter on the current tile; a click is taken in mouseReleaseEvent.
        if (index.isValid() && !property("clicking").toBool()) emit editRequested(index.row());
    });
}

void ElectronicsTileView::mouseReleaseEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    setProperty("clicking", true);
    QListView::mouseReleaseEvent(event);
    setProperty("clicking", false);
    if (!index.isValid() || event->button() != Qt::LeftButton) return;
    const auto& tile = model_->tiles().at(index.row());
    // The event position and visualRect are both in viewport coordinates, so they compare
    // directly. On a tile that is not printable the same spot asks for the edit dialog.
    if (tile.printable && ElectronicsTileDelegate::printRect(visualRect(index)).contains(event->position().toPoint()))
        emit printRequested(index.row());
    else
        emit editRequested(index.row());
}

void ElectronicsTileView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex index = currentIndex();
    // Ctrl+P is consumed here even when the tile is not printable, so the base class does not see
    // it. The modifiers must match exactly: Ctrl+Shift+P goes on to the base class.
    if (index.isValid() && event->key() == Qt::Key_P && event->modifiers() == Qt::ControlModifier) {
        if (model_->tiles().at(index.row()).printable) emit printRequested(index.row());
        return;
    }
    QListView::keyPressEvent(event);
}

// ---------------------------------------------------------------- the list

ElectronicsRecordList::ElectronicsRecordList(const electronics_rules::TabTexts& texts, QWidget* parent)
    : QWidget(parent) {
    setObjectName(texts.key + QStringLiteral("RecordList"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The side stretches have factor 0 and the frame has 1, so the frame takes the whole width
    // until it reaches the maximum set in resizeEvent; what is left over then centres it.
    outer->addStretch(0);
    frame_ = new QWidget(this);
    outer->addWidget(frame_, 1);
    outer->addStretch(0);
    auto* v = new QVBoxLayout(frame_);
    v->setContentsMargins(0, 8, 0, 8);
    v->setSpacing(10);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(texts.sectionTitle, frame_);
    title->setObjectName(texts.key + QStringLiteral("SectionTitle"));
    setTextStyle(title, TextStyle::titleLarge, 800);
    title->setWordWrap(true);
    header->addWidget(title, 1);
    action_ = new AppButton(AppButton::Role::filled, texts.key + QStringLiteral("Action"), texts.actionLabel,
                            texts.key == QLatin1String("forms") ? "pencil" : "plus", frame_);
    connect(action_, &QPushButton::clicked, this, &ElectronicsRecordList::actionRequested);
    header->addWidget(action_);
    v->addLayout(header);

    // The workflow hint: a card tinted with the primary container colour.
    hint_ = new QFrame(frame_);
    hint_->setObjectName(texts.key + QStringLiteral("Hint"));
    const ColorTokens& t = currentTokens();
    // The rule names the object because QLabel is itself a QFrame: a plain QFrame selector would
    // give the labels inside the card the same background and rounding.
    hint_->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 14px; }")
                             .arg(hint_->objectName(), cssColor(t.primaryContainer)));
    auto* hintRow = new QHBoxLayout(hint_);
    hintRow->setContentsMargins(14, 12, 14, 12);
    hintRow->setSpacing(12);
    auto* hintIcon = new IconTile("lightbulb-outline", 36, 18, 20, hint_);
    hintIcon->setFill(t.primary);
    hintIcon->setIconColor(t.onPrimary);
    hintRow->addWidget(hintIcon, 0, Qt::AlignTop);
    auto* hintText = new QVBoxLayout;
    hintText->setSpacing(2);
    auto* hintTitle = new QLabel(texts.hintTitle, hint_);
    setTextStyle(hintTitle, TextStyle::bodyLarge, 800, TextTone::accent);
    hintTitle->setWordWrap(true);
    auto* hintLine = new QLabel(texts.hintText, hint_);
    setTextStyle(hintLine, TextStyle::bodyMedium, 500, TextTone::accent);
    hintLine->setWordWrap(true);
    hintText->addWidget(hintTitle);
    hintText->addWidget(hintLine);
    hintRow->addLayout(hintText, 1);
    v->addWidget(hint_);

    body_ = new ElectronicsPageStack(frame_);
    view_ = new ElectronicsTileView(texts.icon, body_);
    view_->setObjectName(texts.key + QStringLiteral("Tiles"));
    auto* emptyAction = new AppButton(AppButton::Role::filled, texts.key + QStringLiteral("EmptyAction"),
                                      texts.actionLabel, texts.key == QLatin1String("forms") ? "pencil" : "plus");
    connect(emptyAction, &QPushButton::clicked, this, &ElectronicsRecordList::actionRequested);
    empty_ = new EmptyState(texts.emptyTitle, texts.emptyMessage, texts.icon, emptyAction);
    empty_->setObjectName(texts.key + QStringLiteral("Empty"));
    auto* emptyCard = new AppCard(empty_, body_);
    auto* emptyPage = new QWidget(body_);
    auto* emptyLayout = new QVBoxLayout(emptyPage);
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    emptyLayout->addWidget(emptyCard);
    emptyLayout->addStretch(1);
    // The order fixes the page numbers: setTiles and showsEmptyState count on 0 being the tiles
    // and 1 the empty state. The list starts on 1 because it has no tiles yet.
    body_->addWidget(view_);
    body_->addWidget(emptyPage);
    body_->setCurrentIndex(1);
    v->addWidget(body_, 1);
}

void ElectronicsRecordList::setTiles(QList<electronics_rules::Tile> tiles) {
    // Read before the move below, after which the contents of `tiles` can't be relied on.
    const bool none = tiles.isEmpty();
    view_->tileModel()->setTiles(std::move(tiles));
    body_->setCurrentIndex(none ? 1 : 0);
}

bool ElectronicsRecordList::showsEmptyState() const { return body_->currentIndex() == 1; }

void ElectronicsRecordList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The limit follows the width of the window, not of this widget, and is worked out anew at
    // each resize.
    const int window = this->window() ? this->window()->width() : width();
    frame_->setMaximumWidth(electronics_rules::contentWidth(window));
}

}  // namespace qpos
