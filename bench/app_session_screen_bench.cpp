// The started application over a shop's year (shop_year_fixture.h: 20,000
// products, 350,000 sales with their audit, queue, stock and number rows),
// measured as the cashier and the owner meet it:
// - BM_AppWarmStart: bootstrap() until the main window exists (target under
//   0.3 s); counter catalogue_ms: until the catalogue has filled in after.
// - BM_AppColdStart: the same on an empty folder (target under 0.3 s).
// - BM_AppCheckoutRun/0: one hundred cash sales of three lines through the
//   POS screen ("/pos", shift open): the UI-thread time from the press of
//   "Complete Sale" to the "Sale Completed" dialog (target under 30 ms), and
//   the longest turn of the event loop among the follow-ups that come after
//   it, until the catalogue holds the sold products' new stock (target under
//   16 ms). Counters: the first, tenth and hundredth sale, the median, the
//   longest follow-up turn, wall-clock; cpu_*: the same by the main thread's
//   CPU time (the figures on a loaded machine); cpu_dialog_*: the checkout
//   dialog opened (F9) until painted, the first sale's and from the second
//   on (target under 8 ms), dialog_ratio_to_1 the second's median over the
//   first; load_1m the machine's load beside them.
// - BM_AppCheckoutRun/1: the same after the dashboard ("Month"), the sales
//   history ("This Year"), customers, inventory and the product list were
//   opened and left in the stack; /2: as /1 in a shift that has taken 999
//   sales already (thirty sales from the 1,000th on).
// - BM_WorkerConnectionOpen/0: a worker's own connection as every new
//   connection opened it before (the latest-schema pass with its back-fills
//   over the whole sales table, inside BEGIN IMMEDIATE); /1: openForWorker,
//   as the report, backup, dashboard, sales history and catalogue workers
//   open it now (no pass, no write lock).
// - BM_AppDashboardPeriod/{Month,Year}, BM_AppSalesHistoryThisYear: what the
//   user waits for on the UI thread when choosing the period (target: the
//   screen reacts within 100 ms) and, as counter answer_ms, until the
//   figures are in (read on a worker meanwhile); for the sales history also
//   one search keystroke.
// - BM_AppMobileOwnerOpen/{Today,Month}: the owner's view opened over the
//   dashboard's figures (target under 200 ms; counter reads: dashboard reads
//   it started, 0: the figures are read once, by the dashboard).
// - BM_AppProductSave: the product form of a stored product saved through
//   "Save Product" with the counter and the product list open: the click, and
//   the longest turn of the event loop until the form has closed (target
//   under 300 ms of UI-thread work, a busy state meanwhile).
// - BM_AppCommandCenter: opening the compliance command center over the
//   year's invoice-number logs: the UI-thread time of the first screen, and
//   as answer_ms until the snapshot is shown (read on a worker).
// - BM_AppReport/{type}: a report of the report pack over the whole year as
//   the application runs it (its own worker connection), until the answer is
//   in; peak_MiB as reports_bench counts it (targets under 1 s, 200 MB).
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include "app/app_services.h"
#include "app/accounts_wiring.h"
#include "app/back_office_wiring.h"
#include "app/counter_wiring.h"
#include "app/bootstrap.h"
#include "app/quorvel_pos_app.h"
#include "models/cashier_shift.h"
#include "presentation/screens/compliance/compliance_command_center_screen.h"
#include "presentation/screens/home/home_shell_hooks.h"
#include "presentation/screens/pos/pos_screen.h"
#include "presentation/screens/pos/pos_screen_flows.h"
#include "presentation/shell/navigator.h"
#include "shop_year_fixture.h"
#include "task_timer.h"
#include "utils/iso_time.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/cashier_shift_viewmodel.h"
#include "viewmodels/dashboard_viewmodel.h"
#include "viewmodels/pos_viewmodel.h"
#include "viewmodels/product_viewmodel.h"
#include "viewmodels/report_pack_viewmodel.h"
#include "viewmodels/sales_viewmodel.h"
#include "widgets/app_text_field.h"

using namespace qpos;
using namespace qpos::bench;

