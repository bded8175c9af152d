/*
 * Shows the queueing page as a stack of four pages (loading, error, command centre, TV view) and
 * keeps it in step with one view model. User actions that change the queue go to the view model;
 * its changed signal leads to refresh(), which picks the page and, for the command centre, builds
 * the whole content widget again from current data. The builders share key_, the column counts
 * worked out from the window width, so it has to be set before they run. buildSections() also
 * refills lists_ and sectionTitles_, which the accessors read. Nothing is loaded until the screen
 * is first shown.
 */
#include "presentation/screens/queueing/queueing_system_screen.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "presentation/screens/queueing/queueing_sheets.h"
#include "presentation/screens/queueing/queueing_ticket_list.h"
#include "presentation/screens/queueing/queueing_tv_view.h"
#include "utils/clock.h"
#include "utils/responsive.h"
#include "viewmodels/queueing_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/app_card.h"
#include "widgets/glyph_combo_box.h"
#include "widgets/icons.h"
#include "widgets/modal_panel.h"
#include "widgets/section_card.h"
#include "widgets/state_views.h"
#include "widgets/status_pill.h"
#include "widgets/surface.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

namespace qpos {

using namespace queueing;

namespace {

// A round glyph on a wash of its tone.
QWidget* circleIcon(const char* icon, StatusTone tone, qreal tint, int side, QWidget* parent) {
    auto* tile = new IconTile(icon, side, side / 2.0, side / 2, parent);
    tile->setTone(tone, tint);
    return tile;
}

// A grid of equal columns with gaps of kGap.
QGridLayout* cardGrid(QWidget* host, int columns) {
    // Stretch is set on each column whether or not a card lands in it, so a last row that is only
    // partly filled keeps the card width of the rows above. The callers divide by the same column
    // count to place cards, so it must be at least 1.
    auto* g = new QGridLayout(host);
    g->setContentsMargins(0, 0, 0, 0);
    g->setHorizontalSpacing(kGap);
    g->setVerticalSpacing(kGap);
    for (int c = 0; c < columns; ++c) g->setColumnStretch(c, 1);
    return g;
}

// A service card: a tap (or Space/Enter) chooses its service as the filter.
class ServiceCard : public QFrame {
public:
    // The card is a snapshot: selection and waiting count are fixed here, and a change in either
    // appears only when the command centre is rebuilt with new cards.
    ServiceCard(const QString& name, const ServiceView& s, bool selected, int waiting, std::function<void()> tap,
                QWidget* parent)
        : QFrame(parent), tap_(std::move(tap)) {
        setObjectName(name);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(s.name);
        setProperty("selected", selected);
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(12, 10, 12, 10);
        h->setSpacing(10);
        h->addWidget(circleIcon(s.icon, s.tone, 0.18, 38, this));
        auto* title = themedLabel(s.name, TextStyle::bodyLarge, 700, false, this);
        title->setWordWrap(false);
        // The ignored width hint keeps a long service name from widening its grid column; the
        // label takes whatever room the icon and the pill leave.
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        h->addWidget(title, 1);
        h->addWidget(statusPill(QString::number(waiting), s.tone, this));
        setSurface(this, selected ? Surface::marked(s.tone) : Surface::card);
    }

protected:
    // Acts on release, and only inside the card, so a press can be cancelled by sliding off before
    // letting go. The tap can lead to a rebuild that replaces this card, so nothing here touches
    // members after tap_().
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tap_();
    }
    // Keys other than the three that activate the card go on to QFrame, which keeps Tab and the
    // page's own shortcuts working while a card has the focus.
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return tap_();
        QFrame::keyPressEvent(e);
    }

private:
    std::function<void()> tap_;
};

}  // namespace

