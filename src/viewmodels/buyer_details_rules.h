#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "models/customer.h"
#include "viewmodels/pos_viewmodel.h"

namespace qpos {

struct StoreSettings;

// The buyer details of a sales invoice at payment: whether the section shows,
// what it requires, the customer search and the buyer saved to the list.
namespace buyer_details {

using Buyer = PosViewModel::BuyerDetails;

// Shown while the store asks for buyer details, or before settings load.
bool sectionShown(const StoreSettings* settings);
bool anyRequired(const StoreSettings* settings);
QString sectionSubtitle(const StoreSettings* settings);
// The first missing required detail; nothing while the section is off.
std::optional<QString> validationError(const StoreSettings* settings, const Buyer& buyer);
// The customers whose name, mobile number, TIN and business name, joined by
// blanks, contain the query (trimmed, any letter case); none for a blank query.
QList<Customer> suggestions(const QList<Customer>& customers, const QString& query);
Buyer fromCustomer(const Customer& customer);
// Whether the buyer is to be added to the customer list after the sale.
bool saveRequested(const StoreSettings* settings, const Buyer& buyer);
// The same buyer on file: exact trimmed mobile number (when given) or TIN
// (when given), letter case included.
bool sameBuyer(const Customer& customer, const Buyer& buyer);
// A new customer for the buyer, every text trimmed, on 30-day credit terms.
Customer newCustomerFor(const Buyer& buyer, const QString& nowIso);

}  // namespace buyer_details
}  // namespace qpos
