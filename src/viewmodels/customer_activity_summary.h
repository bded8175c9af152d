#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

#include "models/customer.h"
#include "models/customer_activity.h"

namespace qpos {

// The figures the customer screens show for one customer, fixed when built.
// The ledger balance is the customer's credit balance (what a collection can
// settle); laundry balances are owed apart and only added to the
// outstanding balance. A credit sale counts as owed only while its amount
// due is above 0.01: a fully collected sale is neither outstanding nor
// overdue.
struct CustomerSummary {
    Customer customer;
    double totalPurchases = 0;      // completed sales
    double ledgerBalance = 0;       // the customer's current balance
    double laundryBalance = 0;      // open laundry orders
    double outstandingBalance = 0;  // ledger balance plus laundry balance
    double overdueAmount = 0;       // credit sales due and laundry pickups before today
    double todaySales = 0;          // completed sales made today
    double collectedToday = 0;      // collections recorded today
    std::optional<QDate> nextDueDate;
    std::optional<QDateTime> lastActivity;
    int activityCount = 0;  // sales plus laundry orders

    static CustomerSummary build(const Customer& customer, const CustomerActivityTotals& totals);

    bool isActive() const { return activityCount >= 1; }
    bool isInactive() const;
    bool isVip() const;
    // "VIP", "Business", "Wholesale", "Laundry Customer", "Credit Customer" or "Regular".
    QString customerType() const;
    bool owes() const { return outstandingBalance > kOwingThreshold; }

    static constexpr double kOwingThreshold = 0.01;
};

// "Unknown date" without a date; otherwise MM/DD/YYYY in local time.
QString customerDateLabel(const std::optional<QDateTime>& time);
QString customerDateLabel(const std::optional<QDate>& date);
// A stored date or date-time text read leniently; nothing when it does not parse.
std::optional<QDateTime> readCustomerTime(const QString& text);

enum class CustomerDirectoryFilter { all, credit, dueToday, overdue, highBalance, inactive };

namespace customer_directory {

// The chips in screen order with their labels.
struct FilterChoice {
    CustomerDirectoryFilter filter;
    QString label;
};
QList<FilterChoice> filterChoices();

bool passesFilter(const CustomerSummary& s, CustomerDirectoryFilter filter, const QDate& today);
// A high balance: owing, and at least 80 % of the limit, or 5,000 without a limit.
bool isHighBalance(const CustomerSummary& s);
// The search text trimmed and lower-cased; blank passes everything.
// `invoiceMatch` tells whether one of the customer's sales has an invoice
// number containing the text.
bool passesSearch(const CustomerSummary& s, const QString& search, bool invoiceMatch);

struct OverviewTile {
    enum class Emphasis { none, warning, danger };
    QString label;
    QString value;
    const char* icon;
    Emphasis emphasis;
};
// The seven tiles over every customer (not only the visible ones).
QList<OverviewTile> overviewTiles(const QList<CustomerSummary>& all, const QDate& today);

// "1 customer", "2 customers", "0 customers".
QString countLabel(int count);
// Card columns for the available width: 3 from 1180, 2 from 680, else 1.
int cardColumns(int availableWidth);
// The card width for the columns, 12 apart.
int cardWidth(int availableWidth, int columns);
// The first character of the trimmed name in upper case, "?" for a blank name.
QString avatarLetter(const QString& name);

}  // namespace customer_directory

}  // namespace qpos
