#pragma once

#include <QList>
#include <QSortFilterProxyModel>
#include <QString>
#include <QWidget>
#include <optional>

class QComboBox;
class QLabel;

namespace qpos {
class IconLabel;
}

namespace qpos {

// How many rows a long list displays; none means all rows.
using ItemLimit = std::optional<int>;

// "All" for no limit, else the number in decimal.
QString itemLimitText(ItemLimit limit);
// The option key: "all" for no limit, else the number in decimal.
QString itemLimitKey(ItemLimit limit);
// The limit of a key: "all" gives none; a key that does not read as a whole
// number (or no key) gives 20.
ItemLimit itemLimitFromKey(const QString& key);
// The options offered for a current limit: the current limit first when it
// is a number outside 10, 20, 50, 100 and 500, then those five and all.
QList<ItemLimit> itemLimitOptions(ItemLimit current);

// The records a limited list displays: the list itself when there is no
// limit or it is short enough, else a new list of the first `limit` records.
template <typename T>
QList<T> applyItemLimit(const QList<T>& records, ItemLimit limit) {
    if (!limit || records.size() <= *limit) return records;
    return records.mid(0, qMax(0, *limit));
}

// The same cap for model/view lists: passes the first `limit` source rows.
class ItemLimitProxyModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit ItemLimitProxyModel(QObject* parent = nullptr);
    void setLimit(ItemLimit limit);
    ItemLimit limit() const { return limit_; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    ItemLimit limit_ = 20;
};

// The "Show" selector that caps how many rows a list displays.
class ItemLimitDropdown : public QWidget {
    Q_OBJECT
public:
    ItemLimitDropdown(ItemLimit current, bool compact = false, const QString& label = QStringLiteral("Show"),
                      QWidget* parent = nullptr);

    ItemLimit limit() const { return current_; }
    void setLimit(ItemLimit limit);
    QComboBox* comboBox() const { return combo_; }
    // The texts of the listed options, in order.
    QStringList optionTexts() const;
    QString selectedText() const;

signals:
    void limitChanged(std::optional<int> limit);

private:
    void rebuild();
    void applyColors();

    ItemLimit current_;
    bool compact_;
    bool dark_;
    QLabel* caption_;
    IconLabel* icon_ = nullptr;
    QComboBox* combo_;
};

}  // namespace qpos
