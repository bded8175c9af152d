// The product form driven as a user would: typing into its fields, picking
// an image and pressing Save; the messages are the ones the user reads.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include "presentation/screens/products/product_form_screen.h"
#include "support/catalog_fixture.h"
#include "support/event_loop.h"
#include "support/form_recipe_modules.h"
#include "support/message_bar.h"
#include "support/shell_fixture.h"
#include "viewmodels/product_form_viewmodel.h"
#include "viewmodels/product_viewmodel.h"
#include "widgets/app_messenger.h"
#include "widgets/app_button.h"
#include "widgets/app_text_field.h"

using namespace qpos;

namespace {

// Hosts a new-product form without auth or settings, so the stock field can be typed into
// directly. Tests fill fields by object name, press the bottom Save button, and then read the
// message bar, the field errors, the database and the closed counter.
class ProductFormScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppMessenger::reset();
        fx.user.grantAll();
        host.resize(1366, 768);
        host.show();
        AppMessenger::attachHost(&host);
        ProductFormScreen::Dependencies deps;
        deps.form = new ProductFormViewModel(vm, &recipes, std::nullopt);
        // Counting the calls instead of setting a flag lets a test notice a form that closes
        // twice.
        deps.close = [this] { ++closed; };
        screen = new ProductFormScreen(std::move(deps), &host);
        screen->resize(host.size());
        screen->show();
        settle();
    }
    void TearDown() override {
        // The screen is also a child of host. Deleting it here takes it out of host's child list,
        // so host does not delete it a second time when the fixture is destroyed.
        delete screen;
        AppMessenger::attachHost(nullptr);
        AppMessenger::reset();
    }
    static void settle() {
        // Handlers run in one pass may post further events, so several passes let such chains
        // finish. The fixed count keeps this from waiting on work that takes real time; waitFor is
        // used for that.
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    }
    AppTextField* fieldNamed(const QString& name) {
        auto* f = screen->findChild<AppTextField*>(name);
        // EXPECT records the missing field but lets the function return null, because ASSERT
        // cannot be used in a function that returns a value. A caller that dereferences the result
        // must be sure the field exists.
        EXPECT_NE(f, nullptr) << name.toStdString();
        return f;
    }
    void type(const QString& name, const QString& text) {
        if (AppTextField* f = fieldNamed(name)) f->setText(text);
        settle();
    }
    void pressSave() {
        screen->findChild<QPushButton*>(QStringLiteral("productFormSaveBottom"))->click();
        settle();
    }

    // Declaration order matters: vm and recipeModules are built from fx, and recipes refers into
    // recipeModules. Members are destroyed in reverse, so fx outlives everything that uses it.
    test::CatalogFixture fx;
    ProductViewModel vm{*fx.repo, &fx.user};
    test::FormRecipeModules recipeModules{fx.db()};
    ProductFormRecipes& recipes = recipeModules.recipes;
    QWidget host;
    ProductFormScreen* screen = nullptr;
    int closed = 0;
};

}  // namespace

// Name and price are filled but cost is left out, so the first Save gives both the general message
// and the error on the field itself. The second Save has a cost of -1, which is present but
// negative, and must change the field's error text.
TEST_F(ProductFormScreenTest, RequiredAndInvalidCostAreRefusedBeforeSaving) {
    type(QStringLiteral("productNameField"), QStringLiteral("Coke"));
    type(QStringLiteral("sellingPriceField"), QStringLiteral("20"));
    pressSave();
    EXPECT_EQ(test::messageBarText(), QStringLiteral("Please complete the required product fields."));
    EXPECT_EQ(fieldNamed(QStringLiteral("costPriceField"))->errorText(), QStringLiteral("Cost price is required"));

    type(QStringLiteral("costPriceField"), QStringLiteral("-1"));
    pressSave();
    EXPECT_EQ(fieldNamed(QStringLiteral("costPriceField"))->errorText(),
              QStringLiteral("Cost price must be a valid positive number"));
    // Neither refused Save may leave a row behind or close the form.
    EXPECT_EQ(fx.count(QStringLiteral("products")), 0);
    EXPECT_EQ(closed, 0);
}

TEST_F(ProductFormScreenTest, AValidProductIsStoredOnceAndTheFormCloses) {
    type(QStringLiteral("productNameField"), QStringLiteral("Coke"));
    type(QStringLiteral("costPriceField"), QStringLiteral("12"));
    type(QStringLiteral("sellingPriceField"), QStringLiteral("20"));
    type(QStringLiteral("stockQuantityField"), QStringLiteral("5"));
    pressSave();
    // The result of the wait is not checked here; if it times out, closed is still 0 and the next
    // line fails.
    test::waitFor([&] { return closed > 0; });
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(fx.count(QStringLiteral("products"), QStringLiteral("name = 'Coke' AND stock_qty = 5")), 1);
}

