// The product form as the owner of a retail, a coffee, a laundry and an
// electronics store meets it: a new product's defaults, the sections the
// store's modules bring, the switches and choices that change other fields,
// and what Save stores.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QWheelEvent>
#include <functional>

#include <QLabel>
#include "presentation/screens/products/product_form_screen.h"
#include "support/catalog_fixture.h"
#include "support/event_loop.h"
#include "support/form_recipe_modules.h"
#include "support/message_bar.h"
#include "support/shell_fixture.h"
#include "viewmodels/product_form_viewmodel.h"
#include "viewmodels/product_viewmodel.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/elided_label.h"
#include "widgets/section_card.h"

using namespace qpos;

namespace {

// StoreCase names the fixture in its callbacks, and the fixture needs the complete StoreCase as
// its parameter type, so one of them has to be declared ahead.
class ProductFormStoreTypes;

// One store as the parameterised test sees it: how to set the store up, what the fresh form should
// show, how to fill it in and what must be in the database afterwards. The table fills it by
// position, so a new member has to go in the same place in each row.
struct StoreCase {
    const char* store;
    std::function<void(StoreSettings&)> settings;
    QStringList modules;
    QStringList extraSections;  // besides the common ones, in order before "Image"
    QString priceField;         // "Retail Price" with wholesale, else "Selling Price"
    // Drives the store's own reactions, then fills what Save needs.
    std::function<void(ProductFormStoreTypes&)> drive;
    QString storedWhere;  // the product row Save must leave
    // Looks at what a condition on the products row cannot easily cover, such as recipe tables. It
    // may be left empty, and the test then skips it.
    std::function<void(ProductFormStoreTypes&)> checkStored;
};

// GoogleTest finds this overload by the argument's type and uses it to print the parameter.
// Without it a failure would show the raw bytes of the struct.
void PrintTo(const StoreCase& c, std::ostream* os) { *os << c.store; }

// The helpers are public: the case table drives the form through them.
class ProductFormStoreTypes : public ::testing::TestWithParam<StoreCase> {
public:
    // Prepares the data and the host window but builds no form, because each test has to choose
    // its store settings, role and modules first and then call open.
    void SetUp() override {
        AppMessenger::reset();
        fx.user.grantAll();
        // The coffee and laundry cases add a recipe row without choosing a source and later expect
        // 'beans' and 'soap' in it, so these ids must match the table below.
        fx.db().execute("INSERT INTO coffee_ingredients (id, name, unit) VALUES ('beans', 'Espresso Beans', 'g')");
        fx.db().execute("INSERT INTO laundry_supplies (id, name, unit) VALUES ('soap', 'Liquid Detergent', 'ml')");
        host.resize(1366, 768);
        host.show();
        AppMessenger::attachHost(&host);
    }
    void TearDown() override {
        // Deleting is harmless if the test never opened a form, as screen is then null.
        delete screen;
        AppMessenger::attachHost(nullptr);
        AppMessenger::reset();
    }

