/*
 * Builds the backup settings panel and drives its create, restore, history and schedule flows.
 * Creating and restoring share one busy flag, held while a file is picked, questions are asked and
 * a job runs, so a second flow cannot start in between. A restore goes step by step: file,
 * password if the file is encrypted, preview job, choice of Merge or Replace, a further
 * confirmation when access data is affected, then the restore job. Jobs start through one helper
 * that reports the outcome to a callback. Because dialogs and jobs outlast the call that opened
 * them, callbacks hold a guarded pointer to the section and check it before use.
 */
#include "presentation/screens/settings/settings_backup_section.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <memory>

#include "presentation/screens/settings/backup_progress_dialog.h"
#include "presentation/screens/settings/settings_blocks.h"
#include "presentation/screens/settings/settings_dialog_parts.h"
#include "utils/shown_text.h"
#include "viewmodels/backup_viewmodel.h"
#include "viewmodels/settings_backup_rules.h"
#include "widgets/app_button.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/form_row.h"
#include "widgets/glyph_combo_box.h"
#include "widgets/icons.h"
#include "widgets/info_chip.h"
#include "widgets/modal_panel.h"
#include "widgets/switch_button.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"
#include "widgets/wrap_layout.h"

namespace qpos {

namespace sb = settings_backup;

namespace {

// Fills the combo with labels as text and values as item data, so callers read the choice through
// currentData, not the shown text. A value that is not among the choices selects the first entry:
// findData returns -1, and max(0, -1) gives index 0.
GlyphComboBox* choiceCombo(const QString& name, const QList<sb::Choice>& choices, const QString& value,
                           QWidget* parent) {
    auto* combo = new GlyphComboBox(parent);
    combo->setObjectName(name);
    combo->setMinimumHeight(42);
    for (const sb::Choice& c : choices) combo->addItem(c.label, c.value);
    combo->setCurrentIndex(std::max(0, combo->findData(value)));
    return combo;
}

// Wraps the content so that it takes the width of the viewport and scrolls only vertically.
// setWidget hands ownership of the content to the scroll area, which is why callers may create it
// without a parent.
QScrollArea* scrolling(QWidget* content, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    return scroll;
}

}  // namespace

// The health tile gets a slot widget of its own, so refreshHealth can swap the tile later without
// losing its place at the top of the column. The final refreshHealth call fills that slot for the
// first time.
SettingsBackupSection::SettingsBackupSection(const BackupSectionContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("backupSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    healthSlot_ = new QWidget(this);
    healthSlot_->setObjectName(QStringLiteral("backupHealthTile"));
    healthLayout_ = new QVBoxLayout(healthSlot_);
    healthLayout_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(healthSlot_);
    column->addWidget(
        new SettingsInfoTile("package-variant", QStringLiteral("What is included?"), sb::kIncludedText, this));
    column->addWidget(themedLabel(QStringLiteral("Manual Backup"), TextStyle::bodyLarge, 700, false, this));
    auto* chips = new QWidget(this);
    auto* wrap = new WrapLayout(8, 8, chips);
    create_ = settingsActionChip(
        QStringLiteral("backupCreateButton"), "download", QStringLiteral("Create Backup"), [this] { openCreate(); },
        chips);
    wrap->addWidget(create_);
    // The right is read once, when the section is built. Without it restore_ stays null, so code
    // that touches the button has to test for that.
    if (context_.backups && context_.backups->canRestore()) {
        restore_ = settingsActionChip(
            QStringLiteral("backupRestoreButton"), "upload", QStringLiteral("Restore Center"),
            [this] { startRestore(); }, chips);
        wrap->addWidget(restore_);
    }
    wrap->addWidget(settingsActionChip(
        QStringLiteral("backupScheduleButton"), "calendar-clock", QStringLiteral("Scheduled Backup"),
        [this] { openSchedule(); }, chips));
    wrap->addWidget(settingsActionChip(
        QStringLiteral("backupHistoryButton"), "history", QStringLiteral("Backup History"), [this] { openHistory(); },
        chips));
    column->addWidget(chips);
    column->addWidget(new SettingsInfoTile("cloud-outline", QStringLiteral("Cloud Backup"), sb::kCloudText, this));
    refreshHealth();
}

// Replaces the tile instead of editing it: the summary is read, the slot is emptied and a new tile
// is added. With no view model, or when reading throws, the map stays empty and healthText words
// the tile from that, so a failed read never stops a flow from ending.
void SettingsBackupSection::refreshHealth() {
    QVariantMap health;
    if (context_.backups) {
        try {
            health = context_.backups->healthSummary();
        } catch (const std::exception&) {
            health.clear();  // read as nothing logged
        }
    }
    // takeAt passes ownership of the layout item to the caller but not of the widget inside it, so
    // the two are released separately. It returns null once the layout is empty, which ends the
    // loop, at once on the first call.
    while (QLayoutItem* item = healthLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // deleteLater waits for the event loop, so the old tile is hidden now; otherwise it
            // could still be seen beside its replacement.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    healthLayout_->addWidget(
        new SettingsInfoTile("heart-pulse", QStringLiteral("Backup Health"), sb::healthText(health), healthSlot_));
}

// Sets the busy flag together with the buttons that show it. The flag is what the flows test on
// entry, since they are public and can be called without a button. History and schedule stay
// available while a job runs.
void SettingsBackupSection::setWorking(bool working) {
    working_ = working;
    create_->setLabel(working ? sb::kWorking : QStringLiteral("Create Backup"));
    create_->setEnabled(!working);
    if (restore_) restore_->setEnabled(!working);
}

// The common way out of a flow. The flag is cleared and the health read before the signal goes
// out, so a listener finds the section idle and up to date and can start the next flow straight
// away.
void SettingsBackupSection::end() {
    setWorking(false);
    refreshHealth();
    emit flowFinished();
}

// Starts a job and reports its outcome to done once. A starter that returns false counts as a
// failed job: done(false) runs before runJob returns and no progress dialog is shown. Otherwise
// runJob returns while the job is still going, so callers must put whatever follows into done.
void SettingsBackupSection::runJob(const QString& title, const std::function<bool()>& starter,
                                   std::function<void(bool ok)> done) {
    BackupViewModel* vm = context_.backups;
    // The handler has to disconnect itself, but its connection exists only after connect returns.
    // The shared pointer lets the lambda capture the place first and find the connection there
    // later. Connecting before the starter runs means an early finish is not missed.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(vm, &BackupViewModel::jobFinished, this, [connection, done](bool ok) {
        // The connection serves one job only. Left in place, the preview's handler would also run
        // when the later restore job finishes, and would open the preview again.
        QObject::disconnect(*connection);
        done(ok);
    });
    if (!starter()) {
        // No job of this call is running, so the handler must go; it would otherwise answer for
        // the next job that finishes.
        QObject::disconnect(*connection);
        done(false);
        return;
    }
    // It follows the job and closes itself when the job ends.
    auto* progress = new BackupProgressDialog(*vm, title, window());
    // open does not block, so nothing here waits to delete the dialog; it frees itself on closing.
    progress->setAttribute(Qt::WA_DeleteOnClose);
    progress->open();
}

