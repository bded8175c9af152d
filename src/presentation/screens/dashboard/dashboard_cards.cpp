/*
 * Turns dashboard figures into the cards of the page: the sales bars, the payment breakdown, the
 * alerts and the recent transactions. Each card function takes a snapshot of the data, builds a
 * body (rows, or a placeholder when there is nothing to list) and wraps it in a SectionCard. The
 * cards do not update themselves, so new figures or colours mean building them again. Only the
 * bars carry something over: the caller passes in the heights shown before, and SalesBars animates
 * from those to the new ones while paintEvent() draws the state in between.
 */
#include "presentation/screens/dashboard/dashboard_cards.h"

#include <QBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVariantAnimation>

#include "utils/app_formatters.h"
#include "utils/app_theme.h"
#include "viewmodels/dashboard_rules.h"
#include "viewmodels/dashboard_viewmodel.h"
#include "viewmodels/sales_history_rules.h"
#include "widgets/app_card.h"
#include "widgets/elided_label.h"
#include "widgets/icons.h"
#include "widgets/section_card.h"
#include "widgets/state_views.h"
#include "widgets/status_pill.h"
#include "widgets/surface.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

namespace qpos::dashboard {

namespace {

// Pixel heights around a bar: 18 for the value plus a 6 gap above it, and a 6 gap plus 18 for the
// label below. Together they take 48 px, so a bar taller than height() - 48 would push its value
// past the top edge of the chart.
constexpr int kValueLine = 18;
constexpr int kLabelLine = 18;
constexpr int kBarGap = 6;

QLabel* text(const QString& s, TextStyle style, int weight, bool muted, QWidget* parent = nullptr) {
    auto* l = themedLabel(s, style, weight, muted, parent);
    l->setWordWrap(false);
    return l;
}

// The layout is a QVBoxLayout, and callers rely on that when they cast layout() back to add a
// nested row.
QWidget* column(QWidget* parent, int spacing) {
    auto* w = new QWidget(parent);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(spacing);
    return w;
}

}  // namespace

// The colour is drawn into the pixmap, so an icon keeps its old colour after a theme switch until
// it is made again.
QIcon glyphIcon(const char* name, const QColor& color, int size) { return QIcon(glyphPixmap(name, size, color)); }

// Heights are worked out once, on one scale shared by all points, so the bars can be compared with
// each other. The chart height is fixed, so a change of width alters only the slots and never the
// heights.
SalesBars::SalesBars(const QList<DashboardTrendPoint>& points, const QList<int>& from, QWidget* parent)
    : QWidget(parent), points_(points) {
    setObjectName(QStringLiteral("dashboardSalesBars"));
    setFixedHeight(kChartHeight);
    const double scale = salesScale(points_);
    for (const DashboardTrendPoint& p : points_) target_ << barHeight(p.sales, scale);
    // Old and new bars are paired by index, so the animation needs equal counts: going from 7 bars
    // to 12 draws the new ones at once. Equal heights do not animate either, which keeps a rebuild
    // with unchanged figures still.
    if (from.size() == target_.size() && from != target_) {
        from_ = from;
        // Set before the animation starts, so a paint that comes before its first value shows the
        // old heights and not the final ones.
        progress_ = 0;
        animation_ = new QVariantAnimation(this);
        animation_->setDuration(kAnimationMs);
        animation_->setStartValue(0.0);
        animation_->setEndValue(1.0);
        animation_->setEasingCurve(QEasingCurve::OutCubic);
        connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            progress_ = v.toReal();
            update();
        });
        animation_->start();
    }
}

