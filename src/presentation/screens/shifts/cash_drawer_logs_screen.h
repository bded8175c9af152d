#pragma once

#include <QList>
#include <QVariantMap>
#include <QWidget>
#include <functional>

#include "presentation/screens/shifts/shift_ui.h"

class QComboBox;
class QStandardItemModel;

namespace qpos {

class KpiCard;
class MobileCardList;
class SearchField;

// "/cash-drawer-logs": this terminal's cash drawer events, newest first,
// with today's counts of every shift on top (whatever the filters), a
// search over user, terminal, reason and status, and an action filter. It
// changes nothing.
class CashDrawerLogsScreen : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        // The rows of the action filter and the search, newest first.
        std::function<QList<QVariantMap>(const QString& actionType, const QString& search)> history;
        // Today's counts (keys total_opens, manual_opens, no_sale_opens, alerts).
        std::function<QVariantMap()> summary;
    };

    explicit CashDrawerLogsScreen(Dependencies deps, QWidget* parent = nullptr);

    void load();
    bool isLoading() const { return area_->isLoading(); }
    const QList<QVariantMap>& rows() const { return rows_; }
    // The count shown on the summary card of that key.
    QString countShown(const QString& key) const;
    shift_ui::RecordListArea* listArea() const { return area_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Dependencies deps_;
    QList<QVariantMap> rows_;
    QList<QPair<QString, KpiCard*>> cards_;
    SearchField* search_ = nullptr;
    QComboBox* action_ = nullptr;
    QStandardItemModel* model_ = nullptr;
    MobileCardList* list_ = nullptr;
    shift_ui::RecordListArea* area_ = nullptr;
};

}  // namespace qpos
