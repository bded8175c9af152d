/*
 * Turns a product record into an ordered list of named JSON values for the sync requests. The
 * record's columns are copied first; later steps then overwrite or append fields through the same
 * setter, so a later value wins while a key keeps its first position. Image data is read from disk
 * only for a single product change, and a picture that cannot be used leaves its fields out
 * instead of failing the product. The variants are built last, as nested lists of the same kind.
 */
#include "services/sync/product_payload.h"

#include <QFile>
#include <QFileInfo>

#include "models/product.h"
#include "repositories/product_image_store.h"
#include "utils/log_categories.h"

namespace qpos::ProductPayload {

namespace {

// Flags that the record's map holds as numbers and that go out as true or false. A new flag column
// has to be added here, otherwise it keeps the form the map gives it.
const QStringList& changeBooleans() {
    static const QStringList keys{
        "is_weighted_item",       "requires_quantity_input", "has_variants",    "track_variant_quantity",
        "track_stock_quantity",   "is_coffee_item",          "is_laundry_item", "is_serialized_item",
        "serial_number_required", "track_expiry_date",       "is_active"};
    return keys;
}

bool isWebAddress(const QString& path) {
    const QString lowered = path.trimmed().toLower();
    return lowered.startsWith(QLatin1String("http://")) || lowered.startsWith(QLatin1String("https://"));
}

// A product without a path and one with an empty path both give the nullptr value, so the receiver
// sees a single form of "no image".
QVariant imagePathValue(const Product& p) {
    if (!p.imagePath || p.imagePath->isEmpty()) return QVariant::fromValue(nullptr);
    return *p.imagePath;
}

}  // namespace

// Keys should stay unique in the list: appending a column a second time would put the same name
// twice into one object. The search is linear and case-sensitive.
void setField(JsonFields& fields, const QString& key, const QVariant& value) {
    for (auto& [name, current] : fields) {
        if (name == key) {
            current = value;
            return;
        }
    }
    fields.append({key, value});
}

JsonFields imageFields(const QString& path) {
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty() || isWebAddress(trimmed)) return {};
    try {
        const QFileInfo info(trimmed);
        if (!info.exists() || !info.isFile()) return {};
        // Only the application's own media is ever read for an upload.
        if (!ProductImageStore::isInsideAppData(trimmed)) return {};
        // Checked before opening, so a huge file is never loaded. A file of exactly 3145728 bytes
        // passes and becomes 4194304 base64 characters; one byte more gives no image fields.
        if (info.size() > kMaxImageBytes) return {};
        // The canonical path has symbolic links and ".." resolved, so the real file is what gets
        // opened.
        QFile file(info.canonicalFilePath());
        if (!file.open(QIODevice::ReadOnly)) {
            qCDebug(lcSync).noquote() << "Product image payload skipped: " + file.errorString();
            return {};
        }
        // Read at most one byte past the cap, in case the file grew.
        const QByteArray bytes = file.read(kMaxImageBytes + 1);
        if (bytes.size() > kMaxImageBytes) return {};
        return {{QStringLiteral("image_file_name"), info.fileName()},
                {QStringLiteral("image_mime_type"), QStringLiteral("image/jpeg")},
                {QStringLiteral("image_base64"), QString::fromLatin1(bytes.toBase64())}};
    } catch (const std::exception& e) {
        qCDebug(lcSync).noquote() << "Product image payload skipped: " + QString::fromUtf8(e.what());
        return {};
    }
}

JsonFields build(const Product& p, Form form) {
    const bool change = form == Form::Change;
    const QVariantMap map = p.toMap();
    JsonFields out;
    out.reserve(map.size() + 20);
    for (const QString& column : Product::columns()) {
        // These columns are left out of a single change; the component links travel inside each
        // variant instead, as component_product_id and component_qty.
        if (change &&
            (column == QLatin1String("product_type") || column == QLatin1String("variant_component_product_ids") ||
             column == QLatin1String("variant_component_quantities")))
            continue;
        out.append({column, map.value(column)});
    }
    const QVariant image = imagePathValue(p);
    // Both names carry the stored path itself, even where the image bytes are sent as well.
    setField(out, QStringLiteral("image_url"), image);
    setField(out, QStringLiteral("image_reference"), image);
    if (change && p.imagePath)
        for (const auto& field : imageFields(*p.imagePath)) setField(out, field.first, field.second);

    for (const QString& key : changeBooleans()) {
        // The catalogue form keeps the 1 or 0 already copied from the columns.
        if (!change && key == QLatin1String("track_expiry_date")) continue;
        setField(out, key, map.value(key).toInt() != 0);
    }
    // Overwrites amounts that may remain in the record from a time when the product was a coffee
    // item, so the change does not send them.
    if (change && !p.isCoffeeItem) {
        setField(out, QStringLiteral("coffee_grams_per_unit"), 0);
        setField(out, QStringLiteral("milk_ml_per_unit"), 0);
        setField(out, QStringLiteral("cups_per_unit"), 0);
    }
    // The stored number of days, not raised to 0 here.
    setField(out, QStringLiteral("default_warranty_days"), p.defaultWarrantyDays);
    setField(out, QStringLiteral("warranty_type"), p.warrantyType);
    setField(out, QStringLiteral("model_number"), p.modelNumber);
    if (!change) setField(out, QStringLiteral("is_active"), p.isActive);

    QVariantList variants;
    variants.reserve(p.variantOptions.size());
    for (const QString& option : p.variantOptions) {
        const double price = p.variantPrices.value(option, 0.0);
        // A pointer tells a stored 0 from no entry. With a product stock of 12, a variant stored
        // at 0 sends 0, while a variant without an entry sends 12.
        const double* stock = p.variantStocks.find(option);
        const QString group = p.variantGroupFor(option);
        JsonFields v;
        if (!change) v.append({QStringLiteral("product_id"), p.id});
        v.append({QStringLiteral("name"), option});
        // The variant's price goes out under both names, and is 0 when the option has none.
        v.append({QStringLiteral("price"), price});
        v.append({QStringLiteral("add_on_price"), price});
        v.append({QStringLiteral("stock_qty"), stock ? *stock : p.stockQty});
        // One group name under three keys; the selection mode and the required flag below are
        // looked up by that group, so options of one group share them.
        v.append({QStringLiteral("group"), group});
        v.append({QStringLiteral("group_name"), group});
        v.append({QStringLiteral("variant_group"), group});
        v.append({QStringLiteral("selection_mode"), p.selectionModeForGroup(group)});
        v.append({QStringLiteral("is_required"), p.isGroupRequired(group)});
        const QString image = p.variantImagePaths.value(option);
        v.append({QStringLiteral("image_url"), image});
        if (change) {
            const QString* component = p.variantComponentProductIds.find(option);
            // A variant without a linked component sends the nullptr value here, yet still carries
            // a quantity, 1 by default.
            v.append({QStringLiteral("component_product_id"),
                      component ? QVariant(*component) : QVariant::fromValue(nullptr)});
            v.append({QStringLiteral("component_qty"), p.variantComponentQuantities.value(option, 1.0)});
        } else {
            v.append({QStringLiteral("image_path"), image});
        }
        v.append({QStringLiteral("is_active"), true});
        // The ordered field list is wrapped as it is, which keeps the order of a variant's keys.
        variants.append(QVariant::fromValue(v));
    }
    setField(out, QStringLiteral("variants"), variants);
    if (change) setField(out, QStringLiteral("store_code"), QStringLiteral("MAIN"));
    return out;
}

}  // namespace qpos::ProductPayload
