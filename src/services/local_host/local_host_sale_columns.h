#pragma once

// The columns of the sale records (PosTransaction, TransactionItem and
// Payment) as the sales of the catalogue reply are written from their rows
// (local_host_sales_json.cpp) and read back from a received sale's text
// (local_host_sale_text.cpp): each column's name and the rule its value is
// read and written by.

#include <cstddef>

namespace qpos::detail::sale_columns {

// How a record reads a column and writes it back (the records' fromMap and
// toMap of utils' lenient rules, one column at a time).
enum class Kind {
    Text,               // text
    TextOr,             // textOr(fallback)
    TrimmedOr,          // trimmedOr(fallback)
    Optional,           // optionalText, or null
    Number,             // number
    Flag,               // flag as 1 or 0
    OptionalNumber,     // number, or null when missing
    SaleCreatedAt,      // text; the clock's time when missing
    SaleUpdatedAt,      // optionalText, else the sale's created_at
    SaleMethodName,     // the text, else payment_method's; empty: payment_method (textOr "Cash")
    PaymentCreatedAt,   // text; the system clock's time when missing
    PaymentMethodName,  // textOr(method's textOr ""); empty: method (textOr "Cash")
    PaymentPaidAt,      // textOr(created_at's textOr ""); empty: the payment's created_at
};

struct Field {
    const char* name;
    Kind kind;
    const char* fallback = "";
};

// In the records' column order (PosTransaction, TransactionItem and Payment::columns()).
inline constexpr Field kSaleFields[] = {
    {"id", Kind::Text},
    {"invoice_number", Kind::Text},
    {"invoice_type", Kind::TrimmedOr, "normal"},
    {"branch_id", Kind::Optional},
    {"terminal_id", Kind::Optional},
    {"invoice_status", Kind::TrimmedOr, "normal"},
    {"cashier_id", Kind::Text},
    {"cashier_name", Kind::TextOr, "Cashier"},
    {"order_type", Kind::TrimmedOr, "dine_in"},
    {"customer_id", Kind::Optional},
    {"customer_name", Kind::Optional},
    {"customer_tin", Kind::Text},
    {"customer_address", Kind::Text},
    {"customer_contact", Kind::Text},
    {"customer_business_name", Kind::Text},
    {"customer_email", Kind::Text},
    {"delivery_partner", Kind::Optional},
    {"rider_name", Kind::Optional},
    {"delivery_fee", Kind::Number},
    {"partner_markup_percent", Kind::Number},
    {"partner_markup_amount", Kind::Number},
    {"subtotal", Kind::Number},
    {"discount_total", Kind::Number},
    {"tax_total", Kind::Number},
    {"grand_total", Kind::Number},
    {"payment_method", Kind::TextOr, "Cash"},
    {"cash_received", Kind::Number},
    {"change_amount", Kind::Number},
    {"status", Kind::TextOr, "completed"},
    {"created_at", Kind::SaleCreatedAt},
    {"updated_at", Kind::SaleUpdatedAt},
    {"notes", Kind::Optional},
    {"sync_status", Kind::TextOr, "local"},
    {"kitchen_status", Kind::TextOr, "new"},
    {"kitchen_sent_at", Kind::Optional},
    {"kitchen_completed_at", Kind::Optional},
    {"shift_id", Kind::Optional},
    {"device_id", Kind::Optional},
    {"device_name", Kind::Optional},
    {"payment_method_id", Kind::Text},
    {"payment_method_name", Kind::SaleMethodName},
    {"payment_type", Kind::Text},
    {"payment_reference", Kind::Text},
    {"z_reading_id", Kind::Text},
    {"closed_at", Kind::Text},
    {"is_locked", Kind::Flag},
    {"due_date", Kind::Text},
    {"balance_status", Kind::Text},
    {"payment_status", Kind::Text},
    {"amount_due", Kind::Number},
};

inline constexpr Field kLineFields[] = {
    {"id", Kind::Text},
    {"transaction_id", Kind::Text},
    {"product_id", Kind::Text},
    {"product_name", Kind::Text},
    {"category_id", Kind::Text},
    {"category_name", Kind::Text},
    {"variant_name", Kind::Optional},
    {"variant_details", Kind::Optional},
    {"sku", Kind::Text},
    {"barcode", Kind::Text},
    {"quantity", Kind::Number},
    {"price", Kind::Number},
    {"discount", Kind::Number},
    {"total", Kind::Number},
    {"unit_cost_snapshot", Kind::OptionalNumber},
};

inline constexpr Field kPaymentFields[] = {
    {"id", Kind::TextOr},
    {"transaction_id", Kind::TextOr},
    {"method", Kind::TextOr, "Cash"},
    {"amount", Kind::Number},
    {"received_amount", Kind::Number},
    {"change_amount", Kind::Number},
    {"created_at", Kind::PaymentCreatedAt},
    {"notes", Kind::Optional},
    {"payment_method_id", Kind::TextOr},
    {"payment_method_name", Kind::PaymentMethodName},
    {"payment_type", Kind::TextOr},
    {"reference_number", Kind::TextOr},
    {"paid_at", Kind::PaymentPaidAt},
    {"cashier_id", Kind::TextOr},
};

// The most columns a record has.
inline constexpr size_t kMaxColumns = 64;

}  // namespace qpos::detail::sale_columns
