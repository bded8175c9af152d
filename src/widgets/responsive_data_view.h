#pragma once

#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

class QAbstractItemModel;
class QStackedLayout;
class QTableView;

namespace qpos {

class EmptyState;
struct ColorTokens;

// Which form a ResponsiveDataView shows.
enum class DataViewForm { empty, table, cards };

// Paints one record of a model as a card of the shared card look. Subclasses
// paint the content inside the card's 16 inset and tell its height.
class CardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kGap = 8;       // between cards
    static constexpr int kPadding = 16;  // inside a card

    explicit CardDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    virtual void paintContent(QPainter* painter, const QRect& content, const QModelIndex& index,
                              const ColorTokens& tokens, bool selected) const = 0;
    virtual int contentHeight(const QModelIndex& index, int width) const = 0;
};

// The default card of a table row: the first column as the title, then one
// label and value line per other column, labelled with the column headers.
class TableRowCardDelegate : public CardDelegate {
    Q_OBJECT
public:
    explicit TableRowCardDelegate(QObject* parent = nullptr);

protected:
    void paintContent(QPainter* painter, const QRect& content, const QModelIndex& index, const ColorTokens& tokens,
                      bool selected) const override;
    int contentHeight(const QModelIndex& index, int width) const override;
};

// The narrow form of a record list: one card per record, 8 apart, painted by
// a delegate (no widget per record). It scrolls by itself; with
// fitToContents it does not scroll and is exactly as tall as its cards, for
// short lists inside a scrolling page.
class MobileCardList : public QListView {
    Q_OBJECT
public:
    explicit MobileCardList(QWidget* parent = nullptr);

    void setCardDelegate(CardDelegate* delegate);
    CardDelegate* cardDelegate() const { return delegate_; }
    void setFitToContents(bool fit);
    bool fitsToContents() const { return fit_; }
    // The height of all cards together.
    int cardsHeight() const;

    void setModel(QAbstractItemModel* model) override;
    QSize sizeHint() const override;

private:
    void updateFit();
    CardDelegate* delegate_ = nullptr;
    bool fit_ = false;
};

// One list of records shown as a table on wide layouts and as cards on narrow
// ones: desktop windows always get the table, tablets the table when the
// view itself is at least 900 wide, phones the cards. With no records it
// shows the empty state, or nothing.
class ResponsiveDataView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTabletTableWidth = 900;

    // `table` and `cardDelegate` may be null: a plain table and the default
    // card are made. `emptyState` is optional. All are taken over.
    ResponsiveDataView(QAbstractItemModel* model, QTableView* table = nullptr, CardDelegate* cardDelegate = nullptr,
                       EmptyState* emptyState = nullptr, QWidget* parent = nullptr);

    static DataViewForm formFor(int rowCount, int windowWidth, int availableWidth);

    DataViewForm form() const { return form_; }
    QAbstractItemModel* model() const { return model_; }
    QTableView* table() const { return table_; }
    MobileCardList* cards() const { return cards_; }
    EmptyState* emptyState() const { return empty_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void formChanged(qpos::DataViewForm form);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void updateForm();

    QPointer<QAbstractItemModel> model_;
    QTableView* table_;
    MobileCardList* cards_;
    EmptyState* empty_;
    QWidget* nothing_;
    QStackedLayout* stack_;
    DataViewForm form_ = DataViewForm::empty;
};

}  // namespace qpos
