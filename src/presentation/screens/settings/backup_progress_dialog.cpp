/*
 * Shows a running backup job in a modal dialog and closes the dialog when that job ends. Progress
 * and completion arrive as signals from the view model, while Escape and the Cancel button both go
 * through reject(), which only requests a stop as long as the job runs. finished_ tells reject()
 * whether it may really close.
 */
#include "presentation/screens/settings/backup_progress_dialog.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "viewmodels/backup_viewmodel.h"

namespace qpos {

BackupProgressDialog::BackupProgressDialog(BackupViewModel& viewModel, const QString& title, QWidget* parent)
    : QDialog(parent), viewModel_(viewModel) {
    setObjectName(QStringLiteral("backupProgressDialog"));
    setWindowTitle(title);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    stage_ = new QLabel(viewModel.stage(), this);
    stage_->setObjectName(QStringLiteral("backupProgressStage"));
    stage_->setWordWrap(true);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("backupProgressBar"));
    // The bar counts in thousandths, so a fraction of 0.25 from the view model becomes 250.
    bar_->setRange(0, 1000);
    bar_->setValue(static_cast<int>(viewModel.progress() * 1000));
    cancel_ = new QPushButton(tr("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("backupProgressCancel"));
    layout->addWidget(stage_);
    layout->addWidget(bar_);
    layout->addWidget(cancel_, 0, Qt::AlignRight);
    setMinimumWidth(360);

    connect(cancel_, &QPushButton::clicked, this, &BackupProgressDialog::reject);
    connect(&viewModel_, &BackupViewModel::progressChanged, this, &BackupProgressDialog::onProgress);
    connect(&viewModel_, &BackupViewModel::jobFinished, this, &BackupProgressDialog::onFinished);
    // With no job running, jobFinished may never come, so reject() must be able to close the
    // dialog at once.
    if (!viewModel_.busy()) finished_ = true;
}

void BackupProgressDialog::onProgress(double fraction, const QString& stage) {
    // A disabled Cancel button marks a requested stop; later progress is ignored so it can't
    // overwrite the cancelling text.
    if (!cancel_->isEnabled()) return;
    stage_->setText(stage);
    bar_->setValue(static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 1000));
}

void BackupProgressDialog::onFinished(bool ok) {
    finished_ = true;
    if (ok) {
        bar_->setValue(1000);
        accept();
    } else {
        QDialog::reject();
    }
}

void BackupProgressDialog::reject() {
    // Escape and the Cancel button ask the job to stop; the dialog closes
    // when the job has ended, so nothing is left running behind it.
    if (finished_) {
        QDialog::reject();
        return;
    }
    cancel_->setEnabled(false);
    stage_->setText(tr("Cancelling…"));
    viewModel_.cancel();
}

}  // namespace qpos
