/*
 * Builds an owner's summary page as one scrolling column of cards, from the hero total down to the
 * security chips. The helpers at the top turn plain rule data (tones, tiles, chips, bars) into
 * widgets whose colours are resolved when they are made, so nothing on the page is updated in
 * place. A change in a view model, the theme, the range or the layout leads instead to
 * scheduleRebuild(), which merges requests and has rebuild() replace the whole page. layoutNow()
 * decides which body and how many columns to use, and the result is kept in layout_ so that
 * resizeEvent() can tell whether a new size matters. Figures pass through the signed-in user's
 * rights before a card or profit line is made.
 */
#include "presentation/screens/owner/mobile_owner_screen.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include "utils/responsive.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/backend_sync_viewmodel.h"
#include "viewmodels/compliance_configuration_viewmodel.h"
#include "viewmodels/dashboard_presentation_policy.h"
#include "viewmodels/dashboard_viewmodel.h"
#include "viewmodels/route_catalog.h"
#include "widgets/app_button.h"
#include "widgets/app_card.h"
#include "widgets/chip_row.h"
#include "widgets/elided_label.h"
#include "widgets/icons.h"
#include "widgets/metric_tile.h"
#include "widgets/state_views.h"
#include "widgets/theme_context.h"
#include "widgets/wrap_layout.h"

