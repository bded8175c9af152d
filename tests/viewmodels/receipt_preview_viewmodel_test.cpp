/*
 * Checks the receipt preview in two ways. The rules for labels, kitchen tickets, layout, route
 * arguments and logo notices are called directly with settings or values. The preview document is
 * painted onto a device that records text instead of pixels, and the figures are then found by the
 * label painted before them. This ties the picture to the sale's own amounts without comparing
 * images, and lets the same checks run for roll and A4 paper.
 */
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>

#include "services/documents/document_samples.h"
#include "support/temp_app_data.h"
#include "utils/app_formatters.h"
#include "viewmodels/receipt_preview_viewmodel.h"

using namespace qpos;
namespace rp = qpos::receipt_preview_rules;

namespace {

// Sets just the fields the rules under test look at; the rest keep their defaults, among them the
// logo path, which the logo test sets itself.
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
    // The template name must match exactly: "Compact" with a capital is unknown and, like an empty
    // name, falls back to Standard.
    for (const auto& c : labels) EXPECT_EQ(rp::templateLabel(c.tpl), c.label) << c.tpl;

    EXPECT_EQ(rp::chipText(settingsWith("58mm", "compact")), "Compact Template");
    // A4 paper decides the chip whatever the template is, and the paper size is recognised despite
    // the spaces and the capital letter.
    EXPECT_EQ(rp::chipText(settingsWith(" A4 ", "compact")), "A4 / Bondpaper Preview");
    EXPECT_EQ(rp::chipText(std::nullopt), "Standard Template");

    // Two conditions must hold together: the kitchen display is enabled, and the output mode is
    // "print_kot" or "both". Missing settings offer no ticket.
    EXPECT_FALSE(rp::offersKitchenTicket(settingsWith("58mm", "standard", false, "print_kot")));
    EXPECT_FALSE(rp::offersKitchenTicket(settingsWith("58mm", "standard", true, "kitchen_device")));
    EXPECT_TRUE(rp::offersKitchenTicket(settingsWith("58mm", "standard", true, "print_kot")));
    EXPECT_TRUE(rp::offersKitchenTicket(settingsWith("58mm", "standard", true, "both")));
    EXPECT_FALSE(rp::offersKitchenTicket(std::nullopt));

    // The actions stand under the receipt from 768 to 1199; 767 and 1200 are the first widths
    // outside that range on either side.
    for (int width : {600, 1400, 767, 1200}) EXPECT_FALSE(rp::actionsUnderReceipt(width)) << width;
    for (int width : {768, 1000, 1199}) EXPECT_TRUE(rp::actionsUnderReceipt(width)) << width;
}

TEST(ReceiptPreviewRules, TheSaleIdOfTheRouteArgument) {
    // The argument may be the id itself or a map holding it under "transactionId"; the reprint
    // flag does not affect the id. A blank text, a map without the id, or an id that is a number
    // gives no result, and the 7 is not turned into text.
    EXPECT_EQ(rp::saleIdFromArgument(QString("s1")), "s1");
    EXPECT_EQ(rp::saleIdFromArgument(QVariantMap{{"transactionId", "s2"}, {"reprint", true}}), "s2");
    EXPECT_EQ(rp::saleIdFromArgument(QVariantMap{{"transactionId", "s3"}, {"reprint", false}}), "s3");
    EXPECT_FALSE(rp::saleIdFromArgument(QVariant()));
    EXPECT_FALSE(rp::saleIdFromArgument(QString("  ")));
    EXPECT_FALSE(rp::saleIdFromArgument(QVariantMap{{"reprint", true}}));
    EXPECT_FALSE(rp::saleIdFromArgument(QVariantMap{{"transactionId", 7}}));
}

