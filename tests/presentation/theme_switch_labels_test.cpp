// A theme switch made in the settings reaches every label of the screens that
// are open, each in the new theme's colour for it and readable on its ground.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>

#include "app/quorvel_pos_app.h"
#include "presentation/screens/settings/settings_screen.h"
#include "presentation/screens/sync/sync_center_screen.h"
#include "services/local_host_control.h"
#include "services/offline_compliance_service.h"
#include "services/printer_status.h"
#include "support/event_loop.h"
#include "support/label_contrast.h"
#include "support/settings_env.h"
#include "support/theme_check.h"
#include "support/theme_scope.h"
#include "viewmodels/backend_sync_viewmodel.h"
#include "viewmodels/settings_navigation.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/app_messenger.h"
#include "widgets/elided_label.h"
#include "widgets/icons.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

using namespace qpos;

namespace {

// The settings screen and the Sync Center open side by side, the theme
// following the settings as the application's root does.
struct OpenScreensRig {
    OpenScreensRig() {
        AppMessenger::reset();
        QObject::connect(&settings, &SettingsViewModel::changed, &settings,
                         [this] { applyTheme(settings.themeMode() == ThemeMode::dark); });
        settings.loadSettings();
        for (int i = 0; i < 3; ++i) {
            env.clock.advance(std::chrono::seconds(1));
            const QString id = offline.startSyncLog(0);
            offline.completeSyncLog(id, i % 2, QStringLiteral("Done"), i % 2 == 0, 0);
        }
        SettingsScreen::Dependencies deps;
        deps.settings = &settings;
        deps.role = [] { return QStringLiteral("owner"); };
        deps.isAdmin = [] { return true; };
        deps.can = [](const QString&) { return true; };
        deps.modules = [] { return ModuleMap{{"settings", true}, {"inventory", true}}; };
        deps.online = [] { return false; };
        deps.printerStatus = &printer;
        deps.openRoute = [](const QString&) {};
        deps.nowMsecs = [] { return qint64(1718000000000); };
        settingsScreen = std::make_unique<SettingsScreen>(std::move(deps));
        AppMessenger::attachHost(settingsScreen.get());
        settingsScreen->resize(1366, 768);
        settingsScreen->show();
        syncCenter = std::make_unique<SyncCenterScreen>(SyncCenterScreen::Dependencies{
            &offline, &sync, [](QWidget*, const QString&, std::function<void()>) {}});
        syncCenter->resize(1366, 768);
        syncCenter->show();
        syncCenter->load();
        test::drainQueuedCalls();
    }
    ~OpenScreensRig() {
        AppMessenger::attachHost(nullptr);
        settingsScreen.reset();
        syncCenter.reset();
        AppMessenger::reset();
        QCoreApplication::processEvents();
    }

    test::ThemeScope theme{false};
    test::SettingsEnv env;
    NoLocalHostControl host;
    SettingsViewModel settings{env.repository, host};
    PrinterStatus printer;
    OfflineComplianceService offline{{env.db(), {}, &env.clock}};
    BackendSyncViewModel sync;
    std::unique_ptr<SettingsScreen> settingsScreen;
    std::unique_ptr<SyncCenterScreen> syncCenter;
};

// What a window shows that does not read on its ground in the theme in force.
QStringList unreadableLabels(QWidget& window) {
    QStringList out;
    EXPECT_TRUE(test::waitUntil([&] { return test::animationsSettled(window); }, 3000));
    for (const test::ShownLabel& s : test::shownLabels(window)) {
        const double least = s.icon ? 3.0 : 4.5;
        if (s.contrast() >= least) continue;
        out << QStringLiteral("%1 \"%2\" %3 on %4: %5:1")
                   .arg(s.name, s.text.left(24), s.ink.name(), s.ground.name())
                   .arg(s.contrast(), 0, 'f', 2);
    }
    return out;
}

}  // namespace