namespace qpos {

using namespace mobile_owner;

namespace {

// Cap on the column alone, without the page padding; contentWidth() adds the padding back before
// it compares.
constexpr int kMaxContentWidth = 1180;
constexpr int kPanelGap = 12;

// Text drawn by the label itself in its colour; sized through the theme's
// shared text properties (12 to 32 pixels), so that the page's few hundred
// texts need no style sheet each.
void sizeText(QWidget* widget, int px, int weight) {
    widget->setProperty("textSize", px);
    widget->setProperty("textWeight", weight);
}

// A tone of the rules in the colours of the theme now shown.
QColor shown(StatusTone tone) { return AppTheme::statusColor(currentTokens(), tone); }

// Text longer than maxLines is elided. A null parent is fine for a label that is then added to a
// layout installed on a widget, since the layout reparents it.
ElidedLabel* textLabel(const QString& text, int px, int weight, TextTone tone, int maxLines = 3,
                       QWidget* parent = nullptr) {
    auto* label = new ElidedLabel(text, maxLines, parent);
    sizeText(label, px, weight);
    label->setTone(tone);
    return label;
}

// Returns the widget for placing and hands its layout back through out for filling. The margins
// are zeroed so that nested boxes add no inset of their own; the spacing between items is the
// caller's choice.
QWidget* box(QBoxLayout::Direction direction, int spacing, QBoxLayout** out, QWidget* parent = nullptr) {
    auto* w = new QWidget(parent);
    auto* l = new QBoxLayout(direction, w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    *out = l;
    return w;
}

// Passing half the side as a fraction keeps the shape round for odd sides too. The default side of
// 40 gives 20.0 and 22, the KPI cards' 44 gives 22.0 and 24. The background is the icon's own
// colour at 14% opacity, so one tone sets both.
IconTile* circleIcon(const QString& icon, const QColor& color, int side = 40) {
    // The character pointer lives in a temporary that ends with this statement; it must not be
    // kept in a variable for later use.
    auto* tile = new IconTile(icon.toLatin1().constData(), side, side / 2.0, side / 2 + 2);
    tile->setFill(withOpacity(color, 0.14));
    tile->setIconColor(color);
    return tile;
}

// A rounded pill tinted with its colour: an optional glyph and the label in
// that colour (the label is its accessible name).
class Pill : public QWidget {
public:
    // The glyph's name is turned into drawable text once, here, and an empty name leaves glyph_
    // empty, which both sizeHint() and paintEvent() take as "no glyph". The fixed size policy
    // makes layouts use sizeHint() exactly, so a pill is neither stretched nor squeezed.
    Pill(const QString& objectName, const QString& text, const QString& glyph, const QColor& color, bool small)
        : text_(text),
          glyph_(glyph.isEmpty() ? QString() : iconText(glyph.toLatin1().constData())),
          color_(color),
          small_(small) {
        setObjectName(objectName);
        setAccessibleName(text);
        sizeText(this, small ? 12 : 14, 700);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // Must add up the same parts that paintEvent() lays out: padding, glyph with its gap of 6,
    // text, padding. For a text 50 pixels wide, a large pill with a glyph is 11 + 22 + 50 + 11 =
    // 94 by 30, and a small one without a glyph is 9 + 50 + 9 = 68 by 22.
    QSize sizeHint() const override {
        const QFontMetrics fm(font());
        const int glyph = glyph_.isEmpty() ? 0 : kGlyph + 6;
        return {padding() * 2 + glyph + fm.horizontalAdvance(text_), small_ ? 22 : 30};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel is taken off each side so that the one-pixel border falls on whole pixels
        // and is not cut at the widget's edge.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // Small pills have no border and a slightly stronger fill instead.
        p.setPen(small_ ? QPen(Qt::NoPen) : QPen(withOpacity(color_, 0.35), 1));
        p.setBrush(withOpacity(color_, small_ ? 0.16 : 0.14));
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        p.setPen(color_);
        int x = padding();
        if (!glyph_.isEmpty()) {
            p.setFont(iconFont(kGlyph));
            p.drawText(QRect(x, 0, kGlyph, height()), Qt::AlignCenter, glyph_);
            // The same step that sizeHint() reserves for the glyph; change both together or the
            // text runs out of its space.
            x += kGlyph + 6;
        }
        // Back from the icon font to the widget's own font, which is also the one sizeHint()
        // measured with.
        p.setFont(font());
        // The text's rectangle runs to the widget's right edge, so the right padding is slack if
        // the text draws a little wider than measured.
        p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text_);
    }

private:
    static constexpr int kGlyph = 16;
    int padding() const { return small_ ? 9 : 11; }
    QString text_, glyph_;
    QColor color_;
    bool small_;
};

QWidget* statusChip(const StatusChip& chip) {
    return new Pill(QStringLiteral("mobileOwnerChip"), chip.label, chip.icon, shown(chip.tone), false);
}

QWidget* miniBadge(const QString& text, const QColor& color) {
    return new Pill(QStringLiteral("mobileOwnerBadge"), text, {}, color, true);
}

// The badge's tone colours the icon as well, so that both ends of the tile show the same state.
// The badge is appended to the tile's own row, after the icon and the texts.
QWidget* monitorTile(const MonitorTile& tile) {
    auto* row = new IconMetricTile(
        circleIcon(tile.icon, shown(tile.badgeTone)),
        {tile.title, QStringLiteral("mobileOwnerTileTitle"), 16, 800, TextTone::onSurface, 1},
        {tile.subtitle, QStringLiteral("mobileOwnerTileSubtitle"), 14, 400, TextTone::muted, 2}, 12, Qt::AlignVCenter);
    row->setObjectName(QStringLiteral("mobileOwnerTile"));
    row->row()->addWidget(miniBadge(tile.badge, shown(tile.badgeTone)), 0, Qt::AlignVCenter);
    return row;
}

// A rounded card with an optional title row (its text button at the right
// end) above its content.
AppCard* panel(const QString& name, const QString& title, QWidget* action, QWidget* content) {
    // The head row is made when there is a title or an action. With an action alone, the empty
    // label still takes the stretch and holds the button at the right end; with neither, the
    // content starts at the top of the card with no gap.
    QBoxLayout* v = nullptr;
    auto* body = box(QBoxLayout::TopToBottom, 12, &v);
    if (!title.isEmpty() || action) {
        QBoxLayout* head = nullptr;
        auto* row = box(QBoxLayout::LeftToRight, 8, &head, body);
        auto* label = textLabel(title, 18, 800, TextTone::onSurface, 2, row);
        label->setObjectName(QStringLiteral("mobileOwnerPanelTitle"));
        head->addWidget(label, 1, Qt::AlignVCenter);
        if (action) head->addWidget(action, 0, Qt::AlignVCenter);
        v->addWidget(row);
    }
    v->addWidget(content);
    auto* card = new AppCard(body);
    card->setObjectName(name);
    return card;
}

// An empty list gives an empty widget, with no text in its place; the panel around it then shows
// its title alone.
QWidget* tileList(const QList<MonitorTile>& tiles) {
    QBoxLayout* v = nullptr;
    auto* list = box(QBoxLayout::TopToBottom, 12, &v);
    for (const MonitorTile& tile : tiles) v->addWidget(monitorTile(tile));
    return list;
}

// A rounded track filled to a share of its length.
class FillBar : public QWidget {
public:
    // The fraction is a share of the length from 0 to 1 and is used as given: a value above 1
    // would paint past the widget's edge, where it is clipped. Only the height is fixed; the width
    // comes from the layout.
    FillBar(double fraction, const QColor& fill, const QColor& track)
        : fraction_(fraction), fill_(fill), track_(track) {
        setFixedHeight(10);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    double fraction() const { return fraction_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF r = rect();
        p.setBrush(track_);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        QRectF filled = r;
        // The filled part is never narrower than the bar is high, so its round ends keep their
        // shape. On a bar 200 wide and 10 high, 0.5 fills 100 pixels, while 0.02 would be 4 and is
        // raised to 10. A fraction of 0 therefore still shows a dot.
        filled.setWidth(std::max(r.height(), r.width() * fraction_));
        p.setBrush(fill_);
        p.drawRoundedRect(filled, r.height() / 2, r.height() / 2);
    }

private:
    double fraction_;
    QColor fill_, track_;
};

// Stacks a line with label and sales, the bar, and the profit line when there is one.
QWidget* trendBar(const TrendBar& bar) {
    const ColorTokens& t = currentTokens();
    QBoxLayout* v = nullptr;
    auto* block = box(QBoxLayout::TopToBottom, 6, &v);
    block->setObjectName(QStringLiteral("mobileOwnerTrendBar"));
    QBoxLayout* head = nullptr;
    auto* row = box(QBoxLayout::LeftToRight, 8, &head, block);
    auto* label = textLabel(bar.label, 14, 800, TextTone::onSurface, 1, row);
    label->setObjectName(QStringLiteral("mobileOwnerTrendLabel"));
    head->addWidget(label, 1);
    auto* sales = textLabel(bar.sales, 14, 700, TextTone::onSurface, 1, row);
    sales->setObjectName(QStringLiteral("mobileOwnerTrendSales"));
    // Keeps the amount whole when space is short: the label beside it, which has the stretch, is
    // the one that gives way and is elided.
    sales->setMinimumWidth(sales->sizeHint().width());
    head->addWidget(sales);
    v->addWidget(row);
    auto* fill = new FillBar(bar.fraction, shown(tones::blue), withOpacity(t.outlineVariant, 0.6));
    fill->setObjectName(QStringLiteral("mobileOwnerTrendFill"));
    // FillBar declares no Qt property of its own, so the value is also set as a dynamic one,
    // readable through a plain QWidget or QObject pointer.
    fill->setProperty("fraction", bar.fraction);
    v->addWidget(fill);
    // An empty profit means that no line is made at all. buildContent() relies on this by clearing
    // the text for a user without the profit right.
    if (!bar.profit.isEmpty()) {
        auto* profit = textLabel(bar.profit, 12, 600, TextTone::muted, 1, block);
        profit->setObjectName(QStringLiteral("mobileOwnerTrendProfit"));
        v->addWidget(profit);
    }
    return block;
}

// The key becomes part of the object name, so the card with the key "profit" is named
// "mobileOwnerKpi-profit".
QWidget* kpiCard(const Kpi& kpi) {
    auto* body = new IconMetricTile(circleIcon(kpi.icon, shown(kpi.tone), 44),
                                    {kpi.label, QStringLiteral("mobileOwnerKpiLabel"), 14, 500, TextTone::muted, 1},
                                    {kpi.value, QStringLiteral("mobileOwnerKpiValue"), 22, 800, TextTone::onSurface, 1},
                                    12, Qt::AlignVCenter);
    auto* card = new AppCard(body);
    card->setObjectName(QStringLiteral("mobileOwnerKpi-") + kpi.key);
    return card;
}

// Two panels side by side in equal widths, aligned at the top, or stacked.
QWidget* pair(QWidget* first, QWidget* second, bool sideBySide) {
    // Side by side, the equal stretch gives equal widths, and the top alignment lets a shorter
    // panel keep its own height instead of growing to match its neighbour. Stacked panels need
    // neither and take the full width.
    QBoxLayout* l = nullptr;
    auto* row = box(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, kPanelGap, &l);
    row->setObjectName(sideBySide ? QStringLiteral("mobileOwnerPairRow") : QStringLiteral("mobileOwnerPairStack"));
    if (sideBySide) {
        l->addWidget(first, 1, Qt::AlignTop);
        l->addWidget(second, 1, Qt::AlignTop);
    } else {
        l->addWidget(first);
        l->addWidget(second);
    }
    return row;
}

}  // namespace

// Sets up only what outlives a rebuild: the app bar button, the scroll area and the connections.
// Every view model is optional and is tested before it is connected. The parameter deps has been
// moved from by the time the body runs, so the body must read deps_.
MobileOwnerScreen::MobileOwnerScreen(Dependencies deps, QWidget* parent)
    : PageScaffold(QStringLiteral("Owner Mobile"), true, parent), deps_(std::move(deps)), dark_(isDarkTheme()) {
    setObjectName(QStringLiteral("mobileOwnerScreen"));
    // The widgets hold colours worked out when they were built, so a theme change needs a new page
    // and not just a repaint.
    onThemeChanged(this, [this](bool dark) {
        dark_ = dark;
        scheduleRebuild();
    });
    refresh_ = new QToolButton(appBar());
    refresh_->setObjectName(QStringLiteral("mobileOwnerRefreshButton"));
    refresh_->setProperty("iconFont", true);
    refresh_->setText(iconText("refresh"));
    refresh_->setToolTip(QStringLiteral("Refresh"));
    refresh_->setAccessibleName(QStringLiteral("Refresh"));
    appBar()->actions()->addWidget(refresh_);
    // A guarded pointer, because the click and the timer below run later: if the view model is
    // gone by then, or was never given, they do nothing.
    QPointer<DashboardViewModel> vm(deps_.dashboard);
    connect(refresh_, &QToolButton::clicked, this, [vm] {
        if (vm) vm->load(QStringLiteral("mobile_owner_manual"));
    });

    body()->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("mobileOwnerScroll"));
    // The page follows the viewport's width. With the horizontal scroll bar off, whatever did not
    // fit in that width could not be reached by a scroll bar, hence the column counts that depend
    // on the width.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body()->addWidget(scroll_);

    if (deps_.dashboard)
        connect(deps_.dashboard, &DashboardViewModel::changed, this, &MobileOwnerScreen::scheduleRebuild);
    if (deps_.auth) connect(deps_.auth, &AuthViewModel::changed, this, &MobileOwnerScreen::scheduleRebuild);
    if (deps_.sync) connect(deps_.sync, &BackendSyncViewModel::changed, this, &MobileOwnerScreen::scheduleRebuild);
    if (deps_.compliance)
        connect(deps_.compliance, &ComplianceConfigurationViewModel::changed, this,
                &MobileOwnerScreen::scheduleRebuild);
    // The page is built when first shown, at the size it is shown at.
    // After the first frame: the figures the dashboard holds are shown as
    // they are; only a view model that holds none and is not loading loads.
    QTimer::singleShot(0, this, [vm] {
        if (vm && !vm->metrics() && !vm->isLoading()) vm->load(QStringLiteral("mobile_owner_open"));
    });
}

// The padding and the choice between side by side and stacked go by the whole window, even where
// this screen fills only a part of it.
int MobileOwnerScreen::windowWidth() const {
    const QWidget* w = window();
    return w ? w->width() : width();
}

// The width left for the cards, at most kMaxContentWidth. With a padding of 16, a screen 1400 wide
// gives min(1400, 1212) - 32 = 1180, and one 800 wide gives 800 - 32 = 768.
int MobileOwnerScreen::contentWidth() const {
    const int pad = Responsive::adaptivePadding(windowWidth());
    return std::min(width(), kMaxContentWidth + 2 * pad) - 2 * pad;
}

// Works out the layout from the present state and size without touching a widget, so resizeEvent()
// can call it freely just to compare. Without a dashboard it counts as having no metrics and not
// loading.
MobileOwnerScreen::Layout MobileOwnerScreen::layoutNow() const {
    Layout l;
    const bool hasMetrics = deps_.dashboard && deps_.dashboard->metrics().has_value();
    l.body = bodyFor(hasMetrics, deps_.dashboard && deps_.dashboard->isLoading());
    l.sideBySide = panelsSideBySide(windowWidth());
    const int available = contentWidth();
    // The panels inside cards lose their inset: the quick actions are laid
    // out in the card's width.
    l.kpiColumns = kpiColumns(available);
    l.actionColumns = quickActionColumns(available - 32);
    return l;
}

// Several changes before the event loop runs again give one rebuild. The delay also lets a handler
// that runs inside a page widget, such as a range chip's, return before the page is replaced. The
// flag is cleared before rebuild(), so a change raised during the rebuild schedules another one
// and is not lost.
void MobileOwnerScreen::scheduleRebuild() {
    if (rebuildScheduled_) return;
    rebuildScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        rebuildScheduled_ = false;
        rebuild();
    });
}

