/*
 * Turns dashboard metrics, sync facts and window sizes into ready texts, tones, sizes and layout
 * flags for the dashboard to draw. Card keys come from the presentation policy through kpiKeysFor,
 * and kpiCards turns them into card contents in the same order. The chart helpers work as a chain:
 * salesScale finds the largest value, barHeight scales each bar against it, and barValueText fits
 * the label to the bar. Nothing is kept between calls.
 */
#include "viewmodels/dashboard_rules.h"

#include "viewmodels/sales_history_rules.h"

#include <algorithm>
#include <cmath>

#include "utils/app_formatters.h"
#include "utils/app_theme.h"
#include "utils/iso_time.h"
#include "utils/responsive.h"
#include "viewmodels/route_catalog.h"

namespace qpos::dashboard {

// Blue and primary share one tone. The return after the switch covers a value outside the listed
// accents.
StatusTone accentTone(Accent accent) {
    switch (accent) {
    case Accent::blue: return StatusTone::primary;
    case Accent::skyBlue: return StatusTone::info;
    case Accent::green: return StatusTone::success;
    case Accent::amber: return StatusTone::pending;
    case Accent::red: return StatusTone::error;
    case Accent::primary: return StatusTone::primary;
    }
    return StatusTone::primary;
}

// Metrics win over the other two facts, so a reload or a failed refresh keeps the page on screen;
// skeleton and error appear only while there is nothing to show.
Body bodyFor(bool isLoading, bool hasMetrics, bool loadFailed) {
    if (hasMetrics) return Body::page;
    if (isLoading) return Body::skeleton;
    return loadFailed ? Body::error : Body::empty;
}

QStringList kpiKeysFor(DashboardAudience audience, const QMap<QString, bool>& modules,
                       const DashboardFigureRights& rights, const DashboardMetrics& metrics) {
    // A right counts only when the metrics also carry the figure. Metrics loaded with profit
    // withheld hold 0, and showing the card would present that 0 as a real result.
    DashboardFigureRights shown = rights;
    shown.profit = rights.profit && !metrics.profitWithheld;
    shown.cost = rights.cost && !metrics.costWithheld;
    return DashboardPresentationPolicy::visibleKpis(audience, modules, shown);
}

// Each branch replaces the whole card, so the key is set again there. Gives nothing for an unknown
// key, which kpiCards then leaves out.
std::optional<KpiCardContent> kpiCard(const QString& key, const DashboardMetrics& m, const QString& period,
                                      const SyncFacts& sync) {
    const auto money = [](double v) { return AppFormatters::currency(v); };
    KpiCardContent c;
    c.key = key;
    if (key == QLatin1String("sales")) {
        c = {key,
             "dashboard-kpi-sales",
             period + QStringLiteral(" Sales"),
             money(m.totalSales),
             m.transactionCount > 0 ? QString::number(m.transactionCount) + QStringLiteral(" completed transactions")
                                    : QStringLiteral("No sales yet today"),
             "cash-multiple",
             Accent::blue};
    } else if (key == QLatin1String("transactions")) {
        // Guards the division when there are no transactions: 1,500 over 4 sales gives an average
        // of 375, and 0 sales gives 0.
        const double average = m.transactionCount > 0 ? m.periodSales / double(m.transactionCount) : 0;
        c = {key,
             "dashboard-kpi-transactions",
             QStringLiteral("Transactions"),
             QString::number(m.transactionCount),
             QStringLiteral("Average ") + money(average),
             "receipt",
             Accent::skyBlue};
    } else if (key == QLatin1String("profit")) {
        c = {key,
             "dashboard-kpi-profit",
             QStringLiteral("Gross Profit"),
             money(m.grossProfit),
             QStringLiteral("Based on recorded product cost"),
             "trending-up",
             Accent::green};
    } else if (key == QLatin1String("low_stock")) {
        c = {key,
             "dashboard-kpi-low-stock",
             QStringLiteral("Low Stock"),
             QString::number(m.lowStockCount),
             QString::number(m.outOfStockCount) + QStringLiteral(" out of stock"),
             "package-variant",
             m.lowStockCount < 1 ? Accent::green : Accent::amber};
    } else if (key == QLatin1String("pending_ledger")) {
        c = {key,
             "dashboard-kpi-ledger",
             QStringLiteral("Pending Ledger"),
             money(m.pendingLedgerBalance),
             QStringLiteral("Outstanding customer balance"),
             "book-open-variant",
             m.pendingLedgerBalance > 0 ? Accent::amber : Accent::green};
    } else if (key == QLatin1String("sync")) {
        // The time may be present and still invalid; both cases read as no completed sync.
        const bool last = sync.lastSyncAt && sync.lastSyncAt->isValid();
        c = {key,
             "dashboard-kpi-sync",
             QStringLiteral("Sync Status"),
             sync.online ? QStringLiteral("Connected") : QStringLiteral("Offline"),
             last ? QStringLiteral("Last ") + AppFormatters::dateTime(*sync.lastSyncAt)
                  : QStringLiteral("No completed sync yet"),
             sync.online ? "cloud-check" : "cloud-outline-off",
             sync.online ? Accent::green : Accent::red};
    } else if (key == QLatin1String("open_bills")) {
        c = {key,
             "dashboard-kpi-open-bills",
             QStringLiteral("Open Bills"),
             QStringLiteral("View"),
             QStringLiteral("Open Bills module"),
             "clipboard-text",
             Accent::skyBlue};
    } else if (key == QLatin1String("laundry")) {
        c = {key,
             "dashboard-kpi-laundry",
             QStringLiteral("Laundry Operations"),
             QStringLiteral("Open Board"),
             QStringLiteral("Orders, ready items, and unpaid balances"),
             "tshirt-crew",
             Accent::blue};
    } else if (key == QLatin1String("kds")) {
        c = {key,
             "dashboard-kpi-kds",
             QStringLiteral("Kitchen Display"),
             QStringLiteral("Open KDS"),
             QStringLiteral("View active production orders"),
             "silverware-variant",
             Accent::primary};
    } else {
        return std::nullopt;
    }
    return c;
}

QList<KpiCardContent> kpiCards(const QStringList& keys, const DashboardMetrics& metrics, const QString& period,
                               const SyncFacts& sync) {
    QList<KpiCardContent> cards;
    for (const QString& key : keys)
        if (auto card = kpiCard(key, metrics, period, sync)) cards << *card;
    return cards;
}

int kpiColumns(int width) { return width >= 1050 ? 3 : width >= 620 ? 2 : 1; }

// The gaps between the cards are taken off first and the rest is divided rounding down, so a row
// of cards never exceeds the width. At least one column is assumed, which avoids a division by
// zero, and a width smaller than the gaps gives 0.
int kpiCardWidth(int width, int columns) {
    columns = std::max(1, columns);
    return std::max(0, (width - kGap * (columns - 1)) / columns);
}

int skeletonColumns(int width) { return width >= 1200 ? 4 : width >= 768 ? 2 : 1; }

PageLayout pageLayout(const PageInputs& in, const DashboardMetrics& m) {
    // Without a moduleEnabled function every module counts as off, which hides the hint cards and
    // the analytics.
    const auto module = [&](const char* key) { return in.moduleEnabled && in.moduleEnabled(QString::fromLatin1(key)); };
    PageLayout l;
    l.phone = Responsive::isMobile(in.windowWidth);
    l.owner = in.audience == DashboardAudience::owner;
    l.subtitle = l.owner ? QStringLiteral("Today at a glance: sales, stock, ledger, and system health.")
                         : QStringLiteral("Your operational summary for the current shift.");
    l.storeButton = l.owner && !l.phone;
    // A phone gets the alert center on top only when there is a stock or connection alert; a
    // missing printer alone does not bring it up.
    l.alertCenterOnTop = l.phone && (m.lowStockCount > 0 || m.outOfStockCount > 0 || !in.online);
    l.noSalesCard = m.transactionCount == 0 && module("pos_sales");
    l.noProductsCard = l.owner && m.productCount == 0 && module("products");
    l.analytics = l.owner && module("reports");
    l.analyticsSideBySide = Responsive::isDesktop(in.windowWidth);
    // Measured against the screen width, while the phone and desktop choices use the window width.
    // The two flags below depend on this one: without the activity row, a phone gets the compact
    // recent list and a wider window gets the alert center below.
    l.activityRow = in.screenWidth >= kActivityRowWidth;
    l.alertCenterBelow = !l.activityRow && !l.phone;
    l.compactRecent = !l.activityRow && l.phone;
    return l;
}

QString storeButtonLabel(const std::optional<StoreSettings>& settings) {
    const QString name = settings ? settings->storeName.trimmed() : QString();
    return name.isEmpty() ? QStringLiteral("Current Store") : name;
}

// One identifier of any kind is enough: a name, a MAC address or a USB device name. Missing
// settings count as no printer.
bool printerReady(const std::optional<StoreSettings>& settings) {
    if (!settings) return false;
    return !settings->printerName.trimmed().isEmpty() || !settings->printerMacAddress.trimmed().isEmpty() ||
           !settings->printerUsbDeviceName.trimmed().isEmpty();
}

// The order is fixed: stock, connection, printer. A count of 1 reads "1 low stock item" and 3
// reads "3 low stock items"; with nothing to report the list is empty.
QList<Alert> alerts(qint64 lowStock, bool online, bool printer) {
    QList<Alert> list;
    if (lowStock > 0)
        list << Alert{"package-variant",
                      QString::number(lowStock) + QStringLiteral(" low stock item") +
                          (lowStock == 1 ? QString() : QStringLiteral("s")),
                      false, routes::inventory};
    if (!online)
        list << Alert{"cloud-outline-off", QStringLiteral("Backend sync is offline"), true, routes::syncCenter};
    if (!printer)
        list << Alert{"printer-alert", QStringLiteral("Printer is not configured"), false, routes::printerSetup};
    return list;
}

// Starts from 0, so an empty list or one without positive sales gives 0, which barHeight answers
// with the minimum height.
double salesScale(const QList<DashboardTrendPoint>& points) {
    double scale = 0;
    for (const DashboardTrendPoint& p : points) scale = std::max(scale, p.sales);
    return scale;
}

int barHeight(double sales, double scale) {
    // The negated comparisons also catch NaN, and a scale of 0 never reaches the division.
    if (!(scale > 0) || !(sales > 0)) return kMinBarHeight;
    // Sales of 50 on a scale of 100 give 0.5, which adds half of kBarSpan to the minimum height.
    // The cap keeps a value above the scale inside the chart.
    const double ratio = std::min(1.0, sales / scale);
    return kMinBarHeight + int(std::lround(kBarSpan * ratio));
}

QString compactAmount(double amount) {
    const double a = std::abs(amount);
    // An amount that rounds to 0 gets no sign, so -0.4 reads "0" and not "-0", while -0.5 reads
    // "-1".
    const QString sign = amount < 0 && a >= 0.5 ? QStringLiteral("-") : QString();
    const auto shortForm = [](double v, const char* unit) {
        // One decimal below 10 and none from there on, with a trailing ".0" removed: 1,500 reads
        // "1.5K", 2,000 reads "2K" and 12,345 reads "12K".
        QString text = QString::number(v, 'f', v < 10 ? 1 : 0);
        if (text.endsWith(QLatin1String(".0"))) text.chop(2);
        return text + QLatin1String(unit);
    };
    if (a >= 1e6) return sign + shortForm(a / 1e6, "M");
    if (a >= 1e3) return sign + shortForm(a / 1e3, "K");
    return sign + QString::number(std::lround(a));
}

// Tries the full currency text, then the compact one, then cuts that from the end. Without a
// measuring function the full text is returned, as its width cannot be known.
QString barValueText(double sales, int width, const std::function<int(const QString&)>& advance) {
    const QString full = AppFormatters::currency(sales);
    if (!advance || advance(full) <= width) return full;
    QString text = compactAmount(sales);
    while (text.size() > 1 && advance(text) > width) {
        // Once the text ends in an ellipsis, that and one more character are removed before a new
        // ellipsis is added: "1.5K" goes to "1.5…", "1.…", "1…" and "…". Removing one character
        // each time would only replace the ellipsis and the loop would not end. A single character
        // is kept even if it is too wide.
        text.chop(text.endsWith(QChar(0x2026)) ? 2 : 1);
        text += QChar(0x2026);
    }
    return text;
}

// The total must be complete before any share is worked out, hence the two passes. Each percent is
// rounded by itself, so the rows need not add up to 100: three equal amounts show 33 each.
QList<PaymentShare> paymentShares(const QList<std::pair<QString, double>>& breakdown) {
    double total = 0;
    for (const auto& entry : breakdown) total += entry.second;
    QList<PaymentShare> rows;
    for (const auto& [method, amount] : breakdown) {
        PaymentShare s{method, amount};
        // Negative amounts can push a share outside its range: 150 and -50 total 100, giving 1.5
        // and -0.5, which become 1 and 0. Without a positive total the share keeps its initial
        // value.
        if (total > 0) s.share = std::clamp(amount / total, 0.0, 1.0);
        s.percent = int(std::lround(s.share * 100));
        rows << s;
    }
    return rows;
}

RecentTile recentTile(const PosTransaction& sale) {
    RecentTile t;
    t.invoice = sale.invoiceNumber;
    const sales_history_rules::StatusBadge status = sales_history_rules::saleStatusLabel(sale.status);
    t.status = status.text;
    t.statusTone = int(status.tone);
    const QString customer = sale.customerName ? sale.customerName->trimmed() : QString();
    // A creation time that cannot be parsed is shown below as the stored text, so the row does not
    // lose it.
    const QDateTime when = parseTimestamp(sale.createdAt);
    // A missing or blank customer name reads as a walk-in, which keeps the four parts in fixed
    // places. The cashier and the payment method are joined as stored, even when empty.
    t.details = QStringList{customer.isEmpty() ? QStringLiteral("Walk-in Customer") : customer, sale.cashierName,
                            sale.paymentMethod, when.isValid() ? AppFormatters::dateTime(when) : sale.createdAt}
                    .join(QStringLiteral(" - "));
    t.amount = AppFormatters::currency(sale.grandTotal);
    return t;
}

}  // namespace qpos::dashboard
