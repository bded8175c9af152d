/*
 * Draws the shortcut settings screen from an in-memory store at two sizes, then once more with the
 * message that follows a click on save. The message host is shared by the whole process, so it is
 * lent to the local screen and given back.
 */
#include "keys_shots.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QPushButton>

#include "platform/preference_store.h"
#include "presentation/screens/settings/shortcut_settings_screen.h"
#include "services/shortcut_service.h"
#include "shot_support.h"
#include "widgets/app_messenger.h"

using namespace qpos;
using qpos::shots::grabScreen;
using qpos::shots::sized;

void renderKeysShots(const QString& folder, const QString& suffix) {
    InMemoryPreferenceStore store;
    // Written before any screen is built, so each one opens with F1 set to payment and F12 to
    // none.
    store.setValue(ShortcutService::kPreferenceKey, QStringLiteral(R"({"F1":"payment","F12":"none"})"));
    for (QSize size : {QSize(1366, 768), QSize(390, 844)}) {
        ShortcutSettingsScreen screen(&store);
        grabScreen(screen, folder,
                   QStringLiteral("shortcut-settings-%1x%2").arg(size.width()).arg(size.height()) + suffix, size);
    }
    // After a save: the message bar over the phone layout.
    ShortcutSettingsScreen screen(&store);
    QWidget* previousHost = AppMessenger::host();
    AppMessenger::attachHost(&screen);
    screen.resize(390, 844);
    screen.show();
    QCoreApplication::processEvents();
    screen.findChild<QPushButton*>(QStringLiteral("shortcutSaveButton"))->click();
    grabScreen(screen, folder, QStringLiteral("shortcut-settings-saved-390x844") + suffix, {390, 844});
    // The screen is destroyed when the function returns, so the messenger must not keep it as
    // host.
    AppMessenger::attachHost(previousHost);
    AppMessenger::reset();
}
