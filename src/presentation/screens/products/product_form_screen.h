#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "viewmodels/product_form_rules.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace qpos {

class AppBar;
class AppTextField;
class AuthViewModel;
class ProductFormViewModel;
class SettingsViewModel;

// Adds or edits one product: basic details, prices and stock, branch
// availability, options, variants, coffee and laundry recipes, electronics
// data and the image. The sections are rebuilt from the form's state after
// every switch; the texts live in that state as they are typed.
class ProductFormScreen : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        ProductFormViewModel* form = nullptr;  // taken over
        AuthViewModel* auth = nullptr;
        SettingsViewModel* settings = nullptr;
        std::function<void()> close{};
        // The file picker; returns the chosen path or an empty text.
        std::function<QString()> pickImage{};
    };
    explicit ProductFormScreen(Dependencies deps, QWidget* parent = nullptr);

    const product_form::FormInput& state() const { return state_; }
    // Whether leaving now would drop edits: the state differs from the form
    // as opened and no save has stored it. Back asks before it drops them.
    bool hasUnsavedChanges() const;
    // Runs the field checks and the save (the Save button).
    void save();
    // The image picker's outcome for a file (the button runs the picker first).
    void usePickedImage(const QString& path, int variantRow = -1);
    void chooseComponent(int variantRow, const QString& productId);
    bool branchManagement() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void scheduleRebuild();
    bool wide() const;
    bool featureVisible(const QString& module, bool storeFlag) const;
    bool electronicsVisible() const;
    void loadOnce();
    QWidget* buildBasic();
    QWidget* buildPricing();
    QWidget* buildBranches();
    QWidget* buildOptions();
    QWidget* buildVariants();
    QWidget* buildRecipe(bool coffee);
    QWidget* buildElectronics();
    QWidget* buildImage();
    void showComponentPicker(int row);
    void focusBranchStock();

    Dependencies deps_;
    product_form::FormInput state_;
    product_form::FormInput opened_;
    bool saved_ = false;
    QList<product_form::RecipeSource> ingredients_, supplies_;
    bool loaded_ = false;
    QString currentBranchId_;
    QPointer<AppTextField> totalStock_;
    bool rebuildQueued_ = false;
    bool lastWide_ = false;
    AppBar* bar_;
    QPushButton* saveTop_;
    QPushButton* saveBottom_;
    QScrollArea* scroll_;
    QPointer<QWidget> content_;
};

}  // namespace qpos
