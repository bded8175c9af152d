/*
 * Prints a summary of today's completed sales and turns the printer's outcome into a prompt or a
 * message. The lines are made first, then handed to printWhenConnected() with callbacks for a
 * missing printer and for the result.
 */
#include "presentation/screens/sales/today_sales_print.h"

#include <QPointer>
#include <QWidget>

#include "services/thermal_printer_service.h"
#include "utils/clock.h"
#include "viewmodels/route_catalog.h"
#include "viewmodels/sales_history_rules.h"
#include "viewmodels/sales_viewmodel.h"

namespace qpos {

void TodaySalesPrint::run(QWidget* page, const SalesViewModel& sales) const {
    const std::optional<StoreSettings> s = settings ? settings() : std::nullopt;
    if (!s || !printer) return;
    if (!page) return;
    QPointer<QWidget> shown(page);
    const QStringList lines = sales_history_rules::todaySalesLines(s->storeName, sales.todayCompletedTransactions(),
                                                                   Clock::system().nowDateTime());
    // The callbacks work on copies, so they do not depend on this struct outliving the call. The
    // page is held by a guarded pointer: ask gets a null page if it has closed.
    const TodaySalesPrint how = *this;
    printer->printWhenConnected(
        page, *s, [lines] { return lines; },
        [how, shown] {
            if (!how.ask) return;
            const int chosen = how.ask(shown, QStringLiteral("Printer Setup"),
                                       QStringLiteral("Printer is not configured on this device."),
                                       {QStringLiteral("Cancel"), QStringLiteral("Set Up Printer")});
            // 1 is the place of "Set Up Printer" in the list above; 0 (Cancel) and -1 (dismissed)
            // do nothing.
            if (chosen == 1 && how.openRoute) how.openRoute(routes::printerSetup);
        },
        [how](bool printed) {
            if (!how.notify) return;
            how.notify(printed ? QStringLiteral("Today sales summary printed.")
                               : QStringLiteral("Unable to print receipt. Please check your printer and try again."));
        });
}

}  // namespace qpos
