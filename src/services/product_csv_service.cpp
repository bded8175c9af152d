/*
 * Turns products into CSV files and CSV files back into saved products. On the way out,
 * templateCsv() and exportCsv() build records whose last cell holds the variants as JSON. On the
 * way in, readImportFile() yields records with the header first, ImportCatalogue indexes the known
 * products for matching, and ProductImportRun saves the rows in steps. Columns are found by header
 * name, with fixed positions as a fallback for some, so the template's column order is part of the
 * import. Cells pass through cleanCell() before they are used.
 */
#include "services/product_csv_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringDecoder>
#include <cmath>
#include <exception>

#include "local_db/app_database.h"
#include "repositories/permission_checker.h"
#include "repositories/product_repository.h"
#include "utils/app_error.h"
#include "utils/app_formatters.h"
#include "utils/csv_text.h"
#include "utils/json_util.h"
#include "utils/number_text.h"

namespace qpos {

namespace {

const QString kYes = QStringLiteral("yes");
const QString kNo = QStringLiteral("no");

QString yesNo(bool flag) { return flag ? kYes : kNo; }
QString qty(double value) { return AppFormatters::quantity(value); }
QString text(const QString& value) { return guardCsvText(value); }

// Trimming of the import: Unicode white space and the byte-order mark.
QString trimAll(const QString& value) {
    qsizetype start = 0;
    qsizetype end = value.size();
    // isSpace() does not cover U+FEFF, so the mark is named here; left in place it would keep the
    // first header cell from matching its column name.
    auto blank = [](QChar c) { return c.isSpace() || c == QChar(0xFEFF); };
    while (start < end && blank(value.at(start))) ++start;
    while (end > start && blank(value.at(end - 1))) --end;
    return value.mid(start, end - start);
}

// A number of the variants JSON: a non-finite value is written as 0.0.
QVariant jsonNumber(double value) { return std::isfinite(value) ? value : 0.0; }

QHash<QString, Product> byIdMap(const QList<Product>& products) {
    QHash<QString, Product> map;
    map.reserve(products.size());
    // Of two products with the same id the later one stays.
    for (const Product& p : products) map.insert(p.id, p);
    return map;
}

QByteArray joinRecords(const QList<QStringList>& records) {
    QStringList lines;
    lines.reserve(records.size());
    for (const QStringList& record : records) lines << product_csv::csvLine(record);
    // No line break follows the last record; parseCsv() closes an open record at the end of its
    // input.
    return lines.join(QLatin1Char('\n')).toUtf8();
}

// The text of a JSON entry: numbers as decimal text, booleans as words; the
// fallback when missing or null.
QString entryText(const QJsonObject& object, const QString& key, const QString& fallback = {}) {
    const QJsonValue v = object.value(key);
    if (v.isUndefined() || v.isNull()) return fallback;
    if (v.isString()) return v.toString();
    if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.isDouble()) return numberText(v.toDouble());
    // An array or object found where text is expected is kept as compact JSON.
    return QString::fromUtf8(QJsonDocument(v.isArray() ? QJsonDocument(v.toArray()) : QJsonDocument(v.toObject()))
                                 .toJson(QJsonDocument::Compact));
}
bool missing(const QJsonObject& object, const QString& key) {
    const QJsonValue v = object.value(key);
    return v.isUndefined() || v.isNull();
}
double toDouble(const QJsonValue& v) {
    if (v.isDouble()) return std::isfinite(v.toDouble()) ? v.toDouble() : 0.0;
    QString t;
    if (v.isString())
        t = v.toString();
    else if (v.isBool())
        t = v.toBool() ? QStringLiteral("true") : QString();
    // Commas count as grouping marks, so the text "1,250.50" is read as 1250.5. Text that is no
    // number, or not a finite one, gives 0.0.
    t.remove(QLatin1Char(','));
    const auto parsed = parseDecimal(t);
    return parsed && std::isfinite(*parsed) ? *parsed : 0.0;
}

}  // namespace

