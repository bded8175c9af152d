// The settings screen's "Backup & Restore" category, and filling the form
// again after a restore so a later save keeps the restored settings.
#include <QDateTime>
#include <QStackedWidget>

#include "presentation/screens/settings/settings_backup_section.h"
#include "presentation/screens/settings/settings_blocks.h"
#include "presentation/screens/settings/settings_screen.h"
#include "viewmodels/settings_backup_rules.h"
#include "viewmodels/settings_viewmodel.h"

namespace qpos {

QWidget* SettingsScreen::buildBackup() {
    BackupSectionContext context;
    context.backups = deps_.backups;
    context.pickFile = deps_.pickBackupFile;
    context.saveFile = deps_.saveBackupFile;
    context.askPassword = deps_.askBackupPassword;
    context.today = [this] {
        return deps_.nowMsecs ? QDateTime::fromMSecsSinceEpoch(deps_.nowMsecs()).date() : QDate::currentDate();
    };
    context.restored = [this] { refillAfterRestore(); };
    return sectionCard("cloud-upload", settings_backup::kSectionTitle, new SettingsBackupSection(context));
}

void SettingsScreen::refillAfterRestore() {
    if (!deps_.settings) return;
    deps_.settings->loadSettings();
    if (!deps_.settings->settings()) return;
    form_ = settings_form::SettingsForm::fromSettings(*deps_.settings->settings());
    // The categories' pages show the form as it was: each is built again
    // from the refilled form, the one on screen at once, the others when next
    // shown. The old pages are kept hidden until the screen closes, since the
    // layout followers still point at them. The overview and the backup
    // section hold no form value and stay.
    if (!retiredPages_) {
        retiredPages_ = new QWidget(this);
        retiredPages_->setObjectName(QStringLiteral("settingsRetiredPages"));
        retiredPages_->hide();
    }
    for (auto it = pages_.begin(); it != pages_.end();) {
        if (it.key() == QLatin1String("backup") || it.key() == QLatin1String("overview")) {
            ++it;
            continue;
        }
        QWidget* page = it.value();
        pages_stack_->removeWidget(page);
        page->hide();
        page->setParent(retiredPages_);
        it = pages_.erase(it);
    }
    if (!pages_.contains(selected_)) showCategory(selected_);
    refreshHub();
}

}  // namespace qpos
