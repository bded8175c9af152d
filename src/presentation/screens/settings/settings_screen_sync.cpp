// The settings screen's "Sync & Backend" section: the currency, the status
// of the backend connection with its "Refresh Access", the sales sync
// options and the terminal's theme and idle switches. The backend mode and
// endpoint have no control here: the form derives them from the stored
// settings and every save cleans the endpoint again; a note under the status
// says when the stored address is one sync replaces by the cloud backend.
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "presentation/screens/settings/settings_blocks.h"
#include "presentation/screens/settings/settings_dialog_parts.h"
#include "presentation/screens/settings/settings_screen.h"
#include "viewmodels/backend_sync_viewmodel.h"
#include "viewmodels/settings_viewmodel.h"
#include "viewmodels/settings_sync_rules.h"
#include "widgets/app_button.h"
#include "widgets/surface.h"
#include "widgets/app_card.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/icons.h"
#include "widgets/switch_button.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace ssync = settings_sync;

namespace {

QWidget* roundedBox(const QString& name, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(name);
    setSurface(box, Surface::outlined);
    return box;
}

// The state is set before the caller connects to toggled, so filling the switch is not taken for a
// click. For the auto sync switch this matters most: setting it to on after connecting would queue
// a rebuild, which makes a new switch, which would queue the next one without end.
SwitchButton* formSwitch(const QString& name, bool on, QWidget* parent) {
    auto* sw = new SwitchButton(parent);
    sw->setObjectName(name);
    sw->setChecked(on);
    return sw;
}

}  // namespace

// Returns the section as a card around a box that can refill itself from the form. The box goes
// into systemParts_, through which later changes find it again. The test for an empty statusParts_
// has to come before the box is built; a second section then finds the list filled and adds no
// second connection, which would rebuild the status parts twice for each change.
QWidget* SettingsScreen::buildSystemBackendSection() {
    // The status parts follow the sync state through one connection, made
    // with the first section (building it adds the first status part).
    const bool firstStatusPart = statusParts_.isEmpty();
    auto* box = new SettingsRebuildBox(
        QStringLiteral("settingsSystemBackend"), [this](QVBoxLayout* column) { fillSystemBackend(column); }, 12);
    systemParts_ << box;
    if (deps_.sync && firstStatusPart)
        connect(deps_.sync, &BackendSyncViewModel::changed, this, [this] {
            // Only the status boxes are refilled here, so a change of the sync state does not
            // replace the currency field or the switches while someone is using them.
            for (const auto& part : statusParts_)
                if (auto* b = qobject_cast<SettingsRebuildBox*>(part.data())) b->rebuild();
        });
    return sectionCard("tune", QStringLiteral("Sync & Backend"), box);
}

// Runs again on each rebuild of the section. The controls therefore take their values from form_
// and write each edit straight back to it; an edit kept only in a widget would be lost with that
// widget.
void SettingsScreen::fillSystemBackend(QVBoxLayout* column) {
    QWidget* parent = column->parentWidget();
    AppTextFieldOptions currency;
    currency.name = QStringLiteral("settingsCurrencyField");
    auto* field = new AppTextField(QStringLiteral("Currency"), currency, parent);
    field->setText(form_.currency);
    connect(field, &AppTextField::textChanged, this, [this](const QString& text) { form_.currency = text; });
    column->addWidget(field);

    // The status has a box of its own inside the section's box, so that it can be rebuilt alone.
    auto* status = new SettingsRebuildBox(
        QStringLiteral("settingsSyncStatus"),
        [this](QVBoxLayout* c) { c->addWidget(syncStatusCard(c->parentWidget())); }, 0, parent);
    // A rebuild of the section leaves entries behind whose widget is gone, and these read as null.
    // They are dropped before the new box is added, so the list does not grow with each rebuild.
    statusParts_.removeAll(nullptr);
    statusParts_ << status;
    column->addWidget(status);
    const bool stored = deps_.settings && deps_.settings->settings();
    // The note is about the address in the stored settings; the form's address stands in only
    // while there are none.
    const QString endpoint = stored ? deps_.settings->settings()->apiEndpoint : form_.apiEndpoint;
    if (const QString note = ssync::replacedEndpointNote(endpoint); !note.isEmpty()) {
        auto* replaced = new QLabel(note, parent);
        replaced->setObjectName(QStringLiteral("settingsBackendReplacedNote"));
        replaced->setWordWrap(true);
        setTextStyle(replaced, TextStyle::bodySmall, 500, TextTone::error);
        column->addWidget(replaced);
    }
    column->addWidget(salesSyncBox(parent));

    auto* dark = formSwitch(QStringLiteral("settingsDarkModeSwitch"), form_.darkMode, parent);
    connect(dark, &QAbstractButton::toggled, this, [this](bool on) { form_.darkMode = on; });
    auto* idle = formSwitch(QStringLiteral("settingsIdleLogoutSwitch"), form_.enableIdleAutoLogout, parent);
    connect(idle, &QAbstractButton::toggled, this, [this](bool on) { form_.enableIdleAutoLogout = on; });
    column->addWidget(new SettingsPanelGrid(
        {settingsSwitchRow(dark, QStringLiteral("Dark Mode"), QStringLiteral("Use readable dark theme."), nullptr),
         settingsSwitchRow(idle, QStringLiteral("Auto Logout on Idle"),
                           QStringLiteral("Disabled by default so cashier sessions stay open."), nullptr)},
        parent));
}

