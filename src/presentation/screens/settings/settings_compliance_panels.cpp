/*
 * Shows and edits the compliance settings of the point of sale: reprint control, the compliance
 * configuration and the BIR business profile. The controls are built first and filled by reload()
 * or refresh() from a service or view model, which stays the source of truth. An edit copies the
 * loaded settings, changes the copy and hands it over to be saved; the screen follows the stored
 * values, not the click. Flags such as saving_ and asking_ hold back a second edit while one is
 * under way. Since a save or a dialog can outlast the panel, callbacks hold guarded pointers and
 * test them before touching members.
 */
#include "presentation/screens/settings/settings_compliance_panels.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <memory>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "presentation/screens/settings/settings_blocks.h"
#include "presentation/screens/settings/settings_dialog_parts.h"
#include "services/bir_profile_service.h"
#include "services/compliance_configuration_service.h"
#include "services/reprint_control_service.h"
#include "utils/app_error.h"
#include "viewmodels/compliance_configuration_viewmodel.h"
#include "viewmodels/route_catalog.h"
#include "viewmodels/settings_compliance_rules.h"
#include "viewmodels/settings_navigation.h"
#include "widgets/app_button.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/elided_label.h"
#include "widgets/glyph_combo_box.h"
#include "widgets/icons.h"
#include "widgets/modal_panel.h"
#include "widgets/state_views.h"
#include "widgets/surface.h"
#include "widgets/switch_button.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"
#include "widgets/wrap_layout.h"

