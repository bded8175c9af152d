/*
 * Reads the reprint history for the current filter and search text and shows each row as a card in
 * a list model. Choosing a document filter loads at once, while a new search text waits for the
 * next load. Each load signals the loading state, reads within the same call, resets the model and
 * signals again.
 */
#include "viewmodels/reprint_history_viewmodel.h"

#include "services/reprint_control_service.h"

namespace qpos {

void ReprintHistoryListModel::setRows(const QList<QVariantMap>& rows) {
    beginResetModel();
    cards_.clear();
    cards_.reserve(rows.size());
    for (const QVariantMap& row : rows) cards_ << reprint_rules::historyCard(row);
    endResetModel();
}

int ReprintHistoryListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(cards_.size());
}

QVariant ReprintHistoryListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= cards_.size()) return {};
    const auto& c = cards_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole: return c.title;
    case DetailsRole: return c.details;
    case ChipRole: return c.chip;
    case Qt::AccessibleTextRole: return c.title + QStringLiteral(", ") + c.details.join(QStringLiteral(", "));
    default: return {};
    }
}

ReprintHistoryViewModel::ReprintHistoryViewModel(ReprintControlService& reprints, QObject* parent)
    : QObject(parent), reprints_(reprints), model_(this) {}

void ReprintHistoryViewModel::setDocumentFilter(const QString& documentType) {
    filter_ = documentType;
    load();
}

void ReprintHistoryViewModel::load() {
    loading_ = true;
    emit changed();
    // The old rows and cards stay until this read returns, so a throw here leaves both unchanged.
    rows_ = reprints_.history(filter_, search_);
    model_.setRows(rows_);
    loading_ = false;
    emit changed();
}

}  // namespace qpos
