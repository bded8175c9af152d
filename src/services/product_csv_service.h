#pragma once

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "models/product.h"
#include "models/product_variant.h"
#include "repositories/product_repository.h"

namespace qpos {

class PermissionChecker;

namespace permission_keys {
inline const QString kImportProducts = QStringLiteral("inventory.import_products");
inline const QString kExportProducts = QStringLiteral("inventory.export_products");
}  // namespace permission_keys

// The product CSV format: UTF-8 without a byte-order mark, every field in
// double quotes (inner quotes doubled), records joined by LF with no final
// line end, numbers in the quantity form (12.5, never 12.50). Text cells
// starting with =, +, -, @, tab or CR carry a leading apostrophe so that a
// spreadsheet does not run them; the import strips it again.
namespace product_csv {

// One record, quoted and joined by commas.
QString csvLine(const QStringList& cells);
// "product_import_template_2026-03-07.csv" / "products_export_2026-03-07.csv".
QString templateFileName(const QDate& localDate);
QString exportFileName(const QDate& localDate);

const QStringList& templateHeader();
// 19 columns, or 21 with the wholesale columns after "retail_price".
QStringList exportHeader(bool wholesale);

// The variant object of a product as compact JSON; component products are
// looked up among `byId` (the products of the file being written).
QString variantsExport(const Product& product, const QHash<QString, Product>& byId);

// The whole files. Without the right to see costs the cost column is empty.
QByteArray templateCsv(const QList<Product>& products, bool withCost);
QByteArray exportCsv(const QList<Product>& products, bool wholesale, bool withCost);

// Records of a CSV text (quotes, CR, LF and CRLF as record ends); a final
// record end adds no empty record.
QList<QStringList> parseCsv(const QString& text);
// The raw cell with the export's formula guard taken off, trimmed.
QString cleanCell(const QString& raw);
// A number cell: trimmed, commas dropped (thousands separators), a finite
// decimal; none for anything else.
std::optional<double> numberCell(const QString& cell);
bool truthyCell(const QString& cell);

// The records of a picked file. Throws AppError (format): an .xlsx file,
// text that is not UTF-8, or fewer than two records.
QList<QStringList> readImportFile(const QByteArray& bytes, const QString& fileName);

}  // namespace product_csv

// The variant setup read from one variants_json cell.
struct ImportedVariantConfig {
    bool provided = false;  // only a provided setup replaces the product's
    VariantConfig variants{};
    bool hasUnmatchedComponents = false;
};

// The catalogue as it stood when an import began, with its lookup maps
// (trimmed, lower-cased keys; a later product wins a shared key).
struct ImportCatalogue {
    QList<Product> products{};
    QHash<QString, qsizetype> byBarcode{};
    QHash<QString, qsizetype> bySku{};
    // The first product in list order of each SKU: a record's own SKU matches
    // that one, a component's SKU the later one as above.
    QHash<QString, qsizetype> bySkuFirst{};
    QHash<QString, qsizetype> byId{};
    QHash<QString, qsizetype> byName{};

    explicit ImportCatalogue(QList<Product> list = {});
    // Barcode, then SKU (first in list order), then name.
    std::optional<Product> match(const QString& barcode, const QString& sku, const QString& name) const;
    std::optional<Product> componentFor(const QVariantMap& option) const;
};

ImportedVariantConfig importedVariantConfigFromJson(const QString& cell, const ImportCatalogue& catalogue);

enum class DuplicateMode { skip, update };

// One import, run a few records at a time so the screen can show progress and
// cancel between steps. Needs "inventory.import_products" to start, and
// "inventory.add_product" / "inventory.edit_product" for the records it
// creates / updates (a record without the right is skipped with a message).
// Products are saved straight through the repository; the caller reloads the
// catalogue once when the run ends.
class ProductImportRun {
public:
    struct Summary {
        int created = 0;
        int updated = 0;
        int skipped = 0;
        QStringList rowMessages{};
        bool unmatchedComponents = false;
        bool cancelled = false;
        QString text() const;
    };
    struct Options {
        DuplicateMode mode = DuplicateMode::skip;
        bool wholesale = false;
        // Local image files the user confirmed; any other local path in
        // image_path is dropped. https addresses are always taken.
        QSet<QString> confirmedImageFiles{};
    };

    // Throws AppError when the user may not import.
    ProductImportRun(ProductRepository& repository, const PermissionChecker* user, QList<QStringList> records,
                     QList<Product> catalogue, Options options);

    // "Preview: 3 rows found. Update existing products when SKU/barcode/name matches?"
    static QString previewText(const QList<QStringList>& records);
    // The local files named in image_path cells (neither empty nor a web
    // address), for the one confirmation before the run.
    static QStringList localImageFiles(const QList<QStringList>& records);

    int totalRows() const { return int(records_.size()) - 1; }
    int doneRows() const { return next_ - 1; }
    bool isDone() const { return next_ >= records_.size() || summary_.cancelled; }
    // Handles up to `maxRows` records in one transaction; throws what a save
    // throws (the run then stops: earlier saves stay, the step's included),
    // or what its commit throws (nothing of the step is stored or counted).
    // The repository's hooks hear of each save before its step commits.
    void step(int maxRows);
    void cancel() { summary_.cancelled = true; }
    const Summary& summary() const { return summary_; }

private:
    QString cell(const QStringList& record, const QString& column, int fallback) const;
    void handleRecord(int index);

    ProductRepository& repository_;
    // The saves' statements, prepared at the first step for the whole run.
    std::unique_ptr<ProductRepository::BulkSaves> bulk_;
    bool bulkTried_ = false;
    const PermissionChecker* user_;
    QList<QStringList> records_;
    ImportCatalogue catalogue_;
    Options options_;
    QHash<QString, int> header_;
    qsizetype next_ = 1;
    Summary summary_;
};

}  // namespace qpos
