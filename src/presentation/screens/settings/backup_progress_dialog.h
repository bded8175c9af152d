#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace qpos {

class BackupViewModel;

// A modal dialog that follows the running backup job of the view model: its
// stage, its progress and a Cancel button. It closes itself when the job ends
// (accepted on success, rejected on failure or cancel).
class BackupProgressDialog : public QDialog {
    Q_OBJECT
public:
    BackupProgressDialog(BackupViewModel& viewModel, const QString& title, QWidget* parent = nullptr);

protected:
    void reject() override;

private:
    void onProgress(double fraction, const QString& stage);
    void onFinished(bool ok);

    BackupViewModel& viewModel_;
    QLabel* stage_;
    QProgressBar* bar_;
    QPushButton* cancel_;
    bool finished_ = false;
};

}  // namespace qpos