// Builds the card from the sync state at this moment and does not update it later; the enclosing
// status box replaces it as a whole. Without a sync view model it counts as neither syncing nor
// online, shows the fixed no-endpoint text, leaves out the last sync line and disables the button.
QWidget* SettingsScreen::syncStatusCard(QWidget* parent) {
    const bool syncing = deps_.sync && deps_.sync->isSyncing();
    const bool online = deps_.sync && deps_.sync->isOnline();
    const QString text = deps_.sync ? deps_.sync->statusText() : QString::fromLatin1(BackendSyncViewModel::kNoEndpoint);
    const ssync::SyncStatusView view = ssync::syncStatus(syncing, online, text);
    auto* card = roundedBox(QStringLiteral("settingsSyncStatusCard"), parent);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    auto* badge = new IconTile(view.icon, 38, 10, 20, card);
    badge->setTone(view.tone, 0.12);
    row->addWidget(badge, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* label = new QLabel(view.label, card);
    label->setObjectName(QStringLiteral("settingsSyncStatusLabel"));
    setTextStyle(label, TextStyle::bodyMedium, 700);
    auto* detail = new QLabel(view.detail, card);
    detail->setObjectName(QStringLiteral("settingsSyncStatusDetail"));
    detail->setWordWrap(true);
    setTextStyle(detail, TextStyle::bodySmall, 400, TextTone::muted);
    texts->addWidget(label);
    texts->addWidget(detail);
    if (deps_.sync) {
        const QString last = ssync::lastSyncLine(deps_.sync->lastSyncAt());
        if (!last.isEmpty()) {
            auto* line = new QLabel(last, card);
            line->setObjectName(QStringLiteral("settingsLastSync"));
            setTextStyle(line, TextStyle::bodySmall, 500, TextTone::muted);
            texts->addWidget(line);
        }
    }
    row->addLayout(texts, 1);
    auto* refresh = new AppButton(AppButton::Role::outlined, QStringLiteral("settingsRefreshAccessButton"),
                                  syncing ? QStringLiteral("Syncing...") : QStringLiteral("Refresh Access"),
                                  syncing ? "timer-sand" : "sync", card);
    refresh->setEnabled(!syncing && deps_.sync);
    // The handler uses the screen and not the button, because the sync it starts can change the
    // state and so replace this card.
    connect(refresh, &QPushButton::clicked, this, [this] { refreshAccess(); });
    row->addWidget(refresh, 0, Qt::AlignVCenter);
    return card;
}

// Starts a sync and reports its end in a message. A call without a view model or during a running
// sync does nothing, whatever the button shows.
void SettingsScreen::refreshAccess() {
    if (!deps_.sync || deps_.sync->isSyncing()) return;
    // The sync can outlast the screen, so both callbacks test this pointer before they read deps_.
    QPointer<SettingsScreen> alive(this);
    deps_.sync->syncNow(true)
        .then(this,
              [alive, this] {
                  if (!alive) return;
                  const ssync::Outcome o =
                      ssync::refreshAccessOutcome(deps_.sync->statusText(), deps_.sync->isOnline());
                  AppMessenger::showMessage(o.message, o.isError);
              })
        .onFailed(this, [alive, this] {
            if (!alive) return;
            // Passes false in place of isOnline(), so a failed sync is judged as offline even if
            // the view model still says online.
            const ssync::Outcome o = ssync::refreshAccessOutcome(deps_.sync->statusText(), false);
            AppMessenger::showMessage(o.message, o.isError);
        });
}

// Builds the sales sync controls. Which of them are enabled is worked out once, from the two form
// flags, so a change of the auto sync flag needs a rebuild to show.
QWidget* SettingsScreen::salesSyncBox(QWidget* parent) {
    const ssync::SalesSyncControls controls =
        ssync::salesSyncControls(form_.enableBackendSync, form_.autoSyncSalesToBackend);
    auto* box = roundedBox(QStringLiteral("settingsSalesSyncBox"), parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(10);
    auto* autoSync = formSwitch(QStringLiteral("settingsAutoSyncSwitch"), form_.autoSyncSalesToBackend, box);
    autoSync->setEnabled(controls.autoSyncEnabled);
    connect(autoSync, &QAbstractButton::toggled, this, [this](bool on) {
        // The form is changed first because the rebuild reads it. The rebuild is queued since it
        // replaces the very switch whose signal is being handled here.
        form_.autoSyncSalesToBackend = on;
        // The interval and the triggers follow the switch.
        QMetaObject::invokeMethod(
            this,
            [this] {
                for (const auto& part : systemParts_)
                    if (auto* b = qobject_cast<SettingsRebuildBox*>(part.data())) b->rebuild();
            },
            Qt::QueuedConnection);
    });
    column->addWidget(
        settingsSwitchRow(autoSync, QStringLiteral("Auto Sync Sales to Backend"), controls.autoSyncSubtitle, box));
    // The row does not hand out its subtitle label, so it is found by its text. This has to follow
    // the creation of the row inside the box.
    for (QLabel* label : box->findChildren<QLabel*>())
        if (label->text() == controls.autoSyncSubtitle)
            label->setObjectName(QStringLiteral("settingsAutoSyncSubtitle"));

    AppTextFieldOptions interval;
    interval.name = QStringLiteral("settingsSyncIntervalField");
    interval.prefixIcon = "clock";
    interval.keyboard = KeyboardType::number;
    // A missing error becomes an empty string.
    interval.validator = [](const QString& text) { return ssync::intervalError(text).value_or(QString()); };
    auto* field = new AppTextField(QStringLiteral("Sync interval minutes"), interval, box);
    // The interval stays text in the form, so a half-typed or invalid entry survives a rebuild.
    field->setText(form_.syncIntervalMinutes);
    field->setEnabled(controls.intervalEnabled);
    connect(field, &AppTextField::textChanged, this, [this](const QString& text) { form_.syncIntervalMinutes = text; });
    column->addWidget(field);

    auto* chips = new QHBoxLayout();
    chips->setSpacing(10);
    using settings_form::SettingsForm;
    // The member pointer names the form flag a chip stands for, so one loop can both read and
    // write the three flags.
    struct Trigger {
        const char* name;
        QString label;
        bool SettingsForm::*flag;
    };
    const Trigger triggers[] = {
        {"settingsSyncOnSaleChip", QStringLiteral("On sale completed"), &SettingsForm::syncOnSaleCompleted},
        {"settingsSyncOnStartChip", QStringLiteral("On app start"), &SettingsForm::syncOnAppStart},
        {"settingsSyncOnReconnectChip", QStringLiteral("On reconnect"), &SettingsForm::syncOnReconnect},
    };
    for (const Trigger& t : triggers) {
        const bool on = form_.*(t.flag);
        auto* chip = new AppButton(AppButton::Role::tonal, QString::fromLatin1(t.name), t.label,
                                   on ? "check-circle" : "checkbox-blank-circle-outline", box);
        // This has to precede setChecked, which has no effect on a button that is not checkable.
        chip->setCheckable(true);
        chip->setChecked(on);
        chip->setEnabled(controls.triggersEnabled);
        // The handler runs long after the local array is gone, so it captures a copy of the member
        // pointer and not the entry.
        bool SettingsForm::*flag = t.flag;
        connect(chip, &QAbstractButton::toggled, this, [this, chip, flag](bool selected) {
            form_.*flag = selected;
            // No other control depends on a trigger, so swapping the glyph is enough and no
            // rebuild is needed.
            chip->setGlyph(selected ? "check-circle" : "checkbox-blank-circle-outline");
        });
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    column->addLayout(chips);
    return box;
}

// Refills the boxes of all four lists, for when form values change other than through their
// controls. Entries whose widget is gone are skipped, as the cast yields null for them. The status
// boxes need no list here: refilling a system part creates a new one.
void SettingsScreen::rebuildSystemParts() {
    for (const auto* parts : {&systemParts_, &kitchenParts_, &promotionParts_, &sessionParts_})
        for (const auto& part : *parts)
            if (auto* b = qobject_cast<SettingsRebuildBox*>(part.data())) b->rebuild();
}

}  // namespace qpos
