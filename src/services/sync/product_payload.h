#pragma once

#include <QString>

#include "utils/json_util.h"

namespace qpos {

struct Product;

// The product object the backend receives, in one of its two forms:
// - Change: one product upsert right after a local save ("changes[0].data"):
//   the record without its product type and component lists, the image
//   uploaded with it, every flag a JSON boolean, and the variants with their
//   component links;
// - MasterData: one entry of the whole-catalogue push: every column of the
//   record, `track_expiry_date` kept as 1 or 0, the variants with the
//   product id and their image path, no image upload.
// Both carry `image_url` and `image_reference` (the stored image path), the
// variants in the product's option order, and `store_code` "MAIN" where the
// form has it.
namespace ProductPayload {

enum class Form { Change, MasterData };

JsonFields build(const Product& product, Form form);

// The largest image uploaded with a product (3 MiB).
inline constexpr qint64 kMaxImageBytes = 3145728;

// The upload fields of a product image: `image_file_name`, `image_mime_type`
// "image/jpeg" and `image_base64`, for a file inside the application-data
// folder of at most kMaxImageBytes. None for an empty path, a web address, a
// file elsewhere, a missing or larger file (a read failure is a debug line).
JsonFields imageFields(const QString& path);

// Sets `key` where the object has it (keeping its place), else appends it.
void setField(JsonFields& fields, const QString& key, const QVariant& value);

}  // namespace ProductPayload

}  // namespace qpos
