/*
 * Builds the kitchen board's order ticket, its details sheet and the printing of its kitchen
 * ticket. The card lays its content out once in the constructor; after that only refreshTime
 * changes its texts, and the overdue flag it keeps decides the border. Mouse handlers turn a long
 * press followed by movement into a drag that carries only the order id, and the stage column that
 * takes the drop performs the move. Button clicks go out through the callbacks in the card's
 * actions. Printing runs through callbacks given to the printer service, so the code there works
 * on copies of what it needs.
 */
#include "presentation/screens/kitchen/kitchen_order_card.h"

#include <QApplication>
#include <QDateTime>
#include <QDrag>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

#include "services/thermal_printer_service.h"
#include "viewmodels/kitchen_order_rules.h"
#include "viewmodels/route_catalog.h"
#include "widgets/app_button.h"
#include "widgets/icons.h"
#include "widgets/info_chip.h"
#include "widgets/status_pill.h"
#include "widgets/surface.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace kr = kitchen_rules;

namespace {

// The object name is set only when one is given, so the customer chip stays unnamed while the
// priority chip can be looked up by order id.
QLabel* chip(const QString& text, StatusTone tone, QWidget* parent, const QString& name = {}) {
    QLabel* label = statusPill(text, tone, parent, PillSize::small);
    if (!name.isEmpty()) label->setObjectName(name);
    return label;
}

QLabel* text(const QString& value, TextStyle style, int weight, bool muted, QWidget* parent) {
    auto* label = themedLabel(value, style, weight, muted, parent);
    label->setWordWrap(true);
    return label;
}

}  // namespace

