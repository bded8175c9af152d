/*
 * Registers with the navigator how the product form, product list, label preview, category and
 * brand screens are made. The factories reach the services through the window when they run, so
 * registering builds no screen and starts no load. The form, the list and the two lookup screens
 * work over one shared product view model and pass its revisions along with the screen. What the
 * screens need from outside, such as file dialogs, questions, navigation and the clock, is handed
 * in as callbacks, so they do not depend on the window.
 */
#include <QDir>
#include <QFileDialog>
#include <QTimer>
#include "app/app_services.h"
#include "app/core_wiring.h"
#include "app/accounts_wiring.h"
#include "app/back_office_wiring.h"
#include "app/counter_wiring.h"
#include "app/quorvel_pos_app.h"
#include "app/window_wiring.h"
#include "platform/print_service.h"
#include "presentation/screens/products/product_form_screen.h"
#include "presentation/screens/products/product_label_preview_screen.h"
#include "presentation/screens/products/product_list_screen.h"
#include "presentation/shell/navigator.h"
#include "repositories/permission_checker.h"
#include "repositories/product_repository.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/pos_viewmodel.h"
#include "viewmodels/product_form_recipes.h"
#include "viewmodels/product_form_viewmodel.h"
#include "viewmodels/product_viewmodel.h"
#include "viewmodels/route_catalog.h"
#include "viewmodels/settings_navigation.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/question_box.h"

namespace qpos {

// The product form, the product list and its label preview, categories and brands.
void QuorvelPosApp::registerCatalogueScreens() {
    // The product form: empty for "/product-form", or the Product handed in as the argument.
    navigator_->setScreenFactory(routes::productForm, [this](const QVariant& args) -> QWidget* {
        // Stays empty unless the argument holds a Product, and an empty value makes the form start
        // a new product. An argument of another type is ignored in the same way.
        std::optional<Product> edited;
        if (args.canConvert<Product>()) edited = args.value<Product>();
        // The form is built over the shared product view model, so an empty list is loaded first.
        // A shop without products comes through here again each time the form is made.
        if (services_->backOffice().productViewModel().products().isEmpty()) services_->backOffice().productViewModel().loadProducts();
        ProductFormScreen::Dependencies deps;
        // A new form view model is made for each form, so values typed into one do not turn up in
        // the next.
        deps.form =
            new ProductFormViewModel(services_->backOffice().productViewModel(), &services_->productRecipes(), edited);
        deps.auth = &services_->accounts().auth();
        deps.settings = &services_->core().settings();
        deps.close = [this] { navigator_->pop(); };
        // Qt returns an empty string when the dialog is cancelled; the form receives that
        // unchanged.
        deps.pickImage = [this] {
            return QFileDialog::getOpenFileName(this, QStringLiteral("Choose Image"), {},
                                                QStringLiteral("Images (*.jpg *.jpeg *.png *.webp)"));
        };
        return showing(new ProductFormScreen(std::move(deps)), {&services_->backOffice().productViewModel().revisions()});
    });
    // The product list and the category and brand screens share their hooks.
    auto catalogHooks = [this] {
        // Each call builds a separate set of hooks for one screen. The factories below capture
        // this lambda by value because it is a local variable and they run after this function has
        // returned.
        ProductListHooks hooks;
        hooks.navigate = [this](const QString& route, const QVariant& arg) { navigator_->push(route, arg); };
        hooks.chooseSavePath = [this](const QString& title, const QString& suggested) {
            return QFileDialog::getSaveFileName(this, title, suggested, QStringLiteral("CSV or PDF (*.csv *.pdf)"));
        };
        hooks.chooseImportFile = [this] {
            return QFileDialog::getOpenFileName(this, QStringLiteral("Import Products"), {},
                                                QStringLiteral("Product files (*.csv *.xlsx)"));
        };
        hooks.ask = [this](const QString& title, const QString& text, const QStringList& buttons) {
            return askQuestion(this, title, text, buttons);
        };
        // The settings are looked up on each call and not stored in the hook, so a screen that
        // stays open sees later changes.
        hooks.settings = [this] { return services_->core().settings().settings(); };
        // The counter has its own view model, so after a change to the catalogue it is initialised
        // again to take the change up.
        hooks.catalogueChanged = [this] { services_->counter().posViewModel().initialize(); };
        // Date and time are passed as functions, which lets the screen ask for the present moment
        // when it needs it, even long after it was opened.
        hooks.today = [] { return QDate::currentDate(); };
        hooks.nowMsecs = [] { return QDateTime::currentMSecsSinceEpoch(); };
        return hooks;
    };
    navigator_->setScreenFactory(routes::products, [this, catalogHooks](const QVariant&) -> QWidget* {
        auto& products = services_->backOffice().productViewModel();
        // A load is started only when the list is empty and none is running. The start-up load may
        // still be in progress when the user gets here, and the second test keeps it from being
        // started twice.
        if (products.products().isEmpty() && !products.isLoading())
            products.loadProductsInBackground(QStringLiteral("products"));
        return showing(new ProductListScreen(products, services_->backOffice().products(), &services_->accounts().signedInUser(),
                                             catalogHooks()),
                       {&products.revisions()});
    });
    // The labels chosen in the product list's label dialog, before printing or saving.
    navigator_->setScreenFactory(routes::productLabelPreview, [this](const QVariant& args) -> QWidget* {
        ProductLabelPreviewScreen::Dependencies deps;
        // Without a request in the argument the default one stays in place, so the screen is still
        // created.
        if (args.canConvert<LabelPreviewRequest>()) deps.request = args.value<LabelPreviewRequest>();
        deps.printer = &services_->counter().printService();
        deps.chooseSavePath = [this](const QString& title, const QString& suggested) {
            return QFileDialog::getSaveFileName(this, title, suggested, QStringLiteral("PDF (*.pdf)"));
        };
        deps.back = [this] { navigator_->pop(); };
        // Taken once, so the preview keeps a single opening time however long it stays open.
        deps.openedMsecs = QDateTime::currentMSecsSinceEpoch();
        return new ProductLabelPreviewScreen(std::move(deps));
    });
    // Categories and brands share one screen class and differ only in the kind passed, so a change
    // to that class or to the hooks affects both.
    navigator_->setScreenFactory(routes::categories, [this, catalogHooks](const QVariant&) -> QWidget* {
        return showing(
            new LookupListScreen(LookupListScreen::Kind::categories, services_->backOffice().productViewModel(), catalogHooks()),
            {&services_->backOffice().productViewModel().revisions()});
    });
    navigator_->setScreenFactory(routes::brands, [this, catalogHooks](const QVariant&) -> QWidget* {
        return showing(
            new LookupListScreen(LookupListScreen::Kind::brands, services_->backOffice().productViewModel(), catalogHooks()),
            {&services_->backOffice().productViewModel().revisions()});
    });
}

}  // namespace qpos
