#include <gtest/gtest.h>

#include "viewmodels/receipt_preview_viewmodel.h"

using namespace qpos;
namespace rp = qpos::receipt_preview_rules;

namespace {

StoreSettings settingsWith(const QString& paper, const QString& tpl, bool kitchen = false,
                           const QString& output = QStringLiteral("kitchen_device")) {
    StoreSettings s;
    s.printerPaperSize = paper;
    s.receiptTemplate = tpl;
    s.enableKitchenDisplay = kitchen;
    s.kitchenOutputMode = output;
    return s;
}

TEST(ReceiptPreviewRules, TemplateChipAndKitchenTicket) {
    const struct {
        const char* tpl;
        const char* label;
    } labels[] = {{"compact", "Compact"},
                  {"detailed", "Detailed"},
                  {"premium", "Premium"},
                  {"a4_service", "A4 Service Invoice"},
                  {"a4_computer", "A4 Computer Shop"},
                  {"a4_detailed", "A4 Detailed Invoice"},
                  {"a4_sales", "A4 Sales Receipt"},
                  {"standard", "Standard"},
                  {"Compact", "Standard"},
                  {"", "Standard"}};
    for (const auto& c : labels) EXPECT_EQ(rp::templateLabel(c.tpl), c.label) << c.tpl;

    EXPECT_EQ(rp::chipText(settingsWith("58mm", "compact")), "Compact Template");
    EXPECT_EQ(rp::chipText(settingsWith(" A4 ", "compact")), "A4 / Bondpaper Preview");
    EXPECT_EQ(rp::chipText(std::nullopt), "Standard Template");

    EXPECT_FALSE(rp::offersKitchenTicket(settingsWith("58mm", "standard", false, "print_kot")));
    EXPECT_FALSE(rp::offersKitchenTicket(settingsWith("58mm", "standard", true, "kitchen_device")));
    EXPECT_TRUE(rp::offersKitchenTicket(settingsWith("58mm", "standard", true, "print_kot")));
    EXPECT_TRUE(rp::offersKitchenTicket(settingsWith("58mm", "standard", true, "both")));
    EXPECT_FALSE(rp::offersKitchenTicket(std::nullopt));

    for (int width : {600, 1400, 767, 1200}) EXPECT_FALSE(rp::actionsUnderReceipt(width)) << width;
    for (int width : {768, 1000, 1199}) EXPECT_TRUE(rp::actionsUnderReceipt(width)) << width;
}

TEST(ReceiptPreviewRules, TheSaleIdOfTheRouteArgument) {
    EXPECT_EQ(rp::saleIdFromArgument(QString("s1")), "s1");
    EXPECT_EQ(rp::saleIdFromArgument(QVariantMap{{"transactionId", "s2"}, {"reprint", true}}), "s2");
    EXPECT_EQ(rp::saleIdFromArgument(QVariantMap{{"transactionId", "s3"}, {"reprint", false}}), "s3");
    EXPECT_FALSE(rp::saleIdFromArgument(QVariant()));
    EXPECT_FALSE(rp::saleIdFromArgument(QString("  ")));
    EXPECT_FALSE(rp::saleIdFromArgument(QVariantMap{{"reprint", true}}));
    EXPECT_FALSE(rp::saleIdFromArgument(QVariantMap{{"transactionId", 7}}));
}

}  // namespace