// Builds the rows from top to bottom. The timer icon, elapsed label and countdown label must exist
// before the refreshTime call at the end, which writes to them without a null check.
KdsOrderCard::KdsOrderCard(const TransactionBundle& order, Actions actions, bool compact, const QDateTime& now,
                           QWidget* parent)
    : QFrame(parent), order_(order), actions_(std::move(actions)), compact_(compact) {
    const QString id = order.transaction.id;
    setObjectName(QStringLiteral("kdsOrderCard_") + id);
    setAttribute(Qt::WA_StyledBackground, true);
    auto* column = new QVBoxLayout(this);
    const int gap = compact ? 6 : 10;
    column->setContentsMargins(compact ? 10 : 14, compact ? 10 : 14, compact ? 10 : 14, compact ? 10 : 14);
    column->setSpacing(gap);

    auto* heading = new QHBoxLayout;
    heading->addWidget(text(QStringLiteral("#") + kr::displayNumber(order.transaction.invoiceNumber),
                            TextStyle::titleLarge, 800, false, this),
                       1);
    auto* timeChip = new QWidget(this);
    auto* timeRow = new QHBoxLayout(timeChip);
    timeRow->setContentsMargins(0, 0, 0, 0);
    timeRow->setSpacing(4);
    timerIcon_ = new IconLabel("timer", 16, timeChip);
    elapsed_ = new QLabel(timeChip);
    elapsed_->setObjectName(QStringLiteral("kdsElapsed_") + id);
    timeRow->addWidget(timerIcon_);
    timeRow->addWidget(elapsed_);
    heading->addWidget(timeChip);
    column->addLayout(heading);

    countdown_ = new QLabel(this);
    countdown_->setObjectName(QStringLiteral("kdsCountdown_") + id);
    setTextStyle(countdown_, TextStyle::bodySmall, 600, TextTone::muted);
    // Starts hidden so the row takes no space; refreshTime shows it as soon as it is passed a
    // number of seconds.
    countdown_->hide();
    column->addWidget(countdown_);

    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    const QString priority = kr::priorityFor(order);
    chips->addWidget(chip(priority, kr::priorityTone(priority), this, QStringLiteral("kdsPriority_") + id));
    chips->addWidget(new InfoChip(kr::orderTypeLabel(order.transaction.orderType), this));
    // A missing name and one made only of spaces are treated alike: no chip. The notes below
    // follow the same rule.
    const QString customer = order.transaction.customerName.value_or(QString());
    if (!customer.trimmed().isEmpty()) chips->addWidget(chip(customer, StatusTone::primary, this));
    chips->addStretch(1);
    column->addLayout(chips);

    const QString notes = order.transaction.notes.value_or(QString());
    if (!notes.trimmed().isEmpty()) {
        auto* n = text(notes, TextStyle::bodyMedium, 700, false, this);
        // Caps the notes at about two lines: with a line spacing of 20 the limit is 44 pixels, and
        // longer notes are cut off rather than stretching the card.
        n->setMaximumHeight(n->fontMetrics().lineSpacing() * 2 + 4);
        n->setObjectName(QStringLiteral("kdsNotes_") + id);
        column->addWidget(n);
    }

    const kr::CardItems items = kr::cardItems(order, compact);
    // Collects the same texts as the labels, in display order, for the itemLines property. A new
    // kind of line must be added to both, or the property no longer matches what the card shows.
    QStringList shownLines;
    for (const kr::CardItem& item : items.items) {
        auto* title = new QLabel(item.title, this);
        setTextStyle(title, TextStyle::bodyLarge, 700);
        column->addWidget(title);
        shownLines << item.title;
        for (const QString& v : item.variants) {
            auto* line = new QLabel(v, this);
            setTextStyle(line, TextStyle::bodySmall, 400, TextTone::muted);
            line->setContentsMargins(14, 0, 0, 0);
            column->addWidget(line);
            shownLines << v;
        }
    }
    if (!items.more.isEmpty()) {
        auto* more = new QLabel(items.more, this);
        more->setObjectName(QStringLiteral("kdsMore_") + id);
        setTextStyle(more, TextStyle::bodySmall, 600, TextTone::primary);
        column->addWidget(more);
        shownLines << items.more;
    }
    setProperty("itemLines", shownLines);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    auto* view =
        new AppButton(AppButton::Role::outlined, QStringLiteral("kdsView_") + id, QStringLiteral("View"), "eye", this);
    auto* print = new AppButton(AppButton::Role::outlined, QStringLiteral("kdsPrint_") + id, QStringLiteral("Print"),
                                "printer", this);
    // The callback is tested at click time because calling an empty std::function throws.
    connect(view, &QPushButton::clicked, this, [this] {
        if (actions_.onView) actions_.onView();
    });
    connect(print, &QPushButton::clicked, this, [this] {
        if (actions_.onPrint) actions_.onPrint();
    });
    buttons->addWidget(view, 1);
    buttons->addWidget(print, 1);
    column->addLayout(buttons);
    // The advance button takes a row of its own so a narrow column never cuts it.
    if (actions_.onAdvance) {
        // Built only when an advance action was supplied, which is why the drag copy has no such
        // button. The label comes from the kitchen status at construction and is not updated
        // later.
        auto* advance = new AppButton(AppButton::Role::filled, QStringLiteral("kdsAdvance_") + id,
                                      kr::nextLabel(order.transaction.kitchenStatus), "arrow-right", this);
        connect(advance, &QPushButton::clicked, this, [this] {
            if (actions_.onAdvance) actions_.onAdvance();
        });
        column->addWidget(advance);
    }
    // The key built in refreshTime holds two separators even when its texts are empty, so it
    // differs from a still empty timeKey_ and this first call fills the labels.
    refreshTime(now, std::nullopt);
    // refreshTime restyles the border only when the overdue flag flips, so a ticket whose flag did
    // not change would have no border without this call.
    applyBorder();
}

QString KdsOrderCard::elapsedText() const { return elapsed_->text(); }