// Records the texts a document paints, in painting order, and nothing else.
class PaintedTextEngine final : public QPaintEngine {
public:
    // Claims all features, because QPainter emulates what an engine lacks and could then send
    // something other than the plain text items.
    PaintedTextEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    // Must return true, or QPainter does not become active and nothing is recorded.
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    // Qt may split a string into several items; the lookup by label works only while a label
    // arrives in one piece.
    void drawTextItem(const QPointF&, const QTextItem& item) override { texts << item.text(); }
    Type type() const override { return QPaintEngine::User; }
    QStringList texts;
};

class PaintedTextDevice final : public QPaintDevice {
public:
    QPaintEngine* paintEngine() const override { return &engine; }
    // Mutable because paintEngine is const yet has to hand out a pointer through which the engine
    // is changed.
    mutable PaintedTextEngine engine;

protected:
    // Describes a large page at 72 dots per inch, so that one point equals one device unit and the
    // layout does not depend on the screen of the machine running the tests.
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth: return 2000;
        case PdmHeight: return 20000;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 72;
        case PdmDepth: return 32;
        case PdmDevicePixelRatio: return 1;
        // Qt reads the pixel ratio in this scaled form, so a ratio of 1 has to be returned as the
        // scale factor itself.
        case PdmDevicePixelRatioScaled: return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
        default: return QPaintDevice::metric(m);
        }
    }
};

QStringList paintedTexts(const doc::Document& document) {
    PaintedTextDevice device;
    for (int i = 0; i < document.pageCount(); ++i) {
        // Created inside the loop so that it ends with each page: a device takes one active
        // painter at a time. The engine belongs to the device, so the texts of all pages gather in
        // one list.
        QPainter painter(&device);
        document.paintPage(painter, i);
    }
    QStringList out;
    // Blank texts are dropped so that a value directly follows its label in the list.
    for (const QString& t : device.engine.texts)
        if (!t.trimmed().isEmpty()) out << t.trimmed();
    return out;
}

// The text painted right after the last `label` (the value of a label and
// value line; the payment method "Cash" comes before the "Cash" line).
QString paintedAfter(const QStringList& texts, const QString& label) {
    // A label that is missing or has nothing after it yields a marker with its name, so the failed
    // comparison tells which line was not painted.
    const qsizetype at = texts.lastIndexOf(label);
    return at >= 0 && at + 1 < texts.size() ? texts.at(at + 1) : QStringLiteral("<no %1>").arg(label);
}

