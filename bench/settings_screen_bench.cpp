// The settings screen, measured at the view:
// - BM_SettingsScreenOpen: building "/settings" over loaded settings until its
//   hub is painted at 1366x768 (target under 100 ms);
// - BM_SettingsCategorySwitch: choosing a category until it is painted, the
//   first visit (its sections built) and a later one (target under 100 ms);
// - BM_SettingsSearchKeystroke: one keystroke of the settings search until
//   the results and the hub are painted (no query, nothing rebuilt);
// - BM_SettingsLogoImport: a logo of almost 5 MB picked and stored, timed
//   until the screen shows it; the counter longest_task_ms is the longest
//   single task of the UI thread meanwhile (target under 50 ms: decoding,
//   resizing and writing run on a worker).
// - BM_SettingsPromotionVideo: a 200 MiB video picked under "Add Videos",
//   timed until it is copied into the media folder, listed and saved;
//   longest_task_ms as above (target under 50 ms: the copy runs on a
//   worker and reports its progress once per percent). Arg 1: a 1 GiB video,
//   refused before anything is copied (copied_bytes stays 0).
#include <benchmark/benchmark.h>
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <memory>

#include "local_db/app_database.h"
#include "platform/in_memory_secret_store.h"
#include "presentation/screens/settings/settings_screen.h"
#include "repositories/settings_repository.h"
#include "services/audit_trail_service.h"
#include "services/documents/receipt_logo_store.h"
#include "services/local_host_control.h"
#include "services/printer_status.h"
#include "services/session_service.h"
#include "task_timer.h"
#include "viewmodels/settings_viewmodel.h"

using namespace qpos;

namespace {

void settle() {
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

struct SettingsBench {
    SettingsBench() {
        db = std::make_unique<AppDatabase>(QDir(dir.path()).filePath(QStringLiteral("bench.db")));
        db->initialize();
        audit = std::make_unique<AuditTrailService>(*db);
        repository = std::make_unique<SettingsRepository>(*db, session, *audit);
        StoreSettings s = repository->getSettings();
        s.storeName = QStringLiteral("Corner Store");
        s.enableRestaurantFeatures = true;
        repository->saveSettings(s);
        settings = std::make_unique<SettingsViewModel>(*repository, host);
        settings->loadSettings();
    }

    std::unique_ptr<SettingsScreen> open() {
        SettingsScreen::Dependencies deps;
        deps.settings = settings.get();
        deps.role = [] { return QStringLiteral("owner"); };
        deps.isAdmin = [] { return true; };
        deps.can = [](const QString&) { return true; };
        deps.modules = [] { return ModuleMap{{"settings", true}, {"inventory", true}}; };
        deps.online = [] { return true; };
        deps.printerStatus = &printer;
        deps.pickLogo = [this] { return picked; };
        deps.pickMedia = [this](const QString&) { return QStringList{picked}; };
        deps.mediaFolder = QDir(dir.path()).filePath(QStringLiteral("media"));
        auto screen = std::make_unique<SettingsScreen>(std::move(deps));
        screen->resize(1366, 768);
        screen->show();
        screen->repaint();
        settle();
        return screen;
    }

    // A noisy JPEG just under 5 MB, redrawn at 1024 on import.
    QString bigLogo() {
        const QString path = QDir(dir.path()).filePath(QStringLiteral("big-logo.jpg"));
        if (QFileInfo::exists(path)) return path;
        QImage img(2600, 1900, QImage::Format_RGB32);
        QRandomGenerator random(11);
        for (int y = 0; y < img.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x) line[x] = 0xFF000000u | random.generate();
        }
        for (int quality = 90; quality > 40; quality -= 5) {
            img.save(path, "JPG", quality);
            if (QFileInfo(path).size() <= ReceiptLogoStore::kMaxImportBytes) break;
        }
        return path;
    }

    QTemporaryDir dir;
    // Before the session store: every file lands in the throw-away folder.
    bool appDataSet = qputenv("APPDATA", dir.path().toUtf8());
    std::unique_ptr<AppDatabase> db;
    InMemorySecretStore secrets;
    SessionService session{secrets};
    std::unique_ptr<AuditTrailService> audit;
    std::unique_ptr<SettingsRepository> repository;
    NoLocalHostControl host;
    std::unique_ptr<SettingsViewModel> settings;
    PrinterStatus printer;
    QString picked;
};

SettingsBench& bench() {
    static SettingsBench b;
    return b;
}

}  // namespace

