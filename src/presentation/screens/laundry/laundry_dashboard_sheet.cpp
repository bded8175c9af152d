/*
 * Builds the dashboard card from the view model's orders and today's report, and the sheet that
 * shows it above the list of workflow steps. The card has one of three bodies: figures, a progress
 * bar, or an error with a retry button. Nothing is loaded here; the view only reads the state the
 * view model and the context hold when it is built, and Retry calls back through the context.
 */
#include "presentation/screens/laundry/laundry_dashboard_sheet.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "presentation/screens/laundry/laundry_screen_parts.h"
#include "viewmodels/laundry_board_rules.h"
#include "viewmodels/laundry_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/section_card.h"
#include "widgets/surface.h"
#include "widgets/wrap_layout.h"

namespace qpos {

using namespace laundry_board;
using namespace laundry_screen_ui;

namespace {

// Numbers come from the place in workflowSteps(), counted from 1. The tint marks the first step of
// the list, not the state of an order.
QWidget* workflowOverview(QWidget* parent) {
    auto* row = new QWidget;
    auto* wrap = new WrapLayout(8, 8, row);
    wrap->setContentsMargins(0, 0, 0, 0);
    const QStringList& steps = workflowSteps();
    for (int i = 0; i < steps.size(); ++i) {
        auto* step = new QLabel(QStringLiteral("%1  %2").arg(i + 1).arg(steps[i]), row);
        step->setObjectName(QStringLiteral("laundryWorkflowStep"));
        setSurface(step, i == 0 ? Surface::tinted(StatusTone::primary) : Surface::outlined);
        setTextStyle(step, TextStyle::bodyMedium, 700, i == 0 ? TextTone::primary : TextTone::onSurface);
        step->setContentsMargins(Spacing::md, Spacing::sm, Spacing::md, Spacing::sm);
        wrap->addWidget(step);
    }
    return new SectionCard(QStringLiteral("Workflow"), row, nullptr, true, false, parent);
}

// The dashboard card over the workflow's steps.
QWidget* dashboardSheetView(const LaundryToolContext& context, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* v = flatColumn(holder, 10);
    v->addWidget(laundryDashboardView(context, holder));
    v->addWidget(workflowOverview(holder));
    return holder;
}

}  // namespace

// A report wins over an error: once figures exist they stay, even if a later load failed. Without
// a report, the error shows only when there is an error text and no load is running; during a new
// attempt, or with no error known, the bar is shown. context.laundry must not be null, while
// loadError may be unset.
QWidget* laundryDashboardView(const LaundryToolContext& context, QWidget* parent) {
    LaundryViewModel& m = *context.laundry;
    auto* holder = new QWidget(parent);
    auto* v = flatColumn(holder, 10);
    QWidget* body = nullptr;
    const QString loadError = context.loadError ? context.loadError() : QString();
    if (!m.todayReport()) {
        if (!loadError.isEmpty() && !m.isLoading()) {
            // The load ended without figures: say so instead of waiting for ever.
            auto* failed = new QWidget;
            auto* fv = new QVBoxLayout(failed);
            auto* msg = text(QStringLiteral("Unable to load laundry orders. ") + loadError, TextStyle::bodyMedium, 600,
                             false, failed);
            msg->setObjectName(QStringLiteral("laundryDashboardError"));
            auto* retry = new AppButton(AppButton::Role::text, QStringLiteral("laundryDashboardRetry"),
                                        QStringLiteral("Retry"), "refresh", failed);
            // The callback is copied because the click can come after the context reference has
            // gone. The host as receiver ends the connection when it is destroyed.
            QObject::connect(retry, &QPushButton::clicked, context.host, [reload = context.reload] {
                if (reload) reload();
            });
            fv->addWidget(msg);
            fv->addWidget(retry, 0, Qt::AlignLeft);
            body = failed;
        } else {
            auto* bar = new QProgressBar;
            bar->setObjectName(QStringLiteral("laundryDashboardProgress"));
            // An equal minimum and maximum of 0 makes Qt show a busy bar, as the progress is not
            // known.
            bar->setRange(0, 0);
            bar->setTextVisible(false);
            body = bar;
        }
    } else {
        // The icon names carry no key, and "chart-line" appears twice, so only their order ties
        // them to the figures: keep it in step with dashboardMetrics.
        body = metricRow(dashboardMetrics(m.orders(), m.todayReport()),
                         {"format-list-bulleted", "weather-windy", "timer-sand", "clipboard-check", "cash",
                          "chart-line", "layers", "alert", "chart-line"},
                         false, nullptr);
        body->setObjectName(QStringLiteral("laundryDashboardTiles"));
    }
    // Each branch above has set a body by now, so the card does not get the initial null.
    v->addWidget(new SectionCard(QStringLiteral("Laundry Dashboard"), body, nullptr, true, false, holder));
    return holder;
}

ModalPanel* openLaundryDashboardSheet(const LaundryToolContext& context) {
    return openLaundryToolSheet(context, QStringLiteral("laundryDashboardSheet"), QStringLiteral("Dashboard"),
                                &dashboardSheetView, true);
}

}  // namespace qpos
