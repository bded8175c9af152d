// BM_InvoiceSeriesPanelOpens: the settings screen opened on its Compliance
// category until painted at 1366x768 (target under 100 ms), the invoice
// series panel reading the series and the number report over a log of
// 500,000 numbers (invoice_series_fixture.h) on a worker, as the application
// does; panel_filled_ms is how long until the panel shows them. The counter
// loads_after_rebuilds is how many times the panel read while the section
// was then rebuilt (switches toggled, categories switched and back): 1, the
// opening's own.
#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <memory>

#include "bench_support.h"
#include "invoice_series_fixture.h"
#include "platform/in_memory_secret_store.h"
#include "presentation/screens/settings/settings_screen.h"
#include "repositories/settings_repository.h"
#include "services/audit_trail_service.h"
#include "services/invoice_number_service.h"
#include "services/local_host_control.h"
#include "services/printer_status.h"
#include "services/session_service.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/switch_button.h"

using namespace qpos;
using namespace qpos::bench;

namespace {

void settleEvents() {
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

struct SeriesPanelBench {
    QTemporaryDir dir;
    bool appDataSet = qputenv("APPDATA", dir.path().toUtf8());
    AppDatabase& db = invoiceSeriesBenchDatabase();
    InMemorySecretStore secrets;
    SessionService session{secrets};
    AuditTrailService audit{db};
    SettingsRepository repository{db, session, audit};
    NoLocalHostControl host;
    SettingsViewModel settings{repository, host};
    PrinterStatus printer;
    AllRights user;
    InvoiceNumberService numbers{{.db = db, .audit = &audit, .signedIn = &user}};

    SeriesPanelBench() { settings.loadSettings(); }

    std::unique_ptr<SettingsScreen> open() {
        SettingsScreen::Dependencies deps;
        deps.settings = &settings;
        deps.role = [] { return QStringLiteral("owner"); };
        deps.isAdmin = [] { return true; };
        deps.can = [](const QString&) { return true; };
        deps.modules = [] { return ModuleMap{{"settings", true}}; };
        deps.online = [] { return true; };
        deps.printerStatus = &printer;
        deps.invoiceNumbers = &numbers;
        deps.readSeriesPanel = settings_invoice::workerSeriesPanelReader(db.databasePath());
        deps.initialCategory = QStringLiteral("compliance");
        auto screen = std::make_unique<SettingsScreen>(std::move(deps));
        screen->resize(1366, 768);
        screen->show();
        screen->repaint();
        settleEvents();
        return screen;
    }
};

}  // namespace

static void BM_InvoiceSeriesPanelOpens(benchmark::State& state) {
    static SeriesPanelBench b;
    int loads = 0;
    double filledMs = 0;
    int filledRuns = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        auto screen = b.open();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        // The panel fills when the worker's read comes back.
        while (!screen->findChild<QWidget*>(QStringLiteral("settingsInvoiceSeriesPanel")) && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        filledMs += double(t.nsecsElapsed()) / 1e6;
        ++filledRuns;
        if (screen->invoiceSeriesLoads() != 1) state.SkipWithError("the panel did not read the series once");
        for (int i = 0; i < 5; ++i) {
            for (auto* sw : screen->findChildren<SwitchButton*>(QStringLiteral("settingsPrintPreviewSwitch")))
                sw->click();
            screen->selectCategory(QStringLiteral("store"));
            screen->selectCategory(QStringLiteral("compliance"));
            screen->repaint();
            settleEvents();
        }
        loads = screen->invoiceSeriesLoads();
        screen.reset();
        settleEvents();
        state.ResumeTiming();
    }
    state.counters["log_rows"] = kInvoiceSeriesLogRows;
    state.counters["loads_after_rebuilds"] = loads;
    state.counters["panel_filled_ms"] = filledRuns ? filledMs / filledRuns : 0;
}
BENCHMARK(BM_InvoiceSeriesPanelOpens)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