// Creates the four pages once; later changes only switch between them or replace the content of
// the scroll area. deps.queue must not be null, because queue() dereferences it and the final
// refresh() already reads from it.
QueueingSystemScreen::QueueingSystemScreen(Dependencies deps, QWidget* parent)
    : PageScaffold(QStringLiteral("Queueing System"), true, parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("queueingSystemScreen"));
    connect(appBar(), &AppBar::backRequested, this, [this] {
        // The close callback is optional; without one the back button does nothing here.
        if (deps_.close) deps_.close();
    });
    refresh_ = new AppButton(AppButton::Role::icon, QStringLiteral("queueRefreshButton"), QStringLiteral("Refresh"),
                             "refresh", appBar());
    tvToggle_ = new AppButton(AppButton::Role::icon, QStringLiteral("queueTvToggle"), QStringLiteral("TV Mode"),
                              "television", appBar());
    appBar()->actions()->addWidget(refresh_);
    appBar()->actions()->addWidget(tvToggle_);
    connect(refresh_, &QPushButton::clicked, this, [this] { reload(); });
    // Only the view model's flag is flipped. The page and this button's own label follow in
    // refresh(), so TV mode has a single source of truth.
    connect(tvToggle_, &QPushButton::clicked, this, [this] { queue().setTvMode(!queue().tvMode()); });

    body()->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    stack_->setObjectName(QStringLiteral("queueBody"));
    loading_ = new LoadingView(QStringLiteral("Loading queueing data..."), stack_);
    stack_->addWidget(loading_);

    error_ = new QWidget(stack_);
    error_->setObjectName(QStringLiteral("queueErrorView"));
    auto* ev = new QVBoxLayout(error_);
    ev->addStretch(1);
    auto* errorIcon = new IconLabel("alert-circle-outline", 48, error_);
    setTextTone(errorIcon, TextTone::error);
    errorIcon->setAlignment(Qt::AlignCenter);
    ev->addWidget(errorIcon, 0, Qt::AlignHCenter);
    errorText_ = themedLabel({}, TextStyle::bodyLarge, 600, false, error_);
    errorText_->setObjectName(QStringLiteral("queueErrorText"));
    errorText_->setAlignment(Qt::AlignCenter);
    ev->addWidget(errorText_);
    auto* retry = new AppButton(AppButton::Role::filled, QStringLiteral("queueRetryButton"), QStringLiteral("Retry"),
                                "refresh", error_);
    ev->addWidget(retry, 0, Qt::AlignHCenter);
    ev->addStretch(1);
    connect(retry, &QPushButton::clicked, this, [this] { reload(); });
    stack_->addWidget(error_);

    scroll_ = new QScrollArea(stack_);
    scroll_->setObjectName(QStringLiteral("queueCommandCentre"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    stack_->addWidget(scroll_);

    tv_ = new QueueTvView(stack_);
    // The TV view does not leave by itself: it asks, the flag is cleared in the view model, and
    // refresh() brings the command centre back.
    connect(tv_, &QueueTvView::exitRequested, this, [this] { queue().setTvMode(false); });
    stack_->addWidget(tv_);
    // Only the page showing decides how small the window may get.
    for (QWidget* page : {loading_, error_, static_cast<QWidget*>(tv_)})
        page->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    body()->addWidget(stack_);

    connect(deps_.queue, &QueueingViewModel::changed, this, [this] { refresh(); });
    // The lambda uses no member, yet this is passed as the context so that the connection ends
    // with the screen and a later message is not shown on its behalf.
    connect(deps_.queue, &QueueingViewModel::message, this,
            [](const QString& text, bool isError) { showQueueMessage(text, isError); });
    // Picks the first page from the state the view model is already in: if it holds data from an
    // earlier visit, that is shown at once instead of the loading page.
    refresh();
}

// Only asks the view model to load. The visible page is changed by refresh() when the model
// signals a change, so callers must not expect new data on return.
void QueueingSystemScreen::reload() { queue().load(); }

// Show events also come when a page is returned to, so loadStarted_ limits the automatic load to
// the first one. It is set before the timer is started, so a second show event arriving before the
// timer fires cannot queue another load.
void QueueingSystemScreen::showEvent(QShowEvent* event) {
    PageScaffold::showEvent(event);
    if (loadStarted_) return;
    loadStarted_ = true;
    // After the first paint, so the progress indicator shows while it reads.
    QTimer::singleShot(0, this, [this] { reload(); });
}

// Metric cards sit directly on the page and get the width without the page padding; services,
// counters and analytics sit inside a section card and are measured 32 narrower. With a width of
// 1000 and a padding of 16, metrics are laid out for 968 and the others for 936. The values must
// stay in the order of LayoutKey's fields, as they are assigned by position.
QueueingSystemScreen::LayoutKey QueueingSystemScreen::layoutFor(int width) const {
    const int inner = width - 2 * Responsive::adaptivePadding(width);
    return {Responsive::isMobile(width), metricCardsPerRow(inner), serviceCardsPerRow(inner - 32),
            counterCardsPerRow(inner - 32), analyticsSideBySide(inner - 32)};
}

// Most resize steps leave the column counts alone, and then the existing layouts just stretch.
// Only a step that changes the key causes a rebuild, which would be costly for each pixel of a
// window drag. The mobile flag is part of the key, so the TV view also gets its new value this
// way.
void QueueingSystemScreen::resizeEvent(QResizeEvent* event) {
    PageScaffold::resizeEvent(event);
    const LayoutKey next = layoutFor(width());
    if (next == key_) return;
    key_ = next;
    refresh();
}

void QueueingSystemScreen::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F5) return reload();
    // Escape is taken only while TV mode is on; otherwise it falls through to the scaffold's own
    // handling.
    if (event->key() == Qt::Key_Escape && queue().tvMode()) return queue().setTvMode(false);
    PageScaffold::keyPressEvent(event);
}