TEST_F(ProductFormScreenTest, APickedImageIsCheckedForTypeAndSize) {
    QTemporaryDir dir;
    const QString gif = dir.filePath(QStringLiteral("logo.gif"));
    QImage(10, 10, QImage::Format_RGB32).save(gif, "GIF");
    const QString big = dir.filePath(QStringLiteral("big.png"));
    {
        // The inner block closes the file before the form looks at it, so all the bytes are
        // written out by then.
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 8388609 is 8 * 1024 * 1024 + 1, one byte over 8 MB, so this file sits just past the
        // limit named in the message.
        f.write(QByteArray(8388609, '\0'));
    }
    const QString fine = dir.filePath(QStringLiteral("fine.png"));
    QImage(40, 30, QImage::Format_RGB32).save(fine, "PNG");

    struct Case {
        QString path;
        QString message;  // "" : taken
    };
    const Case cases[] = {
        {gif, QStringLiteral("Use JPG, PNG, or WEBP images only.")},
        {big, QStringLiteral("Image is too large. Maximum is 8MB.")},
        {fine, QString()},
    };
    for (const Case& c : cases) {
        // Each case starts with a fresh messenger, so a message from the case before cannot
        // satisfy this one.
        AppMessenger::reset();
        AppMessenger::attachHost(&host);
        screen->usePickedImage(c.path);
        settle();
        if (c.message.isEmpty()) {
            EXPECT_EQ(screen->state().imagePath, c.path);
        } else {
            EXPECT_EQ(test::messageBarText(), c.message) << c.path.toStdString();
            // Both refused files come before the accepted one, so no case here checks that an
            // earlier good image survives a refusal.
            EXPECT_NE(screen->state().imagePath, c.path);
        }
    }
}

// Under branch management the total is read-only and takes no focus, the form
// says where this terminal's branch stock is typed and leads there, and the
// total follows the rows; the stored stock is the rows' sum.
TEST(ProductFormBranchStock, TheReadOnlyTotalLeadsToThisBranchsRow) {
    test::CatalogFixture fx;
    fx.user.grantAll();
    fx.db().ensureBranchTerminalSchema();
    // The store's main branch is there already; an annex joins it.
    for (const auto& [id, name] : {std::pair{"A", "Annex"}})
        fx.db().execute(QStringLiteral("INSERT INTO branches (id, name, code, status, created_at, updated_at) "
                                       "VALUES ('%1', '%2', '%1', 'active', '2025-01-01', '2025-01-01')")
                            .arg(id, name));
    ProductViewModel vm(*fx.repo, &fx.user);
    test::FormRecipeModules recipeModules(fx.db());
    ProductFormRecipes& recipes = recipeModules.recipes;
    test::ShellFixture shell;
    shell.signIn(QStringLiteral("owner"), {"inventory"});
    QWidget host;
    host.resize(1366, 768);
    host.show();
    int closed = 0;
    ProductFormScreen::Dependencies deps;
    deps.form = new ProductFormViewModel(vm, &recipes, std::nullopt);
    // Unlike the fixture above, this form gets the signed-in user and the store settings, and it
    // shows the branch stock controls.
    deps.auth = &shell.auth;
    deps.settings = &shell.settings;
    deps.close = [&] { ++closed; };
    auto* screen = new ProductFormScreen(std::move(deps), &host);
    screen->resize(host.size());
    screen->show();
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();

    auto* total = screen->findChild<AppTextField*>("stockQuantityField");
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(total->label(), "Total Branch Stock");
    // With NoFocus neither Tab nor a click puts the cursor in the total, so the user is led to the
    // branch rows instead.
    EXPECT_EQ(total->editor()->focusPolicy(), Qt::NoFocus);
    auto* hint = screen->findChild<QLabel*>("branchStockHint");
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->text().contains("Annex (A) row")) << hint->text().toStdString();
    auto* go = screen->findChild<AppButton*>("setBranchStockButton");
    ASSERT_NE(go, nullptr);
    go->click();
    auto* annex = screen->findChild<AppTextField*>("branchStockField_0");
    ASSERT_NE(annex, nullptr);
    // The focus may arrive only after further events, so the test waits for it and does not check
    // straight after the click.
    EXPECT_TRUE(test::waitFor([&] { return annex->editor()->hasFocus(); }));
    annex->setText("7");
    // Only the annex row is filled, so the sum is 7, and the total shows it with one decimal as
    // "7.0".
    EXPECT_EQ(total->text(), "7.0");

    screen->findChild<AppTextField*>("productNameField")->setText("Cola");
    screen->findChild<AppTextField*>("costPriceField")->setText("12");
    screen->findChild<AppTextField*>("sellingPriceField")->setText("20");
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    screen->findChild<QPushButton*>("productFormSaveBottom")->click();
    // ASSERT stops here if the form never closed, since the row count below would then say little.
    ASSERT_TRUE(test::waitFor([&] { return closed > 0; }));
    EXPECT_EQ(fx.count("products", "name = 'Cola' AND stock_qty = 7"), 1);
    // Without this, host would delete its child at the end of the test, after closed, which the
    // close callback captures by reference, has already gone out of scope.
    delete screen;
}
