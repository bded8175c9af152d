/*
 * Builds product labels and lays them out for a label printer or for A4 sheets. labelDocument
 * makes one block per copy with _label, then gives each its own page or sets them all in a
 * wrapping grid. pageFormatForLabelSize is the one source of label dimensions for both the content
 * and the page, so a new size is added there. Options usually start from the store settings and
 * can be varied with copyWith.
 */
#include "services/documents/product_label_service.h"

#include <QRegularExpression>

#include "models/store_settings.h"
#include "services/documents/document_support.h"
#include "utils/app_formatters.h"
#include "utils/doc_layout/barcode_symbol.h"

namespace qpos {

using namespace doc;
using documents::mm;

namespace {
// The blank margin Code 128 asks for beside its bars. It is counted in widths of the narrowest
// bar, so it scales with the symbol.
constexpr int kQuietZoneModules = 10;
}  // namespace

LabelPageFormat pageFormatForLabelSize(ProductLabelSize size) {
    switch (size) {
    case ProductLabelSize::small40x30: return {QSizeF(mm(40), mm(30)), 18, QStringLiteral("Small 40mm x 30mm")};
    case ProductLabelSize::large60x40: return {QSizeF(mm(60), mm(40)), 28, QStringLiteral("Large 60mm x 40mm")};
    // Medium shares the return below with values outside the enum, so a format is returned in
    // every case.
    case ProductLabelSize::medium50x30: break;
    }
    return {QSizeF(mm(50), mm(30)), 20, QStringLiteral("Medium 50mm x 30mm")};
}

ProductLabelOptions ProductLabelOptions::fromSettings(const StoreSettings& s) {
    ProductLabelOptions o;
    o.size = s.labelDefaultSize == QLatin1String("40x30")   ? ProductLabelSize::small40x30
             : s.labelDefaultSize == QLatin1String("60x40") ? ProductLabelSize::large60x40
                                                            : ProductLabelSize::medium50x30;
    // The text is neither trimmed nor lower-cased, unlike the invoice paper setting: "A4" in
    // capitals gives thermal here.
    o.paperType =
        s.labelDefaultPaperType == QLatin1String("a4") ? ProductLabelPaperType::a4 : ProductLabelPaperType::thermal;
    // labelDocument makes no pages for 0 copies, so without this a count left at 0 would print
    // nothing.
    o.copies = s.labelDefaultCopies > 0 ? s.labelDefaultCopies : 1;
    o.showPrice = s.labelShowPrice;
    o.showBarcodeNumber = s.labelShowBarcodeNumber;
    o.showBarcodeImage = s.labelShowBarcodeImage;
    o.showStoreName = s.labelShowStoreName;
    o.storeName = s.storeName;
    return o;
}

ProductLabelOptions ProductLabelOptions::copyWith(std::optional<ProductLabelSize> size_,
                                                  std::optional<ProductLabelPaperType> paperType_,
                                                  std::optional<int> copies_, std::optional<bool> showPrice_,
                                                  std::optional<bool> showBarcodeNumber_,
                                                  std::optional<bool> showBarcodeImage_,
                                                  std::optional<bool> showStoreName_) const {
    // Starting from a full copy keeps whatever the caller leaves out. The optionals tell "set to
    // false" apart from "not given". Copies are not raised to 1 here as in fromSettings, so a 0
    // passes through and gives an empty document.
    ProductLabelOptions o = *this;
    if (size_) o.size = *size_;
    if (paperType_) o.paperType = *paperType_;
    if (copies_) o.copies = *copies_;
    if (showPrice_) o.showPrice = *showPrice_;
    if (showBarcodeNumber_) o.showBarcodeNumber = *showBarcodeNumber_;
    if (showBarcodeImage_) o.showBarcodeImage = *showBarcodeImage_;
    if (showStoreName_) o.showStoreName = *showStoreName_;
    return o;
}

QString labelCodeForProduct(const Product& product) {
    const QString barcode = product.barcode.trimmed();
    return barcode.isEmpty() ? product.sku.trimmed() : barcode;
}

QString ProductLabelService::_shortName(const QString& name) {
    // Static, so the pattern is compiled once and not for every label.
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString s = name.trimmed().replace(spaces, QStringLiteral(" "));
    // The 31 characters and three dots make exactly 34, so a cut name is never longer than an
    // uncut one. A name of 34 characters stays whole; one of 35 loses its last four.
    if (s.size() > 34) s = s.left(31) + QStringLiteral("...");
    return s;
}

QString ProductLabelService::summaryText(int productCount, int copies) {
    return QStringLiteral("%1 product(s) x %2 copy = %3 label(s)")
        .arg(productCount)
        .arg(copies)
        .arg(productCount * copies);
}

// On A4 the label size is not part of the text, though it still sets the size of the boxes on the
// sheet.
QString ProductLabelService::paperText(const ProductLabelOptions& options) {
    return options.paperType == ProductLabelPaperType::a4 ? QStringLiteral("A4 Sticker Sheet")
                                                          : pageFormatForLabelSize(options.size).previewText;
}

QString ProductLabelService::fileName(qint64 msecsSinceEpoch) {
    return QStringLiteral("product_labels_%1.pdf").arg(msecsSinceEpoch);
}

// Stacks the parts from top to bottom. The price, barcode and number each bring their own space
// above, so hiding one leaves no gap.
BlockPtr ProductLabelService::_label(const ProductLabelOptions& o, const Product& product) {
    const LabelPageFormat format = pageFormatForLabelSize(o.size);
    const QString code = labelCodeForProduct(product);
    std::vector<BlockPtr> parts;
    if (o.showStoreName && !o.storeName.trimmed().isEmpty())
        parts.push_back(text(o.storeName.trimmed(), TextStyle{5, true}, Align::center, 1));
    parts.push_back(text(_shortName(product.name), TextStyle{7, true}, Align::center, 2));
    if (o.showPrice) {
        parts.push_back(space(1.5));
        parts.push_back(text(AppFormatters::currency(product.sellingPrice), TextStyle{8, true}, Align::center));
    }
    // A product with neither barcode nor SKU has nothing to encode, so it gets a label without
    // bars or number. The bars are 10 points narrower than the label: 131.73 of 141.73 points on
    // the medium size, within the 135.73 left by the 3-point margins.
    if (o.showBarcodeImage && !code.isEmpty()) {
        parts.push_back(space(2));
        // Ten modules of white on each side inside the label's content, so the
        // sheet's box border never touches the quiet zone.
        parts.push_back(
            barcode(BarcodeSymbol::kCode128, code, format.size.width() - 10, format.barcodeHeight, kQuietZoneModules));
    }
    if (o.showBarcodeNumber && !code.isEmpty()) {
        parts.push_back(space(1));
        parts.push_back(text(code, TextStyle{5}, Align::center, 1));
    }
    return column(std::move(parts));
}

Document ProductLabelService::labelDocument(const ProductLabelOptions& o, const QList<Product>& products) const {
    Document d;
    // Without this return, the A4 branch below would add a sheet with no labels on it.
    if (o.copies <= 0 || products.isEmpty()) return d;
    const LabelPageFormat format = pageFormatForLabelSize(o.size);
    std::vector<BlockPtr> labels;
    // Copies of a product follow each other directly: A, A, B, B for two copies of two products.
    for (const Product& p : products)
        for (int i = 0; i < o.copies; ++i) labels.push_back(_label(o, p));
    if (o.paperType == ProductLabelPaperType::thermal) {
        // The box is 6 points smaller than the page each way to fit inside the 3-point margins: a
        // 50 x 30 mm label of 141.73 x 85.04 points leaves 135.73 x 79.04.
        for (BlockPtr& label : labels) {
            // Content centred on the label, vertically too.
            BlockPtr centred =
                box(label, 0, 0, Qt::black, Qt::transparent, format.size.width() - 6, format.size.height() - 6);
            Section s{format.size.width(), format.size.height(), QMarginsF(3, 3, 3, 3), {centred}};
            // A label has to stay on one page, because each page is one sticker on the printer.
            s.singlePage = true;
            d.addSection(std::move(s));
        }
        return d;
    }
    std::vector<BlockPtr> boxes;
    const QColor grey = QColor::fromRgbF(0.62f, 0.62f, 0.62f);
    // Here the box has the full label size, and its padding of 3 takes the place of the page
    // margins used above.
    for (BlockPtr& label : labels)
        boxes.push_back(box(label, 3, 0.35, grey, Qt::transparent, format.size.width(), format.size.height()));
    // The margins leave 555.28 x 801.89 points. Medium labels with gaps of 8 fit three across
    // (441.19; a fourth would need 590.92) and eight down (736.32), so a sheet has room for 24.
    d.addSection({documents::kA4Width,
                  documents::kA4Height,
                  QMarginsF(20, 20, 20, 20),
                  {wrap(std::move(boxes), format.size.width(), format.size.height(), 8, 8)}});
    return d;
}

QByteArray ProductLabelService::buildPdf(const ProductLabelOptions& options, const QList<Product>& products) const {
    return labelDocument(options, products).toPdf(QStringLiteral("Product labels"));
}

}  // namespace qpos
