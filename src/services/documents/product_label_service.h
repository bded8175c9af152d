#pragma once

#include <QByteArray>
#include <QList>
#include <QSizeF>
#include <QString>
#include <optional>

#include "models/product.h"
#include "utils/doc_layout/doc_layout.h"

namespace qpos {

struct StoreSettings;

enum class ProductLabelSize { small40x30, medium50x30, large60x40 };
enum class ProductLabelPaperType { thermal, a4 };

struct LabelPageFormat {
    QSizeF size;           // points
    double barcodeHeight;  // points
    QString previewText;   // "Medium 50mm x 30mm"
};

// The label page of a size: 40 x 30, 50 x 30 or 60 x 40 mm.
LabelPageFormat pageFormatForLabelSize(ProductLabelSize size);

// What a label prints and how. Immutable.
struct ProductLabelOptions {
    ProductLabelSize size = ProductLabelSize::medium50x30;
    ProductLabelPaperType paperType = ProductLabelPaperType::thermal;
    int copies = 1;
    bool showPrice = true;
    bool showBarcodeNumber = true;
    bool showBarcodeImage = true;
    bool showStoreName = false;
    QString storeName{};

    // Size "40x30" / "60x40" exactly, else 50 x 30; paper "a4" exactly, else
    // thermal; copies above 0, else 1.
    static ProductLabelOptions fromSettings(const StoreSettings& settings);
    // storeName is always kept.
    ProductLabelOptions copyWith(std::optional<ProductLabelSize> size = std::nullopt,
                                 std::optional<ProductLabelPaperType> paperType = std::nullopt,
                                 std::optional<int> copies = std::nullopt, std::optional<bool> showPrice = std::nullopt,
                                 std::optional<bool> showBarcodeNumber = std::nullopt,
                                 std::optional<bool> showBarcodeImage = std::nullopt,
                                 std::optional<bool> showStoreName = std::nullopt) const;

    bool operator==(const ProductLabelOptions&) const = default;
};

// The code a label shows: the trimmed barcode, else the trimmed SKU (maybe empty).
QString labelCodeForProduct(const Product& product);

// Shelf and price labels: one label per page on a thermal label printer, or
// boxes on A4 sticker sheets.
class ProductLabelService {
public:
    // Products in list order, each repeated `copies` times; no labels (no
    // products, copies 0 or below) gives a document without pages.
    doc::Document labelDocument(const ProductLabelOptions& options, const QList<Product>& products) const;
    QByteArray buildPdf(const ProductLabelOptions& options, const QList<Product>& products) const;

    // "4 product(s) x 2 copy = 8 label(s)".
    static QString summaryText(int productCount, int copies);
    // "A4 Sticker Sheet", or the size's preview text.
    static QString paperText(const ProductLabelOptions& options);
    // The preview's print and share file name: "product_labels_<ms since epoch>.pdf".
    static QString fileName(qint64 msecsSinceEpoch);
    // Trimmed, white-space runs made one space; over 34 characters: the first 31 and "...".
    static QString _shortName(const QString& name);

private:
    static doc::BlockPtr _label(const ProductLabelOptions& options, const Product& product);
};

}  // namespace qpos