// Joins the three visible inputs into one key and returns false, touching no widget, when it
// equals the last one. An overdue order with 5 seconds left gives the elapsed text followed by
// "|1|Completes in 5s". Returns true when the card was updated, so a caller can count real
// refreshes.
bool KdsOrderCard::refreshTime(const QDateTime& now, std::optional<int> readySecondsLeft) {
    const QString elapsed = kr::elapsed(order_, now);
    const bool overdue = kr::isOverdue(order_, now);
    // Tests whether a value is present, not whether it is nonzero, so 0 still shows "Completes in
    // 0s".
    const QString countdown = readySecondsLeft ? QStringLiteral("Completes in %1s").arg(*readySecondsLeft) : QString();
    const QString key = elapsed + QLatin1Char('|') + (overdue ? u'1' : u'0') + QLatin1Char('|') + countdown;
    if (key == timeKey_) return false;
    timeKey_ = key;
    elapsed_->setText(elapsed);
    timerIcon_->setIcon(overdue ? "timer-off" : "timer");
    setTextTone(timerIcon_, overdue ? TextTone::error : TextTone::muted);
    countdown_->setText(countdown);
    countdown_->setVisible(!countdown.isEmpty());
    if (overdue != overdue_) {
        overdue_ = overdue;
        applyBorder();
    }
    return true;
}

void KdsOrderCard::applyBorder() {
    // Past its time the ticket is marked in the error red, else edged in its priority's tone.
    setSurface(this, overdue_ ? Surface::marked(StatusTone::error)
                              : Surface::accented(kr::priorityTone(kr::priorityFor(order_))));
    setProperty("overdue", overdue_);
}

// Remembers where and when the left button went down. In pressedMs_ a negative value means that no
// press is pending.
void KdsOrderCard::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressAt_ = event->position().toPoint();
        pressedMs_ = QDateTime::currentMSecsSinceEpoch();
    }
    QFrame::mousePressEvent(event);
}

// No timer is involved: holding still never starts a drag, the first movement after the hold time
// does. Distance is the sum of both axes, so 6 pixels right and 5 down count as 11.
void KdsOrderCard::mouseMoveEvent(QMouseEvent* event) {
    // A drag starts after a long press only, so a scroll or a tap never moves an order.
    if (pressedMs_ >= 0 && (event->buttons() & Qt::LeftButton) &&
        QDateTime::currentMSecsSinceEpoch() - pressedMs_ >= kLongPressMs &&
        (event->position().toPoint() - pressAt_).manhattanLength() >= QApplication::startDragDistance()) {
        // Cleared first because startDrag blocks in its own event loop, and the press must not
        // start a second drag. The return matters too: the card may have been deleted by then, so
        // no member may be touched after startDrag.
        pressedMs_ = -1;
        startDrag();
        return;
    }
    QFrame::mouseMoveEvent(event);
}

void KdsOrderCard::mouseReleaseEvent(QMouseEvent* event) {
    pressedMs_ = -1;
    QFrame::mouseReleaseEvent(event);
}

// The drag object takes ownership of the mime data. The result of exec is ignored, since moving
// the order is the drop target's work.
void KdsOrderCard::startDrag() {
    auto* mime = new QMimeData;
    mime->setData(kKitchenOrderMime, order_.transaction.id.toUtf8());
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    // A raised compact copy follows the pointer; the card in place is faded.
    KdsOrderCard copy(order_, {}, true, QDateTime::currentDateTime());
    // Three quarters of the card's width but at least 220: a 400 wide card gives 300, a 240 wide
    // one gives 220 instead of 180.
    copy.resize(std::max(220, width() * 3 / 4), copy.sizeHint().height());
    drag->setPixmap(copy.grab());
    // Scales the press point like the width, so a press at (120, 40) holds the copy at (90, 30).
    drag->setHotSpot(pressAt_ * 3 / 4);
    auto* faded = new QGraphicsOpacityEffect(this);
    faded->setOpacity(0.4);
    setGraphicsEffect(faded);
    // A drop can rebuild the board and delete this card while exec is still running; the guarded
    // pointer then becomes null and the effect is left alone. Otherwise clearing the effect also
    // deletes it and restores the card.
    QPointer<KdsOrderCard> self(this);
    drag->exec(Qt::MoveAction);
    if (self) self->setGraphicsEffect(nullptr);
}

