// Which edits leaving a form would drop: the product and customer forms
// compare the form as opened with the form now.
#include <gtest/gtest.h>

#include <functional>

#include "viewmodels/customer_screen_rules.h"
#include "viewmodels/product_form_rules.h"

using namespace qpos;

namespace {

// The product as it was when the form opened. It has one variant, one recipe row and one branch,
// so the cases can edit entry 0 of each; the laundry recipe is left empty, so adding a row there
// is a change from nothing.
product_form::FormInput formEditsOpenedProduct() {
    product_form::FormInput in;
    in.name = QStringLiteral("Tea");
    in.unit = QStringLiteral("pc");
    in.sellingPrice = QStringLiteral("10");
    in.stock = QStringLiteral("0");
    in.variants = {VariantDraft{QStringLiteral("Large"), QStringLiteral("15")}};
    in.coffeeRecipe = {product_form::RecipeDraft{QStringLiteral("beans"), QStringLiteral("18")}};
    in.branches = {
        product_form::BranchRow{QStringLiteral("b1"), QStringLiteral("Main (MN)"), true, QStringLiteral("4")}};
    return in;
}

}  // namespace

TEST(FormEdits, ProductFormNamesWhatChanged) {
    using Edit = std::function<void(product_form::FormInput&)>;
    struct Case {
        const char* what;
        Edit edit;
        QStringList parts;
    };
    // An empty list means that leaving the form would lose nothing. Only the two end states are
    // compared: "  Tea " equals Tea once trimmed, and a name changed and changed back leaves no
    // trace. The two section flags are ignored, since they follow from other things and are not
    // typed by the user. A change inside a list names the list once and not the row, and even a
    // blank added variant counts.
    const Case cases[] = {
        {"nothing", [](auto&) {}, {}},
        {"spaces around a text", [](auto& f) { f.name = QStringLiteral("  Tea "); }, {}},
        {"an edit taken back",
         [](auto& f) {
             f.name = QStringLiteral("Green Tea");
             f.name = QStringLiteral("Tea");
         },
         {}},
        {"derived section flags", [](auto& f) { f.coffeeVisible = f.branchManagement = true; }, {}},
        {"the name", [](auto& f) { f.name = QStringLiteral("Green Tea"); }, {"name"}},
        {"a price and the stock",
         [](auto& f) {
             f.sellingPrice = QStringLiteral("12");
             f.stock = QStringLiteral("3");
         },
         {"sellingPrice", "stock"}},
        {"a choice box", [](auto& f) { f.taxType = QStringLiteral("vat_exempt"); }, {"taxType"}},
        {"a switch", [](auto& f) { f.trackExpiryDate = true; }, {"trackExpiryDate"}},
        {"a variant's price", [](auto& f) { f.variants[0].price = QStringLiteral("16"); }, {"variants"}},
        {"a variant added", [](auto& f) { f.variants.append(VariantDraft{}); }, {"variants"}},
        {"a recipe quantity", [](auto& f) { f.coffeeRecipe[0].quantity = QStringLiteral("20"); }, {"coffeeRecipe"}},
        {"a laundry row added", [](auto& f) { f.laundryRecipe.append({QStringLiteral("soap")}); }, {"laundryRecipe"}},
        {"a branch unticked", [](auto& f) { f.branches[0].selected = false; }, {"branches"}},
        {"the image", [](auto& f) { f.imagePath = QStringLiteral("/tmp/tea.png"); }, {"imagePath"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built afresh for each case, so no edit carries over into the next one. The copy must be
        // taken before the edit runs.
        const product_form::FormInput opened = formEditsOpenedProduct();
        product_form::FormInput now = opened;
        c.edit(now);
        // The lists are compared in order, so the parts must come out in a fixed sequence:
        // sellingPrice before stock.
        EXPECT_EQ(product_form::editedParts(opened, now), c.parts);
    }
}

TEST(FormEdits, CustomerFormNamesWhatChanged) {
    using Edit = std::function<void(customer_rules::FormInput&)>;
    struct Case {
        const char* what;
        Edit edit;
        QStringList parts;
    };
    // The customer form follows the same rules with its own field names. Switching credit off
    // counts as a change, which shows that a new FormInput starts with credit on; a change of that
    // default would break this case. Two edits at once give two parts.
    const Case cases[] = {
        {"nothing", [](auto&) {}, {}},
        {"spaces around a text", [](auto& f) { f.mobileNumber = QStringLiteral(" 0917 "); }, {}},
        {"the name", [](auto& f) { f.name = QStringLiteral("Ana Cruz"); }, {"name"}},
        {"the notes", [](auto& f) { f.notes = QStringLiteral("Pays Fridays"); }, {"notes"}},
        {"credit off and a limit",
         [](auto& f) {
             f.creditEnabled = false;
             f.creditLimit = QStringLiteral("500");
         },
         {"creditEnabled", "creditLimit"}},
        {"blocked", [](auto& f) { f.creditStatus = QStringLiteral("blocked"); }, {"creditStatus"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Just the name and number are filled in; the other fields keep their defaults, and the
        // edits are measured against those.
        customer_rules::FormInput opened;
        opened.name = QStringLiteral("Ana");
        opened.mobileNumber = QStringLiteral("0917");
        customer_rules::FormInput now = opened;
        c.edit(now);
        EXPECT_EQ(customer_rules::editedParts(opened, now), c.parts);
    }
}
