#pragma once

#include <QAbstractTableModel>
#include <QDate>
#include <QWidget>
#include <functional>

#include "models/audit_log.h"
#include "utils/worker.h"
#include "viewmodels/audit_trail_rules.h"

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QTableView;
class QToolButton;

namespace qpos {

class AppDatabase;
class AuditExportService;
class PageScaffold;
class SearchField;

// The listed entries: Timestamp, User, Action, Module, Reference, Status.
class AuditEntriesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Roles { TitleRole = Qt::UserRole + 1, SubtitleRole, SecurityRole };
    using QAbstractTableModel::QAbstractTableModel;
    void setEntries(QList<AuditLog> entries);
    const QList<AuditLog>& entries() const { return entries_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<AuditLog> entries_;
};

// "/audit-trail": the filtered audit entries (newest first, at most 500),
// their details, the exports and the retention choice. Reads only; each
// export records an entry of its own.
class AuditTrailScreen : public QWidget {
    Q_OBJECT
public:
    // From this window height the page keeps margins of 24 and the list area
    // is at least 320 high; below it, margins of 12 and at least 180.
    static constexpr int kTallWindowHeight = 700;

    struct Dependencies {
        AuditExportService* service = nullptr;
        // The application's reads run on a worker's own connection to this
        // file, as the user who opened the screen; without them `service`
        // reads at once on the UI thread.
        QString databasePath;
        std::function<QList<AuditLog>(AppDatabase&, const AuditLogFilter&)> searchOn;
        std::function<QString()> role;
        // The chosen path, or empty when cancelled.
        std::function<QString(const QString& suggestedName, const QString& format)> chooseSavePath;
        // Writes the bytes; throws on failure.
        std::function<void(const QString& path, const QByteArray& bytes)> writeFile;
        std::function<QDate()> today;
    };
    explicit AuditTrailScreen(Dependencies deps, QWidget* parent = nullptr);

    void load();
    void exportAs(const QString& format);
    void setRetention(const QString& policy);
    void clearFilters();
    void showAdvancedFilters();
    void showDetails(int row);
    void showExportChoices();
    const audit_trail_rules::FilterState& filters() const { return state_; }
    AuditEntriesModel* model() const { return model_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();
    void place();
    // Whether the fields, at their narrowest, and the filter buttons share one line.
    bool filtersFitOneLine() const;

    Dependencies deps_;
    audit_trail_rules::FilterState state_;
    bool loading_ = true;
    NewestAnswer loads_;
    QString error_;
    AuditEntriesModel* model_;
    SearchField* search_ = nullptr;
    QComboBox* module_ = nullptr;
    QComboBox* status_ = nullptr;
    QPushButton* security_ = nullptr;
    QPushButton* advanced_ = nullptr;
    QBoxLayout* filterFields_ = nullptr;
    QBoxLayout* filterButtons_ = nullptr;
    QWidget* filtersCard_ = nullptr;
    PageScaffold* page_ = nullptr;
    QPushButton* exportPdf_ = nullptr;
    QPushButton* more_ = nullptr;
    QLabel* count_ = nullptr;
    QStackedWidget* states_ = nullptr;
    QWidget* errorView_ = nullptr;
    QLabel* errorText_ = nullptr;
    QTableView* table_ = nullptr;
    QListView* cards_ = nullptr;
    QWidget* restricted_ = nullptr;
    QWidget* content_ = nullptr;
};

}  // namespace qpos
