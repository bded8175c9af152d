/*
 * Stores a shop with many features switched on, a logo and two display items, then walks the
 * settings screen through its hub, a search, a list of categories and the dialogs of the advanced
 * category. Each window size gets a new screen over the same view model, so a step must not change
 * the stored settings for the sizes after it. That is why the dialogs are opened and drawn but
 * then rejected.
 */
#include "settings_shots.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>

#include "presentation/screens/settings/settings_blocks.h"
#include "presentation/screens/settings/settings_screen.h"
#include "services/documents/receipt_logo_store.h"
#include "services/local_host_control.h"
#include "services/printer_status.h"
#include "shot_support.h"
#include "support/event_loop.h"
#include "support/settings_env.h"
#include "viewmodels/backend_sync_viewmodel.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/modal_panel.h"

using namespace qpos;

void renderSettingsShots(const QString& folder, const QString& suffix) {
    test::SettingsEnv env;
    StoreSettings s = env.repository.getSettings();
    s.storeName = QStringLiteral("Corner Store");
    s.address = QStringLiteral("12 Mabini St., Quezon City");
    s.contactNumber = QStringLiteral("0917 555 0101");
    s.receiptHeader = QStringLiteral("Thank you for shopping!");
    s.receiptFooter = QStringLiteral("This is not an official receipt.");
    s.enableRestaurantFeatures = true;
    s.enablePayLater = true;
    s.enableCoffeeShop = true;
    s.enableKitchenDisplay = true;
    s.enableOrderDisplay = true;
    s.enableBackendSync = true;
    // An address sync replaces, so the backend section shows its note.
    s.apiEndpoint = QStringLiteral("http://127.0.0.1:8000/api");
    s.kdsConnectionMode = QStringLiteral("local_network");
    s.orderDisplayPromotionsEnabled = true;
    s.orderDisplayLayoutMode = QStringLiteral("split");
    // Keeps the generated picture on disk until the function returns. The first display item
    // points straight at this file, so it has to exist while the screens are drawn.
    QTemporaryDir picked;
    QImage logo(480, 200, QImage::Format_RGB32);
    logo.fill(QColor(29, 78, 216));
    const QString source = picked.filePath(QStringLiteral("logo.png"));
    logo.save(source);
    // The logo goes through the store's own import, and the path that returns is what the settings
    // keep, not the path of the source picture.
    s.receiptLogoPath = ReceiptLogoStore().importLogo(source, 1718000000000);
    // One item of each kind: the first is an image with a title, shown for 5 seconds, the second a
    // video without a title, set to 15. The video is only a path here and no file is written for
    // it.
    for (int i = 0; i < 2; ++i) {
        OrderDisplayMediaItem item;
        item.id = QStringLiteral("1718000000000000_%1").arg(i);
        item.filePath = i == 0 ? source : QStringLiteral("/media/promo_clip.mp4");
        item.mediaType = i == 0 ? QStringLiteral("image") : QStringLiteral("video");
        item.title = i == 0 ? QStringLiteral("Summer Blend") : QString();
        item.durationSeconds = i == 0 ? 5 : 15;
        item.sortOrder = i;
        s.orderDisplayMedia << item;
    }
    // Saved before the view model loads, so that the screens start from these values.
    env.repository.saveSettings(s);
    NoLocalHostControl host;
    BackendSyncViewModel sync;
    SettingsViewModel settings(env.repository, host);
    settings.loadSettings();
    PrinterStatus status;

    for (QSize size : {QSize(1366, 768), QSize(1024, 768), QSize(390, 844)}) {
        SettingsScreen::Dependencies deps;
        deps.settings = &settings;
        deps.role = [] { return QStringLiteral("owner"); };
        deps.isAdmin = [] { return true; };
        deps.can = [](const QString&) { return true; };
        // Customers is switched off so that the list holds a disabled module next to the enabled
        // ones.
        deps.modules = [] { return ModuleMap{{"settings", true}, {"inventory", true}, {"customers", false}}; };
        deps.online = [] { return true; };
        deps.printerStatus = &status;
        deps.sync = &sync;
        // The dependencies are moved into the screen, so they are filled in again for each size.
        SettingsScreen screen(std::move(deps));
        shots::grabSettled(screen, folder, shots::sized("settings-hub", size, suffix), size);
        screen.setSearchQuery(QStringLiteral("gcash"));
        shots::grabSettled(screen, folder, shots::sized("settings-search", size, suffix), size);
        // Clears the search, so the categories below are drawn without a filter.
        screen.setSearchQuery(QString());
        for (const char* category : {"store", "receipt", "modules", "sync_backend", "appearance_notifications",
                                     "advanced", "users_permissions", "devices_terminals"}) {
            screen.selectCategory(QString::fromLatin1(category));
            // On a phone the user opens the category's card by its header.
            for (auto* card : screen.findChildren<SettingsSectionCard*>())
                if (card->isVisibleTo(&screen) && !card->isOpen())
                    card->findChild<QPushButton*>(QStringLiteral("settingsSectionHeader"))->click();
            // The logo's preview is decoded on a worker.
            if (QLatin1String(category) == QLatin1String("receipt"))
                test::waitUntil(
                    [&] {
                        // Looked up again at each check, since the label may not exist yet or may
                        // be replaced. A label without a pixmap means that the decoding is not
                        // finished.
                        auto* preview = screen.findChild<QLabel*>(QStringLiteral("settingsLogoPreview"));
                        return preview && !preview->pixmap().isNull();
                    },
                    3000);
            // The Latin-1 bytes are a temporary that lives until the end of this whole statement,
            // so the pointer stays valid while sized reads it.
            shots::grabSettled(
                screen, folder,
                shots::sized((QStringLiteral("settings-") + category).toLatin1().constData(), size, suffix), size);
            // The advanced category is drawn twice: first as it opens, then after a click on the
            // gate's toggle.
            if (AdvancedSettingsGate* gate = screen.advancedGate();
                gate && QLatin1String(category) == QLatin1String("advanced")) {
                gate->toggle()->click();
                shots::grabSettled(screen, folder, shots::sized("settings-advanced-open", size, suffix), size);
            }
        }
        // The dialogs of the advanced category.
        const struct {
            const char* button;
            const char* dialog;
            const char* shot;
        } dialogs[] = {
            {"settingsAction_password", "settingsChangePasswordDialog", "settings-change-password"},
            {"settingsClearSalesButton", "settingsClearSalesDialog", "settings-clear-sales"},
            {"settingsFactoryResetButton", "settingsFactoryResetDialog", "settings-factory-reset"},
        };
        // The loop above ended on another category, so advanced is selected again. The gate was
        // already clicked once there; setting it to expanded gives the same state whether it is
        // open or closed now, which another click would not.
        screen.selectCategory(QStringLiteral("advanced"));
        if (AdvancedSettingsGate* gate = screen.advancedGate()) gate->setExpanded(true);
        for (const auto& d : dialogs) {
            // Several buttons can carry the same name, so the first visible one is clicked and the
            // search stops, which keeps a second dialog from opening.
            for (auto* b : screen.findChildren<QPushButton*>(QString::fromLatin1(d.button)))
                if (b->isVisibleTo(&screen)) {
                    b->click();
                    break;
                }
            test::drainQueuedCalls();
            shots::grabSettled(screen, folder, shots::sized(d.shot, size, suffix), size);
            // Rejecting closes the dialog without confirming it, so neither the sales nor the
            // settings are cleared before the next picture.
            for (auto* panel : screen.findChildren<ModalPanel*>(QString::fromLatin1(d.dialog))) panel->reject();
            test::drainQueuedCalls();
        }
    }
}