    // Builds and shows the form for one store. Settings, sign-in and products are put in place
    // before the form is constructed, so it starts from them. Leaving edited empty gives a new
    // product. It overwrites screen without deleting the old one, so a test that opens twice must
    // delete the first form itself.
    void open(const std::function<void(StoreSettings&)>& store, const QStringList& modules,
              std::optional<Product> edited = std::nullopt, const QString& role = QStringLiteral("owner")) {
        shell.changeSettings(store);
        shell.signIn(role, modules);
        vm.loadProducts();
        ProductFormScreen::Dependencies deps;
        deps.form = new ProductFormViewModel(vm, &recipes, std::move(edited));
        deps.auth = &shell.auth;
        deps.settings = &shell.settings;
        deps.close = [this] { ++closed; };
        screen = new ProductFormScreen(std::move(deps), &host);
        screen->resize(host.size());
        screen->show();
        settle();
    }
    static void settle() {
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    }
    // The form's widgets live in the scroll area's current page; it is rebuilt after a change.
    QWidget* page() const { return screen->findChild<QScrollArea*>()->widget(); }
    // Looks the widget up in the current page on each call. A pointer kept across a change may
    // belong to a page that has been replaced, so the helpers fetch it again each time. A missing
    // widget is recorded as a failure and null is returned, which lets the helpers skip the step
    // and the test go on.
    template <typename W>
    W* find(const QString& name) const {
        auto* w = page()->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    // Unlike find, this records no failure, so it is the one to use when a widget is expected to
    // be absent.
    bool has(const QString& name) const { return page()->findChild<QWidget*>(name) != nullptr; }
    // Titles come back in the order the cards are found, and the tests compare the whole list, so
    // a section in the wrong place fails as well as a missing one.
    QStringList sections() const {
        QStringList out;
        for (SectionCard* c : page()->findChildren<SectionCard*>()) out << c->titleLabel()->text();
        return out;
    }
    QString fieldText(const QString& name) const {
        auto* f = find<AppTextField>(name);
        // The marker differs from an empty string, so a missing field cannot pass for one that is
        // expected to be blank, such as the default model.
        return f ? f->text() : QStringLiteral("<none>");
    }
    bool readOnly(const QString& name) const {
        auto* f = find<AppTextField>(name);
        // A missing field reads as not read-only, so an EXPECT_FALSE on this would hold; the
        // failure then comes from find.
        return f && f->lineEdit()->isReadOnly();
    }
    bool switchOn(const QString& name) const {
        auto* b = find<QCheckBox>(name);
        return b && b->isChecked();
    }
    void flip(const QString& name) {
        // click() goes the way of a user's click: it emits clicked as well as toggled, and does
        // nothing on a disabled box. setChecked would emit only toggled.
        if (auto* b = find<QCheckBox>(name)) b->click();
        settle();
    }
    void type(const QString& name, const QString& text) {
        if (auto* f = find<AppTextField>(name)) f->setText(text);
        settle();
    }
    void click(const QString& name) {
        if (auto* b = find<QPushButton>(name)) b->click();
        settle();
    }
    // Picks an entry as the keyboard or the popup would: the index moves and both
    // activation signals follow.
    void pick(const QString& comboName, const QString& entry) {
        auto* box = find<QComboBox>(comboName);
        if (!box) return;
        const int at = box->findText(entry);
        // This ASSERT leaves only pick, not the calling test, so the steps after a missing entry
        // still run and may fail in turn.
        ASSERT_GE(at, 0) << entry.toStdString();
        box->setCurrentIndex(at);
        // QComboBox sends activated only for a choice made by the user, not for setCurrentIndex,
        // so both signals are sent by hand.
        emit box->activated(at);
        emit box->textActivated(entry);
        settle();
    }
    QString comboText(const QString& name) const {
        auto* box = find<QComboBox>(name);
        return box ? box->currentText() : QStringLiteral("<none>");
    }
    void save() {
        // Uses the top button, which the form shows at the host's width of 1366; the bottom one
        // takes over below 600.
        screen->findChild<QPushButton*>(QStringLiteral("productFormSaveTop"))->click();
        // Until the form closes or says why not (the message bar goes after a few seconds).
        test::waitFor([&] { return closed > 0 || test::messageBarText() != QStringLiteral("<none>"); });
    }
    int stored(const QString& where) { return fx.count(QStringLiteral("products"), where); }

    // vm and recipeModules are built from fx, so fx has to be declared first and is destroyed
    // last.
    test::CatalogFixture fx;
    ProductViewModel vm{*fx.repo, &fx.user};
    test::FormRecipeModules recipeModules{fx.db()};
    ProductFormRecipes& recipes = recipeModules.recipes;
    test::ShellFixture shell;
    QWidget host;
    ProductFormScreen* screen = nullptr;
    int closed = 0;
};

// An owner always has the main branch, so the branch section shows in every store.
const QStringList kCommon{"Basic Details", "Pricing and Stock", "Branch Availability", "Options", "Image"};

// The parameter table. Each drive callback first checks how the form reacts to the store's own
// switches, then fills the fields; the order of its steps matters, because many fields exist only
// after a switch has been flipped.
QList<StoreCase> storeCases() {
    return {
        {"retail",
         [](StoreSettings& s) { s.enableWholesale = true; },
         {"inventory", "wholesale"},
         {},
         QStringLiteral("Retail Price"),
         [](ProductFormStoreTypes& t) {
             auto& d = t;
             EXPECT_EQ(d.fieldText("wholesalePriceField"), "0");
             EXPECT_EQ(d.fieldText("wholesaleMinQtyOptionalField"), "0");
             // A weight unit turns stock tracking off; a count unit afterwards leaves it off.
             d.pick("productUnitCombo", "kg");
             EXPECT_FALSE(d.switchOn("trackStockQuantitySwitch"));
             EXPECT_TRUE(d.readOnly("lowStockAlertField"));
             EXPECT_TRUE(d.readOnly("branchStockField_0"));
             d.pick("productUnitCombo", "box");
             // This is why the stored row is expected with track_stock_quantity = 0, though the
             // unit ends up as "box".
             EXPECT_FALSE(d.switchOn("trackStockQuantitySwitch"));
             // Weighted with "box" keeps the unit.
             d.flip("weightedItemSwitch");
             EXPECT_EQ(d.comboText("productUnitCombo"), "box");
             // Variants: the switch brings one editor and its tile; off and on again adds none.
             d.flip("hasVariantsSwitch");
             EXPECT_TRUE(d.has("trackVariantQuantitySwitch"));
             EXPECT_TRUE(d.has("variantNameField_0"));
             d.flip("hasVariantsSwitch");
             EXPECT_FALSE(d.has("trackVariantQuantitySwitch"));
             d.flip("hasVariantsSwitch");
             // Field names are numbered from 0, so a second editor left over from switching on
             // twice would show up as variantNameField_1.
             EXPECT_FALSE(d.has("variantNameField_1"));
             d.type("productNameField", "Canned Tuna Box");
             d.type("costPriceField", "300");
             d.type("sellingPriceField", "420");
             d.type("wholesalePriceField", "380");
             d.type("variantNameField_0", "Large");
             d.type("variantGroupField_0", "Size");
             d.type("variantPriceField_0", "10");
             d.type("variantQtyField_0", "5");
         },
         "name = 'Canned Tuna Box' AND unit = 'box' AND track_stock_quantity = 0 AND is_weighted_item = 1 AND "
         "has_variants = 1 AND wholesale_price = 380 AND selling_price = 420 AND is_coffee_item = 0 AND "
         "is_laundry_item = 0 AND is_serialized_item = 0",
         [](ProductFormStoreTypes& t) {
             // The price is stored with its variant name in front, joined by "::", so "Large" at
             // 10 must appear as "Large::10" somewhere in the column.
             EXPECT_EQ(t.fx.count("products", "variant_options LIKE '%Large%' AND variant_prices LIKE '%Large::10%'"),
                       1);
         }},
        {"coffee",
         [](StoreSettings& s) { s.enableCoffeeShop = true; },
         {"inventory", "coffee_shop"},
         {"Coffee Recipe"},
         QStringLiteral("Selling Price"),
         [](ProductFormStoreTypes& t) {
             auto& d = t;
             EXPECT_FALSE(d.has("wholesalePriceField"));
             // The button is absent until the product is marked as a coffee item, so the flip has
             // to come before the click.
             EXPECT_FALSE(d.has("addIngredientButton"));
             d.flip("coffeeMenuItemSwitch");
             d.click("addIngredientButton");
             EXPECT_TRUE(d.has("coffeeSource_0"));
             d.type("coffeeQtyField_0", "18");
             d.type("productNameField", "Americano");
             d.type("costPriceField", "35");
             d.type("sellingPriceField", "110");
         },
         "name = 'Americano' AND is_coffee_item = 1 AND unit = 'pc' AND track_stock_quantity = 1",
         [](ProductFormStoreTypes& t) {
             // Only the quantity was typed; the ingredient is the one the new row came with.
             EXPECT_EQ(t.fx.count("coffee_recipes", "ingredient_id = 'beans' AND quantity_per_unit = 18"), 1);
         }},
        {"laundry",
         [](StoreSettings& s) { s.enableLaundryShop = true; },
         {"inventory", "laundry_shop"},
         {"Laundry Recipe"},
         QStringLiteral("Selling Price"),
         [](ProductFormStoreTypes& t) {
             auto& d = t;
             // Weighted with "pc" measures in grams.
             d.flip("weightedItemSwitch");
             EXPECT_EQ(d.comboText("productUnitCombo"), "g");
             // The unit has become a weight here too, but through the weighted switch, and
             // tracking stays on. Picking "kg" in the unit box, as the retail case does, turns it
             // off.
             EXPECT_TRUE(d.switchOn("trackStockQuantitySwitch"));
             d.flip("laundryItemSwitch");
             d.click("addSupplyButton");
             d.type("laundryQtyField_0", "2");
             d.type("productNameField", "Fabric Softener");
             d.type("costPriceField", "0.5");
             d.type("sellingPriceField", "1");
             d.type("branchStockField_0", "5000");
         },
         "name = 'Fabric Softener' AND is_laundry_item = 1 AND unit = 'g' AND is_weighted_item = 1 AND stock_qty = "
         "5000",
         [](ProductFormStoreTypes& t) {
             // The drive sets only the quantity of 2. The empty variant name, 'per_kilo' and
             // 'washing' are what a new supply row is stored with when left alone.
             EXPECT_EQ(t.fx.count("laundry_recipes",
                                  "supply_id = 'soap' AND quantity_per_unit = 2 AND variant_name = '' AND "
                                  "usage_basis = 'per_kilo' AND usage_stage = 'washing'"),
                       1);
         }},
        {"electronics",
         [](StoreSettings& s) { s.enableElectronicsAppliances = true; },
         {"inventory", "warranty_serial_tracking"},
         {"Electronics / Warranty"},
         QStringLiteral("Selling Price"),
         [](ProductFormStoreTypes& t) {
             auto& d = t;
             EXPECT_FALSE(d.has("warrantyDaysField"));
             // A weight unit turned stock tracking off; a serial item turns it on again.
             d.pick("productUnitCombo", "kg");
             EXPECT_FALSE(d.switchOn("trackStockQuantitySwitch"));
             // Going back to "pc" leaves tracking off, so the check after the next flip shows that
             // the serial switch is what turned it on.
             d.pick("productUnitCombo", "pc");
             d.flip("serialItemSwitch");
             EXPECT_TRUE(d.switchOn("requireSerialSwitch"));
             EXPECT_TRUE(d.switchOn("trackStockQuantitySwitch"));
             EXPECT_FALSE(d.readOnly("lowStockAlertField"));
             EXPECT_FALSE(d.readOnly("branchStockField_0"));
             // The suggested 365 is checked first and then replaced by 730, while the warranty
             // label is left as suggested; the stored row must hold one typed and one untouched
             // value.
             EXPECT_EQ(d.fieldText("warrantyDaysField"), "365");
             EXPECT_EQ(d.fieldText("warrantyTypeTermsLabelField"), "Service warranty");
             EXPECT_EQ(d.fieldText("defaultModelOptionalField"), "");
             d.type("defaultModelOptionalField", "A15 128GB");
             d.type("warrantyDaysField", "730");
             d.type("productNameField", "Galaxy A15");
             d.type("costPriceField", "8500");
             d.type("sellingPriceField", "9990");
             d.type("branchStockField_0", "3");
         },
         "name = 'Galaxy A15' AND is_serialized_item = 1 AND serial_number_required = 1 AND "
         "track_stock_quantity = 1 AND default_warranty_days = 730 AND warranty_type = 'Service warranty' AND "
         "model_number = 'A15 128GB' AND stock_qty = 3 AND unit = 'pc'",
         {}},
    };
}

}  // namespace

// Each store on a fresh database: a saved product would otherwise bring the
// default branch, and with it the branch section, into the next store's form.
TEST_P(ProductFormStoreTypes, ANewProductShowsItsDefaultsSectionsAndReactionsAndSaves) {
    // Runs in three stages for each store: check the untouched form, let the case drive it, then
    // save and look in the database. The default checks must come before drive, which changes many
    // of the same fields.
    const StoreCase& c = GetParam();
    open(c.settings, c.modules);

    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("appBarTitle"))->text(), QStringLiteral("Add Product"));
    QStringList expected = kCommon;
    // Inserting at size - 1 puts each extra section just before "Image" and keeps their order. For
    // coffee the list ends with "Options", "Coffee Recipe", "Image".
    for (const QString& s : c.extraSections) expected.insert(expected.size() - 1, s);
    EXPECT_EQ(sections(), expected);
    EXPECT_EQ(find<AppTextField>("sellingPriceField")->label(), c.priceField);
    // Defaults of a new product.
    EXPECT_EQ(comboText("productUnitCombo"), "pc");
    EXPECT_EQ(comboText("productTaxCombo"), "VATable");
    EXPECT_EQ(comboText("productCategoryCombo"), "No category yet");
    bool emptyNote = false;
    // The note is looked for by how its text begins, among all labels of the page.
    for (QLabel* l : page()->findChildren<QLabel*>())
        emptyNote = emptyNote || l->text().startsWith(QStringLiteral("Categories or brands are still empty."));
    EXPECT_TRUE(emptyNote);
    // The branch rows carry the stock; the total is shown, not typed.
    EXPECT_EQ(find<AppTextField>("stockQuantityField")->label(), "Total Branch Stock");
    EXPECT_TRUE(readOnly("stockQuantityField"));
    EXPECT_TRUE(switchOn("branchCheck_0"));
    EXPECT_EQ(fieldText("lowStockAlertField"), "5");
    EXPECT_EQ(fieldText("costPriceField"), "");
    EXPECT_TRUE(switchOn("trackStockQuantitySwitch"));
    for (const char* off :
         {"weightedItemSwitch", "requireQuantityInputSwitch", "hasVariantsSwitch", "trackExpiryDateSwitch"})
        EXPECT_FALSE(switchOn(off)) << off;
    EXPECT_FALSE(has("trackVariantQuantitySwitch"));
    // The switch is hidden while variants are off, yet its value in the form's state already
    // starts as true.
    EXPECT_TRUE(screen->state().trackVariantQuantity);
    for (const char* off : {"coffeeMenuItemSwitch", "laundryItemSwitch", "serialItemSwitch"}) {
        // A store has only the switches of its own modules, so has is asked first; switchOn would
        // record a failure for an absent one.
        if (has(off)) EXPECT_FALSE(switchOn(off)) << off;
    }

    c.drive(*this);
    save();
    // If the form stays open, the message bar text in the output tells why Save was refused.
    EXPECT_EQ(closed, 1) << test::messageBarText().toStdString();
    EXPECT_EQ(stored(c.storedWhere), 1) << c.storedWhere.toStdString();
    if (c.checkStored) c.checkStored(*this);
}