// ---- create ------------------------------------------------------------------------------

void SettingsBackupSection::openCreate() {
    // Only the dialog is opened here and the section is not yet marked busy, so cancelling it
    // needs no clean-up. exportBackup sets the flag.
    if (working_) return;
    // A backup needs the same right as a restore: refused before any dialog is answered.
    if (context_.backups && !context_.backups->canRestore()) {
        AppMessenger::showMessage(
            sb::kExportFailed + QStringLiteral("You do not have permission to back up this store."), true);
        return;
    }
    SettingsDialogFrame f = settingsDialogFrame(QStringLiteral("Create Backup"), QStringLiteral("backupCreate"),
                                                QStringLiteral("Create"), "download");
    auto* type = choiceCombo(QStringLiteral("backupTypeCombo"), sb::backupTypeChoices(), QStringLiteral("full_system"),
                             f.content);
    f.body->addWidget(new FormRow(QStringLiteral("Backup Type"), type, f.content,
                                  FormRowLabel{TextStyle::bodySmall, TextTone::onSurface}));
    auto* encrypt = new SwitchButton();
    encrypt->setObjectName(QStringLiteral("backupEncryptSwitch"));
    f.body->addWidget(settingsSwitchRow(encrypt, QStringLiteral("Enable Encryption"),
                                        QStringLiteral("Protect this backup with a local password."), f.content));
    AppTextFieldOptions options;
    options.name = QStringLiteral("backupPasswordField");
    options.obscureText = true;
    auto* password = new AppTextField(QStringLiteral("Backup Password"), options, f.content);
    password->hide();
    f.body->addWidget(password);
    // The password field starts hidden because encryption starts off. Showing or hiding it changes
    // the height of the content, so the enclosing panel is laid out again.
    connect(encrypt, &QAbstractButton::toggled, password, [password](bool on) {
        password->setVisible(on);
        if (auto* panel = ModalPanel::enclosing(password)) panel->relayout();
    });
    ModalPanel* panel = openSettingsDialog(this, f, QStringLiteral("backupCreatePanel"), 460);
    QPointer<SettingsBackupSection> self(this);
    connect(f.confirm, &QPushButton::clicked, panel, [self, panel, type, encrypt, password] {
        const bool encrypted = encrypt->isChecked();
        // Trimmed here and again in startRestore, so both sides use the same password: " abc "
        // typed at either end becomes "abc".
        const QString typed = password->text().trimmed();
        // createError returns a text only when the input is refused. The panel is then left open,
        // so the user can correct the entry.
        if (const auto error = sb::createError(encrypted, typed)) {
            AppMessenger::showMessage(*error, true);
            return;
        }
        // The choices are copied out of the widgets before accept, as the widgets belong to the
        // closing panel and should not be read after it.
        const QString backupType = type->currentData().toString();
        panel->accept();
        if (self) self->exportBackup(backupType, encrypted, typed);
    });
}