// Returns a widget without a parent, so the caller must take ownership. It walks the order's items
// directly and has no compact form, so nothing is folded into a "more" line as on the card.
QWidget* makeOrderDetailsSheet(const TransactionBundle& order, std::function<void()> onPrint) {
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("kdsOrderDetailsSheet"));
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(10);
    auto* heading = new QHBoxLayout;
    heading->addWidget(themedLabel(QStringLiteral("Order #") + kr::displayNumber(order.transaction.invoiceNumber),
                                   TextStyle::titleLarge, 800, false, sheet),
                       1);
    auto* print = new AppButton(AppButton::Role::filled, QStringLiteral("kdsDetailsPrint"), QStringLiteral("Print"),
                                "printer", sheet);
    QObject::connect(print, &QPushButton::clicked, sheet, [onPrint] {
        if (onPrint) onPrint();
    });
    heading->addWidget(print);
    column->addLayout(heading);
    for (const auto& [label, value] : kr::detailRows(order)) {
        auto* row = new QHBoxLayout;
        auto* l = themedLabel(label, TextStyle::bodyMedium, 600, true, sheet);
        l->setFixedWidth(96);
        auto* v = themedLabel(value, TextStyle::bodyMedium, 500, false, sheet);
        // The object name contains the row's label, so rewording a label also changes the name
        // used to find its value.
        v->setObjectName(QStringLiteral("kdsDetail_") + label);
        v->setWordWrap(true);
        row->addWidget(l);
        row->addWidget(v, 1);
        column->addLayout(row);
    }
    auto* divider = new QFrame(sheet);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    column->addWidget(themedLabel(QStringLiteral("Items"), TextStyle::titleMedium, 700, false, sheet));
    QStringList lines;
    for (const TransactionItem& item : order.items) {
        const QString title = kr::itemTitle(item);
        auto* t = themedLabel(title, TextStyle::bodyLarge, 700, false, sheet);
        column->addWidget(t);
        const QStringList variants = kr::variantLinesFor(item);
        if (!variants.isEmpty())
            column->addWidget(themedLabel(variants.join(QLatin1Char('\n')), TextStyle::bodySmall, 400, true, sheet));
        // Variants share one label on screen but stay separate entries here: an item with two
        // variants adds three lines.
        lines << title << variants;
    }
    sheet->setProperty("itemLines", lines);
    column->addStretch(1);
    return sheet;
}

// Returns without any message when there are no settings, no printer or no page. Otherwise the
// service gets three callbacks: one makes the ticket lines, one offers the printer setup, one
// reports the outcome.
void KitchenTicketPrint::run(QWidget* page, const TransactionBundle& order) const {
    const std::optional<StoreSettings> s = settings ? settings() : std::nullopt;
    if (!s || !printer) return;
    if (!page) return;
    QPointer<QWidget> shown(page);
    // The callbacks hold this copy instead of the object itself, so they stay valid if they run
    // after it is gone.
    const KitchenTicketPrint how = *this;
    printer->printWhenConnected(
        page, *s,
        [how, settings = *s, order] {
            // The time is read when the lines are requested, not when run was called.
            return kr::ticketLines(settings, order, how.now ? how.now() : QDateTime::currentDateTime());
        },
        [how, shown] {
            if (!how.ask) return;
            const int chosen = how.ask(shown, QStringLiteral("Printer Setup"),
                                       QStringLiteral("Printer is not configured on this device."),
                                       {QStringLiteral("Cancel"), QStringLiteral("Set Up Printer")});
            // 1 is the position of "Set Up Printer" in the list above, so the order of the choices
            // must not change alone. Other answers do nothing.
            if (chosen == 1 && how.openRoute) how.openRoute(routes::printerSetup);
        },
        [how](bool printed) {
            if (how.notify) how.notify(printed ? kr::kPrinted : kr::kPrintFailed);
        });
}

}  // namespace qpos