// The store name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Stores, ProductFormStoreTypes, ::testing::ValuesIn(storeCases()),
                         [](const ::testing::TestParamInfo<StoreCase>& info) { return std::string(info.param.store); });

// TEST_F on this fixture runs once and has no parameter, so GetParam must not be called here or in
// the tests below. The user's modules stay the same in both rounds and only the store setting
// changes, so the setting alone decides whether the section shows.
TEST_F(ProductFormStoreTypes, ElectronicsSectionFollowsTheStoreSwitchForAWarrantyOnlyUser) {
    for (bool storeOn : {true, false}) {
        SCOPED_TRACE(storeOn);
        // The form from the previous round has to go before open overwrites the pointer. In the
        // first round screen is null and this does nothing.
        delete screen;
        screen = nullptr;
        open([storeOn](StoreSettings& s) { s.enableElectronicsAppliances = storeOn; },
             {"inventory", "warranty_serial_tracking"});
        EXPECT_EQ(sections().contains("Electronics / Warranty"), storeOn);
        EXPECT_EQ(has("serialItemSwitch"), storeOn);
    }
}

// Without branch management the stock is typed on the form itself.
TEST_F(ProductFormStoreTypes, AManagersFormHasNoBranchSectionAndAnEditableStock) {
    // The manager role takes the place of the owner with the same module, and both the branch
    // section and the read-only total are gone.
    open([](StoreSettings&) {}, {"inventory"}, std::nullopt, QStringLiteral("manager"));
    EXPECT_EQ(sections(), (QStringList{"Basic Details", "Pricing and Stock", "Options", "Image"}));
    auto* stock = find<AppTextField>("stockQuantityField");
    EXPECT_EQ(stock->label(), "Stock Quantity");
    EXPECT_EQ(stock->text(), "0");
    EXPECT_FALSE(readOnly("stockQuantityField"));
    // The tile's description is read from its tooltip, looked up afresh on each call because the
    // text follows the switches.
    auto description = [this](const char* tile) { return find<QCheckBox>(tile)->toolTip(); };
    EXPECT_EQ(description("requireQuantityInputSwitch"), "Ask for quantity before adding to cart.");
    EXPECT_EQ(description("trackStockQuantitySwitch"), "Uses stock quantity and low-stock checks.");
    pick("productUnitCombo", "liter");
    EXPECT_TRUE(readOnly("stockQuantityField"));
    EXPECT_EQ(description("trackStockQuantitySwitch"), "Ignores stock quantity checks in POS.");
    // Turning tracking on by hand makes the stock editable again although the unit is still
    // "liter", so the unit only sets the switch at the moment it is picked.
    flip("trackStockQuantitySwitch");
    EXPECT_FALSE(readOnly("stockQuantityField"));
    flip("weightedItemSwitch");
    EXPECT_EQ(comboText("productUnitCombo"), "liter");
    // The same tile asked for a plain quantity above; marking the item as weighted changes its
    // wording to grams or kilos.
    EXPECT_EQ(description("requireQuantityInputSwitch"), "Ask for grams or kilo amount before adding.");
    flip("trackExpiryDateSwitch");
    EXPECT_EQ(description("trackExpiryDateSwitch"), "Receipts and sales use expiry batches with FEFO.");
}

