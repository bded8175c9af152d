/*
 * Exercises the cart of a PosViewModel built without dependencies, so everything happens in
 * memory. The tests change lines, promotion, delivery partner or session user and then read the
 * totals the view model derives from them. The last test carries such a total on into the state of
 * the checkout dialog and of the payment screen, which must judge the same typed amount alike.
 */
#include <gtest/gtest.h>

#include "utils/app_formatters.h"
#include "viewmodels/checkout_dialog_rules.h"
#include "viewmodels/payment_screen_rules.h"
#include "viewmodels/pos_viewmodel.h"

using namespace qpos;

namespace {

Product item(const QString& id, double price, double stock = 100) {
    Product p;
    p.id = id;
    p.name = id;
    p.sellingPrice = price;
    p.stockQty = stock;
    return p;
}

TEST(PosViewModelCart, PromotionFollowsTheSubtotalAndDropsWhenItNoLongerQualifies) {
    PosViewModel vm;
    const Product a = item("a", 100);
    vm.addToCartWithQuantity(a, 5);
    // 5 x 100 = 500 reaches the minimum of 400, so 10 % gives 50; a sixth piece makes it 60.
    vm.applyPromotion(PromoRule::fromMap({{"type", "percentage"}, {"discount_value", 10}, {"minimum_spend", 400}}));
    EXPECT_DOUBLE_EQ(vm.orderDiscount(), 50);
    EXPECT_EQ(vm.orderDiscountType(), DiscountType::promo);
    vm.addToCartWithQuantity(a, 1);
    EXPECT_DOUBLE_EQ(vm.orderDiscount(), 60);
    // The quantity is set to 2, not raised by 2: a subtotal of 200 is below the minimum, and the
    // promotion is removed altogether.
    vm.updateQuantity(a, std::nullopt, 2);
    EXPECT_DOUBLE_EQ(vm.orderDiscount(), 0);
    EXPECT_EQ(vm.orderDiscountType(), DiscountType::manual);
    EXPECT_FALSE(vm.activePromotion().has_value());
}

// The cart is the signed-in user's: the next user, or a sign-out, starts
// empty; the same user signing in again finds his own cart no longer, since a
// sign-out ended the session.
TEST(PosViewModelCart, TheCartBelongsToItsUsersSession) {
    PosViewModel vm;
    vm.followSessionUser("cashier-1");
    vm.addToCartWithQuantity(item("a", 100), 2);
    Customer ana;
    ana.id = "c1";
    ana.name = "Ana";
    vm.selectCustomer(ana);
    vm.followSessionUser("cashier-1");  // the same session: kept
    EXPECT_EQ(vm.cart().size(), 1);
    vm.followSessionUser("");  // signed out
    EXPECT_TRUE(vm.cart().isEmpty());
    EXPECT_FALSE(vm.selectedCustomer().has_value());
    // Lines added while nobody is signed in are not handed to the next user either.
    vm.addToCartWithQuantity(item("b", 10), 1);
    vm.followSessionUser("cashier-2");
    EXPECT_TRUE(vm.cart().isEmpty());
}

TEST(PosViewModelCart, StockCapMergeAndDeliveryAfterVat) {
    PosViewModel vm;
    const Product few = item("few", 10, 3);
    vm.addToCartWithQuantity(few, 5);
    ASSERT_EQ(vm.cart().size(), 1);
    EXPECT_DOUBLE_EQ(vm.cart().first().quantity, 3);
    // A third argument of blanks counts as none, so the piece joins the existing line instead of
    // opening a second one.
    vm.addToCartWithQuantity(few, 1, QStringLiteral("  "));
    EXPECT_EQ(vm.cart().size(), 1);
    vm.selectDeliveryPartner(DeliveryPartner{.name = "Rider Co", .deliveryFee = 49, .markupPercent = 10});
    EXPECT_EQ(vm.orderType(), "delivery");
    // net due 30 + fee 49 + markup 3
    EXPECT_DOUBLE_EQ(vm.total(), 82);
    // Leaving delivery takes both the fee and the markup out of the total.
    vm.setOrderType("take_out");
    EXPECT_DOUBLE_EQ(vm.total(), 30);
}

TEST(PosViewModelCart, AMarkedUpTotalIsPaidByTheCentavosItShows) {
    PosViewModel vm;
    vm.addToCartWithQuantity(item("soap", 1.15), 1);
    vm.selectDeliveryPartner(DeliveryPartner{.name = "Rider Co", .deliveryFee = 0, .markupPercent = 10});
    const double total = vm.total();
    // Pins the premise: the double lies just under 1.265, so plain rounding to centavos would give
    // 1.26 while the display says 1.27.
    EXPECT_EQ(QString::number(total, 'g', 17), "1.2649999999999999");
    EXPECT_EQ(AppFormatters::currency(total), "PHP 1.27");

    struct Case {
        const char* typed;
        bool pays;
        const char* change;
    };
    // The shown 1.27 is the price: 1.26 is refused although it is within half a centavo of the raw
    // total, and 2 returns 2 - 1.27 = 0.73.
    const Case cases[] = {{"1.26", false, "Insufficient"}, {"1.27", true, "PHP 0.00"}, {"2", true, "PHP 0.73"}};
    for (const Case& c : cases) {
        CheckoutDialogState dialog = CheckoutDialogState::open({.total = total, .hasLines = true});
        dialog.setAmountText(c.typed);
        EXPECT_EQ(dialog.canComplete(), c.pays) << c.typed;
        EXPECT_EQ(dialog.changeText(), c.change) << c.typed;

        PaymentScreenState screen;
        screen.follow({.total = total, .hasLines = true});
        screen.typeCash(c.typed);
        EXPECT_EQ(screen.canConfirm(), c.pays) << c.typed;
        EXPECT_EQ(screen.changeRowValue(), c.change) << c.typed;
    }
}

}  // namespace