// Brings the screen in line with the view model and can be called at any time. The order of the
// checks sets the priority: loading, then error, then TV view, then command centre. So a retry
// shows the progress page even if the previous error is still set, and a failed load is shown in
// TV mode too.
void QueueingSystemScreen::refresh() {
    QueueingViewModel& q = queue();
    const bool tv = q.tvMode();
    // Done before the early returns, so the button shows the right label and glyph whichever page
    // ends up on top.
    tvToggle_->setLabel(tv ? QStringLiteral("Exit TV Mode") : QStringLiteral("TV Mode"));
    tvToggle_->setGlyph(tv ? "view-dashboard" : "television");
    // The second half covers the time before the first load has begun: nothing loaded and no error
    // yet counts as loading, which avoids a command centre full of zeros.
    if (q.isLoading() || (!q.hasLoaded() && !q.errorMessage())) {
        stack_->setCurrentWidget(loading_);
        return;
    }
    if (q.errorMessage()) {
        // The error is an optional string: being present is what marks the failure, and a present
        // but empty one gets the general text.
        errorText_->setText(q.errorMessage()->isEmpty() ? QStringLiteral("Unable to load queueing data.")
                                                        : *q.errorMessage());
        stack_->setCurrentWidget(error_);
        return;
    }
    // The command centre is not rebuilt while TV mode is on. Its old content stays in the hidden
    // scroll area until refresh() runs with TV mode off.
    if (tv) {
        tv_->setTickets(q.tickets(), Responsive::isMobile(width()));
        stack_->setCurrentWidget(tv_);
        return;
    }
    rebuildCommandCentre();
    stack_->setCurrentWidget(scroll_);
}