static void BM_SettingsScreenOpen(benchmark::State& state) {
    SettingsBench& b = bench();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        auto screen = b.open();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        screen.reset();
        settle();
    }
}
BENCHMARK(BM_SettingsScreenOpen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// Arg 0: each category's first visit (a new screen each round); 1: a revisit.
static void BM_SettingsCategorySwitch(benchmark::State& state) {
    SettingsBench& b = bench();
    const QStringList categories = {QStringLiteral("store"), QStringLiteral("receipt"), QStringLiteral("modules"),
                                    QStringLiteral("users_permissions"), QStringLiteral("overview")};
    auto screen = b.open();
    if (state.range(0))
        for (const QString& c : categories) screen->selectCategory(c);
    settle();
    qsizetype i = 0;
    for (auto _ : state) {
        if (!state.range(0) && i % categories.size() == 0) {
            state.PauseTiming();
            screen.reset();
            settle();
            screen = b.open();
            state.ResumeTiming();
        }
        QElapsedTimer t;
        t.start();
        screen->selectCategory(categories.at(i++ % categories.size()));
        screen->repaint();
        settle();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    screen.reset();
    settle();
}
BENCHMARK(BM_SettingsCategorySwitch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

static void BM_SettingsSearchKeystroke(benchmark::State& state) {
    SettingsBench& b = bench();
    auto screen = b.open();
    QStringList typed;
    for (const QString& word : {QStringLiteral("printer"), QStringLiteral("gcash"), QStringLiteral("backup")})
        for (int n = 1; n <= word.size(); ++n) typed << word.left(n);
    qsizetype i = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        screen->setSearchQuery(typed.at(i++ % typed.size()));
        screen->repaint();
        settle();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    screen.reset();
    settle();
}
BENCHMARK(BM_SettingsSearchKeystroke)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(60);

static void BM_SettingsLogoImport(benchmark::State& state) {
    SettingsBench& b = bench();
    b.picked = b.bigLogo();
    auto screen = b.open();
    screen->selectCategory(QStringLiteral("receipt"));
    settle();
    auto* timer = task_timing::TaskTimedApplication::instance();
    double longest = 0;
    QString what;
    for (auto _ : state) {
        if (timer) timer->resetLongest();
        QElapsedTimer t;
        t.start();
        bool done = false;
        QMetaObject::Connection c =
            QObject::connect(screen.get(), &SettingsScreen::logoImportFinished, [&done] { done = true; });
        screen->pickLogo();
        while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        QObject::disconnect(c);
        screen->repaint();
        settle();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        if (timer && timer->longestMs() > longest) {
            longest = timer->longestMs();
            what = timer->longestWhat();
        }
    }
    state.counters["longest_task_ms"] = longest;
    state.counters["logo_bytes"] = double(QFileInfo(b.picked).size());
    state.SetLabel(what.toStdString());
    screen.reset();
    settle();
}
BENCHMARK(BM_SettingsLogoImport)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

static void BM_SettingsPromotionVideo(benchmark::State& state) {
    SettingsBench& b = bench();
    const bool tooLarge = state.range(0) == 1;
    const QString video =
        QDir(b.dir.path()).filePath(tooLarge ? QStringLiteral("huge.mp4") : QStringLiteral("promo.mp4"));
    if (!QFileInfo::exists(video)) {
        QFile f(video);
        f.open(QIODevice::WriteOnly);
        if (tooLarge) {
            f.resize(1024ll * 1024 * 1024);  // sparse: only its size is read
        } else {
            const QByteArray chunk(1024 * 1024, 'v');
            for (int i = 0; i < 200; ++i) f.write(chunk);
        }
    }
    b.picked = video;
    StoreSettings s = *b.settings->settings();
    s.enableKitchenDisplay = true;
    s.enableOrderDisplay = true;
    s.orderDisplayMedia.clear();
    b.settings->save(s);
    auto screen = b.open();
    screen->selectCategory(QStringLiteral("appearance_notifications"));
    settle();
    auto* timer = task_timing::TaskTimedApplication::instance();
    double longest = 0;
    QString what;
    const QDir media(QDir(b.dir.path()).filePath(QStringLiteral("media")));
    qint64 copied = 0;
    for (auto _ : state) {
        if (timer) timer->resetLongest();
        QElapsedTimer t;
        t.start();
        bool done = false;
        QMetaObject::Connection c =
            QObject::connect(screen.get(), &SettingsScreen::mediaAdded, [&done] { done = true; });
        for (auto* button : screen->findChildren<QAbstractButton*>(QStringLiteral("settingsAddVideosButton")))
            if (button->isVisibleTo(screen.get())) button->click();
        while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        QObject::disconnect(c);
        screen->repaint();
        settle();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        if (timer && timer->longestMs() > longest) {
            longest = timer->longestMs();
            what = timer->longestWhat();
        }
        state.PauseTiming();
        copied = 0;
        for (const QFileInfo& f : media.entryInfoList(QDir::Files)) {
            copied += f.size();
            QFile::remove(f.filePath());
        }
        state.ResumeTiming();
    }
    state.counters["longest_task_ms"] = longest;
    state.counters["copied_bytes"] = double(copied);
    state.SetLabel(what.toStdString());
    screen.reset();
    settle();
}
BENCHMARK(BM_SettingsPromotionVideo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
