/*
 * Drives the shortcut settings screen through its real widgets over an in-memory preference store,
 * and compares what the combos show, what `assignments()` returns and what is stored. The fixture
 * seeds the store, and build() must run before any lookup by object name, because those lookups go
 * through the screen. The screen loads its map on a later turn of the event loop, so a test either
 * lets build() pump events or looks at the state before that. The last test leaves the fixture and
 * reaches the screen through the whole app, its route and its module gate.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "app/app_services.h"
#include "app/core_wiring.h"
#include "app/quorvel_pos_app.h"
#include "platform/preference_store.h"
#include "presentation/screens/settings/shortcut_settings_screen.h"
#include "presentation/shell/navigator.h"
#include "repositories/settings_repository.h"
#include "services/shortcut_service.h"
#include "support/fake_access_context.h"
#include "support/qt_printers.h"
#include "support/temp_app_data.h"
#include "support/theme_check.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/app_messenger.h"
#include "widgets/switch_button.h"

using namespace qpos;

namespace {

// One valid id, one unknown id and an explicit "none". Loading keeps "payment" and "none" but puts
// F2 back to its default, "barcode_focus". F12 has the default "logout", so "No action" on it can
// only come from the stored map.
const QString kStored = QStringLiteral(R"({"F1":"payment","F2":"bogus","F12":"none"})");

class ShortcutSettingsScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppMessenger::reset();
        store.setValue(ShortcutService::kPreferenceKey, kStored);
    }
    // The screen is the messenger's host, so it is detached before it is destroyed; otherwise the
    // messenger would keep a pointer to a dead widget. The last pump runs what is still queued
    // inside this test rather than the next one.
    void TearDown() override {
        AppMessenger::attachHost(nullptr);
        AppMessenger::reset();
        screen.reset();
        QCoreApplication::processEvents();
    }
    // Pass `wait` as false to stop before the event loop turns, while the screen is still loading.
    // The size is set before show() so that the first layout already has it.
    void build(QSize size = {1366, 768}, bool wait = true) {
        screen = std::make_unique<ShortcutSettingsScreen>(&store);
        screen->resize(size);
        screen->show();
        AppMessenger::attachHost(screen.get());
        if (wait) QCoreApplication::processEvents();
    }
    // Returns nullptr for an unknown key, and the callers use the result unchecked, so pass only
    // names from `ShortcutService::keyNames()`.
    QComboBox* combo(const QString& key) {
        return screen->findChild<QComboBox*>(QStringLiteral("shortcutCombo_") + key);
    }
    QWidget* row(const QString& key) { return screen->findChild<QWidget*>(QStringLiteral("shortcutRow_") + key); }
    QPushButton* button(const char* name) { return screen->findChild<QPushButton*>(QString::fromLatin1(name)); }
    // The action ids the combos show, F1 to F12.
    QStringList shownIds() {
        QStringList out;
        // Reads the action id kept as item data, not the translated label. Comparing this list
        // with idsOf() relies on the assignments iterating in the same key order.
        for (const QString& key : ShortcutService::keyNames()) out << combo(key)->currentData().toString();
        return out;
    }
    static QStringList idsOf(const ShortcutAssignments& map) {
        QStringList out;
        for (const auto& entry : map) out << entry.second;
        return out;
    }

    // Declared before the screen, which holds its address, so that it is destroyed after it.
    InMemoryPreferenceStore store;
    std::unique_ptr<ShortcutSettingsScreen> screen;
};

TEST_F(ShortcutSettingsScreenTest, LoadsTheStoredMap) {
    build({1366, 768}, false);
    EXPECT_TRUE(screen->isLoading());
    EXPECT_FALSE(button("shortcutDefaultButton")->isEnabled());
    EXPECT_TRUE(screen->findChild<QWidget*>("shortcutLoading")->isVisible());
    EXPECT_FALSE(screen->findChild<QWidget*>("shortcutList")->isVisible());
    // Until the load ends the screen answers with the defaults, not with an empty map.
    EXPECT_EQ(screen->assignments(), ShortcutService::defaultAssignments());

    QCoreApplication::processEvents();
    EXPECT_FALSE(screen->isLoading());
    EXPECT_TRUE(button("shortcutDefaultButton")->isEnabled());
    EXPECT_FALSE(screen->findChild<QWidget*>("shortcutLoading")->isVisible());
    // A second service reads the same store on its own. The check of F1 below makes sure that
    // `expected` is not just the default map, which would let the comparison pass without any
    // load.
    const ShortcutAssignments expected = ShortcutService(&store).loadAssignments();
    EXPECT_EQ(expected.value("F1"), "payment");
    EXPECT_EQ(screen->assignments(), expected);
    EXPECT_EQ(shownIds(), idsOf(expected));

    // Every row lists the 13 actions by label, in order, under its key.
    QStringList labels;
    for (const PosShortcutAction& a : ShortcutService::actions()) labels << a.label;
    for (const QString& key : ShortcutService::keyNames()) {
        QStringList items;
        for (int i = 0; i < combo(key)->count(); ++i) items << combo(key)->itemText(i);
        EXPECT_EQ(items, labels) << key.toStdString();
        EXPECT_EQ(row(key)->findChild<QLabel*>(QStringLiteral("shortcutKey_") + key)->text(), key);
    }
    EXPECT_EQ(combo("F12")->currentText(), "No action");
}

TEST_F(ShortcutSettingsScreenTest, DefaultWithoutSaveKeepsTheStoredMap) {
    build();
    // findData() looks the action up by its id, so the test does not depend on labels or on their
    // order.
    combo("F5")->setCurrentIndex(combo("F5")->findData("payment"));
    button("shortcutDefaultButton")->click();
    EXPECT_EQ(screen->assignments(), ShortcutService::defaultAssignments());
    EXPECT_EQ(shownIds(), idsOf(ShortcutService::defaultAssignments()));
    // The Default button changes only the screen; the stored text must still be the seeded one,
    // "bogus" included.
    EXPECT_EQ(store.value(ShortcutService::kPreferenceKey), kStored);
    // Leaving without saving: the next screen (and the cashier) reads the stored map.
    screen.reset();
    build();
    EXPECT_EQ(screen->assignments().value("F1"), "payment");
    EXPECT_EQ(screen->assignments().value("F5"), "recall_hold");
}

TEST_F(ShortcutSettingsScreenTest, SaveStoresTheMapOnScreen) {
    build();
    // The same action may stand on several keys.
    combo("F3")->setCurrentIndex(combo("F3")->findData("payment"));
    // F12 was stored as "none" and "logout" is its default, so the expected map below needs no
    // entry for it.
    combo("F12")->setCurrentIndex(combo("F12")->findData("logout"));
    EXPECT_EQ(screen->assignments().value("F3"), "payment");
    button("shortcutSaveButton")->click();

    ShortcutAssignments expected = ShortcutService::defaultAssignments();
    expected.insert("F1", "payment");
    expected.insert("F3", "payment");
    EXPECT_EQ(ShortcutService(&store).loadAssignments(), expected);
    // The raw text shows two more things: F1 comes first, and the unknown id on F2 is written back
    // as the default that replaced it on load.
    EXPECT_TRUE(store.value(ShortcutService::kPreferenceKey)->startsWith(R"({"F1":"payment","F2":"barcode_focus",)"));

    QWidget* bar = AppMessenger::currentBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->findChild<QLabel*>("appMessageText")->text(), "Shortcut settings saved");
    EXPECT_EQ(bar->property("displayMsecs").toInt(), 4000);
}

TEST_F(ShortcutSettingsScreenTest, TwoColumnsFrom780) {
    struct Case {
        int width;
        int columns;
    };
    // 780 and 779 are the two sides of the breakpoint; the other two are a wide and a narrow
    // window.
    for (const Case& c : {Case{780, 2}, Case{779, 1}, Case{1366, 2}, Case{390, 1}}) {
        build({c.width, 900});
        SCOPED_TRACE(c.width);
        EXPECT_EQ(screen->columnCount(), c.columns);
        const QRect f1 = row("F1")->geometry(), f2 = row("F2")->geometry(), f3 = row("F3")->geometry();
        if (c.columns == 2) {
            EXPECT_EQ(f1.top(), f2.top());
            // QRect::right() is left + width - 1, hence the extra 1: a row from 0 with width 300
            // has right 299, and a neighbour at 310 gives 310 - 299 - 1 = 10. bottom() works the
            // same way below.
            EXPECT_EQ(f2.left() - f1.right() - 1, 10);
            EXPECT_EQ(f1.width(), f2.width());
            EXPECT_GT(f3.top(), f1.bottom());
        } else {
            EXPECT_EQ(f1.left(), f2.left());
            EXPECT_EQ(f2.top() - f1.bottom() - 1, 10);
        }
        // The key column is 52 wide.
        EXPECT_EQ(row("F1")->findChild<QLabel*>("shortcutKey_F1")->width(), 52);
        screen.reset();
    }
    // A short window scrolls the list; the rows keep their height.
    build({390, 400});
    EXPECT_EQ(row("F1")->height(), row("F1")->sizeHint().height());
    EXPECT_GE(combo("F1")->height(), combo("F1")->sizeHint().height());
    screen.reset();
    // The layout follows a resize.
    build({1000, 900});
    EXPECT_EQ(screen->columnCount(), 2);
    screen->resize(600, 900);
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->columnCount(), 1);
}

TEST_F(ShortcutSettingsScreenTest, ClosedBeforeTheLoadEnds) {
    build({1366, 768}, false);
    // The load is still queued when the screen goes. Pumping events afterwards must neither reach
    // the destroyed screen nor change the store.
    screen.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(store.value(ShortcutService::kPreferenceKey), kStored);
}

// The route shows the screen over the device's preference store, behind the
// "settings" module gate.
// A theme switch recolours the key rows' cards in place.
TEST_F(ShortcutSettingsScreenTest, ASwitchOfThemeRecoloursTheKeyRows) {
    test::ThemeScope theme(false);
    build();
    // A QPointer turns null when its widget is destroyed, so the last comparison proves that the
    // row was recoloured and not replaced by a new one.
    QPointer<QWidget> first = row("F1");
    ASSERT_TRUE(first);
    const test::ThemedParts dark = test::expectThemeSwitchFollowed(*screen);
    EXPECT_GE(dark.surfaces, ShortcutService::keyNames().size()) << "a card for each key";
    EXPECT_EQ(row("F1"), first.data());
}

TEST(ShortcutSettingsRouteTest, RouteBuildsTheScreenWhileTheSettingsModuleIsOn) {
    test::FreshDatabase fresh;
    AppServices services(fresh.db());
    test::FakeAccessContext access;
    access.signInAs(QStringLiteral("owner"));
    access.modules = {"settings"};
    QuorvelPosApp app(&services, &access);
    // Stored before the route is pushed, because the screen reads the map when it opens.
    services.core().preferences().setValue(ShortcutService::kPreferenceKey, QStringLiteral(R"({"F4":"payment"})"));
    app.navigator()->push(QStringLiteral("/shortcut-settings"));
    QCoreApplication::processEvents();
    auto* screen = app.findChild<ShortcutSettingsScreen*>();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->assignments().value("F4"), "payment");

    // The master switch of the function keys stands on the screen, off by
    // default, and a click stores the store setting at once.
    SwitchButton* master = screen->masterSwitch();
    ASSERT_NE(master, nullptr);
    ASSERT_TRUE(services.core().settings().settings().has_value());
    EXPECT_FALSE(services.core().settings().settings()->enableKeyboardShortcuts);
    EXPECT_FALSE(master->isChecked());
    master->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(services.core().settings().settings()->enableKeyboardShortcuts);
    // The first check reads the settings held in memory, this one asks the repository, so a click
    // that changed only one of them fails.
    EXPECT_TRUE(services.core().settingsRepository().getSettings().enableKeyboardShortcuts);
    EXPECT_TRUE(master->isChecked());

    // Taking the module away while the screen is open must remove the screen, not just block the
    // next visit.
    access.modules.clear();
    access.notify();
    QCoreApplication::processEvents();
    EXPECT_EQ(app.findChild<ShortcutSettingsScreen*>(), nullptr);
}

}  // namespace