// Takes the flag, asks for the destination and then starts the job. The flag is set before the
// file dialog, so a second export or restore is refused while the user is still choosing a name.
// Without a saveFile function the path is empty, which counts as cancelled.
void SettingsBackupSection::exportBackup(const QString& backupType, bool encrypted, const QString& password) {
    BackupViewModel* vm = context_.backups;
    if (working_ || !vm) return;
    setWorking(true);
    // The day goes into the offered file name. A supplied today function takes precedence over the
    // system clock, which makes the name predictable when needed.
    const QDate day = context_.today ? context_.today() : QDate::currentDate();
    // Asked before anything is made: a cancelled dialog leaves no history entry.
    const QString path =
        context_.saveFile ? context_.saveFile(sb::suggestedFileName(backupType, encrypted, day)) : QString();
    if (path.isEmpty()) {
        setWorking(false);
        return;
    }
    BackupExportOptions options;
    options.backupType = backupType;
    options.destinationPath = path;
    options.encrypted = encrypted;
    options.password = password;
    QPointer<SettingsBackupSection> self(this);
    // The starter captures path and options by value, and done captures the guarded pointer, since
    // done runs after this function has returned.
    runJob(
        QStringLiteral("Creating Backup"), [vm, path, options] { return vm->startExport(path, options); },
        [self, vm](bool ok) {
            // connect drops the handler when the section is destroyed, but runJob also calls done
            // directly when the starter refuses, so the pointer is tested here as well.
            if (!self) return;
            if (ok)
                AppMessenger::showMessage(sb::kExported);
            else if (!vm->lastJobCancelled())
                AppMessenger::showMessage(sb::kExportFailed + vm->errorMessage(), true);
            self->end();
        });
}

// ---- restore -----------------------------------------------------------------------------

void SettingsBackupSection::startRestore() {
    BackupViewModel* vm = context_.backups;
    if (working_ || !vm || !vm->canRestore()) return;
    setWorking(true);
    const QString path = context_.pickFile ? context_.pickFile() : QString();
    if (path.isEmpty()) return end();
    // A file that is not encrypted skips the prompt and goes on with an empty password.
    if (!vm->isEncryptedBackupFile(path)) return previewWith(path, {});
    QPointer<SettingsBackupSection> self(this);
    // Shared by both prompts: a supplied askPassword returns its answer at once, while the
    // section's own dialog calls back later. So it captures by value and checks that the section
    // still exists. No answer and an answer of blanks both become an empty string here.
    auto then = [self, path](std::optional<QString> password) {
        if (!self) return;
        const QString typed = password ? password->trimmed() : QString();
        // A cancelled prompt or an empty password ends the restore silently.
        if (typed.isEmpty()) return self->end();
        self->previewWith(path, typed);
    };
    if (context_.askPassword)
        then(context_.askPassword());
    else
        askSettingsSecret(this, QStringLiteral("backupPassword"), QStringLiteral("Encrypted Backup"),
                          QStringLiteral("Backup password"), sb::kPasswordHelp, QStringLiteral("Continue"), then);
}

