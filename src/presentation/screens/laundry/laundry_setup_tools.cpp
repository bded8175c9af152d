/*
 * Opens the laundry set-up sheets and dialogs over a host widget. Each function creates or
 * describes the content, hands it to the shared helpers and returns the resulting panel. The two
 * sheets open without a permission check at this point, while the reset dialog and the sample
 * question first ask the view model and return null on refusal, so callers have to expect null.
 */
#include "presentation/screens/laundry/laundry_setup_tools.h"

#include <QPointer>

#include "presentation/screens/laundry/laundry_reset_dialog.h"
#include "presentation/screens/laundry/laundry_services_panel.h"
#include "presentation/screens/laundry/laundry_setup_parts.h"
#include "presentation/screens/laundry/laundry_supplies_panel.h"
#include "utils/app_crash_logger.h"
#include "utils/app_error.h"
#include "viewmodels/laundry_viewmodel.h"
#include "widgets/modal_panel.h"

namespace qpos {

namespace ui = laundry_setup_ui;

ModalPanel* openLaundrySuppliesPanel(QWidget* host, LaundryViewModel& model, SettingsViewModel* settings) {
    auto* panel = new LaundrySuppliesPanel(model, settings);
    return ui::openSheet(host, panel, QStringLiteral("Supplies"), QStringLiteral("laundrySuppliesSheet"));
}

ModalPanel* openLaundryServicesPanel(QWidget* host, LaundryViewModel& model, SettingsViewModel* settings) {
    auto* panel = new LaundryServicesPanel(model, settings);
    return ui::openSheet(host, panel, QStringLiteral("Services"), QStringLiteral("laundryServicesSheet"));
}

ModalPanel* showResetSetupDialog(QWidget* host, LaundryViewModel& model, SettingsViewModel* settings) {
    if (!model.canManageLaundrySetup()) return nullptr;
    auto* dialog = new LaundryResetDialog(model);
    // The key actions below are held apart from the dialog. The QPointer becomes null when the
    // dialog is destroyed, so a late key press then does nothing.
    QPointer<LaundryResetDialog> guard(dialog);
    ModalPanel* panel = ui::openDialog(
        host, dialog, QStringLiteral("laundryResetPanel"), 460, settings,
        [guard] {
            if (guard) guard->reset();
        },
        [guard] {
            if (guard) guard->cancel();
        });
    // The panel exists only once openDialog has returned, so the dialog learns of it afterwards.
    dialog->setPanel(panel);
    return panel;
}

ModalPanel* confirmLoadSampleSetup(QWidget* host, LaundryViewModel& model, SettingsViewModel* settings) {
    if (!model.canManageLaundrySetup()) return nullptr;
    // The confirm action keeps only this address, so the view model has to outlive the open
    // question.
    LaundryViewModel* target = &model;
    return ui::openConfirm(
        host, QStringLiteral("Load Sample Laundry Setup"),
        QStringLiteral("This will add sample laundry services and supplies for testing. Continue?"),
        QStringLiteral("Load Samples"),
        [target] {
            // The notice stands after the load inside the try block, so a load that throws never
            // reports success.
            try {
                target->loadSampleSetup();
                ui::showNotice(QString::fromLatin1(laundry_setup::kSampleLoaded));
            } catch (const std::exception& e) {
                // Nothing was added (one transaction); the failure goes to the crash log.
                AppCrashLogger::logZoneError(errorDetail(e));
            }
        },
        QStringLiteral("loadSamples"), settings);
}

}  // namespace qpos