// The two screens are open in the light theme; the owner turns Dark Mode on
// in the settings and saves. Every icon and label of both, built before the
// switch, then shows the dark theme's colour for its role, and each reads on
// what lies under it: 4.5:1 for text, 3:1 for an icon's glyph.
TEST(ThemeSwitchLabels, ADarkModeSavedInTheSettingsReachesEveryLabelOfTheOpenScreens) {
    OpenScreensRig rig;
    SettingsScreen& screen = *rig.settingsScreen;
    screen.selectCategory(QStringLiteral("sync_backend"));
    test::drainQueuedCalls();
    const test::ThemedParts lightSettings = test::expectThemedParts(screen, false);
    const test::ThemedParts lightSync = test::expectThemedParts(*rig.syncCenter, false);
    auto* dark = screen.findChild<QAbstractButton*>(QStringLiteral("settingsDarkModeSwitch"));
    ASSERT_NE(dark, nullptr);
    dark->click();
    screen.save();
    test::drainQueuedCalls();
    ASSERT_TRUE(isDarkTheme());

    // The colours the dark tokens give each role, on the same parts as before.
    const test::ThemedParts darkSettings = test::expectThemedParts(screen, true);
    const test::ThemedParts darkSync = test::expectThemedParts(*rig.syncCenter, true);
    EXPECT_EQ(darkSettings.total(), lightSettings.total());
    EXPECT_EQ(darkSync.total(), lightSync.total());
    const int categories = int(settings_nav::categories(screen.viewer()).size());
    EXPECT_GE(darkSettings.icons, categories) << "every category's icon";
    EXPECT_GE(darkSync.icons, 3) << "the log tiles' icons";
    EXPECT_GE(darkSync.labels, 3) << "the log tiles' titles";
    // Tall enough that the pages show whole: every label is read, not only
    // those above the fold.
    screen.resize(1366, 3000);
    rig.syncCenter->resize(1366, 3000);
    test::drainQueuedCalls();

    QStringList unreadable = unreadableLabels(screen);
    unreadable << unreadableLabels(*rig.syncCenter);
    // The pages built before the switch and those built after it.
    for (const settings_nav::Category& c : settings_nav::categories(screen.viewer())) {
        screen.selectCategory(c.key);
        test::drainQueuedCalls();
        for (const QString& line : unreadableLabels(screen))
            if (!unreadable.contains(line)) unreadable << c.key + QStringLiteral(": ") + line;
    }
    EXPECT_TRUE(unreadable.isEmpty()) << unreadable.join(QLatin1Char('\n')).toStdString();
}

// The category the owner clicks in the side list shows as the chosen one, in
// the light theme and again after the switch: its icon and title in the
// primary tone, the category left in the muted and surface colours.
TEST(ThemeSwitchLabels, TheCategoryClickedInTheSideListShowsChosenInEitherTheme) {
    OpenScreensRig rig;
    SettingsScreen& screen = *rig.settingsScreen;
    auto navItem = [&](const char* name) {
        auto* item = screen.findChild<QAbstractButton*>(QLatin1String("settingsNav") + QLatin1String(name));
        EXPECT_NE(item, nullptr) << name;
        return item;
    };
    auto expectShown = [&](const char* name, bool chosen, bool dark) {
        const ColorTokens& t = AppTheme::tokens(dark);
        QAbstractButton* item = navItem(name);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->isChecked(), chosen) << name;
        auto* glyph = item->findChild<IconLabel*>(QStringLiteral("navGlyph"));
        auto* text = item->findChild<ElidedLabel*>(QStringLiteral("navText"));
        ASSERT_NE(glyph, nullptr);
        ASSERT_NE(text, nullptr);
        const QColor glyphColour = chosen ? toneColor(TextTone::primary, t) : mutedText(t);
        const QColor textColour = chosen ? toneColor(TextTone::primary, t) : t.onSurface;
        EXPECT_EQ(glyph->palette().color(QPalette::WindowText), glyphColour) << name;
        const auto ink = test::paintedInk(*text);
        ASSERT_TRUE(ink) << name;
        EXPECT_TRUE(test::inkIs(*ink, textColour))
            << name << ": " << ink->name().toStdString() << " for " << textColour.name().toStdString();
    };
    navItem("SyncBackend")->click();
    test::drainQueuedCalls();
    expectShown("SyncBackend", true, false);
    expectShown("Overview", false, false);
    screen.findChild<QAbstractButton*>(QStringLiteral("settingsDarkModeSwitch"))->click();
    screen.save();
    test::drainQueuedCalls();
    ASSERT_TRUE(isDarkTheme());
    expectShown("SyncBackend", true, true);
    navItem("Store")->click();
    test::drainQueuedCalls();
    expectShown("Store", true, true);
    expectShown("SyncBackend", false, true);
    // A second click on the chosen item keeps it chosen.
    navItem("Store")->click();
    test::drainQueuedCalls();
    expectShown("Store", true, true);
}
