/*
 * Keeps the fixed list of permissions as a compile-time table and hands it out through one
 * function as a read-only view. The table holds only literals, so there is no set-up step and no
 * order of calls to keep. Callers walk the view from first row to last and read the key, the label
 * and the seed flag of a row. Nothing here looks up a key or decides whether a user holds it.
 */
#include "models/permission_catalog.h"

namespace qpos {

namespace {

// The array takes its length from the rows, so a new permission needs one line and no count to
// update. Where that line goes matters, because callers receive the rows in exactly this order.
// Keys are not checked for duplicates here, so each must be written once.
constexpr PermissionDefinition kCatalog[] = {
    {"sales.create", "Create Sale", true},
    {"sales.edit_draft", "Edit Draft Sale", true},
    {"sales.delete_draft", "Delete Draft Sale", true},
    {"sales.complete", "Complete Sale", true},
    {"sales.open_bill", "Open Bill", true},
    {"sales.close_bill", "Close Bill", true},
    {"sales.apply_discount", "Apply Discount", true},
    {"sales.override_price", "Override Price", true},
    {"compliance.void", "Void Sale", true},
    {"compliance.refund", "Refund Sale", true},
    {"compliance.reprint", "Reprint Invoice", true},
    {"compliance.reprint_receipt", "Reprint Receipt", true},
    {"compliance.reprint_x_reading", "Reprint X-Reading", true},
    {"compliance.reprint_z_reading", "Reprint Z-Reading", true},
    {"compliance.reprint_void_document", "Reprint Void Document", true},
    {"compliance.reprint_refund_document", "Reprint Refund Document", true},
    {"compliance.x_reading", "Run X-Reading", true},
    {"compliance.z_reading", "Run Z-Reading", true},
    {"compliance.edit_bir_profile", "Edit BIR Profile", true},
    {"compliance.edit_invoice_series", "Edit Invoice Series", true},
    {"compliance.view_audit", "View Audit Logs", true},
    {"compliance.export_audit", "Export Audit Logs", true},
    {"inventory.add_product", "Add Product", true},
    {"inventory.edit_product", "Edit Product", true},
    {"inventory.delete_product", "Delete Product", true},
    {"inventory.adjust", "Adjust Inventory", true},
    {"inventory.transfer", "Transfer Inventory", true},
    {"inventory.import_products", "Import Products", true},
    {"inventory.export_products", "Export Products", true},
    {"financial.view_sales", "View Sales", true},
    {"financial.view_profit", "View Profit", true},
    {"financial.view_cost", "View Cost", true},
    {"financial.view_expenses", "View Expenses", true},
    {"financial.view_cash_drawer", "View Cash Drawer", true},
    {"financial.view_ledger", "View Ledger", true},
    {"supplier_ledger.view", "View Supplier Ledger", false},
    {"supplier_ledger.add_payment", "Add Supplier Payment", false},
    {"supplier_ledger.adjust_balance", "Adjust Supplier Balance", false},
    {"supplier_ledger.export_statement", "Export Supplier Statement", false},
    {"admin.manage_users", "Manage Users", true},
    {"admin.manage_roles", "Manage Roles", true},
    {"admin.manage_settings", "Manage Settings", true},
    {"admin.backup_restore", "Backup / Restore", true},
    {"printer.setup", "Set Up Printer", true},
    {"cash_drawer.open", "Open Cash Drawer", true},
    {"shift.open", "Open Shift", true},
    {"shift.close", "Close Shift", true},
    {"shift.approve_cash_in", "Approve Cash In", true},
    {"shift.approve_cash_out", "Approve Cash Out", true},
    {"shift.override_short_over", "Override Short / Over", true},
    {"laundry.operate", "Operate Laundry", true},
    {"laundry.manage_setup", "Manage Laundry Setup", true},
};

}  // namespace

// The view points into static storage: it stays valid for the whole run, copies no rows and must
// not be freed. Its length comes from the array itself.
std::span<const PermissionDefinition> permissionCatalog() { return kCatalog; }

}  // namespace qpos
