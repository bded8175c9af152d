#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>

#include "viewmodels/electronics_rules.h"

class QLabel;

namespace qpos {

class AppButton;
class EmptyState;

// Pages of one place shown one at a time, as a stacked widget shows them,
// but without a layout: showing another page sizes it to the stack and asks
// no relayout of the window around it (a stacked layout re-measures every
// page, and every ancestor, at each switch). Its size hints are the largest
// of its pages', as a stacked widget's are.
class ElectronicsPageStack : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    int addWidget(QWidget* page);
    void setCurrentIndex(int index);
    int currentIndex() const { return current_; }
    QWidget* currentWidget() const { return pages_.value(current_); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<QWidget*> pages_;
    int current_ = -1;
};

// The painted tiles of one list (no widget per record).
class ElectronicsTileModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setTiles(QList<electronics_rules::Tile> tiles);
    const QList<electronics_rules::Tile>& tiles() const { return tiles_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<electronics_rules::Tile> tiles_;
};

// A record card: a round icon, the title over the subtitle's lines, and at
// the right the side note, the sync mark (cloud done when synced, else
// cloud upload), the print button of a printable tile and a pencil.
class ElectronicsTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ElectronicsTileDelegate(const char* icon, QObject* parent = nullptr)
        : QStyledItemDelegate(parent), icon_(icon) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Where a tile's print button sits inside its row rectangle.
    static QRect printRect(const QRect& row);

private:
    const char* icon_;
};

class ElectronicsTileView : public QListView {
    Q_OBJECT
public:
    ElectronicsTileView(const char* icon, QWidget* parent = nullptr);
    ElectronicsTileModel* tileModel() const { return model_; }

signals:
    // A tap on a tile (or Enter): its edit dialog.
    void editRequested(int row);
    // Its print button (or Ctrl+P on the current tile).
    void printRequested(int row);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    ElectronicsTileModel* model_;
};

// The content of one tab: the section title with the tab's action button,
// the workflow hint card, then the tiles or, with none, the empty-state card
// with the same action.
class ElectronicsRecordList : public QWidget {
    Q_OBJECT
public:
    ElectronicsRecordList(const electronics_rules::TabTexts& texts, QWidget* parent = nullptr);
    void setTiles(QList<electronics_rules::Tile> tiles);
    ElectronicsTileView* view() const { return view_; }
    AppButton* actionButton() const { return action_; }
    EmptyState* emptyState() const { return empty_; }
    QWidget* hintCard() const { return hint_; }
    bool showsEmptyState() const;

signals:
    void actionRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* frame_;
    AppButton* action_;
    QWidget* hint_;
    ElectronicsTileView* view_;
    EmptyState* empty_;
    ElectronicsPageStack* body_;
};

}  // namespace qpos
