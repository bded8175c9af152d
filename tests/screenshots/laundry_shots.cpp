/*
 * Saves pictures of the laundry screen and the sheets it opens, at three window sizes. Shop seeds
 * a board of seven orders, an older history and an open cashier shift, and is shared by the three
 * sizes. For each size a new host and screen are built and loaded, then the sheets are opened one
 * after another, grabbed and closed. The last picture takes an owing order from the view model and
 * shows its cash payment.
 */
#include "laundry_shots.h"

#include <QCoreApplication>
#include <QDir>
#include <QScrollArea>

#include "presentation/screens/laundry/laundry_order_details.h"
#include "presentation/screens/laundry/laundry_order_screens.h"
#include "presentation/screens/laundry/laundry_screen.h"
#include "repositories/laundry_fixture.h"
#include "utils/clock.h"
#include "viewmodels/cashier_shift_viewmodel.h"
#include "viewmodels/laundry_viewmodel.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/modal_panel.h"

using namespace qpos;

namespace {

// The first two are wide enough for the extra tab layout picture taken below; the 390 pixel one is
// narrow already.
const QList<QSize> kSizes{{1366, 768}, {1024, 768}, {390, 844}};

void settle() {
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

void save(QWidget& w, const QString& folder, const QString& name, QSize size, const QString& suffix) {
    settle();
    // The suffix is added after the numbers are filled in, so a percent sign in it can't be taken
    // for a placeholder. laundry-tabs at 1024x768 with the suffix -x becomes
    // laundry-tabs-1024x768-x.png.
    w.grab().save(QDir(folder).filePath(QStringLiteral("%1-%2x%3").arg(name).arg(size.width()).arg(size.height()) +
                                        suffix + QStringLiteral(".png")));
}

void closePanels(QWidget& host) {
    // The check is made for each panel in turn, as rejecting one may close another that is in the
    // list.
    for (ModalPanel* p : host.findChildren<ModalPanel*>())
        if (!p->isClosed()) p->reject();
    settle();
}

struct Shop : test::LaundryFixture {
    Shop() {
        manager.id = "u-ana";
        manager.name = "Ana";
        manager.role = "manager";
        const LaundryService wash = addService("s1", 30, 10, 1);
        addSupply("det", "Liquid Detergent", "ml", 20000, 0.05);
        addSupply("fab", "Fabcon", "ml", 8000, 0.08);
        addSupply("bag", "Plastic Bag", "pcs", 300, 2);
        const char* names[] = {"Bea Santos", "Carlo Reyes", "Dina Cruz", "Eli Mendoza", "Fe Lim", "Gio Tan", "Hana Uy"};
        const char* stages[] = {"new", "washing", "drying", "folding", "ready", "completed", "new"};
        // names and stages are read by the same index, so both need seven entries. Changing the
        // count means changing both arrays and this limit.
        for (int i = 0; i < 7; ++i) {
            LaundryOrder o;
            o.orderNumber = QStringLiteral("L-0000%1").arg(i + 1);
            o.customerName = QString::fromLatin1(names[i]);
            o.contactNumber = "0917123456" + QString::number(i);
            o.quantity = 3 + i * 0.5;
            o.rate = 60;
            // Cycles through paid in full, 50 paid and nothing paid. Order 0 has 3 * 60 = 180
            // paid, order 1 has 50 and order 2 has 0.
            o.paidAmount = i % 3 == 0 ? o.quantity * 60 : (i % 3 == 1 ? 50 : 0);
            o.pickupAt = "2026-03-04T15:00:00.000";
            // The third order carries a delivery marker in its notes, after the line meant for
            // reading.
            o.notes = i == 2 ? "Handle with care\n[LaundryMeta]order_type=delivery[/LaundryMeta]" : "";
            const LaundryOrder stored = laundry->createOrder(o, wash);
            for (const char* stage : {"washing", "drying", "folding", "ready", "completed"}) {
                // A new order gets no update. The others step through the stages in order until
                // their own is reached, so the completed one takes five updates.
                if (QString::fromLatin1(stages[i]) == "new") break;
                laundry->updateOrderStatus(stored.id, stage, ana);
                if (QString::fromLatin1(stages[i]) == stage) break;
            }
        }
        // An older history past the board: a page and more of collected
        // orders and one cancelled.
        for (int i = 0; i < 56; ++i) {
            // Padded to five digits, giving L-00100 to L-00155, clear of the board's L-00001 to
            // L-00007 and the cancelled L-00099.
            const QString n = QStringLiteral("L-%1").arg(i + 100, 5, 10, QLatin1Char('0'));
            // Written straight to the table, so the dates and amounts are exactly those given. Two
            // orders share a day: i = 0 and 1 fall on 1 February, i = 54 and 55 on the 28th. More
            // than 56 rows would run past the end of February 2026. Every fourth row is completed,
            // the rest claimed.
            row("laundry_orders",
                {{"id", "old-" + n},
                 {"order_number", n},
                 {"customer_name", QString::fromLatin1(names[i % 7])},
                 {"service_id", "s1"},
                 {"service_name", wash.name},
                 {"quantity", 4 + i % 3},
                 {"total", 240},
                 {"paid_amount", 240},
                 {"payment_status", "paid"},
                 {"status", i % 4 ? "claimed" : "completed"},
                 {"created_at", QStringLiteral("2026-02-%1T09:00:00.000").arg(1 + i / 2, 2, 10, QLatin1Char('0'))},
                 {"completed_at", QStringLiteral("2026-02-%1T17:00:00.000").arg(1 + i / 2, 2, 10, QLatin1Char('0'))}});
        }
        row("laundry_orders", {{"id", "old-cancelled"},
                               {"order_number", "L-00099"},
                               {"customer_name", "Ivy Sy"},
                               {"service_id", "s1"},
                               {"service_name", wash.name},
                               {"quantity", 2},
                               {"total", 120},
                               {"balance", 120},
                               {"status", "cancelled"},
                               {"created_at", "2026-02-28T10:00:00.000"}});
        // The user's shift state is loaded before a shift is opened, so the register sheet has an
        // open shift with a float of 1500 to show.
        shifts.loadForUser(user());
        shifts.openShift("Morning float", user(), 1500);
    }
    // The same person as manager, in the type the shift view model and the register context take.
    User user() const {
        User u;
        u.id = "u-ana";
        u.name = "Ana";
        u.role = "manager";
        return u;
    }
    test::DrawerUser manager;
    // Points at manager, which is therefore declared above it and outlives it.
    LaundryViewModel vm{*laundry, &manager};
    CashierShiftViewModel shifts{repo};
};

}  // namespace

void renderLaundryShots(const QString& folder, const QString& suffix) {
    Shop shop;
    for (QSize size : kSizes) {
        QWidget host;
        host.setObjectName(QStringLiteral("shotHost"));
        host.setAttribute(Qt::WA_StyledBackground, true);
        host.resize(size);
        AppMessenger::attachHost(&host);
        LaundryScreen::Dependencies deps;
        deps.laundry = &shop.vm;
        // The callback holds the shop by reference, which works because the shop is declared
        // outside the loop and outlives each screen.
        deps.registerContext = {&shop.shifts, [&shop] { return std::optional<User>(shop.user()); }};
        auto* screen = new LaundryScreen(std::move(deps), &host);
        screen->resize(size);
        host.show();
        settle();
        // Shop doesn't load its view model itself, so this has to run before the pictures and
        // before the orders are read at the end of the pass.
        screen->reload();
        save(host, folder, QStringLiteral("laundry-screen"), size, suffix);
        if (size.width() >= 700) {
            // The tab layout of a narrow body, framed at the window's size.
            screen->resize(520, size.height());
            settle();
            save(host, folder, QStringLiteral("laundry-tabs"), size, suffix);
            // Back to the full size before the sheets open, so they are pictured over the normal
            // layout.
            screen->resize(size);
            settle();
        }
        screen->openDashboardSheet();
        save(host, folder, QStringLiteral("laundry-dashboard"), size, suffix);
        closePanels(host);
        screen->openMonitoringSheet();
        save(host, folder, QStringLiteral("laundry-monitoring"), size, suffix);
        closePanels(host);
        ModalPanel* history = screen->openHistorySheet();
        save(host, folder, QStringLiteral("laundry-history"), size, suffix);
        // Further down: the painted history with "Load More", and the cancelled orders.
        settle();
        if (auto* done = history->findChild<QWidget*>(QStringLiteral("laundryHistoryCompletedMore"))) {
            // Climbs from the widget's parent to the nearest scroll area around it. If there is
            // none, w ends up null, the cast gives null and the picture is taken without
            // scrolling.
            QWidget* w = done->parentWidget();
            while (w && !qobject_cast<QScrollArea*>(w)) w = w->parentWidget();
            // The margin of 260 pixels keeps some of the content around the widget in view, not
            // just its edge.
            if (auto* scroll = qobject_cast<QScrollArea*>(w)) scroll->ensureWidgetVisible(done, 0, 260);
        }
        save(host, folder, QStringLiteral("laundry-history-older"), size, suffix);
        closePanels(host);
        screen->openBoardSettings();
        save(host, folder, QStringLiteral("laundry-board-settings"), size, suffix);
        closePanels(host);
        screen->openRegisterSheet();
        save(host, folder, QStringLiteral("laundry-register"), size, suffix);
        closePanels(host);
        // An owing order settled in cash: what was received and the change.
        for (const LaundryOrder& o : shop.vm.orders()) {
            // Skips paid orders, and also the completed one, which was seeded with nothing paid.
            if (o.balance <= 0 || o.status == QStringLiteral("completed")) continue;
            LaundryOrderScreenContext context;
            context.laundry = &shop.vm;
            ModalPanel* panel = showLaundrySettlePayment(&host, context, o);
            // 1000 is more than any board order comes to, as the largest is 6 * 60 = 360, so there
            // is change to show.
            if (auto* payment = panel->findChild<LaundrySettlePaymentDialog*>())
                payment->cashField()->setText(QStringLiteral("1000"));
            save(host, folder, QStringLiteral("laundry-settle-cash"), size, suffix);
            closePanels(host);
            // One order is enough; a second would write to the same file name.
            break;
        }
        delete screen;
    }
}
