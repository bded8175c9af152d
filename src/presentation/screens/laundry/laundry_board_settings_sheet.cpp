/*
 * Builds and opens the bottom sheet that sets after how many minutes completed orders leave the
 * laundry board. A shared form object holds the state: the combo box and the minutes field write
 * into it, and show() brings the widgets back in line with it. Saving passes on the settings read
 * at opening with the new minutes put in, and the sheet closes only if that did not throw.
 */
#include "presentation/screens/laundry/laundry_board_settings_sheet.h"

#include <algorithm>
#include <memory>

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "presentation/screens/laundry/laundry_screen_parts.h"
#include "utils/app_error.h"
#include "viewmodels/laundry_board_rules.h"
#include "viewmodels/laundry_viewmodel.h"
#include "utils/log_categories.h"
#include "widgets/app_button.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/modal_panel.h"

namespace qpos {

using namespace laundry_board;
using namespace laundry_screen_ui;

// Returns null, with nothing built, for a user who may not manage the laundry setup, so callers
// must check the result.
ModalPanel* openLaundryBoardSettings(const LaundryToolContext& context) {
    if (!context.laundry->canManageLaundrySetup()) return nullptr;
    const LaundrySmsSettings settings = context.laundry->smsSettings();
    // Shared because the signal handlers below go on using the form after this function has
    // returned.
    auto form = std::make_shared<BoardSettingsForm>(BoardSettingsForm::open(settings.completedAutoRemoveMinutes));
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("laundryBoardSettings"));
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(14, 6, 14, 14);
    v->setSpacing(12);
    v->addWidget(text(QStringLiteral("Board Settings"), TextStyle::titleLarge, 900, false, content));
    v->addWidget(text(QStringLiteral("Completed orders will be hidden from the Laundry Board after the selected "
                                     "time. They will still remain in history and reports."),
                      TextStyle::bodyMedium, 400, true, content));
    v->addWidget(text(QStringLiteral("Completed Order Auto-Remove"), TextStyle::bodySmall, 700, false, content));
    auto* combo = new QComboBox(content);
    combo->setObjectName(QStringLiteral("laundryAutoRemoveCombo"));
    // The minutes travel as item data; show() finds the entry to select by them, and the handler
    // below reads them back.
    for (const AutoRemoveChoice& c : autoRemoveChoices()) combo->addItem(c.label, c.minutes);
    v->addWidget(combo);
    AppTextFieldOptions options;
    options.name = QStringLiteral("laundryCustomMinutesField");
    options.keyboard = KeyboardType::number;
    auto* custom = new AppTextField(QStringLiteral("Custom minutes"), options, content);
    custom->setText(form->customText);
    v->addWidget(custom);
    auto* save = new AppButton(AppButton::Role::filled, QStringLiteral("laundryBoardSettingsSave"),
                               QStringLiteral("Save"), nullptr, content);
    v->addWidget(save);
    auto* panel = new ModalPanel(context.host, content, ModalPanel::Placement::bottomSheet);
    panel->setObjectName(QStringLiteral("laundryBoardSettingsPanel"));
    panel->setSheetMaxWidth(kSheetWidth);
    auto show = [form, combo, custom, panel] {
        const QSignalBlocker block(combo);
        // findData gives -1 for a value that is not in the list; the first entry is selected then
        // instead of none.
        combo->setCurrentIndex(std::max(0, combo->findData(form->choice())));
        custom->setVisible(form->showsCustomField());
        // Showing or hiding the minutes field changes the content's height, so the panel has to be
        // laid out again.
        panel->relayout();
    };
    show();
    // activated comes only from a choice by the user, not from setCurrentIndex in show(), so the
    // two do not call each other in a loop.
    QObject::connect(combo, &QComboBox::activated, content, [form, combo, custom, show](int index) {
        form->choose(combo->itemData(index).toInt());
        // Blocked so that filling the field from the form does not come back through typeCustom as
        // if it had been typed.
        const QSignalBlocker block(custom);
        custom->setText(form->customText);
        show();
    });
    QObject::connect(custom, &AppTextField::textChanged, content, [form](const QString& t) { form->typeCustom(t); });
    // Becomes null when the host widget is destroyed, and the save handler then stops before it
    // touches anything else.
    QPointer<QWidget> host(context.host);
    QObject::connect(save, &QPushButton::clicked, content,
                     [host, store = context.saveSmsSettings, form, settings, panel] {
                         if (!host) return;
                         // Only the minutes are set here; the rest comes from the copy of the
                         // settings taken when the sheet opened.
                         LaundrySmsSettings::Changes changes;
                         changes.completedAutoRemoveMinutes = form->minutesToSave();
                         try {
                             if (store) store(settings.copyWith(changes));
                         } catch (const std::exception& e) {
                             // An AppError carries a message for the user and is shown as it is.
                             // Any other exception gives a null pointer here: its text goes to the
                             // log and the user sees a general message. Either way the sheet stays
                             // open with the input kept for another try.
                             const AppError* app = dynamic_cast<const AppError*>(&e);
                             if (!app) qCWarning(lcUi).noquote() << QStringLiteral("The laundry board settings were not saved") << e.what();
                             AppMessenger::showMessage(app ? app->message() : QStringLiteral("The laundry board settings were not saved. Try again; if it keeps failing, the log says why."), true);
                             return;
                         }
                         panel->accept();
                     });
    panel->open();
    return panel;
}

}  // namespace qpos
