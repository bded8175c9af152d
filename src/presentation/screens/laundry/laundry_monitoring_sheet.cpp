/*
 * Builds the body of the daily monitoring sheet from the laundry view model that the context
 * carries. The dashboard card comes first. When today's report is present, a second card follows
 * with the day's tiles and a table of supplies used. openLaundryMonitoringSheet hands the builder
 * to the shared tool sheet, which puts the result in a panel.
 */
#include "presentation/screens/laundry/laundry_monitoring_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "presentation/screens/laundry/laundry_dashboard_sheet.h"
#include "presentation/screens/laundry/laundry_screen_parts.h"
#include "utils/app_formatters.h"
#include "viewmodels/laundry_board_rules.h"
#include "viewmodels/laundry_viewmodel.h"
#include "widgets/section_card.h"

namespace qpos {

using namespace laundry_board;
using namespace laundry_screen_ui;

namespace {

// Needs a non-null context.laundry, which is dereferenced at once.
QWidget* monitoringView(const LaundryToolContext& context, QWidget* parent) {
    LaundryViewModel& m = *context.laundry;
    auto* holder = new QWidget(parent);
    auto* v = flatColumn(holder, 14);
    v->addWidget(laundryDashboardView(context, holder));
    // Without a report for today the view ends after the dashboard card, and no empty monitoring
    // card is drawn.
    if (!m.todayReport()) return holder;
    const LaundryReport& r = *m.todayReport();
    auto* daily = new QWidget;
    auto* dv = flatColumn(daily, 10);
    dv->addWidget(metricRow(monitoringMetrics(r), {"cash", "alert-circle-outline", "check-all", "layers", "chart-line"},
                            false, daily));
    dv->addWidget(text(QStringLiteral("Supply Usage Today"), TextStyle::titleSmall, 800, false, daily));
    if (r.supplyUsage.isEmpty()) {
        auto* none = text(QStringLiteral("No supplies used today."), TextStyle::bodyMedium, 400, true, daily);
        none->setObjectName(QStringLiteral("laundryNoSupplyUsage"));
        dv->addWidget(none);
    }
    // One row per supply, with its name in the object name so that a single row can be found.
    for (const LaundrySupplyUsage& u : r.supplyUsage) {
        auto* row = new QWidget(daily);
        row->setObjectName(QStringLiteral("laundrySupplyUsage-") + u.supplyName);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 2, 0, 2);
        h->setSpacing(12);
        h->addWidget(text(u.supplyName, TextStyle::bodyMedium, 700, false, row), 1);
        h->addWidget(text(AppFormatters::quantity(u.quantity) + QLatin1Char(' ') + u.unit, TextStyle::bodyMedium, 400,
                          false, row));
        auto* cost = text(AppFormatters::currency(u.cost), TextStyle::bodyMedium, 400, false, row);
        // The same fixed width and right alignment in each row make the costs line up as a column.
        cost->setFixedWidth(96);
        cost->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        h->addWidget(cost);
        dv->addWidget(row);
    }
    v->addWidget(new SectionCard(QStringLiteral("Daily Monitoring"), daily, nullptr, true, false, holder));
    return holder;
}

}  // namespace

ModalPanel* openLaundryMonitoringSheet(const LaundryToolContext& context) {
    return openLaundryToolSheet(context, QStringLiteral("laundryMonitoringSheet"), QStringLiteral("Daily Monitoring"),
                                &monitoringView, true);
}

}  // namespace qpos