void SalesBars::paintEvent(QPaintEvent*) {
    if (points_.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorTokens& t = currentTokens();
    const int n = int(points_.size());
    const qreal slot = qreal(width()) / n;
    // The bar takes 56 percent of its slot, kept between 6 and 56 px. Seven points over 350 px
    // give slots of 50 and bars of 28; at 1400 px the slot is 200 and the bar stops at 56.
    const qreal barWidth = std::clamp(slot * 0.56, 6.0, 56.0);
    QFont valueFont = font();
    valueFont.setPixelSize(11);
    valueFont.setWeight(QFont::DemiBold);
    QFont labelFont = font();
    labelFont.setPixelSize(12);
    const QFontMetrics valueMetrics(valueFont);
    for (int i = 0; i < n; ++i) {
        const qreal x = slot * i;
        const int target = target_.at(i);
        // An empty from_ means no animation. Otherwise the height is interpolated: from 40 to 100
        // at progress 0.5 it is 70.
        const int h = from_.isEmpty() ? target : int(std::lround(from_.at(i) + (target - from_.at(i)) * progress_));
        const qreal bottom = height() - kLabelLine - kBarGap;
        const QRectF bar(x + (slot - barWidth) / 2, bottom - h, barWidth, h);
        QPainterPath path;
        // The radius is limited to half the width so the two top curves cannot cross: a bar 10 px
        // wide gets 5 rather than 8. The bottom corners stay square.
        const qreal r = std::min<qreal>(8, barWidth / 2);
        path.moveTo(bar.bottomLeft());
        path.lineTo(bar.left(), bar.top() + r);
        path.quadTo(bar.topLeft(), QPointF(bar.left() + r, bar.top()));
        path.lineTo(bar.right() - r, bar.top());
        path.quadTo(bar.topRight(), QPointF(bar.right(), bar.top() + r));
        path.lineTo(bar.bottomRight());
        path.closeSubpath();
        QLinearGradient g(bar.topLeft(), bar.bottomLeft());
        g.setColorAt(0, t.info);
        g.setColorAt(1, t.primary);
        p.fillPath(path, g);
        p.setFont(valueFont);
        p.setPen(t.onSurface);
        // Placed from the animated top of the bar, so the value rides up and down with it. One
        // pixel is left free on each side to keep neighbouring values apart.
        const QRectF valueRect(x + 1, bar.top() - kBarGap - kValueLine, slot - 2, kValueLine);
        // The rule is given the free width and a measuring function. The metrics must come from
        // valueFont, the font the painter uses here, or the text chosen would not match the space
        // it takes.
        p.drawText(valueRect, Qt::AlignHCenter | Qt::AlignBottom,
                   barValueText(points_.at(i).sales, int(valueRect.width()),
                                [&](const QString& s) { return valueMetrics.horizontalAdvance(s); }));
        // A label that does not fit at 12 px tries 10 px before it is cut.
        QFont lf = labelFont;
        if (QFontMetrics(lf).horizontalAdvance(points_.at(i).label) > slot - 2) lf.setPixelSize(10);
        p.setFont(lf);
        p.setPen(mutedText(t));
        p.drawText(QRectF(x, height() - kLabelLine, slot, kLabelLine), Qt::AlignHCenter | Qt::AlignVCenter,
                   QFontMetrics(lf).elidedText(points_.at(i).label, Qt::ElideRight, int(slot)));
    }
}

// Builds the period menu from the view model's list and ticks the current period. The card does
// not react to a choice itself; it only calls setPeriod(), and the tick and chip text are right
// again once the card is rebuilt.
QWidget* salesPerformanceCard(DashboardViewModel& vm, const QList<int>& shownBars, QWidget* parent) {
    const ColorTokens& t = currentTokens();
    auto* chip = new QToolButton;
    chip->setObjectName(QStringLiteral("dashboardSalesPeriodChip"));
    chip->setToolTip(QStringLiteral("Sales period"));
    chip->setAccessibleName(QStringLiteral("Sales period"));
    chip->setText(vm.period());
    setGlyphIcon(chip, "calendar", 18, TextTone::primary);
    chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    chip->setPopupMode(QToolButton::InstantPopup);
    hideMenuIndicator(chip);
    setTextStyle(chip, TextStyle::bodyMedium, 600);
    auto* menu = new QMenu(chip);
    menu->setObjectName(QStringLiteral("dashboardSalesPeriodMenu"));
    // The menu actions can outlive the view model, so they hold a guarded pointer and do nothing
    // once it is gone.
    QPointer<DashboardViewModel> model(&vm);
    for (const QString& period : DashboardViewModel::periods()) {
        QAction* a = menu->addAction(period);
        a->setCheckable(true);
        a->setChecked(period == vm.period());
        QObject::connect(a, &QAction::triggered, chip, [model, period] {
            if (model) model->setPeriod(period);
        });
    }
    chip->setMenu(menu);

    QWidget* body;
    // The conditional expression yields a temporary list, which the const reference keeps alive to
    // the end of the function. Missing metrics are thereby treated like an empty trend.
    const auto& trend = vm.metrics() ? vm.metrics()->salesTrend : QList<DashboardTrendPoint>{};
    if (trend.isEmpty()) {
        // In this case the card holds no SalesBars child, which the dashboard screen takes as the
        // sign that there are no bar heights to remember.
        auto* empty =
            new EmptyState(QStringLiteral("No sales in this period"),
                           QStringLiteral("Sales performance will appear after completed sales."), "chart-bar");
        empty->setObjectName(QStringLiteral("dashboardSalesEmpty"));
        body = empty;
    } else {
        body = new SalesBars(trend, shownBars);
    }
    auto* card = new SectionCard(QStringLiteral("Sales Performance"), body, chip, false, false, parent);
    card->setObjectName(QStringLiteral("dashboardSalesPerformance"));
    return card;
}

// Lists the shares in the order paymentShares() returns them. No rows at all leads to the
// placeholder.
QWidget* paymentBreakdownCard(const DashboardMetrics& metrics, QWidget* parent) {
    const QList<PaymentShare> shares = paymentShares(metrics.paymentBreakdown);
    QWidget* body;
    if (shares.isEmpty()) {
        auto* empty = new EmptyState(QStringLiteral("No payment activity"),
                                     QStringLiteral("Payment totals will appear after completed sales."), "cash");
        empty->setObjectName(QStringLiteral("dashboardPaymentEmpty"));
        body = empty;
    } else {
        body = column(nullptr, 10);
        for (const PaymentShare& s : shares) {
            auto* block = column(body, 5);
            block->setObjectName(QStringLiteral("dashboardPaymentRow"));
            auto* row = new QHBoxLayout;
            row->setSpacing(8);
            auto* method = text(s.method, TextStyle::bodyMedium, 700, false);
            method->setObjectName(QStringLiteral("dashboardPaymentMethod"));
            auto* amount = text(AppFormatters::currency(s.amount), TextStyle::bodyMedium, 600, false);
            amount->setObjectName(QStringLiteral("dashboardPaymentAmount"));
            auto* percent = text(QString::number(s.percent) + QLatin1Char('%'), TextStyle::bodySmall, 600, true);
            percent->setObjectName(QStringLiteral("dashboardPaymentPercent"));
            row->addWidget(method, 1);
            row->addWidget(amount);
            row->addWidget(percent);
            // The labels were made without a parent; joining the row to the block's layout is what
            // gives them one.
            static_cast<QVBoxLayout*>(block->layout())->addLayout(row);
            auto* bar = new QProgressBar(block);
            // The bar works in thousandths of the share, finer than whole percent: 0.256 becomes
            // 256. The share has to lie between 0 and 1, since QProgressBar ignores a value
            // outside its range.
            bar->setRange(0, 1000);
            bar->setValue(int(std::lround(s.share * 1000)));
            bar->setTextVisible(false);
            bar->setFixedHeight(6);
            block->layout()->addWidget(bar);
            body->layout()->addWidget(block);
        }
    }
    auto* card = new SectionCard(QStringLiteral("Payment Breakdown"), body, nullptr, false, false, parent);
    card->setObjectName(QStringLiteral("dashboardPaymentBreakdown"));
    return card;
}

// Each row is a push button with its own layout inside, so the whole width can be clicked and
// reached by keyboard. The alerts() rule decides which rows there are and in what order.
QWidget* alertCenterCard(qint64 lowStockCount, bool online, bool printer, const OpenRoute& open, QWidget* parent) {
    const QList<Alert> list = alerts(lowStockCount, online, printer);
    QWidget* body;
    if (list.isEmpty()) {
        auto* empty =
            new EmptyState(QStringLiteral("No active alerts"),
                           QStringLiteral("Inventory, sync, and printer status look healthy."), "check-circle-outline");
        empty->setObjectName(QStringLiteral("dashboardAlertsEmpty"));
        body = empty;
    } else {
        body = column(nullptr, 4);
        for (const Alert& a : list) {
            const StatusTone tone = accentTone(a.critical ? Accent::red : Accent::amber);
            auto* row = new QPushButton(body);
            row->setObjectName(QStringLiteral("dashboardAlert"));
            row->setAccessibleName(a.message);
            row->setProperty("route", a.route);
            setSurface(row, Surface::tinted(tone));
            // A push button takes its size hint from its own text and icon, not from a layout
            // placed inside it. Without a minimum height the row could come out too low for the 22
            // px icon and the margins.
            row->setMinimumHeight(48);
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(12, 6, 10, 6);
            h->setSpacing(10);
            auto* icon = new IconLabel(a.icon, 22, row);
            icon->setTone(textTone(tone));
            auto* message = text(a.message, TextStyle::bodyMedium, 600, false, row);
            auto* chevron = new IconLabel("chevron-right", 20, row);
            chevron->setTone(TextTone::muted);
            // Mouse presses pass through the children, so a click on the icon, text or chevron
            // lands on the button.
            for (QWidget* w :
                 {static_cast<QWidget*>(icon), static_cast<QWidget*>(message), static_cast<QWidget*>(chevron)})
                w->setAttribute(Qt::WA_TransparentForMouseEvents);
            h->addWidget(icon);
            h->addWidget(message, 1);
            h->addWidget(chevron);
            // The handler keeps its own copies of the route and the callback, because the alert
            // list ends with this function while the row lives on.
            const QString route = a.route;
            QObject::connect(row, &QPushButton::clicked, row, [open, route] {
                if (open) open(route);
            });
            body->layout()->addWidget(row);
        }
    }
    auto* card = new SectionCard(QStringLiteral("Alert Center"), body, nullptr, false, false, parent);
    card->setObjectName(QStringLiteral("dashboardAlertCenter"));
    return card;
}

// Both variants share this code; compact tightens the spacing and sizes, and in the empty state it
// also adds a second line of text.
QWidget* recentTransactionsCard(const DashboardMetrics& metrics, bool compact, QWidget* parent) {
    QWidget* body = column(nullptr, compact ? 6 : 8);
    if (metrics.recentTransactions.isEmpty()) {
        auto* frame = new QFrame(body);
        frame->setObjectName(QStringLiteral("dashboardRecentEmpty"));
        setSurface(frame, Surface::outlined);
        auto* h = new QHBoxLayout(frame);
        h->setContentsMargins(14, 12, 14, 12);
        h->setSpacing(10);
        auto* icon = new IconLabel("receipt", 22, frame);
        icon->setTone(TextTone::muted);
        auto* lines = column(frame, 2);
        lines->layout()->addWidget(text(QStringLiteral("No recent transactions"), TextStyle::bodyMedium, 600, false));
        if (compact)
            lines->layout()->addWidget(
                text(QStringLiteral("Completed sales will show here."), TextStyle::bodySmall, 400, true));
        h->addWidget(icon);
        h->addWidget(lines, 1);
        body->layout()->addWidget(frame);
    } else {
        // Takes the first five in the order given, without sorting, so the metrics must already
        // list the newest first. With fewer than five, mid() returns what there is.
        for (const PosTransaction& sale : metrics.recentTransactions.mid(0, 5)) {
            const RecentTile tile = recentTile(sale);
            auto* row = new QFrame(body);
            row->setObjectName(QStringLiteral("dashboardRecentTile"));
            setSurface(row, Surface::outlined);
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(compact ? 10 : 14, compact ? 8 : 10, compact ? 10 : 14, compact ? 8 : 10);
            h->setSpacing(compact ? 8 : 12);
            auto* iconTile = new IconTile("receipt", compact ? 32 : 40, 10, compact ? 18 : 22, row);
            iconTile->setTone(StatusTone::primary, 0.12);
            auto* lines = column(row, compact ? 2 : 4);
            auto* first = new QHBoxLayout;
            first->setSpacing(8);
            auto* invoice = new ElidedLabel(tile.invoice, 1, row);
            invoice->setObjectName(QStringLiteral("dashboardRecentInvoice"));
            setTextStyle(invoice, TextStyle::bodyMedium, 800);
            // The tile carries its tone as a value that is converted to BadgeTone, so the two sets
            // of values must stay in step.
            const StatusTone tone = sales_history_rules::statusTone(sales_history_rules::BadgeTone(tile.statusTone));
            QLabel* chip = statusPill(tile.status, tone, row, PillSize::small);
            chip->setObjectName(QStringLiteral("dashboardRecentStatus"));
            first->addWidget(invoice, 1);
            first->addWidget(chip, 0);
            static_cast<QVBoxLayout*>(lines->layout())->addLayout(first);
            auto* details = new ElidedLabel(tile.details, 1, row);
            details->setObjectName(QStringLiteral("dashboardRecentDetails"));
            setTextStyle(details, TextStyle::bodySmall, 400, TextTone::muted);
            lines->layout()->addWidget(details);
            // The width stays between 70 (90 when not compact) and 160 px, so a long amount cannot
            // squeeze out the invoice and details, which are elided in the space that remains.
            auto* amount = new FitTextLabel(tile.amount, row);
            amount->setObjectName(QStringLiteral("dashboardRecentAmount"));
            setTextStyle(amount, TextStyle::titleSmall, 800);
            amount->setMinimumWidth(compact ? 70 : 90);
            amount->setMaximumWidth(160);
            h->addWidget(iconTile, 0, Qt::AlignVCenter);
            h->addWidget(lines, 1);
            h->addWidget(amount, 0, Qt::AlignVCenter);
            body->layout()->addWidget(row);
        }
    }
    auto* card = new SectionCard(QStringLiteral("Recent Transactions"), body, nullptr, compact, false, parent);
    card->setObjectName(QStringLiteral("dashboardRecentTransactions"));
    return card;
}

}  // namespace qpos::dashboard
