/*
 * Stores delivery partners and a changed list of payment methods, then drives the settings screen
 * through its own buttons and menus to reach each state to be drawn. Each block opens a fresh
 * screen on one category and destroys it at its end, while the database, the view model and the
 * number service last through both sizes. Widgets are found by object name, so the names used here
 * have to match those the screen gives them.
 */
#include "settings_payments_invoice_shots.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>

#include "presentation/screens/settings/settings_blocks.h"
#include "presentation/screens/settings/settings_screen.h"
#include "services/invoice_number_service.h"
#include "services/local_host_control.h"
#include "services/printer_status.h"
#include "shot_support.h"
#include "support/catalog_fixture.h"
#include "support/event_loop.h"
#include "support/settings_env.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/app_text_field.h"

using namespace qpos;

namespace {

// On a phone the user opens the category's cards by their headers.
void openCards(QWidget& screen) {
    // The screen can also hold cards that are not on show, and isVisibleTo leaves those out. Only
    // closed cards are clicked, so the ones already open stay as they are.
    for (auto* card : screen.findChildren<SettingsSectionCard*>())
        if (card->isVisibleTo(&screen) && !card->isOpen())
            card->findChild<QPushButton*>(QStringLiteral("settingsSectionHeader"))->click();
    test::drainQueuedCalls();
}

// Scrolls the category so that the widget shows.
void showWidget(QWidget& screen, const char* name) {
    QWidget* target = screen.findChild<QWidget*>(QString::fromLatin1(name));
    // Climbs from the widget's parent to the nearest scroll area and stops there; with nested
    // areas only the innermost one is moved. If no widget has the name, target is null, the loop
    // does not start and nothing scrolls.
    for (QWidget* w = target ? target->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
            scroll->ensureWidgetVisible(target);
            return;
        }
}

// Leaves a dialog through its own cancel button. If there is no such button nothing is clicked,
// but queued calls are run in either case.
void closeDialog(QWidget& screen, const char* cancel) {
    if (auto* b = screen.findChild<QPushButton*>(QString::fromLatin1(cancel))) b->click();
    test::drainQueuedCalls();
}

}  // namespace

void renderSettingsPaymentsInvoiceShots(const QString& folder, const QString& suffix) {
    test::SettingsEnv env;
    StoreSettings s = env.repository.getSettings();
    s.storeName = QStringLiteral("Corner Store");
    s.taxRate = 0.12;
    s.riderPartners = {{QStringLiteral("Grab"), 49, 10}, {QStringLiteral("Foodpanda"), 35.5, 5}};
    QList<PaymentMethodConfig> methods = PaymentMethodConfig::defaultMethods();
    // Adds a method with the store's own name after the default ones, so the list shows both
    // kinds.
    methods << PaymentMethodConfig::fromName(QStringLiteral("Store Voucher"));
    methods[0] = methods[0].copyWith(std::nullopt, false);
    s.paymentMethodConfigs = methods;
    // Has to come before loadSettings below, which is what brings the stored values into the view
    // model.
    env.repository.saveSettings(s);
    NoLocalHostControl host;
    SettingsViewModel settings(env.repository, host);
    settings.loadSettings();
    PrinterStatus status;
    test::FakePermissions user;
    user.role = QStringLiteral("owner");
    InvoiceNumberService numbers({.db = env.db(), .audit = &env.audit, .signedIn = &user});

    for (QSize size : {QSize(1366, 768), QSize(390, 844)}) {
        // Builds a screen on the given category and hands it to the caller, whose block then
        // decides how long it lives. The screen is sized and shown before its cards are opened,
        // because which cards are closed depends on the layout for that size. On return the first
        // queued calls have already run, which the load-error block below relies on.
        auto open = [&](const QString& category) {
            SettingsScreen::Dependencies deps;
            deps.settings = &settings;
            deps.role = [] { return QStringLiteral("owner"); };
            deps.isAdmin = [] { return true; };
            deps.can = [](const QString&) { return true; };
            deps.modules = [] { return ModuleMap{{"settings", true}}; };
            deps.online = [] { return true; };
            deps.printerStatus = &status;
            deps.invoiceNumbers = &numbers;
            deps.initialCategory = category;
            auto screen = std::make_unique<SettingsScreen>(std::move(deps));
            screen->resize(size);
            screen->show();
            test::drainQueuedCalls();
            openCards(*screen);
            return screen;
        };
        {
            auto screen = open(QStringLiteral("payment_methods"));
            shots::grabSettled(*screen, folder, shots::sized("settings-payments", size, suffix), size);
            auto* row = screen->findChild<QWidget*>(QStringLiteral("settingsPaymentMethodRow1"));
            // Triggers the edit action directly, so the menu itself does not have to pop up and
            // cannot end up in the picture.
            for (QAction* a : row->findChild<QMenu*>(QStringLiteral("settingsPaymentMethodMenu"))->actions())
                if (a->objectName() == QLatin1String("settingsPaymentMethodEdit")) a->trigger();
            shots::grabSettled(*screen, folder, shots::sized("settings-payment-method-dialog", size, suffix), size);
            closeDialog(*screen, "paymentMethodCancelButton");
        }
        {
            auto screen = open(QStringLiteral("compliance"));
            shots::grabSettled(*screen, folder, shots::sized("settings-compliance", size, suffix), size);
            screen->findChild<QPushButton*>(QStringLiteral("settingsCustomerInvoiceInfoToggle"))->click();
            // The toggle can change what the section shows, so its queued work runs before the
            // scroll position is worked out.
            test::drainQueuedCalls();
            showWidget(*screen, "settingsInvoiceSeriesPanel");
            shots::grabSettled(*screen, folder, shots::sized("settings-invoice-series", size, suffix), size);
            screen->findChild<QPushButton*>(QStringLiteral("settingsInvoiceSeriesButton"))->click();
            shots::grabSettled(*screen, folder, shots::sized("settings-invoice-series-dialog", size, suffix), size);
            // A refused save keeps the dialog and its input.
            screen->findChild<AppTextField*>(QStringLiteral("invoiceSeriesStartingField"))
                ->setText(QStringLiteral("x"));
            // The text "x" is not a number, which gives the save something to refuse. The dialog
            // is therefore still there for the picture and for the cancel click after it.
            screen->findChild<QPushButton*>(QStringLiteral("invoiceSeriesSaveButton"))->click();
            shots::grabSettled(*screen, folder, shots::sized("settings-invoice-series-refused", size, suffix), size);
            closeDialog(*screen, "invoiceSeriesCancelButton");
        }
        {
            // Makes the load fail for real: with the table renamed, a query on invoice_series
            // finds no such table while the screen is being opened.
            env.db().execute(QStringLiteral("ALTER TABLE invoice_series RENAME TO invoice_series_away"));
            auto screen = open(QStringLiteral("compliance"));
            // Put back as soon as the screen has tried to load. The error is already on the screen
            // and stays for the picture, and the next size needs the table again for its
            // compliance pictures.
            env.db().execute(QStringLiteral("ALTER TABLE invoice_series_away RENAME TO invoice_series"));
            // The series panel sits at the end of the section.
            showWidget(*screen, "settingsInvoiceSeriesLoadError");
            shots::grabSettled(*screen, folder, shots::sized("settings-invoice-series-load-error", size, suffix), size);
        }
    }
}