TEST_F(ProductFormStoreTypes, AnEditedProductShowsItsNumbersAndKeepsAnUnlistedUnit) {
    // The unit "pcs" is not one the box offers. The form shows "pc" in its place, and the stored
    // "pcs" must survive a Save in which the user never touched the unit.
    Product tuna{.id = "tuna", .name = "Tuna", .unit = "pcs", .costPrice = 12, .sellingPrice = 19.5, .stockQty = 4};
    tuna.lowStockLevel = 2;
    tuna.taxType = QStringLiteral("vat_exempt");
    // The row has to be in the database before open, which loads the products and then edits this
    // one.
    fx.insertProduct(tuna);
    open([](StoreSettings& s) { s.enableWholesale = true; }, {"inventory", "wholesale"}, tuna);
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("appBarTitle"))->text(), QStringLiteral("Edit Product"));
    EXPECT_EQ(fieldText("costPriceField"), "12.0");
    EXPECT_EQ(fieldText("sellingPriceField"), "19.5");
    // Numbers of an edited product are shown with a decimal, so 2 reads "2.0", while the default
    // of a new product reads plain "5".
    EXPECT_EQ(fieldText("lowStockAlertField"), "2.0");
    EXPECT_EQ(comboText("productUnitCombo"), "pc");
    EXPECT_EQ(comboText("productTaxCombo"), "VAT Exempt");
    // Only the tax type is changed, so the other columns checked after Save show that untouched
    // values are written back as they were.
    pick("productTaxCombo", "Zero Rated");
    save();
    EXPECT_EQ(closed, 1) << test::messageBarText().toStdString();
    EXPECT_EQ(stored("id = 'tuna' AND unit = 'pcs' AND tax_type = 'zero_rated' AND cost_price = 12"), 1);
}