// Reports a failed preview or restore and ends the flow. Cancelling a job suppresses the message
// but not end, which still has to release the buttons.
void SettingsBackupSection::failImport(const QString& error) {
    if (!context_.backups->lastJobCancelled()) AppMessenger::showMessage(sb::kImportFailed + error, true);
    end();
}

// Has the worker check the file before the user is asked to choose how to restore it. The path and
// password travel on through the callbacks because the restore job needs them again.
void SettingsBackupSection::previewWith(const QString& path, const QString& password) {
    BackupViewModel* vm = context_.backups;
    QPointer<SettingsBackupSection> self(this);
    runJob(
        QStringLiteral("Checking Backup"), [vm, path, password] { return vm->startPreview(path, password); },
        [self, vm, path, password](bool ok) {
            if (!self) return;
            // Success alone is not enough: the preview is dereferenced on the next line, so a job
            // that left none is treated as a failure.
            if (!ok || !vm->lastPreview()) return self->failImport(vm->errorMessage());
            self->showPreview(path, password, *vm->lastPreview());
        });
}

// Shows what the check found and waits for Merge, Replace or dismissal. The function returns while
// the dialog is open, so the flow continues in the handlers at its end, and the section stays busy
// until then.
void SettingsBackupSection::showPreview(const QString& path, const QString& password,
                                        const BackupImportPreview& preview) {
    const sb::PreviewText text = sb::previewText(preview);
    SettingsDialogFrame f = settingsDialogFrame(QStringLiteral("Import Backup"), QStringLiteral("backupPreview"),
                                                QStringLiteral("Replace"));
    f.confirm->setObjectName(QStringLiteral("backupPreviewReplace"));
    auto* merge = new AppButton(AppButton::Role::outlined, QStringLiteral("backupPreviewMerge"),
                                QStringLiteral("Merge"), nullptr, f.content);
    // Inserting at the index of the confirm button puts Merge directly before it and moves Replace
    // one place on.
    f.buttons->insertWidget(f.buttons->indexOf(f.confirm), merge);
    const ColorTokens& t = currentTokens();
    auto* lines = new QWidget();
    auto* v = new QVBoxLayout(lines);
    v->setContentsMargins(0, 0, 8, 0);
    v->setSpacing(6);
    // Returns the label so that a caller can restyle it, as the compatibility line does. Capturing
    // by reference is fine because it is only called while this function runs.
    auto add = [&](const QString& line, int weight, const QString& name = {}) {
        auto* l = themedLabel(line, TextStyle::bodyMedium, weight, false, lines);
        if (!name.isEmpty()) l->setObjectName(name);
        v->addWidget(l);
        return l;
    };
    add(text.found, 600, QStringLiteral("backupPreviewFound"));
    for (const QString& line : text.versions) add(line, 400, QStringLiteral("backupPreviewVersion"));
    if (text.encryptedNote) add(QStringLiteral("Encrypted backup: password validation passed."), 700);
    if (!text.exportedAt.isEmpty()) add(text.exportedAt, 400);
    if (!text.chips.isEmpty()) {
        add(QStringLiteral("Restore summary"), 700);
        auto* chips = new QWidget(lines);
        chips->setObjectName(QStringLiteral("backupPreviewChips"));
        auto* wrap = new WrapLayout(6, 6, chips);
        for (const QString& chip : text.chips) {
            auto* c = new InfoChip(chip, chips);
            c->setObjectName(QStringLiteral("backupPreviewChip"));
            wrap->addWidget(c);
        }
        v->addWidget(chips);
    }
    if (!text.coverage.isEmpty()) add(text.coverage, 400);
    auto* compatibility = add(text.compatibility, 700, QStringLiteral("backupPreviewCompatibility"));
    setTextTone(compatibility, text.needsUpgrade ? TextTone::warning : TextTone::success);
    for (const QString& warning : text.warnings) {
        auto* row = new QHBoxLayout();
        auto* icon = new IconLabel("information-outline", 16, lines);
        row->addWidget(icon, 0, Qt::AlignTop);
        row->addWidget(themedLabel(warning, TextStyle::bodySmall, 400, true, lines), 1);
        v->addLayout(row);
    }
    add(sb::kModesNote, 400);
    // The stretch takes up spare height, so a short preview stays at the top instead of spreading
    // over the scroll area.
    v->addStretch(1);
    auto* scroll = scrolling(lines, f.content);
    scroll->setMinimumHeight(300);
    f.body->addWidget(scroll, 1);
    ModalPanel* panel = openSettingsDialog(this, f, QStringLiteral("backupPreviewPanel"), 520);
    QPointer<SettingsBackupSection> self(this);
    // Tells a choice from a dismissal. Both handlers need the flag after this function has
    // returned, so it lives in a shared pointer, not on the stack.
    auto chosen = std::make_shared<bool>(false);
    // Captures the preview by value because the parameter is a reference that need not outlive
    // this call. The flag is set before accept, so the finished handler sees a choice and leaves
    // the flow running; set afterwards, it could end the flow just as the restore begins.
    auto choose = [self, panel, chosen, path, password, preview](bool replace) {
        *chosen = true;
        panel->accept();
        if (self) self->confirmAccessThenRestore(path, password, replace, preview);
    };
    connect(merge, &QPushButton::clicked, panel, [choose] { choose(false); });
    connect(f.confirm, &QPushButton::clicked, panel, [choose] { choose(true); });
    // Closing the dialog without a choice ends the flow here. After Merge or Replace the next step
    // is responsible for ending it.
    connect(panel, &ModalPanel::finished, this, [self, chosen] {
        if (self && !*chosen) self->end();
    });
}