// Replaces the whole content instead of updating single widgets, so each card, list and combo box
// lives only until the next rebuild. Pointers to them must not be kept across a change of the view
// model.
void QueueingSystemScreen::rebuildCommandCentre() {
    // Must come before the builders: a default key_ has zero columns, and they divide by these
    // counts to find a card's row.
    key_ = layoutFor(width());
    // Read while the old content is still in place, since taking the widget out changes the scroll
    // range.
    const int scrolled = scroll_->verticalScrollBar()->value();
    // takeWidget() hands ownership back and returns null on the first build. The deletion is
    // deferred because the rebuild can be running inside a click or key handler of a widget in the
    // old content, and that handler still has to return.
    if (QWidget* old = scroll_->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    // The old lists exist until their deferred deletion runs, so their guarded pointers are not
    // null yet. Left in lists_, they would come first in sectionList() and be returned in place of
    // the new ones.
    lists_.clear();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("queueCommandCentreContent"));
    auto* v = new QVBoxLayout(content);
    const int pad = Responsive::adaptivePadding(width());
    v->setContentsMargins(pad, pad, pad, pad + 8);
    v->setSpacing(16);
    v->addWidget(buildHeader(content));
    v->addWidget(buildMetrics(content));
    v->addWidget(buildFilters(content));
    v->addWidget(buildServices(content));
    v->addWidget(buildCounters(content));
    v->addWidget(buildSections(content));
    v->addWidget(buildAnalytics(content));
    // The scroll area stretches the content to at least its own height; this takes the surplus, so
    // the panels keep their natural height on a tall window.
    v->addStretch(1);
    // The scroll area takes ownership here. The layout is already filled at this point, which
    // QScrollArea asks for.
    scroll_->setWidget(content);
    content_ = content;
    // Puts the user back where they were, so a filter choice does not jump to the top. The scroll
    // bar clamps the value, so shorter content ends up at its last position.
    scroll_->verticalScrollBar()->setValue(scrolled);
}

QWidget* QueueingSystemScreen::buildHeader(QWidget* parent) {
    auto* w = new QWidget(parent);
    // The cast gives both branches one type, and the rest of the method can fill a column on
    // mobile or a row elsewhere without caring which. The other builders use the same pattern.
    auto* box = key_.mobile ? static_cast<QBoxLayout*>(new QVBoxLayout(w)) : new QHBoxLayout(w);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(12);
    auto* texts = new QWidget(w);
    // Here tv is the column that holds the two text lines; it has nothing to do with TV mode.
    auto* tv = new QVBoxLayout(texts);
    tv->setContentsMargins(0, 0, 0, 0);
    tv->setSpacing(4);
    tv->addWidget(themedLabel(QStringLiteral("Queue Command Center"), TextStyle::titleLarge, 800, false, texts));
    tv->addWidget(
        themedLabel(QStringLiteral("Ticketing, counters, customer display, and service flow in one workspace."),
                    TextStyle::bodyMedium, 400, true, texts));
    if (!key_.mobile) texts->setMaximumWidth(520);
    box->addWidget(texts);
    if (!key_.mobile) box->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto* tvButton = new AppButton(AppButton::Role::outlined, QStringLiteral("queueTvModeButton"),
                                   QStringLiteral("TV Mode"), "television", w);
    auto* generate = new AppButton(AppButton::Role::filled, QStringLiteral("queueGenerateTicketButton"),
                                   QStringLiteral("Generate Ticket"), "ticket", w);
    buttons->addWidget(tvButton);
    buttons->addWidget(generate);
    box->addLayout(buttons);
    // Sets the mode instead of toggling it, as this button belongs to the command centre, which is
    // only on top while TV mode is off.
    connect(tvButton, &QPushButton::clicked, this, [this] { queue().setTvMode(true); });
    connect(generate, &QPushButton::clicked, this, [this] { openTicketSheet(); });
    return w;
}