TEST_F(ProductFormStoreTypes, TheSaveButtonMovesToABottomBarBelow600Wide) {
    open([](StoreSettings&) {}, {"inventory"});
    struct Case {
        int width;
        bool top;
    };
    // 599 and 600 pin the exact switch-over, and the widths jump back and forth so that the button
    // has to move both ways on the same form.
    for (const Case c : {Case{599, false}, Case{600, true}, Case{390, false}, Case{1366, true}}) {
        host.resize(c.width, 768);
        // Resizing host does not resize the screen, which is in no layout here, so it is given the
        // new size by hand.
        screen->resize(host.size());
        settle();
        // isVisible is true only if all the parents are shown too, so host must stay shown for
        // this check to mean anything.
        EXPECT_EQ(screen->findChild<QPushButton*>("productFormSaveTop")->isVisible(), c.top) << c.width;
        EXPECT_EQ(screen->findChild<QPushButton*>("productFormSaveBottom")->isVisible(), !c.top) << c.width;
    }
}

// Scrolling the form with the mouse over a choice box scrolls the form; only a
// focused box takes the wheel.
TEST_F(ProductFormStoreTypes, ScrollingPastTheUnitBoxLeavesTheUnitAndStockTracking) {
    open([](StoreSettings&) {}, {"inventory"}, std::nullopt, QStringLiteral("manager"));
    // Sends one wheel step over the middle of the unit box without giving it focus first. The box
    // is looked up on each call, since the page may have been rebuilt in between.
    auto wheelDown = [this] {
        auto* box = find<QComboBox>("productUnitCombo");
        const QPointF at(box->width() / 2.0, box->height() / 2.0);
        // An angle delta of -120 is one notch of an ordinary mouse wheel, turned towards the user;
        // on a combo box that takes the wheel this would move to the next entry.
        QWheelEvent e(at, box->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        // The event goes straight to the box, so the test does not depend on where the real
        // pointer is or whether the box is scrolled into view.
        QCoreApplication::sendEvent(box, &e);
        settle();
    };
    // Ten notches give a box that wrongly reacts plenty of chances to leave "pc".
    for (int i = 0; i < 10; ++i) wheelDown();
    EXPECT_EQ(comboText("productUnitCombo"), "pc");
    EXPECT_EQ(screen->state().unit, "pc");
    // Landing on a weight unit on the way would have turned tracking off, so this also catches a
    // change that the unit text alone might not show.
    EXPECT_TRUE(switchOn("trackStockQuantitySwitch"));
}
