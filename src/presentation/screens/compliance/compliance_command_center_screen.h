#pragma once

#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "services/compliance_command_center_service.h"
#include "utils/worker.h"

class QCheckBox;
class QComboBox;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace qpos {

class SearchField;

// "/compliance-command-center": one snapshot as score, figures, alerts,
// profile and series, health, shortcuts, readings, registers and the audit
// timeline. Reloads silently on its timer while it exists; exports and prints
// the snapshot.
class ComplianceCommandCenterScreen : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        // Runs on a worker thread and opens its own connection; throws on
        // failure. The newest load's answer wins.
        std::function<CommandCenterSnapshot()> snapshot;
        std::function<QString()> role;
        // Opens a route with its argument (none for most).
        std::function<void(const QString& route, const QVariant& argument)> open;
        // The chosen path, or empty when cancelled.
        std::function<QString(const QString& suggestedName)> chooseSavePath;
        std::function<void(const QString& path, const QByteArray& bytes)> writeFile;  // throws on failure
        std::function<void(const CommandCenterSnapshot& snapshot)> print;
    };
    explicit ComplianceCommandCenterScreen(Dependencies deps, QWidget* parent = nullptr);
    ~ComplianceCommandCenterScreen() override;

    void load(bool silent = false);
    void setAutoRefresh(bool on);
    void setIntervalSeconds(int seconds);
    void exportAs(CommandCenterExportFormat format);
    // Shows a snapshot as if it had been loaded (screenshots, tests).
    void showSnapshot(const CommandCenterSnapshot& snapshot);

    bool isRefreshTimerActive() const;
    int refreshIntervalSeconds() const { return intervalSeconds_; }
    const CommandCenterSnapshot& snapshot() const { return snapshot_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void schedule();
    void rebuild();

    void loaded(std::optional<CommandCenterSnapshot> snapshot);

    Dependencies deps_;
    CommandCenterSnapshot snapshot_;
    NewestAnswer answers_;
    bool loading_ = true;
    bool autoRefresh_ = true;
    int intervalSeconds_ = 60;
    int builtForWidth_ = -1;
    QTimer* timer_;
    QPushButton* refresh_ = nullptr;
    QPushButton* print_ = nullptr;
    QPushButton* autoChip_ = nullptr;
    QComboBox* interval_ = nullptr;
    SearchField* search_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QWidget* sections_ = nullptr;
    QVBoxLayout* sectionsLayout_ = nullptr;
};

}  // namespace qpos