namespace product_csv {

QString csvLine(const QStringList& cells) {
    QStringList quoted;
    quoted.reserve(cells.size());
    for (const QString& c : cells) quoted << quoteCsvCell(c);
    return quoted.join(QLatin1Char(','));
}

QString templateFileName(const QDate& localDate) {
    return QStringLiteral("product_import_template_") + localDate.toString(Qt::ISODate) + QStringLiteral(".csv");
}
QString exportFileName(const QDate& localDate) {
    return QStringLiteral("products_export_") + localDate.toString(Qt::ISODate) + QStringLiteral(".csv");
}

const QStringList& templateHeader() {
    // The order is a contract with two other places: templateCsv() writes its cells in it, and
    // handleRecord() falls back to these positions when a header name is absent, such as 7 for
    // retail_price and 13 for is_laundry_item. A new column in the middle would shift both.
    static const QStringList header{"sku",
                                    "barcode",
                                    "name",
                                    "category",
                                    "brand",
                                    "unit",
                                    "cost_price",
                                    "retail_price",
                                    "stock_qty",
                                    "low_stock_level",
                                    "wholesale_price",
                                    "wholesale_min_qty",
                                    "is_coffee_item",
                                    "is_laundry_item",
                                    "kitchen_category",
                                    "service_type",
                                    "variants_json"};
    return header;
}

// The wholesale pair sits in the middle, so stock_qty is at position 8 without it and at 10 with
// it. The import copes because it looks for the header name before it uses a position. exportCsv()
// has to be given the same flag for its cells.
QStringList exportHeader(bool wholesale) {
    QStringList header{"sku", "barcode", "name", "category", "brand", "unit", "cost_price", "retail_price"};
    if (wholesale)
        header << "wholesale_price"
               << "wholesale_min_qty";
    header << "stock_qty"
           << "low_stock_level"
           << "status"
           << "is_coffee_item"
           << "is_laundry_item"
           << "track_stock_quantity"
           << "track_variant_quantity"
           << "requires_quantity_input"
           << "is_weighted_item"
           << "image_path"
           << "variants_json";
    return header;
}

// The variants_json cell: compact JSON, members in this order, numbers always
// with a decimal part, characters outside ASCII as they are.
QString variantsExport(const Product& product, const QHash<QString, Product>& byId) {
    QVariantList options;
    options.reserve(product.variantOptions.size());
    for (const QString& option : product.variantOptions) {
        const QString group = product.variantGroupFor(option);
        const QString componentId = product.variantComponentProductIds.value(option);
        const auto component = byId.constFind(componentId);
        // When the component is not among the given products its id is still written, the option's
        // own name stands in for the component name, and sku and barcode stay empty.
        const bool found = !componentId.isEmpty() && component != byId.constEnd();
        const double stock = product.variantStocks.value(option, 0.0);
        // For a component option qty is how much of the component one choice uses; for the others
        // it repeats the stock. The import reads qty first and stock_qty only when qty is missing.
        const double q = product.isProductComponentOption(option) ? product.componentQtyForVariant(option) : stock;
        options << QVariant::fromValue(
            JsonFields{{QStringLiteral("name"), option},
                       {QStringLiteral("group"), group},
                       {QStringLiteral("selection_mode"), product.selectionModeForGroup(group)},
                       {QStringLiteral("required"), product.isGroupRequired(group)},
                       {QStringLiteral("add_on_price"), jsonNumber(product.variantPrices.value(option, 0.0))},
                       {QStringLiteral("qty"), jsonNumber(q)},
                       {QStringLiteral("stock_qty"), jsonNumber(stock)},
                       {QStringLiteral("image_path"), product.variantImagePaths.value(option)},
                       {QStringLiteral("component_product_id"), componentId},
                       {QStringLiteral("component_product_name"), found ? component->name : option},
                       {QStringLiteral("component_sku"), found ? component->sku : QString()},
                       {QStringLiteral("component_barcode"), found ? component->barcode : QString()}});
    }
    return writeOrdered(JsonFields{{QStringLiteral("has_variants"), product.hasVariants},
                                   {QStringLiteral("track_variant_quantity"), product.trackVariantQuantity},
                                   {QStringLiteral("variants"), options}});
}

QByteArray templateCsv(const QList<Product>& products, bool withCost) {
    // Components are looked up in the exported list itself, so a component left out of products is
    // written as not found.
    const auto byId = byIdMap(products);
    QList<QStringList> records;
    records.reserve(products.size() + 1);
    records << templateHeader();
    for (const Product& p : products) {
        // Wholesale values of zero and flags that are off become blank cells. The import reads
        // them back accordingly: a blank wholesale cell keeps the stored value, and a blank coffee
        // or laundry cell means no.
        records << QStringList{text(p.sku),
                               text(p.barcode),
                               text(p.name),
                               text(p.categoryName),
                               text(p.brandName),
                               text(p.unit),
                               withCost ? qty(p.costPrice) : QString(),
                               qty(p.sellingPrice),
                               qty(p.stockQty),
                               qty(p.lowStockLevel),
                               p.wholesalePrice > 0 ? qty(p.wholesalePrice) : QString(),
                               p.wholesaleMinQty > 0 ? qty(p.wholesaleMinQty) : QString(),
                               p.isCoffeeItem ? kYes : QString(),
                               p.isLaundryItem ? kYes : QString(),
                               QString(),
                               p.isLaundryItem ? QStringLiteral("per_kilo") : QString(),
                               variantsExport(p, byId)};
    }
    return joinRecords(records);
}

QByteArray exportCsv(const QList<Product>& products, bool wholesale, bool withCost) {
    const auto byId = byIdMap(products);
    QList<QStringList> records;
    records.reserve(products.size() + 1);
    records << exportHeader(wholesale);
    for (const Product& p : products) {
        QStringList r{text(p.sku),
                      text(p.barcode),
                      text(p.name),
                      text(p.categoryName),
                      text(p.brandName),
                      text(p.unit),
                      withCost ? qty(p.costPrice) : QString(),
                      qty(p.sellingPrice)};
        // Added under the same flag as in exportHeader(); otherwise every later cell would stand
        // under the wrong heading.
        if (wholesale) r << qty(p.wholesalePrice) << qty(p.wholesaleMinQty);
        r << qty(p.stockQty) << qty(p.lowStockLevel)
          << (p.isActive ? QStringLiteral("active") : QStringLiteral("inactive")) << yesNo(p.isCoffeeItem)
          << yesNo(p.isLaundryItem) << yesNo(p.trackStockQuantity) << yesNo(p.trackVariantQuantity)
          << yesNo(p.requiresQuantityInput) << yesNo(p.isWeightedItem) << text(p.imagePath.value_or(QString()))
          << variantsExport(p, byId);
        records << r;
    }
    return joinRecords(records);
}

// Reads character by character with one state, inside or outside quotes. The line a,"x ""y"", z"
// gives two fields: a, and x "y", z. Fields are returned untrimmed, and a blank line gives a
// record with one empty field, which handleRecord() later passes over.
QList<QStringList> parseCsv(const QString& input) {
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool inQuotes = false;
    const qsizetype n = input.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = input.at(i);
        // Inside quotes commas and line breaks are plain text, so one record may span several
        // lines. A quote that is not closed takes in the rest of the input.
        if (inQuotes) {
            if (c == u'"') {
                // A doubled quote stands for one quote character; the second is stepped over so
                // that it does not close the field.
                if (i + 1 < n && input.at(i + 1) == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        // A quote opens a quoted part even in the middle of a field: ab"c,d" is read as the one
        // field abc,d.
        if (c == u'"') {
            inQuotes = true;
        } else if (c == u',') {
            record << field;
            field.clear();
        } else if (c == u'\n' || c == u'\r') {
            record << field;
            field.clear();
            records << record;
            record.clear();
            // The line feed of a CR LF pair is stepped over, or each such line end would add a
            // blank record.
            if (c == u'\r' && i + 1 < n && input.at(i + 1) == u'\n') ++i;
        } else {
            field += c;
        }
    }
    // Closes a last record that has no line break. The second test matters for input ending in a
    // comma, where the field is empty but the record is not: "a," gives two fields.
    if (!field.isEmpty() || !record.isEmpty()) {
        record << field;
        records << record;
    }
    return records;
}

QString cleanCell(const QString& raw) {
    // Takes off an apostrophe only when it shields a character that a spreadsheet could take for
    // the start of a formula: '=A1 becomes =A1 and '-5 becomes -5, while 'abc keeps its
    // apostrophe. The test comes before trimming, so the apostrophe has to be the very first
    // character.
    if (raw.size() >= 2 && raw.front() == u'\'') {
        const QChar next = raw.at(1);
        if (next == u'=' || next == u'+' || next == u'-' || next == u'@' || next == u'\t' || next == u'\r')
            return trimAll(raw.mid(1));
    }
    return trimAll(raw);
}

std::optional<double> numberCell(const QString& cell) {
    QString t = trimAll(cell);
    // Every comma is dropped as a grouping mark: "1,250.50" gives 1250.5, and "1,5" gives 15. An
    // empty result means blank or unreadable, which lets callers tell a missing number from a
    // written 0.
    t.remove(QLatin1Char(','));
    if (t.isEmpty()) return std::nullopt;
    const auto parsed = parseDecimal(t);
    if (!parsed || !std::isfinite(*parsed)) return std::nullopt;
    return parsed;
}

bool truthyCell(const QString& cell) {
    const QString t = trimAll(cell).toLower();
    // Anything else, a blank cell included, counts as no; callers that must tell blank from no
    // test for it first, as flagOr does in handleRecord().
    return t == QLatin1String("yes") || t == QLatin1String("true") || t == QLatin1String("1");
}

QList<QStringList> readImportFile(const QByteArray& bytes, const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // The text after the last dot, in lower case, so "Items.XLSX" is recognised; a name without a
    // dot has no extension and is read as CSV.
    const QString extension = dot >= 0 ? fileName.mid(dot + 1).toLower() : QString();
    if (extension == QLatin1String("xlsx"))
        throw AppError::format(
            QStringLiteral("XLSX preview is not enabled in this offline build yet. Please save the template as CSV."));
    // Stateless makes a character cut off at the end of the bytes an error instead of holding it
    // back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The type has to be QString: decode() returns a lazy object, and the conversion that sets the
    // error flag tested below takes place in this assignment.
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) throw AppError::format(QStringLiteral("The file is not UTF-8 text."));
    QList<QStringList> records = parseCsv(text);
    // The header is the first record, so at least two are needed for one product row.
    if (records.size() < 2) throw AppError::format(QStringLiteral("CSV has no product rows."));
    return records;
}

}  // namespace product_csv

// ---- catalogue maps ---------------------------------------------------------------

ImportCatalogue::ImportCatalogue(QList<Product> list) : products(std::move(list)) {
    // The maps hold positions in products, not copies, so the list must keep its order once they
    // are built. Barcodes, SKUs and names are keyed trimmed and in lower case, ids exactly as they
    // are.
    for (qsizetype i = 0; i < products.size(); ++i) {
        const Product& p = products.at(i);
        const QString barcode = p.barcode.trimmed().toLower();
        const QString sku = p.sku.trimmed().toLower();
        if (!barcode.isEmpty()) byBarcode.insert(barcode, i);
        if (!sku.isEmpty()) {
            bySku.insert(sku, i);
            // bySku ends with the last product of a repeated SKU and bySkuFirst keeps the first:
            // with one SKU at positions 3 and 7, bySku gives 7 and bySkuFirst gives 3.
            // componentFor() uses the former, match() the latter.
            if (!bySkuFirst.contains(sku)) bySkuFirst.insert(sku, i);
        }
        byId.insert(p.id, i);
        byName.insert(p.name.trimmed().toLower(), i);
    }
}

std::optional<Product> ImportCatalogue::match(const QString& barcode, const QString& sku, const QString& name) const {
    // Barcode, SKU and name are tried in this order, and a key that finds nothing passes on to the
    // next, so a row with a new barcode can still match by its name. The caller passes trimmed
    // text; only the case is levelled here.
    if (!barcode.isEmpty())
        if (auto it = byBarcode.constFind(barcode.toLower()); it != byBarcode.constEnd()) return products.at(*it);
    if (!sku.isEmpty())
        if (auto it = bySkuFirst.constFind(sku.toLower()); it != bySkuFirst.constEnd()) return products.at(*it);
    if (auto it = byName.constFind(name.toLower()); it != byName.constEnd()) return products.at(*it);
    return std::nullopt;
}

std::optional<Product> ImportCatalogue::componentFor(const QVariantMap& map) const {
    // Converted to JSON so that entryText() can turn numbers and nulls into text in the same way
    // as for a parsed cell.
    const QJsonObject option = QJsonObject::fromVariantMap(map);
    const QString id = entryText(option, QStringLiteral("component_product_id")).trimmed();
    // An id that is not in the catalogue does not end the search, so variants exported from one
    // database can find their components in another by barcode, SKU or name.
    if (!id.isEmpty())
        if (auto it = byId.constFind(id); it != byId.constEnd()) return products.at(*it);
    const QString barcode = entryText(option, QStringLiteral("component_barcode")).trimmed().toLower();
    if (!barcode.isEmpty())
        if (auto it = byBarcode.constFind(barcode); it != byBarcode.constEnd()) return products.at(*it);
    const QString sku = entryText(option, QStringLiteral("component_sku")).trimmed().toLower();
    if (!sku.isEmpty())
        if (auto it = bySku.constFind(sku); it != bySku.constEnd()) return products.at(*it);
    // The option's own name is used only when component_product_name is missing or null. An empty
    // text there counts as given and leaves nothing to look up.
    const QString name = (missing(option, QStringLiteral("component_product_name"))
                              ? entryText(option, QStringLiteral("name"))
                              : entryText(option, QStringLiteral("component_product_name")))
                             .trimmed()
                             .toLower();
    if (!name.isEmpty())
        if (auto it = byName.constFind(name); it != byName.constEnd()) return products.at(*it);
    return std::nullopt;
}

ImportedVariantConfig importedVariantConfigFromJson(const QString& cell, const ImportCatalogue& catalogue) {
    const QString trimmed = cell.trimmed();
    if (trimmed.isEmpty()) return {};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(trimmed.toUtf8(), &error);
    // Returned before provided is set, as for a blank cell, so handleRecord() leaves the product's
    // variants as they are when the JSON cannot be read.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return {};
    ImportedVariantConfig imported;
    // Set for any readable object, even one without options. handleRecord() then applies an empty
    // configuration, which is different from a blank cell.
    imported.provided = true;
    VariantConfig& config = imported.variants;
    const QJsonValue variants = doc.object().value(QStringLiteral("variants"));
    if (!variants.isArray()) return imported;
    for (const QJsonValue& element : variants.toArray()) {
        if (!element.isObject()) continue;
        const QJsonObject o = element.toObject();
        const QString name = entryText(o, QStringLiteral("name")).trimmed();
        // The name is the key for prices, stocks and components, so an entry without one is passed
        // over.
        if (name.isEmpty()) continue;
        QString group = entryText(o, QStringLiteral("group"), QStringLiteral("Options")).trimmed();
        // The default above covers only a missing group; this one covers a group that is present
        // but blank.
        if (group.isEmpty()) group = QStringLiteral("Options");
        QString mode = entryText(o, QStringLiteral("selection_mode"), variant_mode::kSingle).trimmed().toLower();
        // A mode that is not one of the known ones is treated as single, so misspelt text in the
        // cell does not reach the product.
        if (mode != variant_mode::kMultiple && mode != variant_mode::kProductComponentMultiple &&
            mode != variant_mode::kProductComponent)
            mode = variant_mode::kSingle;
        config.options << name;
        config.groups.insert(name, group);
        // Mode and required are kept per group, so the last option read decides for its whole
        // group: if the first says required and the second does not, the group ends up not
        // required.
        config.selectionModes.insert(group, mode);
        config.requiredGroups.insert(group, product_csv::truthyCell(entryText(o, QStringLiteral("required"))));
        // "price" is accepted as another name for the add-on price, but only when add_on_price is
        // missing or null; a written 0 is kept.
        config.prices.insert(
            name, toDouble(missing(o, QStringLiteral("add_on_price")) ? o.value(QStringLiteral("price"))
                                                                      : o.value(QStringLiteral("add_on_price"))));
        const double quantity = toDouble(missing(o, QStringLiteral("qty")) ? o.value(QStringLiteral("stock_qty"))
                                                                           : o.value(QStringLiteral("qty")));
        // What quantity means depends on the mode: the amount of the linked product for a
        // component option, the option's own stock otherwise.
        if (mode.startsWith(variant_mode::kProductComponent)) {
            if (const auto component = catalogue.componentFor(o.toVariantMap())) {
                config.componentProductIds.insert(name, component->id);
                // A component amount of zero or less becomes 1, so a matched option uses at least
                // something of its component; 0.5 stays 0.5.
                config.componentQuantities.insert(name, quantity > 0 ? quantity : 1.0);
            } else {
                // The option itself stays in the configuration without a link, and the flag leads
                // to the closing sentence of Summary::text().
                imported.hasUnmatchedComponents = true;
            }
        } else {
            config.stocks.insert(name, quantity);
        }
        const QString image = entryText(o, QStringLiteral("image_path")).trimmed();
        if (!image.isEmpty()) config.imagePaths.insert(name, image);
    }
    return imported;
}

// ---- the import run ------------------------------------------------------------------

QString ProductImportRun::Summary::text() const {
    QString out =
        QStringLiteral("Import complete. Created %1, updated %2, skipped %3.").arg(created).arg(updated).arg(skipped);
    // Only the first three row messages are shown, to keep the text short after a file with many
    // skipped rows; the counts still cover them all.
    if (!rowMessages.isEmpty()) out += QLatin1Char(' ') + rowMessages.mid(0, 3).join(QLatin1Char(' '));
    if (unmatchedComponents)
        out += QStringLiteral(" Some product components could not be matched. Please review variants.");
    return out;
}

ProductImportRun::ProductImportRun(ProductRepository& repository, const PermissionChecker* user,
                                   QList<QStringList> records, QList<Product> catalogue, Options options)
    : repository_(repository),
      user_(user),
      records_(std::move(records)),
      catalogue_(std::move(catalogue)),
      options_(std::move(options)) {
    // Thrown from the constructor, so no run exists without the import permission. The pointer is
    // kept and asked again for each record, so the checker has to outlive the run.
    if (!user_ || !user_->can(permission_keys::kImportProducts))
        throw AppError::plain(QStringLiteral("You do not have permission to import products."));
    if (!records_.isEmpty()) {
        const QStringList& header = records_.front();
        // Names are levelled in the same way as a lookup expects them, so " SKU " is found as
        // "sku". If a heading occurs twice, the later column is used.
        for (int i = 0; i < header.size(); ++i) header_.insert(trimAll(header.at(i)).toLower(), i);
    }
}

QString ProductImportRun::previewText(const QList<QStringList>& records) {
    // The header record is not counted, and an empty list gives 0 instead of -1.
    return QStringLiteral("Preview: %1 rows found. Update existing products when SKU/barcode/name matches?")
        .arg(qMax<qsizetype>(0, records.size() - 1));
}

QStringList ProductImportRun::localImageFiles(const QList<QStringList>& records) {
    QStringList files;
    if (records.isEmpty()) return files;
    int column = -1;
    for (int i = 0; i < records.front().size(); ++i)
        if (trimAll(records.front().at(i)).toLower() == QLatin1String("image_path")) column = i;
    if (column < 0) return files;
    for (qsizetype r = 1; r < records.size(); ++r) {
        // Read through cleanCell() as in handleRecord(), because the confirmed paths are later
        // compared with the cell as exact text. A record too short to have the column gives no
        // path.
        const QString path =
            column < records.at(r).size() ? product_csv::cleanCell(records.at(r).at(column)) : QString();
        if (path.isEmpty() || path.startsWith(QLatin1String("https://")) || path.startsWith(QLatin1String("http://")))
            continue;
        // A picture shared by several rows is listed once, at its first appearance.
        if (!files.contains(path)) files << path;
    }
    return files;
}

QString ProductImportRun::cell(const QStringList& record, const QString& column, int fallback) const {
    // The fallback position is used only when the header lacks the name: without a "unit" heading,
    // position 5 is read. With -1 the column is optional and gives an empty text, as does a record
    // shorter than the position.
    const int position = header_.value(column, fallback);
    if (position < 0 || position >= record.size()) return {};
    return product_csv::cleanCell(record.at(position));
}

void ProductImportRun::step(int maxRows) {
    // The records of one step share one transaction, so a file costs a commit
    // (and its disk sync) per step rather than per record. Each save nests as a
    // savepoint: a failing record takes back only its own writes, and the
    // records before it are committed before its failure is passed on.
    const Summary before = summary_;
    // Holds a record's exception while the transaction callback returns normally; letting it
    // escape from the callback would roll back the records saved before it.
    std::exception_ptr failure;
    if (!bulkTried_) {
        // Set before the attempt, so a failed preparation is not tried again at every step.
        bulkTried_ = true;
        try {
            bulk_ = std::make_unique<ProductRepository::BulkSaves>(repository_);
        } catch (const std::exception&) {
            // The saves then take the repository's own statements.
        }
    }
    try {
        repository_.dependencies().db.transaction([&] {
            for (int handled = 0; handled < maxRows && !isDone(); ++handled) {
                try {
                    // next_ moves on before the record is handled, so a record that throws is not
                    // taken up again by the next step.
                    handleRecord(int(next_++));
                } catch (...) {
                    failure = std::current_exception();
                    return;
                }
            }
        });
    } catch (...) {
        // The commit failed: nothing of this step is stored, so nothing of it counts.
        summary_ = before;
        // With a record failure at hand, that one is thrown below in preference to the commit's
        // own error.
        if (!failure) throw;
    }
    if (failure) std::rethrow_exception(failure);
}

void ProductImportRun::handleRecord(int index) {
    const QStringList& record = records_.at(index);
    // Rows are counted from 1 with the header as row 1, so the first product, at index 1, is
    // reported as "Row 2".
    const int row = index + 1;
    const QString rowPrefix = QStringLiteral("Row %1: ").arg(row);
    // A blank record is neither counted as skipped nor given a message.
    if (std::all_of(record.begin(), record.end(), [](const QString& c) { return product_csv::cleanCell(c).isEmpty(); }))
        return;
    auto skip = [&](const QString& message) {
        summary_.rowMessages << rowPrefix + message;
        ++summary_.skipped;
    };

    const QString sku = cell(record, QStringLiteral("sku"), 0);
    const QString barcode = cell(record, QStringLiteral("barcode"), 1);
    const QString name = cell(record, QStringLiteral("name"), 2);
    QString retailText = cell(record, QStringLiteral("retail_price"), 7);
    // A file that uses selling_price as the heading is read by that name when the first lookup
    // comes back empty.
    if (retailText.isEmpty()) retailText = cell(record, QStringLiteral("selling_price"), 7);
    const auto retail = product_csv::numberCell(retailText);
    // A price of 0 is valid; only a blank or unreadable one causes the skip.
    if (name.isEmpty() || !retail) return skip(QStringLiteral("missing name or valid retail_price."));

    const std::optional<Product> found = catalogue_.match(barcode, sku, name);
    if (found && options_.mode == DuplicateMode::skip) return skip(QStringLiteral("duplicate skipped."));
    // Which right is needed depends on the match, so this can be asked only after the lookup; a
    // run that skips duplicates does not need the right to edit for them.
    if (found ? !user_->can(permission_keys::kEditProduct) : !user_->can(permission_keys::kAddProduct))
        return skip(found ? QStringLiteral("no permission to update products.")
                          : QStringLiteral("no permission to add products."));

    const ImportedVariantConfig variants =
        importedVariantConfigFromJson(cell(record, QStringLiteral("variants_json"), -1), catalogue_);
    if (variants.hasUnmatchedComponents) summary_.unmatchedComponents = true;

    // Starting from the stored product keeps its id and whatever the file has no column for; a new
    // product starts from the defaults.
    Product p = found.value_or(Product{});
    auto numberOr0 = [&](const QString& column, int fallback) {
        return product_csv::numberCell(cell(record, column, fallback)).value_or(0.0);
    };
    auto flagOr = [&](const QString& column, bool existing) {
        // A blank cell or an absent column keeps the existing value, unlike a bare truthyCell(),
        // which would turn the flag off.
        const QString c = cell(record, column, -1);
        return c.isEmpty() ? existing : product_csv::truthyCell(c);
    };
    // From here the plain text columns replace the stored values even when they are blank: a row
    // matched by its name with an empty barcode cell clears the barcode.
    p.name = name;
    p.barcode = barcode;
    p.sku = sku;
    p.categoryName = cell(record, QStringLiteral("category"), 3);
    p.brandName = cell(record, QStringLiteral("brand"), 4);
    const QString unit = cell(record, QStringLiteral("unit"), 5);
    p.unit = unit.isEmpty() ? QStringLiteral("pc") : unit;
    // Without the right to see costs the column is ignored: a stored cost stays.
    if (user_->can(permission_keys::kViewCost)) p.costPrice = numberOr0(QStringLiteral("cost_price"), 6);
    p.sellingPrice = *retail;
    // A blank or unreadable stock cell is stored as 0, also for a product that had stock before.
    p.stockQty = numberOr0(QStringLiteral("stock_qty"), 8);
    p.lowStockLevel = numberOr0(QStringLiteral("low_stock_level"), 9);
    // With wholesale pricing off the stored wholesale prices stay as they are.
    if (options_.wholesale) {
        // Here a blank cell keeps the stored price, because the template leaves it blank when
        // there is none; a written 0 does replace it.
        p.wholesalePrice = product_csv::numberCell(cell(record, QStringLiteral("wholesale_price"), 10))
                               .value_or(found ? found->wholesalePrice : 0.0);
        p.wholesaleMinQty = product_csv::numberCell(cell(record, QStringLiteral("wholesale_min_qty"), 11))
                                .value_or(found ? found->wholesaleMinQty : 0.0);
    }
    // Blank means no for these two flags, since templateCsv() writes only "yes" or nothing for
    // them.
    p.isCoffeeItem = product_csv::truthyCell(cell(record, QStringLiteral("is_coffee_item"), 12));
    p.isLaundryItem = product_csv::truthyCell(cell(record, QStringLiteral("is_laundry_item"), 13));
    // The template has no columns for these four flags, so a file made from it keeps the stored
    // settings, and new products track stock and variant quantities without asking for a quantity
    // or being weighted.
    p.trackStockQuantity = flagOr(QStringLiteral("track_stock_quantity"), found ? found->trackStockQuantity : true);
    p.trackVariantQuantity =
        flagOr(QStringLiteral("track_variant_quantity"), found ? found->trackVariantQuantity : true);
    p.requiresQuantityInput =
        flagOr(QStringLiteral("requires_quantity_input"), found ? found->requiresQuantityInput : false);
    p.isWeightedItem = flagOr(QStringLiteral("is_weighted_item"), found ? found->isWeightedItem : false);

    // Pictures: a web address over https, or a local file the user confirmed.
    QSet<QString> picked;
    // An empty cell, an http address or a local path that was not confirmed leaves the stored
    // picture as it is.
    const QString image = cell(record, QStringLiteral("image_path"), -1);
    if (image.startsWith(QLatin1String("https://"))) {
        p.imagePath = image;
    } else if (!image.isEmpty() && options_.confirmedImageFiles.contains(image)) {
        p.imagePath = image;
        // Only local files are gathered here, to be handed to saveProduct() beside the product;
        // web addresses are not.
        picked.insert(image);
    }

    if (variants.provided) {
        // Option pictures follow the same rule as the product's.
        VariantConfig config = variants.variants;
        // Rebuilt from the parsed configuration, which stays untouched, so an option picture that
        // fails both tests is left out while its option is kept.
        config.imagePaths.clear();
        for (const auto& [option, path] : variants.variants.imagePaths) {
            if (path.startsWith(QLatin1String("https://"))) {
                config.imagePaths.insert(option, path);
            } else if (options_.confirmedImageFiles.contains(path)) {
                config.imagePaths.insert(option, path);
                picked.insert(path);
            }
        }
        // The last argument is false when the JSON held no usable option, for example {"variants":
        // []}.
        p = applyVariantConfig(p, config, !config.options.isEmpty());
    }
    // Checked once the variants have been applied, so that their texts are part of the check, and
    // before the save, so that a refused row writes nothing.
    if (const QString problem = p.variantTextProblem(); !problem.isEmpty()) return skip(problem);

    // Saved before it is counted: if this throws, neither counter moves and step() passes the
    // failure on.
    repository_.saveProduct(p, {}, picked);
    if (found)
        ++summary_.updated;
    else
        ++summary_.created;
}

}  // namespace qpos
