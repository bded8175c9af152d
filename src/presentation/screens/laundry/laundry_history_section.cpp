/*
 * Shows paged laundry orders as painted cards and reports which one the user chose. The delegate
 * lays out a card twice, once to measure it and once to paint it, and both passes share the badge
 * layout helpers, so the heights fit what is drawn. The section owns the list model, asks it for
 * further pages and then sets which of list, empty text and button are visible. Clicks and keys
 * end in the same signal, with the centre of the card as the place for the menu.
 */
#include "presentation/screens/laundry/laundry_history_section.h"

#include <algorithm>

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "presentation/screens/laundry/laundry_order_parts.h"
#include "utils/app_error.h"
#include "utils/app_formatters.h"
#include "utils/app_theme.h"
#include "viewmodels/laundry_history_list.h"
#include "viewmodels/laundry_order_rules.h"
#include "utils/log_categories.h"
#include "widgets/app_button.h"
#include "widgets/app_messenger.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace {

// Shared by contentHeight and paintContent: a card with one row of badges is 22 + 4 + 18 + 8 + 22
// = 74 high.
constexpr int kTitleHeight = 22;
constexpr int kLineHeight = 18;
constexpr int kBadgeHeight = 22;
constexpr int kBadgeGap = 6;

QFont pixelFont(int px, int weight) {
    QFont f;
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    return f;
}

QFont badgeFont() { return pixelFont(textSize(TextStyle::bodySmall), 700); }

// The text is centred, so the extra 16 leaves 8 on each side.
int badgeWidth(const QString& text) { return QFontMetrics(badgeFont()).horizontalAdvance(text) + 16; }

// A compact chip as laundry_ui::badge draws it: bold text in the tone's
// colour on a light tint of it.
void paintBadge(QPainter* p, const QRect& r, const QString& text, laundry_rules::Tone tone, const ColorTokens& t) {
    const QColor c = AppTheme::statusColor(t, laundry_ui::statusTone(tone));
    QColor fill = c;
    fill.setAlphaF(AppTheme::statusFillOpacity(t));
    QPainterPath pill;
    pill.addRoundedRect(QRectF(r), 8, 8);
    p->fillPath(pill, fill);
    p->setPen(c);
    p->setFont(badgeFont());
    p->drawText(r, Qt::AlignCenter, text);
}

// Where each badge goes in a row `width` wide, wrapping onto more lines as
// the card's badge row does; the rectangles are relative to the row's top left.
QList<QRect> badgeRects(const QList<laundry_rules::Badge>& badges, int width) {
    QList<QRect> out;
    int x = 0;
    int y = 0;
    for (const laundry_rules::Badge& b : badges) {
        // A badge wider than the row is cut down to the row's width; the 1 keeps the width
        // positive when the row has none.
        const int w = std::min(badgeWidth(b.text), std::max(1, width));
        // The test for x > 0 keeps a badge that fills the row from leaving an empty line above it.
        // In a row 200 wide, badges of 90, 80 and 60 start at 0, 96 and, since 182 + 60 is over
        // 200, at 0 again with y = 28.
        if (x > 0 && x + w > width) {
            x = 0;
            y += kBadgeHeight + kBadgeGap;
        }
        out << QRect(x, y, w, kBadgeHeight);
        x += w + kBadgeGap;
    }
    return out;
}

// The last badge is on the lowest line. QRect::bottom() is the last pixel inside, so two lines
// give 49 + 1 = 50, which is 22 + 6 + 22.
int badgeRowsHeight(const QList<QRect>& rects) { return rects.isEmpty() ? 0 : rects.last().bottom() + 1; }

}  // namespace

// The time is fixed for the delegate's life, so measuring and painting a card work from the same
// badges; a hide badge does not move on with the clock.
LaundryHistoryCardDelegate::LaundryHistoryCardDelegate(int autoRemoveMinutes, QDateTime now, QObject* parent)
    : CardDelegate(parent), autoRemoveMinutes_(autoRemoveMinutes), now_(std::move(now)) {}

// Must be given the width that paintContent gets as its content, or the badges wrap differently
// and overrun the card. Without a matching model or row it assumes one line of badges.
int LaundryHistoryCardDelegate::contentHeight(const QModelIndex& index, int width) const {
    const auto* model = qobject_cast<const LaundryHistoryListModel*>(index.model());
    int badges = kBadgeHeight;
    if (model && index.row() < model->rowCount())
        badges = badgeRowsHeight(
            badgeRects(laundry_rules::cardBadges(model->orderAt(index.row()), autoRemoveMinutes_, now_), width));
    return kTitleHeight + 4 + kLineHeight + 8 + badges;
}

