#pragma once

#include <QDate>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "services/backup_service.h"

class QVBoxLayout;

namespace qpos {

class AppButton;
class BackupProgressDialog;
class BackupViewModel;
class ModalPanel;

// What the backup section works with. The file picker, the save-file dialog
// and the password prompt are the platform's (or a test's); without a
// password prompt the section shows its own.
struct BackupSectionContext {
    BackupViewModel* backups = nullptr;
    std::function<QString()> pickFile;                            // empty: cancelled
    std::function<QString(const QString& offeredName)> saveFile;  // empty: cancelled
    std::function<std::optional<QString>()> askPassword;          // none: cancelled
    std::function<QDate()> today;
    // A restore has committed: the settings are read again.
    std::function<void()> restored;
};

// "Backup & Restore": the health of this device's backups, creating a backup
// into a file the user names first, restoring one after its preview, the
// history and the schedule. Backups and restores run on BackupViewModel's
// worker with a progress dialog; the window stays live meanwhile. Only a user
// with the restore right is offered "Restore Center", and the service checks
// the right again and asks a second time before access data is replaced.
class SettingsBackupSection : public QWidget {
    Q_OBJECT
public:
    SettingsBackupSection(const BackupSectionContext& context, QWidget* parent = nullptr);

    // Reads the health again.
    void refreshHealth();
    bool isWorking() const { return working_; }

    void openCreate();
    // With the create dialog's choices: asks for the file, then backs up.
    void exportBackup(const QString& backupType, bool encrypted, const QString& password);
    void startRestore();
    void openHistory();
    void openSchedule();

signals:
    // A create or restore flow has ended (whatever the outcome).
    void flowFinished();

private:
    void setWorking(bool working);
    void end();
    // Runs the job the starter begins, with the progress dialog, and calls
    // `done` with the outcome once it has ended.
    void runJob(const QString& title, const std::function<bool()>& starter, std::function<void(bool ok)> done);
    void previewWith(const QString& path, const QString& password);
    void showPreview(const QString& path, const QString& password, const BackupImportPreview& preview);
    void confirmAccessThenRestore(const QString& path, const QString& password, bool replace,
                                  const BackupImportPreview& preview);
    void restoreWith(const QString& path, const QString& password, bool replace, bool accessConfirmed);
    void failImport(const QString& error);

    BackupSectionContext context_;
    bool working_ = false;
    QWidget* healthSlot_;
    QVBoxLayout* healthLayout_;
    AppButton* create_;
    AppButton* restore_ = nullptr;
};

}  // namespace qpos
