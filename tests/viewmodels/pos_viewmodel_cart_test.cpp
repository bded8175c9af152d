#include <gtest/gtest.h>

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
    vm.applyPromotion(PromoRule::fromMap({{"type", "percentage"}, {"discount_value", 10}, {"minimum_spend", 400}}));
    EXPECT_DOUBLE_EQ(vm.orderDiscount(), 50);
    EXPECT_EQ(vm.orderDiscountType(), DiscountType::promo);
    vm.addToCartWithQuantity(a, 1);
    EXPECT_DOUBLE_EQ(vm.orderDiscount(), 60);
    vm.updateQuantity(a, std::nullopt, 2);
    EXPECT_DOUBLE_EQ(vm.orderDiscount(), 0);
    EXPECT_EQ(vm.orderDiscountType(), DiscountType::manual);
    EXPECT_FALSE(vm.activePromotion().has_value());
}

TEST(PosViewModelCart, StockCapMergeAndDeliveryAfterVat) {
    PosViewModel vm;
    const Product few = item("few", 10, 3);
    vm.addToCartWithQuantity(few, 5);
    ASSERT_EQ(vm.cart().size(), 1);
    EXPECT_DOUBLE_EQ(vm.cart().first().quantity, 3);
    vm.addToCartWithQuantity(few, 1, QStringLiteral("  "));
    EXPECT_EQ(vm.cart().size(), 1);
    vm.selectDeliveryPartner(DeliveryPartner{.name = "Rider Co", .deliveryFee = 49, .markupPercent = 10});
    EXPECT_EQ(vm.orderType(), "delivery");
    // net due 30 + fee 49 + markup 3
    EXPECT_DOUBLE_EQ(vm.total(), 82);
    vm.setOrderType("take_out");
    EXPECT_DOUBLE_EQ(vm.total(), 30);
}

}  // namespace