QWidget* QueueingSystemScreen::buildMetrics(QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("queueMetrics"));
    auto* g = cardGrid(w, key_.metrics);
    int i = 0;
    // The figures come from all tickets and counters, not from the filtered ones, so choosing a
    // filter leaves them unchanged.
    for (const Metric& m : metrics(queue().tickets(), queue().counters())) {
        auto* card = new QFrame(w);
        card->setObjectName(QStringLiteral("queueMetricCard%1").arg(i));
        setSurface(card, Surface::card);
        auto* h = new QHBoxLayout(card);
        h->setContentsMargins(14, 12, 14, 12);
        h->setSpacing(12);
        h->addWidget(circleIcon(m.icon, StatusTone::primary, 0.12, 40, card));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* label = themedLabel(m.label, TextStyle::bodySmall, 500, true, card);
        label->setWordWrap(false);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(label);
        auto* value = themedLabel(m.value, TextStyle::titleLarge, 800, false, card);
        // The value labels share one object name; a single one is found through its parent card,
        // which carries the index.
        value->setObjectName(QStringLiteral("queueMetricValue"));
        value->setAccessibleName(m.label);
        texts->addWidget(value);
        h->addLayout(texts, 1);
        // Fills the grid row by row: with 4 columns, card 5 goes to row 1, column 1.
        g->addWidget(card, i / key_.metrics, i % key_.metrics);
        ++i;
    }
    return w;
}

QWidget* QueueingSystemScreen::buildFilters(QWidget* parent) {
    auto* body = new QWidget;
    auto* box = key_.mobile ? static_cast<QBoxLayout*>(new QVBoxLayout(body)) : new QHBoxLayout(body);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(12);
    // Builds one labelled combo box, adds it to the row and returns it for connecting. The width
    // applies only to the row layout; on mobile the holder takes the full width. It captures
    // locals by reference, so it must not outlive this method.
    auto combo = [&](const char* name, const QString& label, const QStringList& items, const QString& current,
                     int width) {
        auto* holder = new QWidget(body);
        auto* v = new QVBoxLayout(holder);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(4);
        v->addWidget(themedLabel(label, TextStyle::bodySmall, 600, true, holder));
        auto* c = new GlyphComboBox(holder);
        c->setObjectName(QString::fromLatin1(name));
        c->setAccessibleName(label);
        c->addItems(items);
        // indexOf() gives -1 when the current filter is not among the choices, for example after
        // its service has gone; the box then shows the first choice. Only the display falls back,
        // the view model's filter is not written.
        c->setCurrentIndex(std::max(0, int(items.indexOf(current))));
        c->setMinimumHeight(40);
        v->addWidget(c);
        if (!key_.mobile) holder->setFixedWidth(width);
        box->addWidget(holder);
        return c;
    };
    auto* service = combo("queueServiceFilter", QStringLiteral("Service"), serviceFilterChoices(queue().services()),
                          queue().serviceFilter(), 250);
    auto* priority = combo("queuePriorityFilter", QStringLiteral("Priority"), priorityFilterChoices(),
                           queue().priorityFilter(), 220);
    // activated fires only when the user picks an entry. The index set in code during a rebuild
    // therefore never reaches the view model, which could otherwise start another rebuild from
    // inside this one.
    connect(service, &QComboBox::activated, this,
            [this, service](int) { queue().setServiceFilter(service->currentText()); });
    connect(priority, &QComboBox::activated, this,
            [this, priority](int) { queue().setPriorityFilter(priority->currentText()); });
    for (const auto& [icon, text] : {std::pair{"calendar", QStringLiteral("Appointment-ready UI")},
                                     std::pair{"bullhorn", QStringLiteral("Audio announcement controls")}}) {
        QLabel* pill = statusPill(text, StatusTone::primary, body);
        pill->setAccessibleDescription(QString::fromLatin1(icon));
        box->addWidget(pill, 0, key_.mobile ? Qt::AlignLeft : Qt::AlignBottom);
    }
    if (!key_.mobile) box->addStretch(1);
    auto* card = new AppCard(body, parent);
    card->setObjectName(QStringLiteral("queueFilters"));
    return card;
}

