/*
 * Combines a customer record with its activity totals into one summary, then classifies, filters,
 * counts and labels such summaries for the customer directory. build() comes first; the filter,
 * the search and the overview tiles read its results without recalculating them. Amounts are added
 * and compared in whole centavos, and the current day is passed in by the caller, so nothing here
 * reads the clock.
 */
#include "viewmodels/customer_activity_summary.h"

#include <cmath>

#include "utils/app_formatters.h"
#include "utils/iso_time.h"
#include "utils/money.h"

namespace qpos {

namespace {

bool isOn(const std::optional<QDate>& d, const QDate& day) { return d && *d == day; }

// A missing date never wins over a present one; the result is empty just when both are missing.
std::optional<QDate> earliest(const std::optional<QDate>& a, const std::optional<QDate>& b) {
    if (!a) return b;
    if (!b) return a;
    return std::min(*a, *b);
}

}  // namespace

std::optional<QDateTime> readCustomerTime(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    const QDateTime parsed = parseTimestamp(t);
    if (parsed.isValid()) return parsed;
    // Second chance for text the timestamp parser rejects: the first ten characters alone are
    // tried as a date, so "2024-03-05 noon" can still give local midnight of that day. The time
    // part is lost.
    const QDate day = QDate::fromString(t.left(10), Qt::ISODate);
    if (day.isValid()) return QDateTime(day, QTime(0, 0));
    return std::nullopt;
}

CustomerSummary CustomerSummary::build(const Customer& customer, const CustomerActivityTotals& t) {
    CustomerSummary s;
    s.customer = customer;
    s.totalPurchases = roundMoney(t.completedSales);
    s.ledgerBalance = roundMoney(customer.currentBalance);
    s.laundryBalance = roundMoney(t.laundryOutstanding);
    // Added as integers so binary fractions cannot leave a stray centavo: 100.10 and 50.20 become
    // 10010 + 5020 = 15030, which is 150.30.
    s.outstandingBalance = fromCentavos(toCentavos(s.ledgerBalance) + toCentavos(s.laundryBalance));
    s.overdueAmount = fromCentavos(toCentavos(t.creditOverdue) + toCentavos(t.laundryOverdue));
    s.todaySales = roundMoney(t.completedSalesToday);
    s.collectedToday = roundMoney(t.collectedToday);
    // Whichever comes first, a credit due date or a laundry pickup, so "due today" can stem from a
    // pickup alone.
    s.nextDueDate = earliest(t.nextCreditDue, t.nextPickup);
    s.lastActivity = readCustomerTime(t.lastActivityAt);
    s.activityCount = t.saleCount + t.laundryCount;
    return s;
}

bool CustomerSummary::isInactive() const { return customer.creditStatus.toLower() == QStringLiteral("inactive"); }

bool CustomerSummary::isVip() const {
    return customer.notes.value_or(QString()).toLower().contains(QStringLiteral("vip"));
}

// The first matching rule wins: a business whose notes say "wholesale" is "Business", and with
// "vip" in the notes it is "VIP". Owing money is tested last, so it labels just customers without
// a more specific type.
QString CustomerSummary::customerType() const {
    const QString notes = customer.notes.value_or(QString()).toLower();
    if (isVip()) return QStringLiteral("VIP");
    if (!customer.businessName.trimmed().isEmpty()) return QStringLiteral("Business");
    if (notes.contains(QStringLiteral("wholesale"))) return QStringLiteral("Wholesale");
    if (notes.contains(QStringLiteral("laundry"))) return QStringLiteral("Laundry Customer");
    if (owes()) return QStringLiteral("Credit Customer");
    return QStringLiteral("Regular");
}

QString customerDateLabel(const std::optional<QDateTime>& time) {
    if (!time || !time->isValid()) return QStringLiteral("Unknown date");
    // Converted to local time first, since the day can differ: 20:00 UTC on March 5 reads
    // 03/06/2024 at UTC+8. The plain date overload has no time zone and is written as it stands.
    return time->toLocalTime().toString(QStringLiteral("MM/dd/yyyy"));
}

QString customerDateLabel(const std::optional<QDate>& date) {
    if (!date || !date->isValid()) return QStringLiteral("Unknown date");
    return date->toString(QStringLiteral("MM/dd/yyyy"));
}

namespace customer_directory {

QList<FilterChoice> filterChoices() {
    return {{CustomerDirectoryFilter::all, QStringLiteral("All")},
            {CustomerDirectoryFilter::credit, QStringLiteral("Credit")},
            {CustomerDirectoryFilter::dueToday, QStringLiteral("Due Today")},
            {CustomerDirectoryFilter::overdue, QStringLiteral("Overdue")},
            {CustomerDirectoryFilter::highBalance, QStringLiteral("High Balance")},
            {CustomerDirectoryFilter::inactive, QStringLiteral("Inactive")}};
}

bool isHighBalance(const CustomerSummary& s) {
    if (!s.owes()) return false;
    const double limit = s.customer.creditLimit;
    // The balance is high from 80% of the limit on: with a limit of 1000, 800.00 counts and 799.99
    // does not. A limit of zero or less means there is no limit to measure against, so the fixed
    // 5000 applies.
    if (limit > 0) return toCentavos(s.outstandingBalance) >= toCentavos(limit * 0.8);
    return toCentavos(s.outstandingBalance) >= toCentavos(5000.0);
}

bool passesFilter(const CustomerSummary& s, CustomerDirectoryFilter filter, const QDate& today) {
    switch (filter) {
    case CustomerDirectoryFilter::all: return true;
    // Customers whose credit has been switched off stay in this list while they still owe.
    case CustomerDirectoryFilter::credit: return s.customer.creditEnabled || s.owes();
    case CustomerDirectoryFilter::dueToday: return s.owes() && isOn(s.nextDueDate, today);
    case CustomerDirectoryFilter::overdue: return s.overdueAmount > CustomerSummary::kOwingThreshold;
    case CustomerDirectoryFilter::highBalance: return isHighBalance(s);
    case CustomerDirectoryFilter::inactive: return s.isInactive();
    }
    return true;
}

bool passesSearch(const CustomerSummary& s, const QString& search, bool invoiceMatch) {
    const QString needle = search.trimmed().toLower();
    if (needle.isEmpty()) return true;
    const Customer& c = s.customer;
    // The fields are joined with blanks, so a search can run across two of them: "store 0917"
    // finds a name ending in "Store" followed by a mobile number starting with 0917. The caller
    // works out `invoiceMatch`, which can only add matches.
    const QString haystack =
        QStringList{c.name, c.mobileNumber, c.tin, c.businessName}.join(QLatin1Char(' ')).toLower();
    return haystack.contains(needle) || invoiceMatch;
}

QList<OverviewTile> overviewTiles(const QList<CustomerSummary>& all, const QDate& today) {
    int active = 0, vip = 0, withBalance = 0, dueToday = 0, overdue = 0;
    qint64 collectedCentavos = 0;
    for (const CustomerSummary& s : all) {
        if (s.isActive()) ++active;
        if (s.isVip()) ++vip;
        if (s.owes()) ++withBalance;
        // Same conditions as dueToday and overdue in passesFilter(); change both places together,
        // or a tile's number will differ from the list its filter shows.
        if (s.owes() && isOn(s.nextDueDate, today)) ++dueToday;
        if (s.overdueAmount > CustomerSummary::kOwingThreshold) ++overdue;
        // Summed in centavos and converted once for display, so rounding errors do not build up
        // over many customers.
        collectedCentavos += toCentavos(s.collectedToday);
    }
    using E = OverviewTile::Emphasis;
    const auto count = [](int n) { return QString::number(n); };
    return {
        {QStringLiteral("Total Customers"), count(int(all.size())), "account-multiple", E::none},
        {QStringLiteral("Active Customers"), count(active), "account-check", E::none},
        {QStringLiteral("VIP Customers"), count(vip), "account-star", E::none},
        {QStringLiteral("With Balance"), count(withBalance), "cash-multiple", withBalance > 0 ? E::warning : E::none},
        {QStringLiteral("Due Today"), count(dueToday), "calendar-today", dueToday > 0 ? E::warning : E::none},
        {QStringLiteral("Overdue Accounts"), count(overdue), "alert-circle-outline", overdue > 0 ? E::danger : E::none},
        {QStringLiteral("Collected Today"), AppFormatters::currency(fromCentavos(collectedCentavos)), "cash", E::none}};
}

QString countLabel(int count) {
    return QString::number(count) + QStringLiteral(" customer") + (count == 1 ? QString() : QStringLiteral("s"));
}

int cardColumns(int availableWidth) {
    if (availableWidth >= 1180) return 3;
    if (availableWidth >= 680) return 2;
    return 1;
}

int cardWidth(int availableWidth, int columns) {
    columns = std::max(1, columns);
    // Takes the 12 wide gaps between cards off before dividing: 1180 with 3 columns gives (1180 -
    // 24) / 3 = 385. Integer division rounds down, so a row never exceeds the width. The clamps
    // prevent a division by zero and a negative width.
    return std::max(0, (availableWidth - (columns - 1) * 12) / columns);
}

QString avatarLetter(const QString& name) {
    const QString t = name.trimmed();
    return t.isEmpty() ? QStringLiteral("?") : t.left(1).toUpper();
}

}  // namespace customer_directory

}  // namespace qpos
