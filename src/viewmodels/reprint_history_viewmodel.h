#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include "viewmodels/reprint_rules.h"

namespace qpos {

class ReprintControlService;

// The rows of the reprint history as cards (title, detail lines, count chip).
class ReprintHistoryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { TitleRole = Qt::UserRole + 1, DetailsRole, ChipRole };
    using QAbstractListModel::QAbstractListModel;
    void setRows(const QList<QVariantMap>& rows);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const reprint_rules::HistoryCard& card(int row) const { return cards_.at(row); }

private:
    QList<reprint_rules::HistoryCard> cards_;
};

// The reprint history: a document filter ("" for all) and a search text,
// read through reprint control, newest first. Changes nothing. A failed read
// leaves the loading state on and the error to the caller.
class ReprintHistoryViewModel : public QObject {
    Q_OBJECT
public:
    explicit ReprintHistoryViewModel(ReprintControlService& reprints, QObject* parent = nullptr);

    const QString& documentFilter() const { return filter_; }
    // Sets the filter and loads.
    void setDocumentFilter(const QString& documentType);
    void setSearchText(const QString& text) { search_ = text; }
    const QString& searchText() const { return search_; }
    void load();

    bool isLoading() const { return loading_; }
    const QList<QVariantMap>& rows() const { return rows_; }
    ReprintHistoryListModel* model() { return &model_; }

signals:
    void changed();

private:
    ReprintControlService& reprints_;
    QString filter_;
    QString search_;
    bool loading_ = true;
    QList<QVariantMap> rows_;
    ReprintHistoryListModel model_;
};

}  // namespace qpos
