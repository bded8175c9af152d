/*
 * Draws the board that customers watch: cards for the tickets being served, panels for waiting and
 * completed tickets, and an announcement band. The constructor lays out the heading and exit
 * button once, and these stay for the life of the view. setTickets() sorts a loaded list into
 * three stored lists through the queueing rules, then calls rebuild(), which discards the whole
 * content widget and makes a new one from those lists. The number accessors read the same lists,
 * so they match what is on screen. The layout and the heading's object name must exist before the
 * first rebuild(), which looks both up.
 */
#include "presentation/screens/queueing/queueing_tv_view.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "widgets/app_button.h"
#include "widgets/banner.h"
#include "widgets/section_card.h"
#include "widgets/status_pill.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

namespace qpos {

using namespace queueing;

namespace {

QLabel* plain(const QString& text, TextStyle style, int weight, TextTone tone, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    setTextStyle(l, style, weight, tone);
    return l;
}

// A serving ticket: number and customer at the left, counter at the right,
// on the blue diagonal gradient.
class TvServingCard : public QWidget {
public:
    // The aspect is a divisor in heightForWidth(), so it must not be zero.
    TvServingCard(const TicketView& t, double aspect, QWidget* parent) : QWidget(parent), aspect_(aspect) {
        setObjectName(QStringLiteral("queueTvServingCard"));
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(24, 16, 24, 16);
        auto* left = new QVBoxLayout;
        left->setSpacing(4);
        left->addWidget(plain(t.number, TextStyle::displayMedium, 800, TextTone::onBand, this));
        auto* name = plain(t.customerName, TextStyle::bodyLarge, 500, TextTone::onBand, this);
        // Ignored drops the label's own width from the layout's sums, so a long customer name is
        // cut off instead of widening the card and its grid column.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        left->addWidget(name);
        h->addLayout(left, 1);
        // Stretch 0 against the left column's 1 leaves the counter at its natural width and gives
        // the rest to the number and name.
        h->addWidget(plain(t.counterName, TextStyle::headlineSmall, 800, TextTone::onBand, this), 0,
                     Qt::AlignRight | Qt::AlignVCenter);
        setMinimumHeight(110);
    }
    bool hasHeightForWidth() const override { return true; }
    // Width divided by aspect, cut to a whole number, with a floor of 110. With an aspect of 2, a
    // width of 300 gives 150, while 200 gives 100 and is raised to 110.
    int heightForWidth(int w) const override { return std::max(110, int(w / aspect_)); }

protected:
    // Qt paints a parent before its children, so the gradient lies behind the labels. NoPen keeps
    // the default black outline off the rounded edge.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(rect().topLeft(), rect().bottomRight());
        // The same in both themes: the card reads as the board's call.
        const ColorTokens& t = AppTheme::tokens(false);
        g.setColorAt(0, t.serving);
        g.setColorAt(1, t.primary);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(QRectF(rect()), 24, 24);
    }

private:
    double aspect_;
};

// Builds one titled panel with a row per ticket, in the order given, or the empty text when there
// are none. The name becomes the panel's object name.
QWidget* listPanel(const QString& title, const QList<TicketView>& tickets, const QString& empty, const char* name,
                   QWidget* parent) {
    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    for (const TicketView& ticket : tickets) {
        auto* row = new QWidget(body);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(10);
        // The badge shows the first character of the number, so "B014" gives "B"; an empty number
        // gives a blank badge.
        QLabel* badge = statusPill(ticket.number.left(1), StatusTone::primary, row);
        badge->setFixedSize(36, 36);
        badge->setAlignment(Qt::AlignCenter);
        h->addWidget(badge);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(plain(ticket.number, TextStyle::bodyLarge, 800, TextTone::onSurface, row));
        texts->addWidget(plain(ticket.serviceName, TextStyle::bodySmall, 400, TextTone::muted, row));
        h->addLayout(texts, 1);
        h->addWidget(plain(ticket.priority, TextStyle::bodySmall, 600, TextTone::muted, row));
        v->addWidget(row);
    }
    if (tickets.isEmpty()) {
        auto* e = plain(empty, TextStyle::bodyMedium, 500, TextTone::muted, body);
        e->setAlignment(Qt::AlignCenter);
        e->setMinimumHeight(100);
        v->addWidget(e);
    }
    // Takes up the spare height, so a few rows stay packed at the top instead of spreading over
    // the panel.
    v->addStretch(1);
    auto* panel = new SectionCard(title, body, nullptr, true, true, parent);
    panel->setObjectName(QString::fromLatin1(name));
    return panel;
}

QStringList numbers(const QList<TicketView>& list) {
    QStringList out;
    for (const auto& t : list) out << t.number;
    return out;
}

}  // namespace