// Swaps the whole page for the state of this moment. The layout is stored first, because
// resizeEvent() compares later sizes with the one the page was built for.
void MobileOwnerScreen::rebuild() {
    built_ = true;
    const Layout layout = layoutNow();
    layout_ = layout;
    // The button lives in the app bar and survives the rebuild, so its state is set again here
    // each time. It becomes usable again through the rebuild that follows the dashboard's change
    // signal.
    refresh_->setEnabled(!(deps_.dashboard && deps_.dashboard->isRefreshing()));
    // Read before the old page is taken out, since the scroll bar's range and value depend on the
    // page it holds.
    const int scrollValue = scroll_->verticalScrollBar()->value();
    QWidget* next = nullptr;
    // Refilled by buildContent() only, so the list stays empty while the loading or the empty page
    // is shown.
    kpiKeys_.clear();
    switch (layout.body) {
    case Body::loading: {
        auto* loading = new LoadingView(QStringLiteral("Loading..."));
        loading->setObjectName(QStringLiteral("mobileOwnerLoading"));
        next = loading;
        break;
    }
    case Body::empty: {
        auto* text = textLabel(kEmptyText, 16, 600, TextTone::muted, 3);
        text->setObjectName(QStringLiteral("mobileOwnerEmptyText"));
        text->setAlignment(Qt::AlignCenter);
        QBoxLayout* v = nullptr;
        auto* page = box(QBoxLayout::TopToBottom, 0, &v);
        const int pad = Responsive::adaptivePadding(windowWidth());
        v->setContentsMargins(pad, pad, pad, pad);
        v->addWidget(panel(QStringLiteral("mobileOwnerEmpty"), {}, nullptr, text));
        v->addStretch(1);
        next = page;
        break;
    }
    case Body::content: next = buildContent(layout); break;
    }
    // The old page is deleted later: the change may come from a click inside it.
    if (QWidget* old = scroll_->takeWidget()) {
        // takeWidget() hands ownership to this code, which must therefore see to the deletion.
        // Calling setWidget() without taking the old page out first would delete that page at
        // once.
        old->hide();
        old->deleteLater();
    }
    scroll_->setWidget(next);
    // The new page is not laid out yet and the scroll bar would clamp the value to its present
    // range, so the position is set one event loop turn later. If the new page is shorter, the
    // value ends at its maximum.
    if (layout.body == Body::content && scrollValue > 0) {
        QPointer<QScrollArea> scroll(scroll_);
        QTimer::singleShot(0, this, [scroll, scrollValue] {
            if (scroll) scroll->verticalScrollBar()->setValue(scrollValue);
        });
    }
}

