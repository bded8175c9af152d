#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include "models/coffee_ingredient.h"
#include "models/product.h"
#include "viewmodels/coffee_screen_rules.h"

class QComboBox;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace qpos {

class AppButton;
class AppTextField;
class CoffeeShopViewModel;
class ModalPanel;

// "Recipe Costing": the raw materials one unit of a coffee product (or of
// one of its variant options) uses, with the cost, selling price, profit and
// margin. It works on the ingredients and coffee products it was opened with.
// Choosing another product drops unsaved rows; removing the last row brings
// back the stored recipe. "Save Recipe" replaces the product's enabled rows
// (its disabled ones stay), reloads and closes; a failure shows its message
// and keeps the rows.
class CoffeeRecipeBuilder : public QWidget {
    Q_OBJECT
public:
    CoffeeRecipeBuilder(CoffeeShopViewModel& coffee, QList<CoffeeIngredient> ingredients, QList<Product> products,
                        QWidget* parent = nullptr);

    const QList<coffee_screen::RecipeRow>& rows() const { return rows_; }
    QString selectedProductId() const { return selectedId_; }
    const Product* shownProduct() const;
    QComboBox* productBox() const { return product_; }
    QLabel* chipValue(const QString& label) const;  // "Cost", "Selling", "Profit", "Margin"
    // The row's widgets (0-based), found by name within its card.
    QWidget* rowCard(int row) const;
    QComboBox* ingredientBox(int row) const;
    AppTextField* quantityField(int row) const;
    QComboBox* unitBox(int row) const;
    AppTextField* customUnitField(int row) const;  // null while the unit is not "custom"
    QComboBox* targetBox(int row) const;
    AppButton* removeButton(int row) const;
    AppButton* addRowButton() const { return addRow_; }
    AppButton* saveButton() const { return save_; }

    void setPanel(ModalPanel* panel) { panel_ = panel; }
    void loadRecipe(const QString& productId);
    void addRow();
    void removeRow(int row);
    bool save();

private:
    void rebuild();
    void updateChips();
    QWidget* buildRow(int index);

    CoffeeShopViewModel& coffee_;
    QList<CoffeeIngredient> ingredients_;
    QList<Product> products_;
    QString selectedId_;
    QList<coffee_screen::RecipeRow> rows_;
    QComboBox* product_;
    QList<QLabel*> chips_;
    QWidget* rowsBox_;
    QVBoxLayout* rowsLayout_;
    QList<QWidget*> cards_;
    AppButton* addRow_;
    AppButton* save_;
    QPointer<ModalPanel> panel_;
    bool reloadScheduled_ = false;
};

}  // namespace qpos
