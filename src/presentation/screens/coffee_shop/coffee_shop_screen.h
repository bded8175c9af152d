#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <functional>
#include <optional>

#include "models/coffee_ingredient.h"
#include "models/coffee_usage_report.h"
#include "models/product.h"
#include "widgets/page_scaffold.h"

class QLabel;
class QStackedWidget;
class QToolButton;

namespace qpos {

class AppButton;
class CoffeeIngredientList;
class CoffeeMetricGrid;
class CoffeeRowList;
class CoffeeShopViewModel;
class EmptyState;
class ModalPanel;
class SectionCard;
class SettingsViewModel;

// "/coffee-shop": the day's coffee sales and ingredient usage, the
// ingredient stocks with their dialogs, the recipe costing and usage report
// lists, and the recipe builder. Everything comes from CoffeeShopViewModel
// and every change goes through it; the page rebuilds once per notification
// and loads once when first shown (on a worker when the view model reads
// there: the screen opens on its loading view). With the store's coffee switch off only
// the disabled panel shows. Adding, editing, deleting, stock and recipe
// actions are offered to users who may manage the coffee shop only; a
// refused or failed call shows its message.
class CoffeeShopScreen : public PageScaffold {
    Q_OBJECT
public:
    struct Dependencies {
        CoffeeShopViewModel* coffee = nullptr;
        // The catalogue's current filtered product list (the builder's coffee products come from it).
        std::function<QList<Product>()> catalogue{};
        // The store's coffee shop switch; none counts as off.
        std::function<bool()> coffeeEnabled{};
        SettingsViewModel* settings = nullptr;  // key hints of the delete question and the branch editor
        std::function<void()> close{};
    };
    explicit CoffeeShopScreen(Dependencies deps, QWidget* parent = nullptr);

    // The collapsible sections, in page order.
    static const QStringList& sectionTitles();

    void reload();
    // Reloads for that calendar day (the date picker's answer).
    void pickDate(const QDate& date);
    ModalPanel* openDatePicker();
    // The builder; none (and the message) without ingredients or coffee products.
    ModalPanel* openRecipeBuilder();
    // Add (null) or edit; saving goes on through the branch stock editor.
    ModalPanel* openIngredientDialog(const CoffeeIngredient* editing);
    ModalPanel* openStockDialog(const CoffeeIngredient& ingredient);
    ModalPanel* confirmDelete(const CoffeeIngredient& ingredient);
    ModalPanel* openCostingDetails(const CoffeeProductCosting& costing);
    void toggleSection(const QString& title);
    bool isSectionOpen(const QString& title) const { return open_.value(title); }

    QStackedWidget* bodyStack() const { return stack_; }
    QToolButton* recipeAction() const { return recipeAction_; }
    QToolButton* refreshAction() const { return refreshAction_; }
    QLabel* headerChip(const QString& label) const;  // "Date", "Orders", "Low Stock"
    AppButton* addIngredientButton() const { return addIngredient_; }
    AppButton* recipesButton() const { return recipes_; }
    AppButton* dateButton() const { return date_; }
    QWidget* noReportPanel() const { return noReport_; }
    QWidget* reportBody() const { return reportBody_; }
    CoffeeMetricGrid* metricGrid() const { return metrics_; }
    QStringList alertTitles() const;
    int alertColumns() const { return alertColumns_; }
    CoffeeIngredientList* ingredientList() const { return ingredients_; }
    QWidget* noIngredientsPanel() const { return noIngredients_; }
    SectionCard* section(const QString& title) const { return sections_.value(title).card; }
    CoffeeRowList* sectionList(const QString& title) const { return sections_.value(title).list; }
    EmptyState* sectionEmpty(const QString& title) const { return sections_.value(title).empty; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Section {
        SectionCard* card = nullptr;
        QWidget* body = nullptr;
        CoffeeRowList* list = nullptr;
        EmptyState* empty = nullptr;
        AppButton* toggle = nullptr;
    };
    QWidget* buildHeader(QWidget* parent);
    void loadDay(std::optional<QDateTime> day);
    void addSection(const QString& title, const QString& emptyTitle, const QString& emptyMessage, QWidget* parent);
    void rebuild();
    void fillSections();
    void layoutAlerts();
    // Runs a view-model call; a refusal or failure shows its message. True when it went through.
    bool run(const std::function<void()>& call);
    void saveIngredientThroughBranches(const CoffeeIngredient& record);
    void onIngredientAction(int row, int action);

    Dependencies deps_;
    bool loadedOnce_ = false;
    QHash<QString, bool> open_;
    QStackedWidget* stack_ = nullptr;
    QToolButton* recipeAction_ = nullptr;
    QToolButton* refreshAction_ = nullptr;
    QHash<QString, QLabel*> headerChips_;
    AppButton* date_ = nullptr;
    AppButton* addIngredient_ = nullptr;
    AppButton* recipes_ = nullptr;
    QWidget* header_ = nullptr;
    QWidget* noReport_ = nullptr;
    QWidget* reportBody_ = nullptr;
    CoffeeMetricGrid* metrics_ = nullptr;
    QWidget* alerts_ = nullptr;
    QList<QWidget*> alertTiles_;
    int alertColumns_ = 0;
    CoffeeIngredientList* ingredients_ = nullptr;
    QWidget* noIngredients_ = nullptr;
    QHash<QString, Section> sections_;
    QList<CoffeeProductCosting> shownCostings_;
};

}  // namespace qpos