QWidget* QueueingSystemScreen::buildServices(QWidget* parent) {
    auto* body = new QWidget;
    auto* g = cardGrid(body, key_.services);
    int i = 0;
    for (const ServiceView& s : queue().services()) {
        // The tap comes long after the loop has ended, so the lambda holds its own copy of the
        // name and not a reference to s.
        const QString name = s.name;
        // The selected mark and the filter are compared by service name, the same text the combo
        // box passes on, so card and combo box always show the same choice after a rebuild. The
        // waiting count is taken from all tickets and ignores the filters.
        auto* card = new ServiceCard(
            QStringLiteral("queueServiceCard%1").arg(i), s, queue().serviceFilter() == name,
            waitingOfService(queue().tickets(), name), [this, name] { queue().setServiceFilter(name); }, body);
        g->addWidget(card, i / key_.services, i % key_.services);
        ++i;
    }
    auto* setup = new AppButton(AppButton::Role::text, QStringLiteral("queueServiceSetupButton"),
                                QStringLiteral("Service Setup"), "tune-vertical");
    connect(setup, &QPushButton::clicked, this, [this] { openServiceSetup(); });
    auto* card = new SectionCard(QStringLiteral("Services"), body, setup, false, false, parent);
    card->setObjectName(QStringLiteral("queueServicesPanel"));
    return card;
}

QWidget* QueueingSystemScreen::buildCounters(QWidget* parent) {
    auto* body = new QWidget;
    auto* g = cardGrid(body, key_.counters);
    // Counted once, over all tickets and without the filters, because the served line of each
    // counter uses the same number.
    const int waiting = countWithStatus(queue().tickets(), queue_vocab::waiting());
    int i = 0;
    for (const CounterView& c : queue().counters()) {
        auto* card = new QFrame(body);
        card->setObjectName(QStringLiteral("queueCounterCard%1").arg(i));
        setSurface(card, Surface::card);
        auto* v = new QVBoxLayout(card);
        v->setContentsMargins(14, 12, 14, 12);
        v->setSpacing(6);
        const StatusTone tone = counterStatusTone(c.statusTitle);
        auto* top = new QHBoxLayout;
        top->addWidget(themedLabel(c.name, TextStyle::titleMedium, 800, false, card), 1);
        top->addWidget(statusPill(c.statusTitle, tone, card));
        v->addLayout(top);
        v->addWidget(themedLabel(QStringLiteral("Current Queue"), TextStyle::bodySmall, 500, true, card));
        auto* number = new QLabel(c.currentNumber, card);
        number->setObjectName(QStringLiteral("queueCounterNumber%1").arg(i));
        setTextStyle(number, TextStyle::headlineLarge, 800, textTone(tone));
        v->addWidget(number);
        auto* served = themedLabel(servedLine(c, waiting), TextStyle::bodySmall, 500, true, card);
        served->setObjectName(QStringLiteral("queueCounterServed%1").arg(i));
        v->addWidget(served);
        auto* buttons = new QGridLayout;
        buttons->setSpacing(8);
        auto* call = new AppButton(AppButton::Role::tonal, QStringLiteral("queueCallNext%1").arg(i),
                                   QStringLiteral("Call Next"), nullptr, card);
        auto* recall = new AppButton(AppButton::Role::outlined, QStringLiteral("queueRecall%1").arg(i),
                                     QStringLiteral("Recall"), nullptr, card);
        auto* skip = new AppButton(AppButton::Role::outlined, QStringLiteral("queueSkip%1").arg(i),
                                   QStringLiteral("Skip"), nullptr, card);
        auto* complete = new AppButton(AppButton::Role::filled, QStringLiteral("queueComplete%1").arg(i),
                                       QStringLiteral("Complete"), nullptr, card);
        // The counter's state decides which buttons work: Call Next has its own condition, while
        // the other three need a current ticket to act on. The states are not updated later; the
        // next rebuild makes new buttons.
        call->setEnabled(c.canCallNext());
        for (auto* b : {recall, skip, complete}) b->setEnabled(c.hasCurrentTicket());
        buttons->addWidget(call, 0, 0);
        buttons->addWidget(recall, 0, 1);
        buttons->addWidget(skip, 1, 0);
        buttons->addWidget(complete, 1, 1);
        v->addLayout(buttons);
        // Each action works on the copy of the counter this card was built from.
        connect(call, &QPushButton::clicked, this, [this, c] { queue().callNext(c); });
        // Recall only shows the announcement for the counter's current number again. The other
        // three actions go to the view model.
        connect(recall, &QPushButton::clicked, this, [this, c] { announceCounter(c); });
        connect(skip, &QPushButton::clicked, this, [this, c] { queue().skip(c); });
        connect(complete, &QPushButton::clicked, this, [this, c] { queue().complete(c); });
        g->addWidget(card, i / key_.counters, i % key_.counters);
        ++i;
    }
    auto* card = new SectionCard(QStringLiteral("Counter Management"), body, nullptr, false, false, parent);
    card->setObjectName(QStringLiteral("queueCounterPanel"));
    return card;
}

