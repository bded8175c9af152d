#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QListView>
#include <QStyledItemDelegate>

namespace qpos {

// One line of a profile list: an icon, a bold title over a muted subtitle,
// and at the end a bold value over an optional second value.
struct CustomerLine {
    const char* icon = nullptr;
    QColor iconColor;  // invalid: the theme's icon colour
    QString title;
    QString subtitle;
    QString trailing;
    QColor trailingColor;  // invalid: the text colour
    QString trailingSub;
    QColor trailingSubColor;
};

class CustomerLineModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setLines(QList<CustomerLine> lines);
    const QList<CustomerLine>& lines() const { return lines_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<CustomerLine> lines_;
};

class CustomerLineDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kHeight = 58;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The list of a profile tab: lines painted by one delegate, divided by thin
// lines (no widget per line).
class CustomerLineList : public QListView {
    Q_OBJECT
public:
    explicit CustomerLineList(QWidget* parent = nullptr);
    void setLines(QList<CustomerLine> lines) { model_->setLines(std::move(lines)); }
    const QList<CustomerLine>& lines() const { return model_->lines(); }

private:
    CustomerLineModel* model_;
};

}  // namespace qpos