// Makes the page's sections from top to bottom in the order they are added to the column, and
// records the shown figure cards in kpiKeys_.
QWidget* MobileOwnerScreen::buildContent(const Layout& layout) {
    const ColorTokens& t = currentTokens();
    // Read without a check: the dashboard and its metrics must both be there. rebuild() calls this
    // for Body::content alone.
    const DashboardMetrics& m = *deps_.dashboard->metrics();
    // The data step: what the view model handed out, for the signed-in user's rights.
    AuthViewModel* auth = deps_.auth;
    Inputs in;
    // Without a sync view model the page counts as offline and not syncing. Without a compliance
    // configuration, birReady keeps the default of Inputs.
    in.online = deps_.sync && deps_.sync->isOnline();
    in.syncing = deps_.sync && deps_.sync->isSyncing();
    if (deps_.compliance && deps_.compliance->configuration())
        in.birReady = deps_.compliance->configuration()->isBirReady();
    // Without an auth view model an empty function is passed, and figureRights() decides which
    // rights that means.
    in.rights = DashboardPresentationPolicy::figureRights(
        auth ? std::function<bool(const QString&)>([auth](const QString& key) { return auth->can(key); }) : nullptr);
    in.selectedRange = range_;
    const std::function<void(const QString&)> openRoute = [this](const QString& route) { open(route); };

    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("mobileOwnerContent"));
    auto* centre = new QHBoxLayout(holder);
    const int pad = Responsive::adaptivePadding(windowWidth());
    centre->setContentsMargins(pad, pad, pad, pad + 8);
    QBoxLayout* v = nullptr;
    auto* column = box(QBoxLayout::TopToBottom, 14, &v, holder);
    column->setMaximumWidth(kMaxContentWidth);
    // The column has the only stretch, so it takes all the width up to its maximum; what is left
    // beyond that is shared by the two spacers, which keeps the column in the middle.
    centre->addStretch(0);
    centre->addWidget(column, 1);
    centre->addStretch(0);

    // Hero.
    {
        const Hero h = hero(m, in);
        QBoxLayout* hv = nullptr;
        auto* body = box(QBoxLayout::TopToBottom, 10, &hv);
        QBoxLayout* top = nullptr;
        auto* row = box(QBoxLayout::LeftToRight, 12, &top, body);
        top->addWidget(circleIcon(QStringLiteral("cellphone"), shown(tones::blue), 48), 0, Qt::AlignVCenter);
        QBoxLayout* lines = nullptr;
        auto* text = box(QBoxLayout::TopToBottom, 2, &lines, row);
        lines->addWidget(textLabel(QStringLiteral("Executive Home"), 20, 800, TextTone::onSurface, 1, text));
        auto* status = textLabel(h.status, 14, 500, TextTone::muted, 2, text);
        status->setObjectName(QStringLiteral("mobileOwnerHeroStatus"));
        lines->addWidget(status);
        top->addWidget(text, 1);
        hv->addWidget(row);
        auto* total = textLabel(h.total, 32, 800, textTone(tones::blue), 1, body);
        total->setObjectName(QStringLiteral("mobileOwnerHeroTotal"));
        hv->addWidget(total);
        auto* count = textLabel(h.count, 14, 600, TextTone::muted, 1, body);
        count->setObjectName(QStringLiteral("mobileOwnerHeroCount"));
        hv->addWidget(count);
        auto* chips = new QWidget(body);
        auto* wrap = new WrapLayout(8, 8, chips);
        wrap->setContentsMargins(0, 0, 0, 0);
        for (const StatusChip& chip : h.chips) wrap->addWidget(statusChip(chip));
        hv->addWidget(chips);
        v->addWidget(panel(QStringLiteral("mobileOwnerHero"), {}, nullptr, body));
    }

    // Range selector: names the fall-back bar only.
    {
        auto* chips = new ChipRow(ChipRow::fromLabels(ranges()), QStringLiteral("mobileOwnerRange_"), column);
        chips->setObjectName(QStringLiteral("mobileOwnerRange"));
        chips->setSelectedIndex(int(ranges().indexOf(range_)));
        connect(chips, &ChipRow::chipClicked, this, [this](int index) {
            // A click on the chip already chosen changes nothing and so costs no rebuild. The
            // index is checked before it is used on the list.
            if (index < 0 || index >= ranges().size() || ranges().at(index) == range_) return;
            range_ = ranges().at(index);
            scheduleRebuild();
        });
        v->addWidget(chips);
    }

    // Figure cards. The layout asks for the profit right again: a card of
    // profit is never laid out for a user without it.
    {
        auto* grid = new QWidget(column);
        grid->setObjectName(QStringLiteral("mobileOwnerKpiGrid"));
        auto* g = new QGridLayout(grid);
        g->setContentsMargins(0, 0, 0, 0);
        g->setSpacing(kKpiGap);
        // Equal columns: each card (width - (columns - 1) x 10) / columns wide.
        const int columns = layout.kpiColumns;
        // The column count must be at least 1, as it also divides the card's index below.
        for (int c = 0; c < columns; ++c) g->setColumnStretch(c, 1);
        int i = 0;
        for (const Kpi& kpi : kpis(m, in.rights)) {
            // Skipped without counting up i, so the next card moves into the place and the grid
            // has no hole.
            if (kpi.key == QLatin1String("profit") && !in.rights.profit) continue;
            // Fills row by row: with 3 columns, the fifth card has i = 4 and goes to row 1, column
            // 1.
            g->addWidget(kpiCard(kpi), i / columns, i % columns);
            kpiKeys_ << kpi.key;
            ++i;
        }
        v->addWidget(grid);
    }

    // Sales Overview and Alert Center.
    {
        QBoxLayout* bv = nullptr;
        auto* bars = box(QBoxLayout::TopToBottom, 14, &bv);
        // Each bar is taken by copy, because its profit text may be cleared here before trendBar()
        // sees it.
        for (TrendBar bar : trendBars(m, in)) {
            if (!in.rights.profit) bar.profit.clear();
            bv->addWidget(trendBar(bar));
        }
        auto* viewSales =
            new AppButton(AppButton::Role::text, QStringLiteral("mobileOwnerViewSales"), QStringLiteral("View Sales"));
        connect(viewSales, &QPushButton::clicked, this, [openRoute] { openRoute(QString(routes::salesHistory)); });
        QWidget* overview =
            panel(QStringLiteral("mobileOwnerSalesOverview"), QStringLiteral("Sales Overview"), viewSales, bars);

        // Alerts are turned into monitor tiles so that they share the look of the other panels;
        // the alert's tone colours both the icon and the "Alert" badge.
        QList<MonitorTile> alertTiles;
        for (const Alert& a : alerts(m, in))
            alertTiles << MonitorTile{a.title, a.message, QStringLiteral("Alert"), a.tone, a.icon};
        QWidget* alertCenter =
            panel(QStringLiteral("mobileOwnerAlerts"), QStringLiteral("Alert Center"), nullptr, tileList(alertTiles));
        v->addWidget(pair(overview, alertCenter, layout.sideBySide));
    }

    // Branch and Cashier Monitoring.
    v->addWidget(pair(panel(QStringLiteral("mobileOwnerBranches"), QStringLiteral("Branch Monitoring"), nullptr,
                            tileList(branchTiles(m))),
                      panel(QStringLiteral("mobileOwnerCashiers"), QStringLiteral("Cashier Monitoring"), nullptr,
                            tileList(cashierTiles(m))),
                      layout.sideBySide));

    // The rights go along with the metrics, so what these tiles may show is settled where they are
    // made and not here.
    v->addWidget(panel(QStringLiteral("mobileOwnerStockLedger"), QStringLiteral("Inventory, Customers & Ledger"),
                       nullptr, tileList(stockCustomerLedgerTiles(m, in.rights))));

    {
        auto* openCompliance =
            new AppButton(AppButton::Role::text, QStringLiteral("mobileOwnerOpenCompliance"), QStringLiteral("Open"));
        connect(openCompliance, &QPushButton::clicked, this,
                [openRoute] { openRoute(QString(routes::complianceCommandCenter)); });
        v->addWidget(panel(QStringLiteral("mobileOwnerCompliance"), QStringLiteral("Compliance Summary"),
                           openCompliance, tileList(complianceTiles(in.birReady))));
    }

    // Quick Actions: always enabled; each route's own guard decides.
    {
        auto* actions = new QWidget;
        auto* g = new QGridLayout(actions);
        g->setContentsMargins(0, 0, 0, 0);
        g->setSpacing(kActionGap);
        // Not the count used for the figure cards: this grid lies inside a card and has 32 pixels
        // less. Where the cards have 768, the buttons are counted for 736.
        const int columns = layout.actionColumns;
        for (int c = 0; c < columns; ++c) g->setColumnStretch(c, 1);
        int i = 0;
        for (const QuickAction& action : quickActions()) {
            // The object name drops the route's first character, so "/x" gives
            // "mobileOwnerAction-x". remove() changes the string it is called on, hence the copy
            // of the route.
            auto* button =
                new AppButton(AppButton::Role::tonal,
                              QStringLiteral("mobileOwnerAction-") + QString(action.route).remove(0, 1), action.label);
            setGlyphIcon(button, action.icon.toLatin1().constData(), 18, TextTone::onSurface);
            button->setToolTip(action.label);
            // Copied for the handler, which runs long after the loop's reference to the action has
            // ended.
            const QString route = action.route;
            connect(button, &QPushButton::clicked, this, [openRoute, route] { openRoute(route); });
            g->addWidget(button, i / columns, i % columns);
            ++i;
        }
        v->addWidget(
            panel(QStringLiteral("mobileOwnerQuickActions"), QStringLiteral("Quick Actions"), nullptr, actions));
    }

    {
        auto* chips = new QWidget;
        auto* wrap = new WrapLayout(8, 8, chips);
        wrap->setContentsMargins(0, 0, 0, 0);
        for (const StatusChip& chip : securityChips()) wrap->addWidget(statusChip(chip));
        v->addWidget(panel(QStringLiteral("mobileOwnerSecurity"), QStringLiteral("Security Ready"), nullptr, chips));
    }
    // The scroll area stretches a short page to its own height; this takes up the spare height so
    // that the cards stay at the top and are not pulled apart.
    v->addStretch(1);
    return holder;
}

// All buttons of the page that lead elsewhere end here. Without a callback they do nothing.
void MobileOwnerScreen::open(const QString& route) {
    if (deps_.openRoute) deps_.openRoute(route);
}

// Runs on each show but builds only if there is no page yet. A change signalled before the first
// show may already have built one through scheduleRebuild(); resizeEvent() then corrects it if the
// size asks for another layout.
void MobileOwnerScreen::showEvent(QShowEvent* event) {
    PageScaffold::showEvent(event);
    if (!built_) rebuild();
}

// Most size changes are left to the Qt layouts. Only one that alters the result of layoutNow(),
// such as a column count or the side by side choice, replaces the page. Before the first build
// there is nothing to compare with, so built_ is tested first.
void MobileOwnerScreen::resizeEvent(QResizeEvent* event) {
    PageScaffold::resizeEvent(event);
    if (built_ && !(layoutNow() == layout_)) scheduleRebuild();
}


}  // namespace qpos