namespace {

constexpr const char* kPassword = "bench-first-start";

double msSince(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

template <typename F>
double timedMs(F&& f) {
    QElapsedTimer t;
    t.start();
    f();
    return msSince(t);
}

// One turn of the event loop, timed. A turn that found nothing to do is
// followed by a short sleep: the bench waits for workers on the same cores,
// and a main thread spinning on an empty queue would take a core from them.
double pumpTurn(int maxMs = 20) {
    const double ms = timedMs([maxMs] { QCoreApplication::processEvents(QEventLoop::AllEvents, maxMs); });
    if (ms < 0.05) QThread::usleep(2000);
    return ms;
}

// Runs the event loop for a while; answers the longest single turn.
double drainLongestTurn(int turns = 40) {
    double longest = 0;
    for (int i = 0; i < turns; ++i) {
        longest = std::max(longest, timedMs([] { QCoreApplication::processEvents(QEventLoop::AllEvents); }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return longest;
}

// The same drain; answers the longest single task in it (see task_timer.h)
// and what ran it.
struct Task {
    double ms = 0;
    QString what;
    double cpuMs = 0;  // the task longest by the main thread's CPU time
    QString cpuWhat;
};
Task drainLongestTask(int turns = 40, const std::function<bool()>& settled = {}) {
    auto* timed = task_timing::TaskTimedApplication::instance();
    if (timed) timed->resetLongest();
    double turn = 0;
    if (settled) {
        // Waits (sleeping while idle) for work that ends on a worker.
        QElapsedTimer t;
        t.start();
        while (!settled() && t.elapsed() < 10000) turn = std::max(turn, pumpTurn());
    }
    turn = std::max(turn, drainLongestTurn(turns));
    if (!timed) return {turn, QStringLiteral("a whole turn")};
    return {timed->longestMs(), timed->longestWhat(), timed->longestCpuMs(), timed->longestCpuWhat()};
}

bool waitFor(const std::function<bool()>& done, int timeoutMs = 60000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs) return false;
        pumpTurn();
    }
    return true;
}

StartupResult start() {
    OpenShiftPromptFlag::set(true);  // the bench opens the shift itself
    qputenv("QUORVEL_INITIAL_ADMIN_PASSWORD", kPassword);
    StartupResult started = bootstrap();
    qunsetenv("QUORVEL_INITIAL_ADMIN_PASSWORD");
    return started;
}

void BM_AppWarmStart(benchmark::State& state) {
    std::vector<double> catalogue;
    for (auto _ : state) {
        state.PauseTiming();
        freshShopYearCopy();
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        StartupResult started = start();
        started.window->show();
        const double windowMs = msSince(t);
        state.PauseTiming();
        ProductViewModel& catalog = started.services->backOffice().productViewModel();
        waitFor([&] { return !catalog.products().isEmpty() && !catalog.isLoading(); });
        catalogue.push_back(msSince(t));
        state.counters["window_ms"] = windowMs;
        drainLongestTurn(5);
        started = StartupResult();
        state.ResumeTiming();
    }
    if (!catalogue.empty()) state.counters["catalogue_ms"] = catalogue.back();
}
BENCHMARK(BM_AppWarmStart)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AppColdStart(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        qputenv("APPDATA", dir.path().toUtf8());
        state.ResumeTiming();
        StartupResult started = start();
        started.window->show();
        state.PauseTiming();
        drainLongestTurn(5);
        started = StartupResult();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AppColdStart)->Unit(benchmark::kMillisecond)->Iterations(5);

PosScreen* shownPos(QuorvelPosApp* app) {
    for (PosScreen* s : app->findChildren<PosScreen*>())
        if (s->isVisible()) return s;
    return nullptr;
}

// Stores `count` cash sales of the signed-in cashier in the open shift, as
// the counter would have linked them, and refreshes the shift's totals: the
// next sale through the screen is the shift's count + 1st.
bool fillShift(AppServices& services, int count) {
    const std::optional<CashierShift>& shift = services.counter().cashierShifts().activeShift();
    if (!shift) return false;
    AppDatabase& db = services.database();
    QSqlDatabase& conn = db.instance().connection();
    db.transaction([&] {
        Insert sale(conn, QStringLiteral("transactions"),
                    {"id", "invoice_number", "cashier_id", "cashier_name", "subtotal", "discount_total", "tax_total",
                     "grand_total", "payment_method", "payment_method_name", "cash_received", "change_amount", "status",
                     "created_at", "updated_at", "sync_status", "shift_id", "device_id", "device_name"});
        Insert payment(conn, QStringLiteral("payments"),
                       {"id", "transaction_id", "method", "amount", "received_amount", "change_amount", "created_at"});
        const QDateTime opened = QDateTime::fromString(shift->openedAt, Qt::ISODateWithMs);
        for (int i = 0; i < count; ++i) {
            const QString id = QStringLiteral("shift-fill-%1").arg(i);
            const QString at = isoTimestamp(opened.addMSecs(i + 1));
            sale.run({id, QStringLiteral("SF-%1").arg(i), shift->cashierUserId, shift->cashierName, 120.0, 0, 0, 120.0,
                      QStringLiteral("Cash"), QStringLiteral("Cash"), 200.0, 80.0, QStringLiteral("completed"), at, at,
                      QStringLiteral("local"), shift->id, shift->deviceId, shift->deviceName});
            payment.run({id + QStringLiteral("-pay"), id, QStringLiteral("Cash"), 120.0, 200.0, 80.0, at});
        }
    });
    services.counter().cashierShifts().refreshAll();
    const std::optional<CashierShift>& filled = services.counter().cashierShifts().activeShift();
    return filled && filled->transactionCount >= count;
}

void BM_AppCheckoutRun(benchmark::State& state) {
    freshShopYearCopy();
    StartupResult started = start();
    auto* app = qobject_cast<QuorvelPosApp*>(started.window.get());
    app->resize(1366, 768);
    app->show();
    AppServices& services = *started.services;
    Navigator& nav = *app->navigator();
    waitFor([&] { return nav.currentRoute() == QLatin1String("/login"); });
    if (!services.accounts().auth().login(QStringLiteral("quorveladmin"), QString::fromLatin1(kPassword))) {
        state.SkipWithError("sign-in failed");
        return;
    }
    waitFor([&] { return nav.currentRoute() == QLatin1String("/home"); });
    services.counter().cashierShifts().loadForUser(services.accounts().auth().currentUser());
    if (!services.counter().cashierShifts().hasActiveShift())
        services.counter().cashierShifts().openShift({}, *services.accounts().auth().currentUser(), 1000);
    if (state.range(0) == 2 && !fillShift(services, 999)) {
        state.SkipWithError("the shift could not be filled");
        return;
    }
    if (state.range(0) >= 1) {
        services.backOffice().dashboardViewModel().setPeriod(QStringLiteral("Month"));
        for (const char* route : {"/sales-history", "/customers", "/inventory", "/products"}) {
            nav.push(QString::fromLatin1(route));
            drainLongestTurn(5);
        }
        services.counter().salesViewModel().setFilter(QStringLiteral("This Year"));
        drainLongestTurn(5);
    }
    nav.push(QStringLiteral("/pos"));
    ProductViewModel& catalog = services.backOffice().productViewModel();
    waitFor([&] { return !catalog.products().isEmpty() && !catalog.isLoading() && shownPos(app); });
    drainLongestTurn(10);
    PosScreen* screen = shownPos(app);
    PosViewModel& pos = services.counter().posViewModel();

    std::vector<double> waited, followUps, waitedCpu, followUpsCpu, dialogCpu, dialogMs;
    Task longestFollowUp, longestFollowUpCpu;
    int n = 0;
    for (auto _ : state) {
        if (catalog.products().size() < kYearProducts) {
            static std::string why;
            why = "the catalogue holds " + std::to_string(catalog.products().size()) + " products";
            state.SkipWithError(why.c_str());
            break;
        }
        for (int line = 0; line < 3; ++line) {
            const Product sold = catalog.products().at((n * 3 + line) * 37 % kYearProducts);
            pos.addToCartWithQuantity(sold, 1);
        }
        drainLongestTurn(3);  // the cart's own repaint, before the dialog is timed
        // The checkout dialog as F9 opens it: until it is built, laid out and
        // painted. It opens in one task of the event loop, as behind the key
        // press, so that the events it sends on its way are timed as that
        // task's own work and not each as a task of its own.
        const double dialogCpu0 = task_timing::TaskTimedApplication::threadCpuMs();
        const double dialogWall = timedMs([&] {
            QMetaObject::invokeMethod(
                screen, [screen] { screen->flows()->checkout(screen, false); }, Qt::QueuedConnection);
            drainLongestTurn(4);
        });
        dialogCpu.push_back(task_timing::TaskTimedApplication::threadCpuMs() - dialogCpu0);
        dialogMs.push_back(dialogWall);
        auto* amount = app->findChild<AppTextField*>(QStringLiteral("checkoutAmountField"));
        if (amount) amount->setText(QStringLiteral("10000"));
        auto* complete = app->findChild<QPushButton*>(QStringLiteral("checkoutComplete"));
        if (!complete) {
            state.SkipWithError("no checkout dialog");
            break;
        }
        const int version = catalog.catalogueVersion();
        const double cpu0 = task_timing::TaskTimedApplication::threadCpuMs();
        const double ms = timedMs([&] { complete->click(); });
        waitedCpu.push_back(task_timing::TaskTimedApplication::threadCpuMs() - cpu0);
        if (!app->findChild<QWidget*>(QStringLiteral("saleSuccessDialog"))) {
            state.SkipWithError("no success dialog");
            break;
        }
        state.SetIterationTime(ms / 1e3);
        waited.push_back(ms);
        // Every follow-up of the sale: until the catalogue holds the sold
        // products' new stock (patched on a worker), then the turns after it.
        const Task followUp = drainLongestTask(40, [&] { return catalog.catalogueVersion() != version; });
        followUps.push_back(followUp.ms);
        followUpsCpu.push_back(followUp.cpuMs);
        if (followUp.ms > longestFollowUp.ms) longestFollowUp = followUp;
        if (followUp.cpuMs > longestFollowUpCpu.cpuMs) longestFollowUpCpu = followUp;
        if (auto* newSale = app->findChild<QPushButton*>(QStringLiteral("saleSuccessNewSale"))) newSale->click();
        drainLongestTurn(3);
        ++n;
    }
    if (!waited.empty()) {
        state.counters["sale_1_ms"] = waited.front();
        state.counters["sale_10_ms"] = waited.size() >= 10 ? waited[9] : 0;
        state.counters["sale_100_ms"] = waited.size() >= 100 ? waited[99] : 0;
        std::vector<double> sorted = waited;
        std::sort(sorted.begin(), sorted.end());
        state.counters["median_ms"] = sorted[sorted.size() / 2];
        state.counters["max_ms"] = sorted.back();
        state.counters["longest_follow_up_ms"] = *std::max_element(followUps.begin(), followUps.end());
        state.counters["follow_up_100_ms"] = followUps.back();
        std::vector<double> sortedCpu = waitedCpu;
        std::sort(sortedCpu.begin(), sortedCpu.end());
        state.counters["cpu_sale_1_ms"] = waitedCpu.front();
        state.counters["cpu_median_ms"] = sortedCpu[sortedCpu.size() / 2];
        state.counters["cpu_max_ms"] = sortedCpu.back();
        state.counters["cpu_longest_follow_up_ms"] = longestFollowUpCpu.cpuMs;
        // The checkout dialog's opening: the first sale's, and from the
        // second sale on (median, longest) with its ratio to the first.
        state.counters["cpu_dialog_1_ms"] = dialogCpu.front();
        if (dialogCpu.size() > 1) {
            std::vector<double> later(dialogCpu.begin() + 1, dialogCpu.end());
            std::sort(later.begin(), later.end());
            state.counters["cpu_dialog_median_ms"] = later[later.size() / 2];
            state.counters["cpu_dialog_max_ms"] = later.back();
            state.counters["dialog_ratio_to_1"] = later[later.size() / 2] / std::max(1e-6, dialogCpu.front());
            std::vector<double> laterMs(dialogMs.begin() + 1, dialogMs.end());
            std::sort(laterMs.begin(), laterMs.end());
            state.counters["dialog_median_ms"] = laterMs[laterMs.size() / 2];
        }
        state.counters["load_1m"] = loadAverage();
        state.SetLabel(("longest follow-up: " + longestFollowUp.what + "; by CPU: " + longestFollowUpCpu.cpuWhat)
                           .toStdString());
    }
    started = StartupResult();
}
BENCHMARK(BM_AppCheckoutRun)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(100);
// /2: the screens of /1 left open, and the shift has taken 999 sales already:
// the first sale timed is its 1,000th.
BENCHMARK(BM_AppCheckoutRun)->Arg(2)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);

void BM_WorkerConnectionOpen(benchmark::State& state) {
    const QString path = freshShopYearCopy();
    for (auto _ : state) {
        AppDatabase db(path);
        if (state.range(0) == 0) {
            db.resetSchemaMemo();  // the one-time steps run again, as on every connection before
            db.repairSchema();
        } else {
            db.openForWorker();
        }
        benchmark::DoNotOptimize(db.isOpen());
    }
}
BENCHMARK(BM_WorkerConnectionOpen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// The started application with the administrator signed in, on a fresh copy of the shop's year.
struct SignedIn {
    StartupResult started;
    QuorvelPosApp* app = nullptr;
    bool ok = false;
    SignedIn() {
        freshShopYearCopy();
        started = start();
        app = qobject_cast<QuorvelPosApp*>(started.window.get());
        app->resize(1366, 768);
        app->show();
        Navigator& nav = *app->navigator();
        waitFor([&] { return nav.currentRoute() == QLatin1String("/login"); });
        ok = started.services->accounts().auth().login(QStringLiteral("quorveladmin"), QString::fromLatin1(kPassword));
        waitFor([&] { return nav.currentRoute() == QLatin1String("/home"); });
        drainLongestTurn(10);
    }
};

void BM_AppDashboardPeriod(benchmark::State& state) {
    SignedIn s;
    DashboardViewModel& dashboard = s.started.services->backOffice().dashboardViewModel();
    waitFor([&] { return !dashboard.isBusy(); });
    const QString periods[] = {QStringLiteral("Month"), QStringLiteral("Year")};
    const QString chosen = periods[state.range(0)];
    std::vector<double> answers;
    for (auto _ : state) {
        dashboard.setPeriod(QStringLiteral("Today"));
        waitFor([&] { return !dashboard.isBusy(); });
        QElapsedTimer t;
        t.start();
        const double ui = timedMs([&] { dashboard.setPeriod(chosen); });
        waitFor([&] { return !dashboard.isBusy(); });
        answers.push_back(msSince(t));
        state.SetIterationTime(ui / 1e3);
    }
    state.counters["answer_ms"] = answers.empty() ? 0 : answers.back();
}
BENCHMARK(BM_AppDashboardPeriod)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The owner's view opened from the shell over the dashboard's figures of
// "Today" (/0) or "Month" (/1), as the shell's "Owner" button opens it: the
// UI-thread time until its page is built and shown, the longest turn of the
// event loop after it, and the dashboard reads it started (reads: the
// figures are read once, by the dashboard, never again for this view).
void BM_AppMobileOwnerOpen(benchmark::State& state) {
    SignedIn s;
    DashboardViewModel& dashboard = s.started.services->backOffice().dashboardViewModel();
    if (state.range(0) == 1) dashboard.setPeriod(QStringLiteral("Month"));
    waitFor([&] { return !dashboard.isBusy() && dashboard.metrics(); });
    drainLongestTurn(10);
    int reads = 0;
    bool busy = dashboard.isBusy();
    QObject::connect(&dashboard, &DashboardViewModel::changed, &dashboard, [&] {
        if (dashboard.isBusy() && !busy) ++reads;
        busy = dashboard.isBusy();
    });
    Navigator& nav = *s.app->navigator();
    std::vector<double> turns;
    for (auto _ : state) {
        const double ms = timedMs([&] {
            nav.push(QStringLiteral("/mobile-owner"));
            QCoreApplication::processEvents();  // the first frame: built and laid out
        });
        state.SetIterationTime(ms / 1e3);
        turns.push_back(drainLongestTurn(10));
        if (!s.app->findChild<QWidget*>(QStringLiteral("mobileOwnerContent"))) {
            state.SkipWithError("no owner content");
            break;
        }
        nav.pop();
        drainLongestTurn(5);
    }
    state.counters["reads"] = reads;
    state.counters["longest_turn_ms"] = turns.empty() ? 0 : *std::max_element(turns.begin(), turns.end());
}
BENCHMARK(BM_AppMobileOwnerOpen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_AppSalesHistoryThisYear(benchmark::State& state) {
    SignedIn s;
    SalesViewModel& sales = s.started.services->counter().salesViewModel();
    waitFor([&] { return !sales.isLoading(); });
    std::vector<double> answers, keys;
    int n = 0;
    for (auto _ : state) {
        sales.setFilter(QStringLiteral("Today"));
        waitFor([&] { return !sales.isLoading(); });
        QElapsedTimer t;
        t.start();
        const double ui = timedMs([&] { sales.setFilter(QStringLiteral("This Year")); });
        waitFor([&] { return !sales.isLoading(); });
        answers.push_back(msSince(t));
        keys.push_back(timedMs([&] { sales.setQuery(QStringLiteral("SI-00%1").arg(n++ % 10)); }));
        waitFor([&] { return !sales.isLoading(); });
        sales.setQuery(QString());
        waitFor([&] { return !sales.isLoading(); });
        state.SetIterationTime(ui / 1e3);
    }
    state.counters["answer_ms"] = answers.empty() ? 0 : answers.back();
    state.counters["keystroke_ui_ms"] = keys.empty() ? 0 : keys.back();
}
BENCHMARK(BM_AppSalesHistoryThisYear)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_AppProductSave(benchmark::State& state) {
    SignedIn s;
    Navigator& nav = *s.app->navigator();
    AppServices& services = *s.started.services;
    ProductViewModel& catalog = services.backOffice().productViewModel();
    nav.push(QStringLiteral("/pos"));
    waitFor([&] { return !catalog.products().isEmpty() && !catalog.isLoading(); });
    nav.push(QStringLiteral("/products"));
    drainLongestTurn(10);
    std::vector<double> longest;
    int n = 0;
    for (auto _ : state) {
        Product edited = catalog.products().at((n++ * 131) % kYearProducts);
        edited.sellingPrice += 1;
        nav.push(QStringLiteral("/product-form"), QVariant::fromValue(edited));
        drainLongestTurn(5);
        auto* save = s.app->findChild<QPushButton*>(QStringLiteral("productFormSaveTop"));
        if (!save) {
            state.SkipWithError("no product form");
            break;
        }
        QPointer<QWidget> form = s.app->findChild<QWidget*>(QStringLiteral("productFormScreen"));
        const double click = timedMs([&] { save->click(); });
        double turn = click;
        QElapsedTimer t;
        t.start();
        while (form && form->isVisible() && t.elapsed() < 30000) {
            turn = std::max(turn, pumpTurn());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        turn = std::max(turn, drainLongestTurn(10));
        longest.push_back(turn);
        state.SetIterationTime(turn / 1e3);
    }
    if (!longest.empty()) state.counters["longest_turn_ms"] = *std::max_element(longest.begin(), longest.end());
}
BENCHMARK(BM_AppProductSave)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_AppCommandCenter(benchmark::State& state) {
    SignedIn s;
    Navigator& nav = *s.app->navigator();
    std::vector<double> answers;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const double ui = timedMs([&] { nav.push(QStringLiteral("/compliance-command-center")); });
        auto* screen = s.app->findChild<ComplianceCommandCenterScreen*>();
        if (!screen) {
            state.SkipWithError("no command center");
            break;
        }
        double turn = ui;
        while (screen->snapshot().isEmpty() && t.elapsed() < 30000) turn = std::max(turn, pumpTurn());
        answers.push_back(msSince(t));
        state.SetIterationTime(turn / 1e3);
        nav.pop();
        drainLongestTurn(5);
    }
    state.counters["answer_ms"] = answers.empty() ? 0 : answers.back();
}
BENCHMARK(BM_AppCommandCenter)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_AppReport(benchmark::State& state) {
    const QString path = freshShopYearCopy();
    {
        AppDatabase db(path);
        db.initialize();  // the application's own start-up pass, before any worker opens
    }
    const auto type = static_cast<ComplianceReportType>(state.range(0));
    ThreadedComplianceReportRunner runner(path);
    qsizetype rows = 0;
    QString failure;
    resetPeakMemory();
    for (auto _ : state) {
        bool done = false;
        runner.run(
            type, {},
            [&](ComplianceReportResult result) {
                // A long answer keeps its records in `held`: count them either way.
                rows = result.rowCount();
                done = true;
            },
            [&](const QString& message) {
                failure = message.isEmpty() ? QStringLiteral("the report failed") : message;
                done = true;
            });
        if (!waitFor([&] { return done; })) {
            state.SkipWithError("the report did not answer");
            return;
        }
        if (!failure.isEmpty()) {
            state.SkipWithError(failure.toStdString().c_str());
            return;
        }
    }
    state.SetLabel(complianceReportName(type).toStdString());
    state.counters["rows"] = double(rows);
    state.counters["peak_MiB"] = peakMemoryKiB() / 1024.0;
}
BENCHMARK(BM_AppReport)
    ->Arg(int(ComplianceReportType::dailySales))
    ->Arg(int(ComplianceReportType::invoiceRegister))
    ->Arg(int(ComplianceReportType::productSales))
    ->Arg(int(ComplianceReportType::cashierSales))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
