/*
 * Checks that searching the settings leads to the right place, first for the whole search index
 * and then in detail for the word "queue". Each search sets the query, drains the queued calls,
 * finds the result button by its object name and clicks it. The outcome is either a new route on
 * the navigator or a selected category, where the setting's control may also have to be focused
 * and scrolled into view. The screen is reused between searches, so it is put back on its overview
 * before each further one.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

#include "app/quorvel_pos_app.h"
#include "presentation/screens/home/home_shell_screen.h"
#include "presentation/screens/settings/settings_blocks.h"
#include "presentation/screens/settings/settings_screen.h"
#include "presentation/shell/navigator.h"
#include "support/admin_app.h"
#include "support/event_loop.h"
#include "viewmodels/settings_navigation.h"
#include "widgets/app_messenger.h"

using namespace qpos;

namespace {

// Returns null when the sign-in fails or the screen is not found, so callers assert the result
// before using it. The window gets its size first, because what is visible in a scrolled page
// depends on it.
SettingsScreen* openSettingsAsAdmin(test::AdminApp& admin) {
    admin.app()->resize(1366, 768);
    if (!admin.signIn()) return nullptr;
    admin.home()->openGuardedRoute("/settings");
    test::drainQueuedCalls();
    return admin.app()->findChild<SettingsScreen*>();
}

// Whether the named control of the shown settings page has the focus and
// lies inside the page's visible area.
bool controlShownAndFocused(SettingsScreen& screen, const char* name) {
    auto* control = screen.findChild<QWidget*>(QString::fromLatin1(name));
    // The window's focus widget is compared instead of asking the control for hasFocus(), which is
    // false while the window is not the active one.
    if (!control || !control->isVisible() || control->window()->focusWidget() != control) return false;
    // Climbs to the nearest scroll area around the control. A control outside any scroll area
    // gives false.
    for (QWidget* w = control->parentWidget(); w; w = w->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
            const QRect area = scroll->viewport()->rect();
            // The control's rectangle is expressed in the viewport's coordinates, where the
            // visible area starts at 0,0. In a viewport 600 high, a control at y 650 lies below it
            // and fails, while one at y 590 and 30 high is partly shown and passes.
            const QRect at(control->mapTo(scroll->viewport(), QPoint(0, 0)), control->size());
            return area.intersects(at);
        }
    return false;
}

}  // namespace

// Every search result opens the place its setting is: its own screen, or its
// category of the settings (the administrator has every category).
TEST(SettingsSearchPlaces, EveryResultOpensThePlaceOfItsSetting) {
    test::AdminApp admin;
    SettingsScreen* screen = openSettingsAsAdmin(admin);
    ASSERT_NE(screen, nullptr);
    Navigator& nav = admin.nav();
    for (const settings_nav::SearchEntry& entry : settings_nav::searchIndex()) {
        SCOPED_TRACE(entry.title.toStdString());
        // Without this a category left selected by the previous entry could pass the check for the
        // current one.
        screen->selectCategory(QStringLiteral("overview"));
        screen->setSearchQuery(entry.title);
        test::drainQueuedCalls();
        // The name is built from the title without its spaces: "Queueing and kiosk" gives
        // "settingsSearchResultQueueingandkiosk". The title is copied first because remove()
        // changes the string it is called on.
        auto* result =
            screen->findChild<QPushButton*>(QStringLiteral("settingsSearchResult") + QString(entry.title).remove(' '));
        ASSERT_NE(result, nullptr);
        result->click();
        test::drainQueuedCalls();
        const QString route = settings_nav::entryRoute(entry);
        // An entry with a route has its own screen and must be popped again, since the next round
        // needs the settings on top.
        if (!route.isEmpty()) {
            EXPECT_EQ(nav.currentRoute(), route);
            ASSERT_TRUE(nav.pop());
            test::drainQueuedCalls();
            EXPECT_EQ(nav.currentRoute(), "/settings");
        } else {
            EXPECT_EQ(screen->selectedCategory(), entry.category);
            // Entries that name no control are checked by their category alone.
            if (!entry.focus.isEmpty())
                EXPECT_TRUE(controlShownAndFocused(*screen, entry.focus.toLatin1().constData()));
        }
    }
    AppMessenger::reset();
}

// "queue" finds the queueing entry and card; both open the compliance
// configuration's store type, where "Queueing System" switches queueing on.
TEST(SettingsSearchPlaces, QueueOpensTheStoreTypeOfTheComplianceConfiguration) {
    test::AdminApp admin;
    SettingsScreen* screen = openSettingsAsAdmin(admin);
    ASSERT_NE(screen, nullptr);
    screen->setSearchQuery(QStringLiteral("queue"));
    test::drainQueuedCalls();
    auto* result = screen->findChild<QPushButton*>(QStringLiteral("settingsSearchResultQueueingandkiosk"));
    ASSERT_NE(result, nullptr);
    result->click();
    test::drainQueuedCalls();
    EXPECT_EQ(screen->selectedCategory(), "compliance");
    EXPECT_TRUE(controlShownAndFocused(*screen, settings_nav::kStoreTypeControl));
    auto* storeType = screen->findChild<QComboBox*>(QString::fromLatin1(settings_nav::kStoreTypeControl));
    ASSERT_NE(storeType, nullptr);
    // findData() gives -1 for a missing value, so 0 or more means that the store type is on offer.
    EXPECT_GE(storeType->findData(QStringLiteral("queueing_system")), 0);

    // The overview is restored so that reaching the category again is the work of the card and not
    // left over from the result button.
    screen->selectCategory(QStringLiteral("overview"));
    screen->setSearchQuery(QStringLiteral("queue"));
    test::drainQueuedCalls();
    auto* card = screen->findChild<SettingsHubCard*>(QStringLiteral("settingsHubCardQueueing"));
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(card->isVisibleTo(screen));
    // The signal is emitted in place of a mouse click. That would work on a hidden card too, which
    // is why its visibility is asserted first.
    emit card->activated();
    test::drainQueuedCalls();
    EXPECT_EQ(screen->selectedCategory(), "compliance");
    EXPECT_TRUE(controlShownAndFocused(*screen, settings_nav::kStoreTypeControl));
    AppMessenger::reset();
}