// Goes straight to the restore when no access data is affected, passing false for the
// confirmation. Otherwise it asks first and passes true. The test reads the preview alone, so
// Merge leads to the question as well as Replace.
void SettingsBackupSection::confirmAccessThenRestore(const QString& path, const QString& password, bool replace,
                                                     const BackupImportPreview& preview) {
    if (!preview.replacesAccessData()) return restoreWith(path, password, replace, false);
    // The second confirmation before users, roles, grants or PINs are replaced.
    SettingsDialogFrame f = settingsDialogFrame(QStringLiteral("Replace Users and Access?"),
                                                QStringLiteral("backupAccessConfirm"), QStringLiteral("Restore"));
    auto* line = themedLabel(QStringLiteral("This backup replaces ") + preview.accessTables.join(QStringLiteral(", ")) +
                                 QStringLiteral(" on this device. Sign-ins and PINs become those of the backup."),
                             TextStyle::bodyMedium, 500, false, f.content);
    f.body->addWidget(line);
    ModalPanel* panel = openSettingsDialog(this, f, QStringLiteral("backupAccessConfirmPanel"), 440);
    QPointer<SettingsBackupSection> self(this);
    // Works like the flag in showPreview: dismissing this dialog ends the whole restore and does
    // not return to the preview.
    auto confirmed = std::make_shared<bool>(false);
    connect(f.confirm, &QPushButton::clicked, panel, [self, panel, confirmed, path, password, replace] {
        *confirmed = true;
        panel->accept();
        if (self) self->restoreWith(path, password, replace, true);
    });
    connect(panel, &ModalPanel::finished, this, [self, confirmed] {
        if (self && !*confirmed) self->end();
    });
}