// The picture of the preview is drawn from the receipt document that also
// prints: every figure on it is the sale's own, on roll and A4 paper; the
// partner markup's rate, which the receipt leaves out, is the screen's note.
TEST(ReceiptPreviewViewModelTest, ThePicturesFiguresAreTheSalesAndTheNotesAddTheMarkupRate) {
    TransactionBundle sale = test::sampleSale(3);
    // A reference, so the changes below go into the sale that the view model loads.
    PosTransaction& t = sale.transaction;
    t.discountTotal = 7.25;
    t.deliveryFee = 49;
    t.partnerMarkupPercent = 12.5;
    t.partnerMarkupAmount = 18.75;
    // The total is derived from its parts to keep the receipt consistent: -7.25 + 49 + 18.75 makes
    // it 60.50 above the subtotal. The change follows from the total, so the order of these lines
    // matters.
    t.grandTotal = t.subtotal - t.discountTotal + t.deliveryFee + t.partnerMarkupAmount;
    t.cashReceived = 500;
    t.changeAmount = t.cashReceived - t.grandTotal;
    for (const char* paper : {"58mm", "80mm", "a4"}) {
        const bool a4 = QLatin1String(paper) == QLatin1String("a4");
        const StoreSettings settings = test::sampleSettings(QString::fromLatin1(paper), QStringLiteral("standard"));
        // Both callbacks capture by reference; sale and settings are declared before the view
        // model and so outlive it.
        ReceiptPreviewViewModel vm({.loadSale = [&](const QString&) { return std::optional<TransactionBundle>(sale); },
                                    .settings = [&] { return std::optional<StoreSettings>(settings); }});
        // Opening the sale must come first, because the preview document is made from the sale it
        // loads.
        vm.open(t.id);
        const std::optional<doc::Document> picture = vm.previewDocument();
        ASSERT_TRUE(picture) << paper;
        const QStringList texts = paintedTexts(*picture);
        ASSERT_FALSE(texts.isEmpty()) << paper;
        const QString all = texts.join(QLatin1Char('\n'));
        // A4 paper labels the received cash differently from the roll, so the label to search for
        // depends on the paper.
        const QList<QPair<QString, double>> figures{{"Subtotal", t.subtotal},         {"Discount", t.discountTotal},
                                                    {"Tax", t.taxTotal},              {"Delivery Fee", t.deliveryFee},
                                                    {"Markup", t.partnerMarkupAmount}, {"TOTAL", t.grandTotal},
                                                    {a4 ? "Cash Received" : "Cash", t.cashReceived},
                                                    {"Change", t.changeAmount}};
        for (const auto& [label, value] : figures)
            EXPECT_EQ(paintedAfter(texts, label), AppFormatters::currency(value)) << paper << " " << label.toStdString();
        EXPECT_TRUE(all.contains(t.invoiceNumber)) << paper;
        for (const TransactionItem& item : sale.items)
            EXPECT_TRUE(all.contains(AppFormatters::currency(item.total))) << paper << " " << item.productName.toStdString();
        EXPECT_FALSE(all.contains(QStringLiteral("12.5%"))) << paper;
        EXPECT_EQ(vm.partnerMarkupText(), "PHP 18.75 (12.5%)") << paper;
        EXPECT_EQ(vm.logoNotice(), "") << paper;
    }
    // The percentage is still 12.5 here: the amount alone decides, and an amount of zero gives no
    // text.
    t.partnerMarkupAmount = 0;
    EXPECT_EQ(rp::partnerMarkupText(t), "");
}

// The notice says why a logo the settings ask for is not drawn; a logo the
// receipt never draws (a compact roll receipt) or one that is drawn gives none.
TEST(ReceiptPreviewViewModelTest, TheLogoNoticeSaysWhyTheLogoIsNotDrawn) {
    // Comes before the path is asked for, since the logo files are written below the folder that
    // call returns.
    test::TempAppData appData;
    const QDir logos(AppDatabase::getWritableAppDataPath(QStringLiteral("receipt_logos")));
    const QString missing = logos.filePath(QStringLiteral("gone.png"));
    const QString broken = logos.filePath(QStringLiteral("broken.png"));
    const QString good = logos.filePath(QStringLiteral("good.png"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not an image");
    // Closing writes out the buffered bytes, so the file really holds its unreadable content when
    // the rule looks at it.
    file.close();
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(good));
    // Blank paths, a readable logo and the compact roll receipt give no notice. The last two rows
    // differ by paper: on A4 a logo is expected even with the compact template, so its broken file
    // is reported. A file that exists but cannot be read gets another text than a missing one.
    const struct {
        QString paper, tpl, path, notice;
    } cases[] = {
        {"80mm", "standard", "", ""},
        {"80mm", "standard", "  ", ""},
        {"80mm", "standard", good, ""},
        {"80mm", "standard", missing, "Receipt preview logo skipped; file missing: " + missing},
        {"a4", "a4_sales", missing, "Receipt preview logo skipped; file missing: " + missing},
        {"58mm", "compact", missing, ""},
        {"a4", "compact", broken,
         "Receipt preview logo skipped: the file is not a PNG or JPEG image that can be read"},
    };
    for (const auto& c : cases) {
        StoreSettings s = settingsWith(c.paper, c.tpl);
        s.receiptLogoPath = c.path;
        EXPECT_EQ(rp::logoNotice(s), c.notice) << c.paper.toStdString() << " " << c.path.toStdString();
    }
}

}  // namespace
