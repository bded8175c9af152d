#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "models/coffee_ingredient.h"
#include "viewmodels/coffee_screen_rules.h"

class QComboBox;
class QLabel;

namespace qpos {

class AppButton;
class AppTextField;
class ModalPanel;
class SwitchButton;

// The add / edit ingredient dialog. "Save" checks the fields (messages under
// them, the dialog stays open) and hands the record to `saved`, which closes
// the dialog; "Cancel" hands nothing.
class CoffeeIngredientForm : public QWidget {
    Q_OBJECT
public:
    CoffeeIngredientForm(const CoffeeIngredient* editing, std::function<QString()> now,
                         std::function<void(const CoffeeIngredient&)> saved, QWidget* parent = nullptr);

    const coffee_screen::IngredientDraft& draft() const { return draft_; }
    AppTextField* nameField() const { return name_; }
    QComboBox* categoryBox() const { return category_; }
    QComboBox* stockUnitBox() const { return stockUnit_; }
    AppTextField* customUnitField() const { return customUnit_; }
    AppTextField* purchaseQuantityField() const { return purchaseQty_; }
    QComboBox* purchaseUnitBox() const { return purchaseUnit_; }
    AppTextField* purchaseCostField() const { return purchaseCost_; }
    SwitchButton* trackSwitch() const { return track_; }
    AppTextField* stockField() const { return stock_; }
    AppTextField* lowStockField() const { return low_; }
    AppTextField* notesField() const { return notes_; }
    AppButton* saveButton() const { return save_; }

    void setPanel(ModalPanel* panel) { panel_ = panel; }
    // True when the record was handed on.
    bool save();
    void cancel();

private:
    void refresh();
    void showErrors(const coffee_screen::IngredientErrors& e);

    coffee_screen::IngredientDraft draft_;
    std::function<QString()> now_;
    std::function<void(const CoffeeIngredient&)> saved_;
    AppTextField* name_;
    QComboBox* category_;
    QComboBox* stockUnit_;
    AppTextField* customUnit_;
    AppTextField* purchaseQty_;
    QComboBox* purchaseUnit_;
    AppTextField* purchaseCost_;
    SwitchButton* track_;
    QWidget* stockRow_;
    AppTextField* stock_;
    AppTextField* low_;
    AppTextField* notes_;
    AppButton* save_;
    QPointer<ModalPanel> panel_;
};

// "Update <name>": the action, its quantity and a note. "Save" hands the
// update on or, for a quantity it cannot take, says why under the field.
class CoffeeStockForm : public QWidget {
    Q_OBJECT
public:
    CoffeeStockForm(const CoffeeIngredient& ingredient, std::function<void(const coffee_screen::StockUpdate&)> saved,
                    QWidget* parent = nullptr);
    QComboBox* actionBox() const { return action_; }
    AppTextField* quantityField() const { return quantity_; }
    AppTextField* noteField() const { return note_; }
    AppButton* saveButton() const { return save_; }
    void setPanel(ModalPanel* panel) { panel_ = panel; }
    bool save();
    void cancel();

private:
    CoffeeIngredient ingredient_;
    std::function<void(const coffee_screen::StockUpdate&)> saved_;
    QComboBox* action_;
    AppTextField* quantity_;
    AppTextField* note_;
    AppButton* save_;
    QPointer<ModalPanel> panel_;
};

// "Delete Ingredient": only "Delete" (or Enter) answers yes.
class CoffeeDeleteConfirm : public QWidget {
    Q_OBJECT
public:
    CoffeeDeleteConfirm(const CoffeeIngredient& ingredient, const QString& cancelLabel, const QString& deleteLabel,
                        std::function<void()> confirmed, QWidget* parent = nullptr);
    AppButton* deleteButton() const { return delete_; }
    AppButton* cancelButton() const { return cancel_; }
    void setPanel(ModalPanel* panel) { panel_ = panel; }
    void confirm();
    void cancel();

private:
    std::function<void()> confirmed_;
    AppButton* delete_;
    AppButton* cancel_;
    QPointer<ModalPanel> panel_;
};

}  // namespace qpos