// Runs the restore job with the choices made so far. accessConfirmed reaches the service in the
// options, so the answer given in the dialog travels with the request.
void SettingsBackupSection::restoreWith(const QString& path, const QString& password, bool replace,
                                        bool accessConfirmed) {
    BackupViewModel* vm = context_.backups;
    AppMessenger::showMessage(sb::kImporting);
    BackupRestoreOptions options;
    options.replace = replace;
    options.password = password;
    options.confirmAccessReplace = accessConfirmed;
    QPointer<SettingsBackupSection> self(this);
    runJob(
        QStringLiteral("Restoring Backup"), [vm, path, options] { return vm->startRestore(path, options); },
        [self, vm](bool ok) {
            if (!self) return;
            if (!ok || !vm->lastRestore()) return self->failImport(vm->errorMessage());
            // The message is composed before the restored callback runs, so nothing the callback
            // does can change what is reported about this restore.
            const QString message = sb::importedMessage(*vm->lastRestore());
            if (self->context_.restored) self->context_.restored();
            // Checked again because the callback makes the settings be read anew, and that may
            // destroy this section.
            if (!self) return;
            AppMessenger::showMessage(message);
            self->end();
        });
}

// ---- history and schedule -------------------------------------------------------------------

void SettingsBackupSection::openHistory() {
    if (!context_.backups) return;
    QList<QVariantMap> backups, restores;
    try {
        backups = context_.backups->backupHistory();
        restores = context_.backups->restoreHistory();
    } catch (const std::exception& e) {
        AppMessenger::showMessage(shownErrorText(e), true);
        return;
    }
    SettingsDialogFrame f = settingsDialogFrame(QStringLiteral("Backup & Restore History"),
                                                QStringLiteral("backupHistory"), QStringLiteral("Close"));
    // There is nothing to confirm, so the frame's confirm button serves as Close and the cancel
    // button is hidden.
    f.cancel->hide();
    auto* lines = new QWidget();
    auto* v = new QVBoxLayout(lines);
    v->setContentsMargins(0, 0, 8, 0);
    v->setSpacing(4);
    // Adds a heading and its rows, or the text for an empty list. Object names grow from the given
    // prefix: "restoreHistory" yields "restoreHistoryRow" for rows and "restoreHistoryEmpty" for
    // the empty text. An encrypted entry shows a lock in place of the section's icon.
    auto section = [&](const QString& heading, const QList<sb::HistoryLine>& rows, const char* icon,
                       const QString& none, const QString& name) {
        v->addWidget(themedLabel(heading, TextStyle::bodyLarge, 700, false, lines));
        if (rows.isEmpty()) {
            auto* empty = themedLabel(none, TextStyle::bodySmall, 400, true, lines);
            empty->setObjectName(name + QStringLiteral("Empty"));
            v->addWidget(empty);
        }
        for (const sb::HistoryLine& line : rows) {
            auto* row = new QWidget(lines);
            row->setObjectName(name + QStringLiteral("Row"));
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 2, 0, 2);
            h->setSpacing(10);
            auto* glyph = new IconLabel(line.encrypted ? "lock" : icon, 18, row);
            glyph->setTone(TextTone::primary);
            h->addWidget(glyph, 0, Qt::AlignTop);
            auto* texts = new QVBoxLayout();
            texts->setSpacing(0);
            texts->addWidget(themedLabel(line.title, TextStyle::bodyMedium, 600, false, row));
            texts->addWidget(themedLabel(line.subtitle, TextStyle::bodySmall, 400, true, row));
            h->addLayout(texts, 1);
            v->addWidget(row);
        }
        v->addSpacing(8);
    };
    section(QStringLiteral("Backup History"), sb::backupHistoryLines(backups), "backup-restore", sb::kNoBackups,
            QStringLiteral("backupHistory"));
    section(QStringLiteral("Restore History"), sb::restoreHistoryLines(restores), "history", sb::kNoRestores,
            QStringLiteral("restoreHistory"));
    v->addStretch(1);
    auto* scroll = scrolling(lines, f.content);
    scroll->setMinimumHeight(320);
    f.body->addWidget(scroll, 1);
    ModalPanel* panel = openSettingsDialog(this, f, QStringLiteral("backupHistoryPanel"), 620);
    connect(f.confirm, &QPushButton::clicked, panel, &ModalPanel::accept);
}