void LaundryHistoryCardDelegate::paintContent(QPainter* p, const QRect& content, const QModelIndex& index,
                                              const ColorTokens& t, bool) const {
    const auto* model = qobject_cast<const LaundryHistoryListModel*>(index.model());
    // orderAt is called only for a row the model still has.
    if (!model || index.row() >= model->rowCount()) return;
    const LaundryOrder& order = model->orderAt(index.row());
    p->save();
    p->setRenderHint(QPainter::Antialiasing);

    const QString pay = laundry_rules::paymentLabel(order.paymentStatus);
    const int payWidth = badgeWidth(pay);
    // The + 1 puts the badge flush with the right edge: with content from 0 to 299 and a badge 60
    // wide it covers 240 to 299, and the title gets 240 - 8 = 232.
    const QRect payRect(content.right() - payWidth + 1, content.top(), payWidth, kBadgeHeight);
    paintBadge(p, payRect, pay, laundry_rules::paymentTone(order.paymentStatus), t);

    const QFont title = pixelFont(15, 800);
    p->setFont(title);
    p->setPen(t.onSurface);
    const QRect titleRect(content.left(), content.top(), std::max(0, payRect.left() - 8 - content.left()),
                          kTitleHeight);
    p->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(title).elidedText(order.orderNumber + QStringLiteral(" \u2022 ") + order.customerName,
                                               Qt::ElideRight, titleRect.width()));

    const QFont line = pixelFont(13, 400);
    p->setFont(line);
    p->setPen(mutedText(t));
    const QRect lineRect(content.left(), titleRect.bottom() + 1 + 4, content.width(), kLineHeight);
    const QString service = order.serviceName + QStringLiteral(" \u2022 ") + AppFormatters::quantity(order.quantity) +
                            QLatin1Char(' ') + laundry_rules::quantityUnit(order.quantityType);
    p->drawText(lineRect, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(line).elidedText(service, Qt::ElideRight, lineRect.width()));

    // Starts 52 below the top of the content, the sum contentHeight adds before its badges; the
    // rectangles are relative to this point.
    const QPoint origin(content.left(), lineRect.bottom() + 1 + 8);
    const QList<laundry_rules::Badge> badges = laundry_rules::cardBadges(order, autoRemoveMinutes_, now_);
    const QList<QRect> rects = badgeRects(badges, content.width());
    for (int i = 0; i < badges.size(); ++i)
        paintBadge(p, rects.at(i).translated(origin), badges.at(i).text, badges.at(i).tone, t);
    p->restore();
}

LaundryHistorySection::LaundryHistorySection(LaundryHistoryListModel* model, LaundryHistoryCardDelegate* delegate,
                                             const QString& objectName, const QString& emptyText, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(objectName);
    // From here the model is deleted with the section, so a caller must not delete it.
    model_->setParent(this);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);

    list_ = new MobileCardList(this);
    list_->setObjectName(objectName + QStringLiteral("List"));
    // The badges wrap by width: the cards differ in height, and a new width
    // gives them new heights (the event filter refits the list).
    list_->setUniformItemSizes(false);
    list_->setResizeMode(QListView::Adjust);
    list_->setCardDelegate(delegate);
    list_->setFitToContents(true);
    list_->setModel(model_);
    list_->viewport()->setCursor(Qt::PointingHandCursor);
    // Installed on the list itself, which receives both the key presses and the resize that
    // eventFilter looks for.
    list_->installEventFilter(this);
    v->addWidget(list_);

    empty_ = themedLabel(emptyText, TextStyle::bodyMedium, 400, true, this);
    empty_->setObjectName(objectName + QStringLiteral("Empty"));
    empty_->setWordWrap(true);
    v->addWidget(empty_);

    more_ = new AppButton(AppButton::Role::text, objectName + QStringLiteral("More"), QStringLiteral("Load More"),
                          "chevron-down", this);
    v->addWidget(more_, 0, Qt::AlignLeft);

    connect(more_, &QPushButton::clicked, this, &LaundryHistorySection::loadMore);
    // Uses the centre of the card, not the mouse position, so the menu opens at the same place as
    // from the keyboard.
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (!index.isValid()) return;
        const QPoint at = list_->viewport()->mapToGlobal(list_->visualRect(index).center());
        emit orderChosen(model_->orderAt(index.row()), at);
    });
    refresh();
}

// An AppError carries a text meant for the user and is shown as it is; another exception is
// written to the log and shown as a general sentence. The refresh runs in both cases, so the
// button follows what the model says is left.
void LaundryHistorySection::loadMore() {
    try {
        model_->loadMore();
    } catch (const std::exception& e) {
        const auto* app = dynamic_cast<const AppError*>(&e);
        if (!app) qCWarning(lcUi).noquote() << QStringLiteral("More laundry history could not be loaded") << e.what();
        AppMessenger::showMessage(app ? app->message() : QStringLiteral("More laundry history could not be loaded. Try again; if it keeps failing, the log says why."), true);
    }
    refresh();
}

void LaundryHistorySection::refresh() {
    const bool any = model_->rowCount() > 0;
    list_->setVisible(any);
    // A section given no empty text shows nothing in place of the list.
    empty_->setVisible(!any && !empty_->text().isEmpty());
    more_->setVisible(model_->hasMore());
}

bool LaundryHistorySection::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::Resize) {
        auto* resize = static_cast<QResizeEvent*>(event);
        // Only a new width counts: refitting changes the list's height, and answering that too
        // would start another refit. The filter runs before the list handles the resize, so the
        // work waits for the event loop; with list_ as context it is dropped if the list is gone.
        if (resize->oldSize().width() != resize->size().width())
            QTimer::singleShot(0, list_, [list = list_] { list->setFitToContents(true); });
    }
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const QModelIndex current = list_->currentIndex();
        // Returning true keeps the list from handling the key as well. Without a current card the
        // key goes on to the list.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && current.isValid()) {
            emit orderChosen(model_->orderAt(current.row()),
                             list_->viewport()->mapToGlobal(list_->visualRect(current).center()));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace qpos
