/*
 * Defines what a backup contains and how its values cross between SQLite and JSON.
 * tablesForBackupType turns a backup type into table names, from fixed lists or from the live
 * schema, and the exporter passes each cell of those tables through toJson. For the way back,
 * fromJson turns JSON into bindable values, while fallbackValue and sqliteDefault supply values
 * for columns. Helpers for names, checksums and the media folders sit beside them. The lists and
 * lookup tables are function-local statics built on first use, so the references handed out stay
 * valid.
 */
#include "services/backup_format.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include "local_db/app_database.h"
#include "local_db/sql_runner.h"
#include "utils/iso_time.h"
#include "utils/lenient.h"

namespace qpos::backup {

namespace {

// Takes the names as Latin-1, so the literals passed in should stay plain ASCII.
QStringList list(std::initializer_list<const char*> names) {
    QStringList out;
    for (const char* n : names) out << QString::fromLatin1(n);
    return out;
}

}  // namespace

// The order carries meaning. fullBackupTables emits known tables in this sequence, and the
// compliance list is cut from it by position. An entry moved across "invoice_series" therefore
// enters or leaves the compliance backup.
const QStringList& fullTableList() {
    static const QStringList tables = list({"users",
                                            "settings",
                                            "categories",
                                            "brands",
                                            "products",
                                            "combo_components",
                                            "customers",
                                            "transactions",
                                            "transaction_items",
                                            "payments",
                                            "cashier_shifts",
                                            "cashier_shift_cash_movements",
                                            "cash_in_records",
                                            "cash_out_records",
                                            "shift_closing_reports",
                                            "cash_drawer_settings",
                                            "cash_drawer_logs",
                                            "stock_movements",
                                            "stock_alert_logs",
                                            "coffee_ingredients",
                                            "coffee_recipes",
                                            "coffee_usage_logs",
                                            "coffee_stock_movements",
                                            "laundry_supplies",
                                            "laundry_recipes",
                                            "laundry_supply_logs",
                                            "laundry_orders",
                                            "laundry_services",
                                            "laundry_sms_settings",
                                            "laundry_sms_logs",
                                            "product_markup_batches",
                                            "product_markup_items",
                                            "invoice_series",
                                            "invoice_series_logs",
                                            "invoice_number_logs",
                                            "roles",
                                            "permissions",
                                            "role_permissions",
                                            "user_permissions",
                                            "approval_logs",
                                            "manager_pins",
                                            "approval_settings",
                                            "user_access_scopes",
                                            "session_control_settings",
                                            "branches",
                                            "terminals",
                                            "device_bindings",
                                            "terminal_status_logs",
                                            "reprint_control_settings",
                                            "invoice_reprints",
                                            "audit_logs",
                                            "audit_retention_settings",
                                            "offline_transactions",
                                            "sync_logs",
                                            "sync_conflicts",
                                            "offline_invoice_reservations",
                                            "offline_audit_logs",
                                            "backup_logs",
                                            "restore_logs",
                                            "backup_schedules",
                                            "backup_destinations",
                                            "compliance_exports",
                                            "export_queue",
                                            "transmission_logs",
                                            "failed_exports",
                                            "inspection_sessions",
                                            "demo_data_sets",
                                            "training_sessions",
                                            "inspection_exports"});
    return tables;
}

bool isKnownTable(const QString& table) {
    // Both calls return the same static list, so the two iterators belong to one container. The
    // set spares a walk through the whole list on each lookup.
    static const QSet<QString> known(fullTableList().cbegin(), fullTableList().cend());
    return known.contains(table);
}

// These strings are compared literally in tablesForBackupType and backupTypeLabel. A type added
// here without a branch in both is treated as a full backup there.
const QStringList& backupTypes() {
    static const QStringList types =
        list({"full_system", "database_only", "inventory_only", "sales_only", "compliance_only", "settings_only"});
    return types;
}

// Left out by fullBackupTables. The fixed list for compliance_only is not filtered by it, so that
// type still carries tables such as sync_logs, and restorableTables adds back those that
// fullTableList names.
const QStringList& excludedTables() {
    static const QStringList tables =
        list({"backup_logs", "restore_logs", "failed_attempt_throttles", "offline_transactions",
              "offline_invoice_reservations", "offline_audit_logs", "sync_logs", "sync_conflicts",
              // The shift repository's own bookkeeping of when the kept
              // shift totals were last counted: it belongs to this file.
              "cashier_shift_totals_epoch", "cashier_shift_kept_totals",
              // Figures kept by triggers beside the rows they sum: a restore's
              // rows keep them up to date here.
              "dashboard_day_sales", "dashboard_stale_days", "dashboard_stale_sales", "dashboard_cost_epoch", "invoice_running_numbers"});
    return tables;
}

// The only metadata rows an export contains. writeBackup makes one SQL placeholder per entry, so a
// key added here is exported without further changes.
const QStringList& sharedMetadataKeys() {
    static const QStringList keys = list({kPinFingerprintSaltKey});
    return keys;
}

// Known tables come first, in the order of fullTableList, then the other tables of the schema by
// name. A newly created table is thus backed up without being listed anywhere; to keep one out, it
// must be named in excludedTables.
QStringList fullBackupTables(SqlRunner& db) {
    QStringList schemaTables;
    // The underscore is a wildcard in LIKE, so it is escaped to match only SQLite's internal
    // names, such as sqlite_sequence.
    for (const QVariantMap& row : db.select(QStringLiteral(
             "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
             "ORDER BY name")))
        schemaTables << row.value(QStringLiteral("name")).toString();
    const QSet<QString> present(schemaTables.cbegin(), schemaTables.cend());
    const QSet<QString> excluded(excludedTables().cbegin(), excludedTables().cend());
    QStringList out;
    for (const QString& t : fullTableList())
        if (present.contains(t) && !excluded.contains(t)) out << t;
    // The exclusion is needed here as well: failed_attempt_throttles, for example, is not a known
    // table and would otherwise come in through the schema.
    for (const QString& t : schemaTables)
        if (!isKnownTable(t) && !excluded.contains(t)) out << t;
    return out;
}

// A superset of the full backup: it adds known tables that exist but are excluded from a full
// export, such as sync_logs, which a compliance backup can contain. Excluded tables outside
// fullTableList, like dashboard_day_sales, stay out.
QStringList restorableTables(SqlRunner& db) {
    QStringList out = fullBackupTables(db);
    for (const QString& t : fullTableList())
        if (!out.contains(t) && db.tableExists(t)) out << t;
    return out;
}

// The four partial types return fixed lists that are not compared with the database, so a name may
// be absent there and the caller has to cope. "full_system", "database_only" and any unknown type
// get the full set.
QStringList tablesForBackupType(const QString& type, SqlRunner& db) {
    static const QStringList inventory =
        list({"categories", "brands", "products", "combo_components", "stock_movements", "stock_alert_logs",
              "coffee_ingredients", "coffee_recipes", "coffee_usage_logs", "coffee_stock_movements", "laundry_supplies",
              "laundry_recipes", "laundry_supply_logs", "laundry_orders", "laundry_services"});
    static const QStringList sales = list(
        {"customers", "transactions", "transaction_items", "payments", "cashier_shifts", "cashier_shift_cash_movements",
         "cash_in_records", "cash_out_records", "shift_closing_reports", "invoice_number_logs", "invoice_reprints"});
    // The compliance tables are the full list's tail, from the invoice series on.
    static const QStringList compliance = fullTableList().mid(fullTableList().indexOf(QStringLiteral("invoice_series")));
    // Contains users, so the password and PIN handling in writeBackup matters for a settings
    // backup too.
    static const QStringList settings =
        list({"users", "settings", "roles", "permissions", "role_permissions", "user_permissions", "branches",
              "terminals", "backup_schedules", "backup_destinations"});
    if (type == QLatin1String("inventory_only")) return inventory;
    if (type == QLatin1String("sales_only")) return sales;
    if (type == QLatin1String("compliance_only")) return compliance;
    if (type == QLatin1String("settings_only")) return settings;
    return fullBackupTables(db);
}

// An unknown type is labelled "Full system", in step with tablesForBackupType, which gives it the
// full set. The export puts this label into its audit entry.
QString backupTypeLabel(const QString& type) {
    if (type == QLatin1String("database_only")) return QStringLiteral("Database only");
    if (type == QLatin1String("inventory_only")) return QStringLiteral("Inventory only");
    if (type == QLatin1String("sales_only")) return QStringLiteral("Sales only");
    if (type == QLatin1String("compliance_only")) return QStringLiteral("Compliance only");
    if (type == QLatin1String("settings_only")) return QStringLiteral("Settings only");
    return QStringLiteral("Full system");
}

// user_pin_fingerprints is not in fullTableList, so a full backup picks it up from the schema when
// the table exists.
const QStringList& accessControlTables() {
    static const QStringList tables = list({"users", "roles", "permissions", "role_permissions", "user_permissions",
                                            "manager_pins", "user_pin_fingerprints"});
    return tables;
}

// Of these, audit_logs is part of a full backup, while the other two are excluded from it.
const QStringList& keptLogTables() {
    static const QStringList tables = list({"audit_logs", "backup_logs", "restore_logs"});
    return tables;
}

QString coverageText() {
    return QStringLiteral(
        "Includes local database records for products, categories, brands, customers, inventory/stock "
        "movements, sales/receipts/transactions including item cost snapshots for profit reports, payments, "
        "product markup history, local users with hashed passwords, supported POS mode data, Coffee Shop, "
        "Laundry Shop, module/settings data, shortcut settings, printer settings, store settings, and Order "
        "Display slideshow settings. Local product images, variant images, receipt logos, and Order Display "
        "media are embedded when the files still exist on this device.");
}

QString notesText() {
    return QStringLiteral(
        "Local users are included with hashed passwords only. Login tokens are intentionally excluded. "
        "Embedded files are restored into this device app data folder.");
}

// The exporter adds this general text only when at least one file is missing, followed by a line
// with the number.
QString missingFilesWarning() {
    return QStringLiteral(
        "Some image/logo/media files may not be embedded if the original files were moved, deleted, too "
        "large for this device, or not readable during export.");
}

// Folders directly below the app data folder, and the list isInsideMediaFolder accepts. Media kept
// in a folder not named here is reported as missing instead of embedded. Restored files have their
// entry so that they can be backed up again.
const QStringList& mediaFolderNames() {
    static const QStringList folders =
        list({"product_images", "receipt_logos", "order_display_media", "restored_backup_files"});
    return folders;
}
// Must stay equal to the entry in mediaFolderNames, or files restored there would drop out of the
// next backup.
QString restoredFilesFolderName() { return QStringLiteral("restored_backup_files"); }
QString scheduledBackupsFolderName() { return QStringLiteral("scheduled_backups"); }
QString safetyBackupsFolderName() { return QStringLiteral("safety_backups"); }

// Compares resolved paths, so neither ".." nor a symbolic link can make an outside file look like
// one inside. A file that does not exist has no canonical path and gives false.
bool isInsideMediaFolder(const QString& path) {
    const QString file = QFileInfo(path.trimmed()).canonicalFilePath();
    if (file.isEmpty()) return false;
    // Resolved as well, since a link in the root's own path would make the prefixes differ for
    // files that are inside.
    const QString root = QFileInfo(AppDatabase::getWritableAppDataPath()).canonicalFilePath();
    if (root.isEmpty()) return false;
    for (const QString& folder : mediaFolderNames()) {
        // The closing slash makes the folder name match in full: a file in "product_images_old" is
        // not taken for one in "product_images".
        if (file.startsWith(root + QLatin1Char('/') + folder + QLatin1Char('/'))) return true;
    }
    return false;
}

// Gives 64 lowercase hex digits, the same form CountingSink produces.
QString sha256Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Hashes the UTF-8 bytes of the text, not Qt's UTF-16 units, so the result can be compared with
// the digest of a file holding the same text.
QString checksum(const QString& text) { return sha256Hex(text.toUtf8()); }

QString isoNow(const QDateTime& now) { return isoTimestamp(now); }

// For example "BKP" and 1700000000000000 give "BKP-1700000000000000". Uniqueness rests on the
// clock alone: the same prefix within the same microsecond gives the same id.
QString recordId(const QString& prefix, qint64 microsSinceEpoch) {
    return prefix + QLatin1Char('-') + QString::number(microsSinceEpoch);
}

// Makes a timestamp usable as part of a file name, as Windows does not allow colons there:
// "2024-05-01T10:20:30.123" becomes "2024-05-01T10-20-30-123".
QString fileStamp(const QString& iso) {
    QString out = iso;
    out.replace(QLatin1Char(':'), QLatin1Char('-'));
    out.replace(QLatin1Char('.'), QLatin1Char('-'));
    return out;
}

// Builds a name that is free of folders and depends only on its two arguments. "my logo.png"
// becomes "my_logo_", ten hex digits and ".png". The digits come from the source path, so equal
// names from different folders stay apart, while the same source gives the same name each time.
QString safeRestoredFileName(const QString& fileName, const QString& sourcePath) {
    QString base = fileName.trimmed();
    if (base.isEmpty()) base = sourcePath;
    // Only the last path segment survives, with either kind of separator, so the name cannot lead
    // into another folder.
    base.replace(QLatin1Char('\\'), QLatin1Char('/'));
    base = base.section(QLatin1Char('/'), -1);
    QString safe;
    safe.reserve(base.size());
    for (const QChar c : base) {
        // Spelled out as ASCII ranges because QChar's own letter test would also accept accented
        // and non-Latin letters. Each other UTF-16 unit becomes one underscore.
        const bool ok = (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                        (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                        (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') ||
                        c == QLatin1Char('_') || c == QLatin1Char('-');
        safe += ok ? c : QLatin1Char('_');
    }
    const int dot = safe.lastIndexOf(QLatin1Char('.'));
    // A leading dot leaves the stem empty, so ".png" ends up as "file_", the digits and ".png".
    // Without a dot the whole name is the stem and no extension follows.
    QString stem = dot > 0 ? safe.left(dot) : (dot == 0 ? QString() : safe);
    const QString ext = dot >= 0 ? safe.mid(dot) : QString();
    if (stem.isEmpty()) stem = QStringLiteral("file");
    // Ten hex digits are 40 bits, enough to tell file names apart; nothing is verified with this
    // digest.
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(sourcePath.toUtf8(), QCryptographicHash::Sha1).toHex().left(10));
    return stem + QLatin1Char('_') + digest + ext;
}

// The length is passed explicitly, so a zero character inside the text does not cut it short. qstr
// does the same in the other direction.
std::string utf8(const QString& text) {
    const QByteArray b = text.toUtf8();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

QString qstr(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Maps a column value to the JSON type closest to it. Doubles must be finite by the time they get
// here, because nlohmann writes NaN and Infinity as null; writeBackup stops on such a value before
// calling this.
ojson toJson(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return nullptr;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Short: return static_cast<std::int64_t>(value.toLongLong());
    // Kept unsigned, since a value above the signed 64-bit maximum would turn negative in the
    // branch above.
    case QMetaType::ULongLong: return static_cast<std::uint64_t>(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: return value.toDouble();
    // Written as a number because SQLite has no boolean type of its own; fromJson makes the same
    // choice for true and false.
    case QMetaType::Bool: return value.toBool() ? 1 : 0;
    case QMetaType::QByteArray: return utf8(QString::fromUtf8(value.toByteArray()));
    default: return utf8(value.toString());
    }
}

// Gives values that can be bound to a statement. JSON null becomes an invalid QVariant.
QVariant fromJson(const ojson& value) {
    if (value.is_null()) return QVariant();
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    // Has to precede the integer test, which nlohmann also answers with true for unsigned numbers.
    // Its parser stores non-negative integers as unsigned, so a plain 5 takes this branch and -5
    // the next.
    if (value.is_number_unsigned()) return QVariant::fromValue<qulonglong>(value.get<std::uint64_t>());
    if (value.is_number_integer()) return QVariant::fromValue<qlonglong>(value.get<std::int64_t>());
    if (value.is_number_float()) return value.get<double>();
    if (value.is_string()) return qstr(value.get_ref<const std::string&>());
    // Arrays and objects have no column type, so they are kept as compact JSON text.
    return qstr(value.dump());
}

namespace {

// Builds the map behind fallbackValue, keyed "table.column": "settings.tax_rate" holds 0.12.
QHash<QString, QVariant> fallbackTable() {
    QHash<QString, QVariant> m;
    // Gives several columns of one table the same value. A column named twice would keep the later
    // one.
    auto put = [&](const char* table, std::initializer_list<const char*> cols, const QVariant& v) {
        for (const char* c : cols) m.insert(QString::fromLatin1(table) + QLatin1Char('.') + QString::fromLatin1(c), v);
    };
    const QVariant empty = QString(QLatin1String(""));
    put("users", {"source", "sync_status"}, QStringLiteral("local"));
    put("users", {"is_active"}, 1);
    put("settings", {"id"}, QStringLiteral("default"));
    put("settings",
        {"store_name", "address", "contact_number", "receipt_logo_path", "receipt_header", "receipt_footer",
         "api_endpoint", "sync_group_key", "sync_device_role", "printer_name", "printer_mac_address"},
        empty);
    put("settings", {"tax_rate"}, 0.12);
    put("settings", {"currency"}, QStringLiteral("PHP"));
    put("settings", {"printer_connection_type"}, QStringLiteral("bluetooth"));
    put("settings", {"printer_paper_size"}, QStringLiteral("58mm"));
    put("settings", {"receipt_template"}, QStringLiteral("standard"));
    put("settings", {"receipt_store_details_font_size", "receipt_logo_size"}, QStringLiteral("medium"));
    put("settings", {"receipt_preview_after_payment"}, 1);
    put("settings",
        {"dark_mode", "auto_print_after_payment", "enable_keyboard_shortcuts", "enable_pay_later",
         "enable_kitchen_display", "enable_order_display", "enable_coffee_shop", "enable_wholesale",
         "enable_laundry_shop", "enable_idle_auto_logout", "order_display_promotions_enabled"},
        0);
    // These columns hold JSON lists, so the fallback is an empty list, which readers such as
    // addOrderDisplayMedia can parse.
    put("settings", {"rider_partners", "payment_methods", "order_display_media"}, QStringLiteral("[]"));
    put("settings", {"order_display_layout_mode"}, QStringLiteral("orders_only"));
    put("settings", {"order_display_media_fit_mode"}, QStringLiteral("contain"));
    put("settings", {"order_display_fallback_message"}, QStringLiteral("Welcome to Quorvel POS"));
    put("products", {"unit"}, QStringLiteral("pcs"));
    // Amounts and quantities are doubles, flags and counts are ints; the QVariant carries that
    // type along when the value is bound.
    put("products",
        {"cost_price", "selling_price", "wholesale_price", "wholesale_min_qty", "stock_qty", "low_stock_level"}, 0.0);
    put("products",
        {"image_path", "variant_options", "variant_prices", "variant_stocks", "variant_groups",
         "variant_selection_modes", "variant_required_groups", "variant_images"},
        empty);
    // Set to 1, so a product without these columns counts as active and has its stock tracked.
    put("products", {"is_active", "track_variant_quantity", "track_stock_quantity"}, 1);
    put("products", {"has_variants"}, 0);
    put("transactions", {"order_type"}, QStringLiteral("dine_in"));
    put("transactions",
        {"delivery_fee", "partner_markup_percent", "partner_markup_amount", "discount_total", "tax_total",
         "cash_received", "change_amount"},
        0.0);
    put("transactions", {"payment_method"}, QStringLiteral("cash"));
    // A sale that says nothing about its status is taken as finished, not as open.
    put("transactions", {"status"}, QStringLiteral("completed"));
    put("transactions", {"sync_status"}, QStringLiteral("local"));
    put("transactions", {"kitchen_status"}, QStringLiteral("new"));
    put("transaction_items", {"quantity", "price", "discount", "total", "unit_cost_snapshot"}, 0.0);
    put("payments", {"method"}, QStringLiteral("cash"));
    put("payments", {"amount", "received_amount", "change_amount"}, 0.0);
    put("payments", {"notes"}, empty);
    put("stock_movements", {"type"}, QStringLiteral("adjustment"));
    put("stock_movements", {"quantity"}, 0.0);
    put("stock_movements", {"note"}, empty);
    put("cashier_shifts",
        {"opening_cash", "expected_cash", "cash_sales_total", "non_cash_sales_total", "difference_amount"}, 0.0);
    put("cashier_shifts", {"transaction_count"}, 0);
    // Closed, so a shift without a status does not come back as one still running.
    put("cashier_shifts", {"status"}, QStringLiteral("closed"));
    put("cashier_shifts", {"sync_status"}, QStringLiteral("pending"));
    put("product_markup_batches", {"title", "applied_by_name", "notes", "created_at", "updated_at"}, empty);
    put("product_markup_batches", {"markup_type"}, QStringLiteral("percent"));
    put("product_markup_batches", {"markup_value"}, 0.0);
    put("product_markup_batches", {"target_type"}, QStringLiteral("filtered"));
    put("product_markup_batches", {"price_field"}, QStringLiteral("selling_price"));
    put("product_markup_batches", {"rounding_mode"}, QStringLiteral("none"));
    put("product_markup_batches", {"affected_count"}, 0);
    put("product_markup_batches", {"sync_status"}, QStringLiteral("local"));
    put("product_markup_items", {"product_name", "created_at"}, empty);
    put("product_markup_items", {"old_price", "new_price", "difference"}, 0.0);
    return m;
}

}  // namespace

// The lookup is case-sensitive. A pair without an entry gives an invalid QVariant, which tells "no
// fallback" apart from a fallback of 0.
QVariant fallbackValue(const QString& table, const QString& column) {
    static const QHash<QString, QVariant> values = fallbackTable();
    return values.value(table + QLatin1Char('.') + column);
}

// Turns the text of a column default, as the schema spells it, into a value: "'local'" gives
// local, "0" the integer 0, "0.12" a double. A missing default and the word NULL in any case give
// an invalid QVariant.
QVariant sqliteDefault(const QVariant& defaultText) {
    if (!defaultText.isValid() || defaultText.isNull()) return {};
    const QString t = defaultText.toString().trimmed();
    if (t.isEmpty() || t.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0) return {};
    // Quotes are tested before numbers, so "'5'" stays the text 5. The length test guards against
    // a single quote character, which both starts and ends with itself.
    if (t.size() >= 2 && ((t.startsWith(QLatin1Char('\'')) && t.endsWith(QLatin1Char('\''))) ||
                          (t.startsWith(QLatin1Char('"')) && t.endsWith(QLatin1Char('"')))))
        return t.mid(1, t.size() - 2);
    static const QRegularExpression integer(QStringLiteral("^[+-]?\\d+$"));
    if (integer.match(t).hasMatch()) {
        bool ok = false;
        const qlonglong v = t.toLongLong(&ok);
        // Digits beyond the 64-bit range fail here and go on to the double conversion:
        // 99999999999999999999 becomes 1e20.
        if (ok) return v;
    }
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (ok) return d;
    return t;
}

// Reads a whole number from a number or a numeric string, and gives nullopt for what cannot be
// read as one, so the caller can tell that from a real 0.
std::optional<qint64> readInt(const ojson& value) {
    // A discarded value is what nlohmann returns for a failed parse with exceptions turned off.
    if (value.is_null() || value.is_discarded()) return std::nullopt;
    if (value.is_number_integer()) return static_cast<qint64>(value.get<std::int64_t>());
    if (value.is_number_float()) return wholeInt64Of(value.get<double>());
    // Strings are read by their content, so " 42 " gives 42 once trimmed. Other types are dumped
    // to text first: true, an array or an object then fails the conversion and gives nullopt, as
    // does the string "4.0".
    QString text = value.is_string() ? qstr(value.get_ref<const std::string&>()) : qstr(value.dump());
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return v;
}

// Best effort: the result of setPermissions is not passed on, so callers cannot rely on it as a
// check.
void restrictToOwner(const QString& path) {
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

}  // namespace qpos::backup