namespace qpos {

namespace sc = settings_compliance;

namespace {

// The outlined box with rounded corners the panels sit in.
void outline(QFrame* frame, const QString& name) {
    frame->setObjectName(name);
    frame->setAttribute(Qt::WA_StyledBackground);
    setSurface(frame, Surface::outlined);
}

// The result goes into object names and into the keys of switches_, so the constructor and
// refresh() must both build their keys with it. The overrides group leaves the switch and uses the
// final return.
QString groupName(sc::SwitchGroup group) {
    switch (group) {
    case sc::SwitchGroup::visibility: return QStringLiteral("Visibility");
    case sc::SwitchGroup::features: return QStringLiteral("Feature");
    case sc::SwitchGroup::overrides: break;
    }
    return QStringLiteral("Override");
}

// The store type name comes from a constant in settings_nav, so code that looks up that control
// can share it. The reprint field falls through to the last line.
QString comboName(sc::ModeField field) {
    switch (field) {
    case sc::ModeField::compliance: return QStringLiteral("complianceModeCombo");
    case sc::ModeField::storeType: return QString::fromLatin1(settings_nav::kStoreTypeControl);
    case sc::ModeField::invoice: return QStringLiteral("complianceInvoiceModeCombo");
    case sc::ModeField::audit: return QStringLiteral("complianceAuditModeCombo");
    case sc::ModeField::xReading: return QStringLiteral("complianceXReadingCombo");
    case sc::ModeField::zReading: return QStringLiteral("complianceZReadingCombo");
    case sc::ModeField::reprint: break;
    }
    return QStringLiteral("complianceReprintModeCombo");
}

QLabel* chipLabel(const QString& name, const QString& text, QWidget* parent) {
    auto* chip = new QLabel(text, parent);
    chip->setObjectName(name);
    setSurface(chip, Surface::tinted(StatusTone::primary));
    setTextStyle(chip, TextStyle::bodySmall, 600);
    chip->setContentsMargins(Spacing::sm + 2, Spacing::xs, Spacing::sm + 2, Spacing::xs);
    return chip;
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setProperty("divider", true);
    line->setFixedHeight(1);
    return line;
}

}  // namespace

// ---- reprint control ---------------------------------------------------------

ReprintControlGroup::ReprintControlGroup(const CompliancePanelContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    // Starts with the loading bar showing and the group hidden; reload() at the end swaps them
    // once settings have been read.
    setObjectName(QStringLiteral("reprintControlGroup"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QProgressBar(this);
    bar->setObjectName(QStringLiteral("reprintControlLoading"));
    // A range of 0 to 0 makes Qt draw a moving busy bar instead of a percentage.
    bar->setRange(0, 0);
    bar->setFixedHeight(2);
    bar->setTextVisible(false);
    loading_ = bar;
    column->addWidget(loading_);

    auto* body = new QWidget();
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 4);
    rows->setSpacing(4);
    // Default settings are enough here, because just the keys and labels are used. The real values
    // are set by apply().
    for (const sc::SwitchRow& row : sc::reprintSwitches({}, false)) {
        auto* sw = new SwitchButton();
        sw->setObjectName(QStringLiteral("reprintSwitch") + settingsKeyName(row.key));
        const QString key = row.key;
        // clicked comes from the user and not from setChecked(), so filling in stored values
        // cannot start a save. The key is copied because the loop's row is gone by the time of the
        // click.
        connect(sw, &QAbstractButton::clicked, this, [this, key](bool on) {
            if (!shown_ || saving_) return;
            // Saves a copy of the loaded settings with one switch changed, so the other values are
            // written back unchanged.
            save(sc::withReprintSwitch(*shown_, key, on));
        });
        switches_.insert(row.key, sw);
        rows->addWidget(settingsSwitchRow(sw, row.label, {}, body));
    }
    // Builds a row with a title, a line of text and an Edit button. The text label and the button
    // are handed back through the two pointer arguments, since apply() has to update them later.
    auto infoRow = [&](const QString& title, const char* icon, const QString& name, ElidedLabel** line,
                       AppButton** edit) {
        auto* row = new QWidget(body);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 6, 0, 6);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(1);
        texts->addWidget(themedLabel(title, TextStyle::bodyMedium, 600, false, row));
        *line = new ElidedLabel(QString(), 3, row);
        (*line)->setObjectName(name + QStringLiteral("Text"));
        setTextStyle(*line, TextStyle::bodySmall, 400, TextTone::muted);
        texts->addWidget(*line);
        h->addLayout(texts, 1);
        *edit =
            new AppButton(AppButton::Role::outlined, name + QStringLiteral("Edit"), QStringLiteral("Edit"), icon, row);
        h->addWidget(*edit, 0, Qt::AlignVCenter);
        rows->addWidget(row);
    };
    infoRow(QStringLiteral("Maximum Reprints"), "pencil", QStringLiteral("reprintLimit"), &limit_, &editLimit_);
    infoRow(QStringLiteral("Reprint Reasons"), "tune", QStringLiteral("reprintReasons"), &reasons_, &editReasons_);
    connect(editLimit_, &QPushButton::clicked, this, &ReprintControlGroup::editLimit);
    connect(editReasons_, &QPushButton::clicked, this, &ReprintControlGroup::editReasons);
    auto* history = new AppButton(AppButton::Role::text, QStringLiteral("reprintHistoryButton"),
                                  QStringLiteral("Open Reprint History"), "history", body);
    connect(history, &QPushButton::clicked, this, [this] {
        if (context_.openRoute) context_.openRoute(QString(routes::reprintHistory));
    });
    rows->addWidget(history, 0, Qt::AlignRight);
    group_ = new SettingsCollapsibleGroup(QStringLiteral("reprintControl"), sc::kReprintTitle, sc::kReprintSubtitle,
                                          body, this);
    group_->hide();
    column->addWidget(group_);
    reload();
}

// Without a service it returns before apply(), leaving the loading bar from the constructor. A
// failed read clears shown_, which hides the group and blocks the dialogs and switches until a
// later read succeeds.
void ReprintControlGroup::reload() {
    if (!context_.reprints) return;
    try {
        shown_ = context_.reprints->settings();
    } catch (const std::exception&) {
        // The thin bar stays in the group's place.
        shown_.reset();
    }
    apply();
}

// Redraws from shown_ and saving_. The switch lookup has no fallback, so the keys given by
// reprintSwitches() must be the same ones the constructor used, whatever the settings hold.
void ReprintControlGroup::apply() {
    loading_->setVisible(!shown_);
    group_->setVisible(shown_.has_value());
    if (!shown_) return;
    for (const sc::SwitchRow& row : sc::reprintSwitches(*shown_, saving_)) {
        SwitchButton* sw = switches_.value(row.key);
        // Blocks the toggled signal, so showing a stored value is not taken for a change.
        const QSignalBlocker block(sw);
        sw->setChecked(row.on);
        sw->setEnabled(row.enabled);
    }
    limit_->setText(sc::maximumReprintsText(shown_->maximumReprints));
    reasons_->setText(sc::reasonsLine(shown_->customReasons));
    editLimit_->setEnabled(!saving_);
    editReasons_->setEnabled(!saving_);
}

// Takes a complete set of settings, not a difference. The group is locked, the settings are saved,
// and then the stored values are read back in both outcomes. If a switch was turned on and the
// save throws, reload() reads "off" again and the switch returns to it.
void ReprintControlGroup::save(const ReprintControlSettings& next) {
    if (saving_ || !context_.reprints) return;
    saving_ = true;
    apply();
    // The save calls out to other code, which might destroy this group. The guarded pointer is
    // tested before any member is used again.
    QPointer<ReprintControlGroup> self(this);
    QString failure;
    try {
        // Without a user callback the save goes ahead with no user given.
        context_.reprints->saveSettings(next, context_.currentUser ? context_.currentUser() : std::nullopt);
    } catch (const std::exception& e) {
        failure = sc::reprintSaveFailureText(e);
    }
    if (!self) return;
    // Must be cleared before reload(), because apply() uses it to decide whether the Edit buttons
    // and switches are enabled.
    saving_ = false;
    reload();
    // The exception text was kept aside so that the message appears after the group shows the
    // stored values again.
    if (failure.isEmpty()) {
        AppMessenger::showMessage(sc::kReprintSaved);
        emit saved();
    } else {
        AppMessenger::showMessage(failure, true);
    }
}

void ReprintControlGroup::editLimit() {
    if (!shown_ || saving_) return;
    SettingsDialogFrame f = settingsDialogFrame(QStringLiteral("Maximum Reprints"),
                                                QStringLiteral("reprintLimitDialog"), QStringLiteral("Save"));
    AppTextFieldOptions options;
    options.name = QStringLiteral("reprintLimitField");
    options.keyboard = KeyboardType::number;
    // The validator and the confirm handler use the same reading function, so what the field marks
    // as wrong is also what Save refuses.
    options.validator = [](const QString& text) { return sc::readMaximumReprints(text).error; };
    auto* field = new AppTextField(QStringLiteral("Maximum Reprints"), options, f.content);
    field->setText(QString::number(shown_->maximumReprints));
    f.body->addWidget(field);
    f.body->addWidget(themedLabel(QStringLiteral("Use 0 for unlimited."), TextStyle::bodySmall, 400, true, f.content));
    ModalPanel* panel = openSettingsDialog(this, f, QStringLiteral("reprintLimitPanel"), 380);
    QPointer<ReprintControlGroup> self(this);
    connect(f.confirm, &QPushButton::clicked, panel, [self, panel, field] {
        // A sign, a decimal or a word is refused under the field; the dialog stays.
        const sc::MaximumRead read = sc::readMaximumReprints(field->text());
        if (!read.value) {
            field->validate();
            return;
        }
        // The dialog may outlive the group, or a reload may have failed meanwhile. There is then
        // nothing to build the new settings on, so the dialog closes without saving.
        if (!self || !self->shown_) return panel->reject();
        // Starts from the settings as they are now, not as they were when the dialog opened, so a
        // change made in between is not undone.
        ReprintControlSettings next = *self->shown_;
        next.maximumReprints = *read.value;
        // The dialog closes before the save, so a failed save is reported as a message over the
        // panel and the typed value is not kept.
        panel->accept();
        self->save(next);
    });
}

// Works like editLimit(), but has no validator: whatever is typed is passed to parseReasons(), so
// the dialog does not refuse input.
void ReprintControlGroup::editReasons() {
    if (!shown_ || saving_) return;
    SettingsDialogFrame f = settingsDialogFrame(QStringLiteral("Custom Reprint Reasons"),
                                                QStringLiteral("reprintReasonsDialog"), QStringLiteral("Save"));
    AppTextFieldOptions options;
    options.name = QStringLiteral("reprintReasonsField");
    options.keyboard = KeyboardType::multiline;
    options.maxLines = 6;
    auto* field = new AppTextField(QStringLiteral("One custom reason per line"), options, f.content);
    field->setText(sc::reasonsText(shown_->customReasons));
    f.body->addWidget(field);
    f.body->addWidget(themedLabel(QStringLiteral("Default reasons are always available."), TextStyle::bodySmall, 400,
                                  true, f.content));
    ModalPanel* panel = openSettingsDialog(this, f, QStringLiteral("reprintReasonsPanel"), 440);
    QPointer<ReprintControlGroup> self(this);
    connect(f.confirm, &QPushButton::clicked, panel, [self, panel, field] {
        if (!self || !self->shown_) return panel->reject();
        // Copies the current settings and replaces the reasons alone; the limit and switches keep
        // their latest values.
        ReprintControlSettings next = *self->shown_;
        next.customReasons = sc::parseReasons(field->text());
        panel->accept();
        self->save(next);
    });
}

// ---- compliance configuration ---------------------------------------------------

ComplianceConfigurationPanel::ComplianceConfigurationPanel(const CompliancePanelContext& context, QWidget* parent)
    : QFrame(parent), context_(context) {
    // The panel has two faces, a spinner and a body, and refresh() shows one of them. The body is
    // built completely before any configuration exists, so a load has just values to fill in.
    outline(this, QStringLiteral("complianceConfigurationPanel"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 14, 16, 14);
    outer->setSpacing(10);
    spinner_ = new CircularProgress(28, this);
    spinner_->setObjectName(QStringLiteral("complianceConfigurationLoading"));
    outer->addWidget(spinner_, 0, Qt::AlignCenter);

    body_ = new QWidget(this);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    auto* glyph = new IconLabel("security", 22, body_);
    glyph->setTone(TextTone::primary);
    header->addWidget(glyph);
    header->addWidget(themedLabel(sc::kConfigurationTitle, TextStyle::titleMedium, 800, false, body_), 1);
    busy_ = new CircularProgress(18, body_);
    busy_->setObjectName(QStringLiteral("complianceConfigurationBusy"));
    busy_->hide();
    header->addWidget(busy_);
    column->addLayout(header);
    column->addWidget(themedLabel(sc::kConfigurationNote, TextStyle::bodySmall, 400, true, body_));

    grid_ = new QGridLayout();
    grid_->setHorizontalSpacing(10);
    grid_->setVerticalSpacing(10);
    // An empty configuration supplies the fields, labels, choices and keys. Selected values and
    // enabled states come later from refresh().
    const ComplianceConfiguration none;
    for (const sc::DropDown& d : sc::dropDowns(none, false)) {
        auto* box = new QWidget(body_);
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(4);
        auto* label = themedLabel(d.label, TextStyle::bodySmall, 600, false, box);
        auto* combo = new GlyphComboBox(box);
        combo->setObjectName(comboName(d.field));
        combo->setAccessibleName(d.label);
        combo->setMinimumHeight(42);
        // The label is what the user reads and the value is kept as item data; the handler below
        // and refresh() work with the value.
        for (const sc::Choice& c : d.choices) combo->addItem(c.label, c.value);
        const sc::ModeField field = d.field;
        // activated is sent for a choice by the user, even of the entry already selected, and not
        // for setCurrentIndex(). The handler uses the view model without a null test, which holds
        // because the body is hidden while there is no configuration.
        connect(combo, &QComboBox::activated, this, [this, combo, field](int index) {
            const auto& configuration = context_.compliance->configuration();
            if (!configuration || context_.compliance->isBusy()) return;
            const QString value = combo->itemData(index).toString();
            // Closing the list on the current entry chooses nothing: no save, no PIN.
            if (sc::isCurrentChoice(*configuration, field, value)) return;
            // withChoice() may return nothing for a choice, and then nothing is stored.
            const auto next = sc::withChoice(*configuration, field, value);
            if (next) store(*next);
        });
        v->addWidget(label);
        v->addWidget(combo);
        // The list order matters: refresh() matches combo boxes to the drop-downs by index, so
        // both must follow the order of dropDowns().
        combos_ << combo;
    }
    column->addLayout(grid_);

    reprint_ = new ReprintControlGroup(context_, body_);
    column->addWidget(reprint_);

    // The same three groups in the same order are walked in refresh(); a group added here needs
    // adding there too.
    for (sc::SwitchGroup group : {sc::SwitchGroup::visibility, sc::SwitchGroup::features, sc::SwitchGroup::overrides}) {
        auto* rows = new QWidget();
        auto* v = new QVBoxLayout(rows);
        v->setContentsMargins(0, 0, 0, 4);
        v->setSpacing(2);
        for (const sc::SwitchRow& row : sc::switches(none, group, false)) {
            auto* sw = new SwitchButton();
            sw->setObjectName(QStringLiteral("compliance") + groupName(group) + QStringLiteral("Switch") +
                              settingsKeyName(row.key));
            const QString key = row.key;
            // Builds the new configuration from the one loaded at the time of the click, so
            // switches saved earlier are kept. Clicks during a save are ignored.
            connect(sw, &QAbstractButton::clicked, this, [this, group, key](bool on) {
                const auto& configuration = context_.compliance->configuration();
                if (!configuration || context_.compliance->isBusy()) return;
                store(sc::withSwitch(*configuration, group, key, on));
            });
            // Prefixing the group name keeps equal keys in different groups apart, as in
            // "Visibility:x" and "Feature:x".
            switches_.insert(groupName(group) + QLatin1Char(':') + row.key, sw);
            v->addWidget(settingsSwitchRow(sw, row.label, {}, rows));
        }
        auto* g =
            new SettingsCollapsibleGroup(QStringLiteral("compliance") + groupName(group) + QStringLiteral("Group"),
                                         sc::groupTitle(group), sc::groupSubtitle(group, {}), rows, body_);
        // Kept because this group's subtitle depends on the compliance mode and is set again at
        // each refresh that has a configuration.
        if (group == sc::SwitchGroup::features) features_ = g;
        column->addWidget(divider(body_));
        column->addWidget(g);
    }
    outer->addWidget(body_);
    // The drop-down boxes are first put in the grid here; until then they are just children of the
    // body.
    placeDropDowns();
    if (context_.compliance) {
        // Connected before the load, so a change announced while loading already reaches
        // refresh().
        connect(context_.compliance, &ComplianceConfigurationViewModel::changed, this,
                &ComplianceConfigurationPanel::refresh);
        // The view model belongs to the context and can arrive loaded or loading; in both cases a
        // second load is not started.
        if (!context_.compliance->isLoaded() && !context_.compliance->isBusy()) {
            try {
                context_.compliance->load();
            } catch (const std::exception& e) {
                AppMessenger::showMessage(sc::configurationSaveFailureText(e), true);
            }
        }
    }
    // Needed even after a load: a view model that was already loaded gives no signal here, and
    // with none at all this call hides the body.
    refresh();
}

// Copies the view model's state into the controls. It runs at the end of construction, on each
// change signal and around the PIN prompt, so it must be able to run repeatedly without causing a
// save.
void ComplianceConfigurationPanel::refresh() {
    const bool loaded = context_.compliance && context_.compliance->configuration();
    spinner_->setVisible(!loaded);
    body_->setVisible(loaded);
    if (!loaded) return;
    const ComplianceConfiguration& c = *context_.compliance->configuration();
    // An open PIN prompt locks the controls as a running save does, but the small spinner below
    // shows for the view model's work alone.
    const bool busy = context_.compliance->isBusy() || asking_;
    busy_->setVisible(context_.compliance->isBusy());
    const QList<sc::DropDown> drops = sc::dropDowns(c, busy);
    for (int i = 0; i < drops.size() && i < combos_.size(); ++i) {
        const QSignalBlocker block(combos_[i]);
        // A stored value that is not among the choices gives index -1, and the box then shows no
        // selection instead of a wrong one.
        combos_[i]->setCurrentIndex(combos_[i]->findData(drops[i].value));
        combos_[i]->setEnabled(drops[i].enabled);
    }
    for (sc::SwitchGroup group : {sc::SwitchGroup::visibility, sc::SwitchGroup::features, sc::SwitchGroup::overrides}) {
        for (const sc::SwitchRow& row : sc::switches(c, group, busy)) {
            SwitchButton* sw = switches_.value(groupName(group) + QLatin1Char(':') + row.key);
            // A row whose key had no switch built for it in the constructor is passed over.
            if (!sw) continue;
            const QSignalBlocker block(sw);
            sw->setChecked(row.on);
            sw->setEnabled(row.enabled);
        }
    }
    features_->setSubtitle(sc::groupSubtitle(sc::SwitchGroup::features, c.complianceMode));
    // Disables the reprint group as a whole. Its own saving_ lock is separate and still decides
    // about its inner controls.
    reprint_->setEnabled(!busy);
}

// Saves without a PIN first. If the failure says one is needed, askPinAndStore() asks and calls
// back here with it. Needs the view model, which its callers have already used or checked for a
// configuration.
void ComplianceConfigurationPanel::store(const ComplianceConfiguration& next, const QString& ownerPin) {
    // The owner PIN's check derives on a worker; the panel is locked (busy) meanwhile.
    QPointer<ComplianceConfigurationPanel> self(this);
    context_.compliance->saveWhenChecked(next, ownerPin, [self, next, ownerPin](std::exception_ptr failure) {
        // Success needs no work here, since the controls follow the view model's changed signal.
        // If the panel is gone, a failure is dropped with it.
        if (!failure || !self) return;
        try {
            // An exception_ptr cannot be read directly; throwing it again is how its type and text
            // become available.
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            // Asks just when no PIN was sent. A save refused with a PIN ends in a message, so the
            // prompt cannot come back in a loop.
            if (ownerPin.isEmpty() && sc::needsOwnerPin(e)) {
                self->askPinAndStore(next);
                return;
            }
            AppMessenger::showMessage(sc::configurationSaveFailureText(e), true);
        }
    });
}

// Gets the PIN by one of two ways: the context's own callback, which answers at once, or a dialog
// that answers later. No PIN from either means the user gave up, and the change is dropped.
void ComplianceConfigurationPanel::askPinAndStore(const ComplianceConfiguration& next) {
    if (context_.askOwnerPin) {
        const std::optional<QString> pin = context_.askOwnerPin();
        // An answer of spaces counts as none; otherwise the spaces around the PIN are removed
        // before it is sent.
        if (pin && !pin->trimmed().isEmpty()) store(next, pin->trimmed());
        return;
    }
    // The panel stays locked, showing the stored values, while the prompt is open.
    asking_ = true;
    // The control the user touched already shows the new value, so this puts the stored one back
    // and disables the controls.
    refresh();
    QPointer<ComplianceConfigurationPanel> self(this);
    askSettingsSecret(this, QStringLiteral("complianceOwnerPin"), QStringLiteral("Owner PIN"),
                      QStringLiteral("Owner PIN"),
                      sc::ownerPinPromptText(), QStringLiteral("Confirm"),
                      [self, next](std::optional<QString> pin) {
                          if (!self) return;
                          // The lock is lifted before the second save and also when the prompt is
                          // cancelled; otherwise the panel would stay disabled.
                          self->asking_ = false;
                          self->refresh();
                          if (pin && !pin->isEmpty()) self->store(next, *pin);
                      });
}

void ComplianceConfigurationPanel::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    placeDropDowns();
}

void ComplianceConfigurationPanel::placeDropDowns() {
    // The 32 is the left and right margin of the outer layout, 16 each. Change them together.
    const int columns = sc::gridColumns(width() - 32);
    // Resizing within the same column count needs no work here; the grid stretches the boxes
    // itself.
    if (columns == columns_) return;
    columns_ = columns;
    QList<QWidget*> boxes;
    // The parent of a combo box is the small box that also holds its label, so the label moves
    // along with it.
    for (QComboBox* combo : combos_) boxes << combo->parentWidget();
    for (QWidget* box : boxes) grid_->removeWidget(box);
    // Resets columns that are no longer used: going from 3 to 2 sets column 2 to stretch 0. The
    // loop covers three columns, so a larger count from gridColumns() would need a higher bound.
    for (int c = 0; c < 3; ++c) grid_->setColumnStretch(c, c < columns ? 1 : 0);
    // Fills row by row. With 2 columns the box at index 3 goes to row 1, column 1; with 3 columns
    // it goes to row 1, column 0. The count must be at least 1, as it is the divisor.
    for (int i = 0; i < boxes.size(); ++i) grid_->addWidget(boxes[i], i / columns, i % columns);
}

// ---- BIR profile ---------------------------------------------------------------------

namespace {

// Describes one text field of the profile dialog. The column is the link between the parts: it
// picks the loaded text, names the widget and is the key under which saveFrom() passes the typed
// text on. More than one line makes the field multiline.
struct BirField {
    const char* label;
    const char* column;
    int lines;
};

// The dialog's text fields in order; "Tax Information" follows "Branch Address".
const QList<BirField>& birFields() {
    static const QList<BirField> fields = {
        {"Registered Business Name", "registered_business_name", 1},
        {"Trade Name", "trade_name", 1},
        {"Owner / Taxpayer Name", "owner_name", 1},
        {"TIN", "tin", 1},
        {"RDO Code", "rdo_code", 1},
        {"Business Style", "business_style", 1},
        {"Line of Business", "line_of_business", 1},
        {"Branch Name", "branch_name", 1},
        {"Branch Code", "branch_code", 1},
        {"Registered Address", "registered_address", 2},
        {"Branch Address", "branch_address", 2},
        {"POS Provider Name", "provider_name", 1},
        {"POS Software Name", "software_name", 1},
        {"POS Software Version", "software_version", 1},
        {"Machine Identification Number", "machine_identification_number", 1},
        {"Terminal Serial Number", "terminal_serial_number", 1},
        {"Accreditation Number", "accreditation_number", 1},
        {"Permit To Use Number", "permit_to_use_number", 1},
        {"PTU Date Issued", "ptu_date_issued", 1},
        {"PTU Valid Until", "ptu_valid_until", 1},
        {"Invoice Footer Notes", "invoice_footer_notes", 2},
        {"BIR Footer Text", "bir_footer_text", 2},
    };
    return fields;
}

// Turns a column into the widget's object name: "rdo_code" gives "birRdoCodeField".
QString fieldName(const QString& column) { return QStringLiteral("bir") + settingsKeyName(column) + QStringLiteral("Field"); }

}  // namespace

// Only the outline and an empty column are made here; what is inside comes from rebuild(), called
// through reload(), and is replaced as a whole each time.
BirProfilePanel::BirProfilePanel(const CompliancePanelContext& context, QWidget* parent)
    : QFrame(parent), context_(context) {
    outline(this, QStringLiteral("birProfilePanel"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(16, 14, 16, 14);
    column_->setSpacing(10);
    reload();
}

// Reads everything again and redraws. A missing service or an unreadable profile leads to the
// error row with Retry, while an unreadable log costs just the last-change line. The old values
// are cleared first, so a failed read cannot leave them on screen.
void BirProfilePanel::reload() {
    failed_ = false;
    profile_.reset();
    logs_.clear();
    if (context_.birProfiles) {
        try {
            profile_ = context_.birProfiles->getProfile();
        } catch (const std::exception&) {
            failed_ = true;
        }
        // The logs are of use only beside a profile, so they are not read without one.
        if (profile_) {
            try {
                logs_ = context_.birProfiles->getLogs();
            } catch (const std::exception&) {
                // No last-change row then.
                logs_.clear();
            }
        }
    } else {
        failed_ = true;
    }
    rebuild();
}

// Throws away the shown content and builds it for the present state: either the error row or the
// full profile.
void BirProfilePanel::rebuild() {
    if (content_) {
        content_->hide();
        // Deleted later because the Retry button inside this content can be what called us;
        // deleting it at once would destroy a button in the middle of its click. Hiding it keeps
        // the old and new content from showing together.
        content_->deleteLater();
    }
    content_ = new QWidget(this);
    auto* v = new QVBoxLayout(content_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    column_->addWidget(content_);

    // A profile that was read without an error but is absent gets the same row as a failed read.
    if (failed_ || !profile_) {
        auto* row = new QHBoxLayout();
        auto* icon = new IconLabel("alert-circle", 20, content_);
        icon->setTone(TextTone::error);
        auto* text = themedLabel(sc::kBirLoadFailed, TextStyle::bodyMedium, 600, false, content_);
        text->setObjectName(QStringLiteral("birProfileLoadError"));
        auto* retry = new AppButton(AppButton::Role::outlined, QStringLiteral("birProfileRetry"),
                                    QStringLiteral("Retry"), "refresh", content_);
        connect(retry, &QPushButton::clicked, this, &BirProfilePanel::reload);
        row->addWidget(icon);
        row->addWidget(text, 1);
        row->addWidget(retry);
        v->addLayout(row);
        // Nothing below may run without a profile, as it is read through a reference from here on.
        return;
    }
    const BirProfile& p = *profile_;
    auto* header = new QHBoxLayout();
    auto* glyph = new IconLabel("domain", 22, content_);
    glyph->setTone(TextTone::primary);
    header->addWidget(glyph);
    header->addWidget(themedLabel(sc::kBirTitle, TextStyle::titleMedium, 800, false, content_), 1);
    auto* edit = new AppButton(AppButton::Role::tonal, QStringLiteral("birEditProfileButton"),
                               QStringLiteral("Edit Profile"), "pencil", content_);
    connect(edit, &QPushButton::clicked, this, &BirProfilePanel::openEditor);
    header->addWidget(edit);
    v->addLayout(header);

    auto* chips = new QWidget(content_);
    auto* wrap = new WrapLayout(8, 8, chips);
    const QStringList chipTexts = sc::birChips(p);
    // Names are matched to the chip texts by position, so the order has to follow birChips(). A
    // text beyond the fourth would get an empty name.
    const QStringList chipNames{QStringLiteral("birChipCompletion"), QStringLiteral("birChipStatus"),
                                QStringLiteral("birChipVatType"), QStringLiteral("birChipLock")};
    for (int i = 0; i < chipTexts.size(); ++i) wrap->addWidget(chipLabel(chipNames.value(i), chipTexts[i], chips));
    v->addWidget(chips);

    for (const auto& [label, given] : sc::birChecklist(p)) {
        auto* row = new QWidget(content_);
        // Spaces are taken out of the label for the name: "Trade Name" gives "birCheckTradeName".
        // The result is also put in a property, so it can be read without looking at the icon.
        row->setObjectName(QStringLiteral("birCheck") + QString(label).remove(QLatin1Char(' ')));
        row->setProperty("given", given);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        auto* icon = new IconLabel(given ? "check-circle" : "alert", 18, row);
        icon->setTone(given ? TextTone::success : TextTone::error);
        h->addWidget(icon);
        h->addWidget(themedLabel(label, TextStyle::bodyMedium, 500, false, row), 1);
        v->addWidget(row);
    }
    v->addWidget(divider(content_));
    v->addWidget(
        themedLabel(QStringLiteral("Preview Invoice Information"), TextStyle::bodyMedium, 700, false, content_));
    auto* preview =
        themedLabel(sc::birPreviewLines(p).join(QLatin1Char('\n')), TextStyle::bodySmall, 400, true, content_);
    preview->setObjectName(QStringLiteral("birPreviewLines"));
    v->addWidget(preview);

    const QString last = sc::birLastChange(logs_);
    // The history button lives in this row, so with no last change there is no way into an empty
    // history.
    if (!last.isEmpty()) {
        auto* row = new QHBoxLayout();
        auto* text = themedLabel(last, TextStyle::bodySmall, 500, true, content_);
        text->setObjectName(QStringLiteral("birLastChange"));
        auto* history = new AppButton(AppButton::Role::text, QStringLiteral("birViewHistoryButton"),
                                      QStringLiteral("View History"), "history", content_);
        connect(history, &QPushButton::clicked, this, &BirProfilePanel::openHistory);
        row->addWidget(text, 1);
        row->addWidget(history);
        v->addLayout(row);
    }
}

void BirProfilePanel::openEditor() {
    // The Edit button exists just when a profile was shown, but a later reload may have failed.
    if (!profile_) return;
    // A copy, so the fields are filled from one consistent profile.
    const BirProfile loaded = *profile_;
    SettingsDialogFrame f = settingsDialogFrame(sc::kBirTitle, QStringLiteral("birDialog"), QStringLiteral("Save"));
    auto* scroll = new QScrollArea(f.content);
    scroll->setObjectName(QStringLiteral("birDialogScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* fields = new QWidget(scroll);
    auto* v = new QVBoxLayout(fields);
    v->setContentsMargins(0, 0, 8, 0);
    v->setSpacing(8);
    for (const BirField& b : birFields()) {
        AppTextFieldOptions options;
        options.name = fieldName(QString::fromLatin1(b.column));
        options.maxLines = b.lines;
        if (b.lines > 1) options.keyboard = KeyboardType::multiline;
        auto* field = new AppTextField(QString::fromLatin1(b.label), options, fields);
        // Marks the field as a profile column. saveFrom() collects the texts by this property, so
        // the PIN and reason fields, which lack it, do not end up in the profile.
        field->setProperty("birColumn", QString::fromLatin1(b.column));
        field->setText(loaded.columnText(QString::fromLatin1(b.column)));
        v->addWidget(field);
        // Places the VAT choice straight after the branch address. Renaming that column in the
        // list would silently leave the choice out of the dialog.
        if (QLatin1String(b.column) == QLatin1String("branch_address")) {
            auto* box = new QWidget(fields);
            auto* bv = new QVBoxLayout(box);
            bv->setContentsMargins(0, 0, 0, 0);
            bv->setSpacing(4);
            bv->addWidget(themedLabel(QStringLiteral("Tax Information"), TextStyle::bodySmall, 600, false, box));
            auto* vat = new GlyphComboBox(box);
            vat->setObjectName(QStringLiteral("birVatTypeCombo"));
            vat->setMinimumHeight(42);
            for (const sc::Choice& c : sc::vatTypeChoices()) vat->addItem(c.label, c.value);
            vat->setCurrentIndex(vat->findData(sc::dialogVatType(loaded)));
            bv->addWidget(vat);
            v->addWidget(box);
        }
    }
    auto* lock = new SwitchButton();
    lock->setObjectName(QStringLiteral("birLockSwitch"));
    lock->setChecked(loaded.complianceLockEnabled);
    v->addWidget(settingsSwitchRow(lock, QStringLiteral("Enable Compliance Lock"), sc::kLockSubtitle, fields));
    // Decided from the profile as it was loaded. Turning the lock switch on or off in the open
    // dialog does not add or remove these two fields.
    if (sc::approvalFieldsShown(loaded)) {
        AppTextFieldOptions pin;
        pin.name = QStringLiteral("birOwnerPinField");
        pin.obscureText = true;
        pin.keyboard = KeyboardType::number;
        v->addWidget(new AppTextField(QStringLiteral("Owner PIN"), pin, fields));
        AppTextFieldOptions reason;
        reason.name = QStringLiteral("birReasonField");
        reason.maxLines = 2;
        reason.keyboard = KeyboardType::multiline;
        v->addWidget(new AppTextField(QStringLiteral("Reason for Change"), reason, fields));
    }
    scroll->setWidget(fields);
    scroll->setMinimumHeight(360);
    f.body->addWidget(scroll, 1);
    ModalPanel* panel = openSettingsDialog(this, f, QStringLiteral("birProfileDialog"), 720);
    // The dialog is the context of the connection, so it ends with the dialog; saveFrom() finds
    // the fields again by name and property.
    connect(f.confirm, &QPushButton::clicked, panel, [this, panel] { saveFrom(panel); });
}

// Collects the dialog's input, locks its buttons and waits for the PIN preparation before saving.
// On failure the buttons are released for another try; on success the dialog closes and the panel
// reloads. The saving_ flag covers the whole wait.
void BirProfilePanel::saveFrom(ModalPanel* dialog) {
    if (saving_ || !profile_ || !context_.birProfiles) return;
    QWidget* content = dialog->content();
    QMap<QString, QString> texts;
    for (auto* field : content->findChildren<AppTextField*>()) {
        const QString column = field->property("birColumn").toString();
        if (!column.isEmpty()) texts.insert(column, field->text());
    }
    auto* vat = content->findChild<QComboBox*>(QStringLiteral("birVatTypeCombo"));
    // The names looked up here must match those given in openEditor(). The PIN and reason fields
    // may rightly be absent and then count as empty text.
    auto* lock = content->findChild<SwitchButton*>(QStringLiteral("birLockSwitch"));
    auto* pinField = content->findChild<AppTextField*>(QStringLiteral("birOwnerPinField"));
    auto* reasonField = content->findChild<AppTextField*>(QStringLiteral("birReasonField"));
    // These names rest on the "birDialog" name passed to settingsDialogFrame(). Unlike the others,
    // both buttons are used below without a null test.
    auto* save = content->findChild<AppButton*>(QStringLiteral("birDialogConfirm"));
    auto* cancel = content->findChild<AppButton*>(QStringLiteral("birDialogCancel"));
    // Edits a copy of the current profile, so columns without a field in the dialog keep their
    // values. A missing VAT box or lock switch falls back to the profile's own value.
    const BirProfile next =
        sc::editedProfile(*profile_, texts, vat ? vat->currentData().toString() : sc::dialogVatType(*profile_),
                          lock ? lock->isChecked() : profile_->complianceLockEnabled);
    saving_ = true;
    save->setEnabled(false);
    save->setLabel(QStringLiteral("Saving..."));
    cancel->setEnabled(false);
    // Taken at the press, so the change is recorded under the user who pressed Save even if
    // someone else is current when the answer comes.
    const std::optional<User> user = context_.currentUser ? context_.currentUser() : std::nullopt;
    QPointer<BirProfilePanel> self(this);
    QPointer<ModalPanel> open(dialog);
    const QString pin = pinField ? pinField->text().trimmed() : QString();
    const QString reason = reasonField ? reasonField->text().trimmed() : QString();
    // Holds copies of the values it needs, as it runs after this function may have returned. The
    // two button pointers belong to the dialog, so they are used only after the test that it still
    // exists.
    auto finish = [self, open, next, pin, reason, user, save, cancel] {
        if (!self) return;
        QString failure;
        try {
            self->context_.birProfiles->saveProfile(next, pin, reason,
                                                    user ? std::optional<QString>(user->id) : std::nullopt,
                                                    user ? std::optional<QString>(user->name) : std::nullopt);
        } catch (const std::exception& e) {
            failure = sc::birSaveFailureText(e);
        }
        // Tested a second time, because saving calls out to other code that could have removed the
        // panel.
        if (!self) return;
        // Cleared before the dialog test, so a dialog that has gone away cannot leave the panel
        // refusing later saves.
        self->saving_ = false;
        if (!open) return;
        if (!failure.isEmpty()) {
            // The dialog stays open with what was typed.
            save->setEnabled(true);
            save->setLabel(QStringLiteral("Save"));
            cancel->setEnabled(true);
            AppMessenger::showMessage(failure, true);
            return;
        }
        // The order matters to what is seen: the dialog closes, the panel shows the stored
        // profile, then the message appears and listeners are told.
        open->accept();
        self->reload();
        AppMessenger::showMessage(sc::kBirSaved);
        emit self->saved();
    };
    // The owner PIN is checked on a worker first; the profile is then saved
    // here, only while the dialog is still open.
    QPointer<QObject> pending(new QObject(dialog));
    // Shared by the two callbacks below and made anew for each attempt. After a failed save, the
    // close handler left from that attempt finds its own flag set and does nothing.
    auto answered = std::make_shared<bool>(false);
    // Handles a dialog closed before the answer: it deletes the object that was handed to the
    // service with the callback and frees saving_ for the next dialog.
    connect(dialog, &ModalPanel::finished, this, [self, pending, answered] {
        if (*answered) return;
        delete pending.data();
        if (self) self->saving_ = false;
    });
    // The flag is set before finish(), because a successful finish() closes the dialog and so sets
    // off the handler above, which must then see that the answer has come.
    context_.birProfiles->whenPreparedForPin(pending, pin, [pending, answered, finish] {
        *answered = true;
        // Deleted later and not at once, since this call may be running on behalf of that very
        // object.
        if (pending) pending->deleteLater();
        finish();
    });
}

void BirProfilePanel::openHistory() {
    // Reuses the two-button dialog frame for reading alone: Cancel is hidden and the confirm
    // button, labelled Close, simply accepts.
    SettingsDialogFrame f = settingsDialogFrame(QStringLiteral("Profile Change History"), QStringLiteral("birHistory"),
                                                QStringLiteral("Close"));
    f.cancel->hide();
    auto* scroll = new QScrollArea(f.content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget(scroll);
    auto* v = new QVBoxLayout(list);
    v->setContentsMargins(0, 0, 8, 0);
    v->setSpacing(6);
    int shown = 0;
    // Shows the logs in the order they came with the last reload(); opening the history does not
    // read them again.
    for (const BirProfileLog& log : logs_) {
        // Compares first and counts after. With a limit of 3, the tests see 0, 1 and 2 for the
        // rows drawn, and the fourth log meets 3 and stops.
        if (shown++ >= BirProfileService::kLogLimit) break;
        // The count is already raised here, so the first row has 1 and gets no line above it;
        // lines fall between rows and none after the last.
        if (shown > 1) v->addWidget(divider(list));
        const sc::BirHistoryEntry e = sc::birHistoryEntry(log);
        auto* row = new QWidget(list);
        row->setObjectName(QStringLiteral("birHistoryEntry"));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 4, 0, 4);
        h->setSpacing(10);
        auto* icon = new IconLabel("history", 20, row);
        icon->setTone(TextTone::primary);
        h->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(1);
        auto* title = themedLabel(e.title, TextStyle::bodyMedium, 700, false, row);
        title->setObjectName(QStringLiteral("birHistoryField"));
        auto* change = themedLabel(e.change, TextStyle::bodySmall, 400, false, row);
        change->setObjectName(QStringLiteral("birHistoryChange"));
        auto* who = themedLabel(e.who, TextStyle::bodySmall, 400, true, row);
        who->setObjectName(QStringLiteral("birHistoryWho"));
        texts->addWidget(title);
        texts->addWidget(change);
        texts->addWidget(who);
        h->addLayout(texts, 1);
        auto* date = themedLabel(e.date, TextStyle::bodySmall, 400, true, row);
        // Keeps the date on one line; the texts beside it have the stretch and take the remaining
        // width.
        date->setWordWrap(false);
        h->addWidget(date, 0, Qt::AlignTop);
        v->addWidget(row);
    }
    // Takes up the spare height, so a short history stays at the top instead of spreading over the
    // dialog.
    v->addStretch(1);
    scroll->setWidget(list);
    scroll->setMinimumHeight(320);
    f.body->addWidget(scroll, 1);
    ModalPanel* panel = openSettingsDialog(this, f, QStringLiteral("birHistoryPanel"), 720);
    connect(f.confirm, &QPushButton::clicked, panel, &ModalPanel::accept);
}

}  // namespace qpos