// Fills the form from the stored schedules and saves on confirmation. The dialog closes only after
// the save has succeeded; bad input or a failed save leaves it open with the entries intact.
void SettingsBackupSection::openSchedule() {
    if (!context_.backups) return;
    sb::ScheduleFields start;
    try {
        start = sb::scheduleFields(context_.backups->backupSchedules());
    } catch (const std::exception& e) {
        AppMessenger::showMessage(sb::kScheduleFailed + shownErrorText(e), true);
        return;
    }
    SettingsDialogFrame f = settingsDialogFrame(QStringLiteral("Scheduled Backup"), QStringLiteral("backupSchedule"),
                                                QStringLiteral("Save"));
    auto* enabled = new SwitchButton();
    enabled->setObjectName(QStringLiteral("backupScheduleEnabledSwitch"));
    enabled->setChecked(start.enabled);
    f.body->addWidget(settingsSwitchRow(enabled, QStringLiteral("Enable Scheduled Backup"), {}, f.content));
    auto* type = choiceCombo(QStringLiteral("backupScheduleTypeCombo"), sb::scheduleTypeChoices(), start.scheduleType,
                             f.content);
    f.body->addWidget(new FormRow(QStringLiteral("Schedule"), type, f.content,
                                  FormRowLabel{TextStyle::bodySmall, TextTone::onSurface}));
    AppTextFieldOptions timeOptions;
    timeOptions.name = QStringLiteral("backupTimeField");
    timeOptions.hint = sb::kTimeHelp;
    auto* time = new AppTextField(QStringLiteral("Backup Time"), timeOptions, f.content);
    time->setText(start.backupTime);
    f.body->addWidget(time);
    f.body->addWidget(themedLabel(sb::kTimeHelp, TextStyle::bodySmall, 400, true, f.content));
    AppTextFieldOptions retentionOptions;
    retentionOptions.name = QStringLiteral("backupRetentionField");
    retentionOptions.keyboard = KeyboardType::number;
    auto* retention = new AppTextField(QStringLiteral("Retention Period (days)"), retentionOptions, f.content);
    retention->setText(start.retentionDays);
    f.body->addWidget(retention);
    auto* encryption = new SwitchButton();
    encryption->setObjectName(QStringLiteral("backupScheduleEncryptSwitch"));
    encryption->setChecked(start.encryptionRequired);
    f.body->addWidget(settingsSwitchRow(encryption, QStringLiteral("Require Encryption"), {}, f.content));
    ModalPanel* panel = openSettingsDialog(this, f, QStringLiteral("backupSchedulePanel"), 440);
    QPointer<SettingsBackupSection> self(this);
    connect(f.confirm, &QPushButton::clicked, panel, [self, panel, enabled, type, time, retention, encryption] {
        // The handler uses the section's context and refreshes its health tile, so without the
        // section there is nothing to save through.
        if (!self) return;
        sb::ScheduleFields fields;
        fields.scheduleType = type->currentData().toString();
        fields.enabled = enabled->isChecked();
        fields.encryptionRequired = encryption->isChecked();
        fields.backupTime = time->text();
        fields.retentionDays = retention->text();
        // Turns the typed text into values. What is saved is read.backupTime and the parsed day
        // count, not the raw field text; a missing day count is the sign of refusal.
        const sb::ScheduleRead read = sb::readSchedule(fields);
        if (!read.retentionDays) {
            // Refused under its field; the dialog stays with what was typed.
            const QString error = read.retentionError;
            // Uses the field's validator to display an error found elsewhere: a validator that
            // returns this text whatever is typed is installed, run once and removed. If it
            // stayed, later validation would reject a corrected number too.
            retention->setValidator([error](const QString&) { return error; });
            retention->validate();
            retention->setValidator({});
            return;
        }
        // Removes the message left by an earlier refused attempt, so it does not stand beside a
        // valid number if the save below fails.
        retention->clearError();
        try {
            self->context_.backups->saveBackupSchedule(fields.scheduleType, read.backupTime, *read.retentionDays,
                                                       fields.enabled, fields.encryptionRequired);
        } catch (const std::exception& e) {
            AppMessenger::showMessage(sb::kScheduleFailed + shownErrorText(e), true);
            return;
        }
        panel->accept();
        AppMessenger::showMessage(sb::kScheduleSaved);
        self->refreshHealth();
    });
}

}  // namespace qpos