// Makes one list per section, in the order sections() gives for a stacked or side-by-side layout,
// and records lists and titles in that order. Unlike the metrics and counters, these lists show
// only tickets that pass both filters.
QWidget* QueueingSystemScreen::buildSections(QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("queueSections"));
    stacked_ = key_.mobile;
    auto* box = stacked_ ? static_cast<QBoxLayout*>(new QVBoxLayout(w)) : new QHBoxLayout(w);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(14);
    const QList<TicketView> filtered = queue().filteredTickets();
    // Taken once so that the ages in all lists are measured against the same moment. They stand
    // still until the next rebuild.
    const LocalTimestamp now = queue().clock().now();
    sectionTitles_.clear();
    for (const Section& s : sections(stacked_)) {
        sectionTitles_ << s.title;
        auto* holder = new QWidget;
        auto* hv = new QVBoxLayout(holder);
        hv->setContentsMargins(0, 0, 0, 0);
        auto* list = new QueueTicketList(s.status, holder);
        list->setObjectName(QStringLiteral("queueList-") + s.status);
        list->setAccessibleName(s.title);
        const QList<TicketView> tickets = withStatus(filtered, s.status);
        list->ticketModel()->setTickets(tickets, now);
        // The list grows with its tickets between a floor of 210 and the height of four cards, and
        // scrolls beyond that. If a card were 150 high, no ticket or one would give 210, two would
        // give 304, and nine would give 604. std::clamp needs the upper bound to stay at or above
        // 210, which matters if the card height is reduced.
        list->setFixedHeight(std::clamp(int(tickets.size()) * QueueTicketList::kCardHeight + 4, 210,
                                        4 * QueueTicketList::kCardHeight + 4));
        if (tickets.isEmpty()) {
            // The notice sits inside the list, so an empty section still takes drops.
            auto* empty = themedLabel(emptyText(s.title), TextStyle::bodyMedium, 500, true, list->viewport());
            empty->setObjectName(QStringLiteral("queueEmpty-") + s.status);
            empty->setAlignment(Qt::AlignCenter);
            empty->setAttribute(Qt::WA_TransparentForMouseEvents);
            // A layout on the viewport keeps the notice centred when the list changes its width.
            auto* fit = new QVBoxLayout(list->viewport());
            fit->setContentsMargins(0, 0, 0, 0);
            fit->addWidget(empty);
        }
        hv->addWidget(list);
        connect(list, &QueueTicketList::announceRequested, this, [this](const TicketView& t) { announceTicket(t); });
        connect(list, &QueueTicketList::transferRequested, this, [this](const TicketView& t) { openTransferSheet(t); });
        connect(list, &QueueTicketList::ticketDropped, this, &QueueingSystemScreen::dropped);
        lists_ << list;
        auto* panel = new SectionCard(s.title, holder, nullptr, false, false, w);
        panel->setObjectName(QStringLiteral("queueSection-") + s.status);
        // Aligned to the top so that, side by side, a short section keeps its own height and is
        // not stretched to match the tallest.
        box->addWidget(panel, 1, Qt::AlignTop);
    }
    return w;
}

