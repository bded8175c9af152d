#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QListView>
#include <QWidget>

#include "models/coffee_ingredient.h"
#include "viewmodels/coffee_screen_rules.h"

class QMenu;

namespace qpos {

// One painted row of the coffee report lists: a circular badge (a glyph, or
// the costing badge's text), the title, the subtitle and the bold figure on
// the right.
struct CoffeeListRow {
    const char* icon = nullptr;
    QString badgeText{};
    QString title{};
    QString subtitle{};
    QString figure{};
};

class CoffeeRowModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setRows(QList<CoffeeListRow> rows);
    const CoffeeListRow& rowAt(int row) const { return rows_.at(row); }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<CoffeeListRow> rows_;
};

// A list of CoffeeListRow as tall as its rows (the page scrolls, not the
// list). Clicking a row, or Enter on the current one, emits rowActivated.
class CoffeeRowList : public QListView {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 60;
    explicit CoffeeRowList(const QString& objectName, QWidget* parent = nullptr);
    void setRows(QList<CoffeeListRow> rows);
    CoffeeRowModel* rowModel() const { return model_; }

signals:
    void rowActivated(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    CoffeeRowModel* model_;
};

// The metric grid: tiles 112 high with 10-pixel gaps, painted in one widget;
// the column count follows its width (coffee_screen::metricColumns).
class CoffeeMetricGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTileHeight = 112;
    static constexpr int kGap = 10;
    explicit CoffeeMetricGrid(QWidget* parent = nullptr);
    void setTiles(QList<coffee_screen::MetricTile> tiles);
    // The width the column count is chosen by (the page's less its
    // margins); 0: the grid's own.
    void setLayoutWidth(int width);
    const QList<coffee_screen::MetricTile>& tiles() const { return tiles_; }
    int columns() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int columnsFor(int width) const;
    QList<coffee_screen::MetricTile> tiles_;
    int layoutWidth_ = 0;
};

class CoffeeIngredientModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setIngredients(QList<CoffeeIngredient> ingredients);
    // The width the form is chosen by (the page's); 0: the list's own.
    void setFormWidth(int width);
    const CoffeeIngredient& ingredientAt(int row) const { return ingredients_.at(row); }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<CoffeeIngredient> ingredients_;
};

// "Ingredient Stocks": a table from 760 wide (header line, then rows with
// three icon buttons), else list rows with three icon buttons, or with the
// "Ingredient actions" menu below 560. Actions the user may not take are
// neither drawn nor offered.
class CoffeeIngredientList : public QWidget {
    Q_OBJECT
public:
    enum class Action { edit, stock, remove };
    explicit CoffeeIngredientList(QWidget* parent = nullptr);

    void setIngredients(QList<CoffeeIngredient> ingredients);
    // The width the form is chosen by (the page's); 0: the list's own.
    void setFormWidth(int width);
    // Which actions are offered.
    void setAllowed(bool manage, bool stock);
    QList<Action> allowedActions() const;
    coffee_screen::ListForm form() const { return form_; }
    CoffeeIngredientModel* model() const { return model_; }
    QListView* view() const { return view_; }
    QWidget* tableHeader() const { return header_; }
    // Where an action's button sits in a row (list coordinates of the view's
    // viewport); the menu button in the menu form.
    QRect buttonRect(int row, Action action) const;
    QRect menuButtonRect(int row) const;
    // The pop-up of the menu form, its entries "Edit Ingredient", "Stock In /
    // Adjust", "Delete Ingredient" (the allowed ones). The caller owns it.
    QMenu* newActionsMenu(int row);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void actionRequested(int row, qpos::CoffeeIngredientList::Action action);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateForm();
    int rowHeight() const;

    CoffeeIngredientModel* model_;
    QListView* view_;
    QWidget* header_;
    coffee_screen::ListForm form_ = coffee_screen::ListForm::table;
    int formWidth_ = 0;
    bool manage_ = false;
    bool stock_ = false;
};

}  // namespace qpos