QueueTvView::QueueTvView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("queueTvView"));
    // paintEvent() reads the colours afresh each time, so a repaint is enough to change the
    // background.
    onThemeChanged(this, [this](bool) { update(); });
    auto* v = new QVBoxLayout(this);
    v->setSpacing(16);
    auto* top = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("NOW SERVING"), this);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title->setObjectName(QStringLiteral("queueTvTitle"));
    top->addWidget(title, 1);
    exit_ = new AppButton(AppButton::Role::icon, QStringLiteral("queueTvExitButton"), QStringLiteral("Exit TV Mode"),
                          "close", this);
    top->addWidget(exit_);
    v->addLayout(top);
    connect(exit_, &QPushButton::clicked, this, &QueueTvView::exitRequested);
    rebuild();
}

// Replaces all three lists, so callers pass the full set of tickets and not just the changes. The
// mobile flag is stored too, because it decides the margin, heading style, columns and card
// aspect.
void QueueTvView::setTickets(const QList<TicketView>& tickets, bool mobile) {
    serving_ = tvServing(tickets);
    waiting_ = tvWaiting(tickets);
    completed_ = tvCompleted(tickets);
    mobile_ = mobile;
    rebuild();
}

QStringList QueueTvView::servingNumbers() const { return numbers(serving_); }
QStringList QueueTvView::waitingNumbers() const { return numbers(waiting_); }
QStringList QueueTvView::completedNumbers() const { return numbers(completed_); }

void QueueTvView::rebuild() {
    // The cast is unchecked and relies on the constructor installing a QVBoxLayout; change both
    // together.
    auto* v = static_cast<QVBoxLayout*>(layout());
    const int margin = tvMargin(mobile_);
    v->setContentsMargins(margin, margin, margin, margin);
    if (auto* title = findChild<QLabel*>(QStringLiteral("queueTvTitle")))
        setTextStyle(title, mobile_ ? TextStyle::headlineLarge : TextStyle::displayMedium, 800);
    if (content_) {
        // deleteLater() waits for the event loop, so the old content is hidden first; otherwise it
        // would share the layout with its replacement until then.
        content_->hide();
        content_->deleteLater();
    }
    content_ = new QWidget(this);
    auto* c = new QVBoxLayout(content_);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(16);

    auto* scroll = new QScrollArea(content_);
    scroll->setObjectName(QStringLiteral("queueTvServing"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* grid = new QWidget(scroll);
    auto* g = new QGridLayout(grid);
    g->setContentsMargins(0, 0, 0, 0);
    g->setSpacing(16);
    // Must be above zero, as it divides below. Cards fill row by row: with 3 columns, the fifth
    // ticket (i = 4) lands in row 1, column 1.
    const int columns = tvColumns(mobile_);
    for (int i = 0; i < serving_.size(); ++i)
        g->addWidget(new TvServingCard(serving_.at(i), tvCardAspect(mobile_), grid), i / columns, i % columns);
    // Equal stretch on every column, used or not, keeps a lone card one column wide.
    for (int col = 0; col < columns; ++col) g->setColumnStretch(col, 1);
    if (serving_.isEmpty()) {
        auto* none = plain(QStringLiteral("No tickets are being served"), TextStyle::titleLarge, 600, TextTone::muted, grid);
        none->setAlignment(Qt::AlignCenter);
        g->addWidget(none, 0, 0, 1, columns);
    }
    // Gives spare height to an empty row below the cards. With 4 tickets in 3 columns, (4 + 2) / 3
    // is 2, so row 3 stretches while rows 0 and 1 hold cards. With no tickets the quotient is 0,
    // and the + 1 keeps the stretch off row 0, where the message sits.
    g->setRowStretch(int((serving_.size() + columns - 1) / columns) + 1, 1);
    scroll->setWidget(grid);
    // Stretch 2 here against 1 for the lists gives the serving area about twice their share of the
    // height; the band keeps its own.
    c->addWidget(scroll, 2);

    auto* lists = new QHBoxLayout;
    lists->setSpacing(16);
    lists->addWidget(listPanel(QStringLiteral("WAITING"), waiting_, QStringLiteral("No waiting customers"),
                               "queueTvWaiting", content_),
                     1);
    lists->addWidget(listPanel(QStringLiteral("COMPLETED"), completed_, QStringLiteral("No completed queues"),
                               "queueTvCompleted", content_),
                     1);
    c->addLayout(lists, 1);

    auto* band =
        new Banner(Banner::Kind::warning, QStringLiteral("Please prepare your ticket number and proceed when called."),
                   content_);
    band->textLabel()->setObjectName(QStringLiteral("queueTvAnnouncement"));
    band->textLabel()->setAlignment(Qt::AlignCenter);
    setTextStyle(band->textLabel(), TextStyle::bodyLarge, 700);
    c->addWidget(band);
    v->addWidget(content_, 1);
    update();
}

// Dark themes use the page background and light ones the icon button background.
void QueueTvView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const ColorTokens& t = currentTokens();
    p.fillRect(rect(), t.dark ? t.background : t.iconButtonBackground);
}

}  // namespace qpos