QWidget* QueueingSystemScreen::buildAnalytics(QWidget* parent) {
    auto* body = new QWidget;
    auto* box = key_.analyticsRow ? static_cast<QBoxLayout*>(new QHBoxLayout(body)) : new QVBoxLayout(body);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(10);
    int i = 0;
    // Uses all tickets and the calendar date of the view model's clock, the same clock the ticket
    // ages come from, so both agree on what now is.
    for (const ReportTile& tile : analytics(queue().tickets(), queue().clock().nowDateTime().date())) {
        auto* row = new QFrame(body);
        row->setObjectName(QStringLiteral("queueReportTile%1").arg(i++));
        setSurface(row, Surface::card);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(12, 10, 12, 10);
        h->setSpacing(10);
        h->addWidget(circleIcon(tile.icon, StatusTone::primary, 0.12, 36, row), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(themedLabel(tile.title, TextStyle::bodyMedium, 700, false, row));
        auto* sub = themedLabel(tile.subtitle, TextStyle::bodySmall, 400, true, row);
        sub->setObjectName(QStringLiteral("queueReportSubtitle"));
        texts->addWidget(sub);
        h->addLayout(texts, 1);
        // The equal stretch gives each tile the same share of the width when the tiles stand in a
        // row.
        box->addWidget(row, 1);
    }
    auto* card = new SectionCard(QStringLiteral("Queue Analytics & Reports"), body, nullptr, false, false, parent);
    card->setObjectName(QStringLiteral("queueAnalyticsPanel"));
    return card;
}

// Finds a list by the status it stands for, not by its title. Returns null for an unknown status,
// and for any status before the command centre has first been built. The result is valid only
// until the next rebuild.
QueueTicketList* QueueingSystemScreen::sectionList(const QString& status) const {
    for (const auto& l : lists_)
        if (l && l->status() == status) return l;
    return nullptr;
}

QPushButton* QueueingSystemScreen::refreshButton() const { return refresh_; }
QPushButton* QueueingSystemScreen::tvToggle() const { return tvToggle_; }

QStringList QueueingSystemScreen::sectionOrder() const { return sectionTitles_; }

// Handles a ticket dropped on a section or moved there by key. A list reports only the ticket's
// id, so the ticket is looked up among all current tickets, whatever the filters are. No check is
// made for a drop on the section the ticket came from; that goes to moveTicket() as well.
void QueueingSystemScreen::dropped(const QString& ticketId, const QString& status) {
    for (const TicketView& t : queue().tickets())
        if (t.record.id == ticketId) {
            // A copy, because the move can change the view model's ticket list while t still
            // refers into it.
            const TicketView moving = t;
            queue().moveTicket(moving, status);
            return;
        }
    // Reached when the id is no longer in the list, for example because the tickets were loaded
    // again during the drag. The user is told, and the reload brings the sections up to date.
    showQueueMessage(QueueingViewModel::moveFailedMessage(), true);
    reload();
}

ModalPanel* QueueingSystemScreen::openTicketSheet() { return openQueueTicketSheet(this, queue()); }

ModalPanel* QueueingSystemScreen::openTransferSheet(const TicketView& ticket) {
    return openQueueTransferSheet(this, queue(), ticket);
}

ModalPanel* QueueingSystemScreen::openServiceSetup() { return openQueueServiceSetupSheet(this, queue()); }

// Shows the announcement text as a message and changes nothing in the queue, so it can be repeated
// freely.
void QueueingSystemScreen::announceTicket(const TicketView& ticket) {
    showQueueMessage(announcement(ticket.number, ticket.counterName), false);
}

void QueueingSystemScreen::announceCounter(const CounterView& counter) {
    showQueueMessage(announcement(counter.currentNumber, counter.name), false);
}

}  // namespace qpos
