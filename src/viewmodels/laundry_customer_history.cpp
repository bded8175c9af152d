/*
 * Answers who has ordered before and which customers match a typed text, both from lists held in
 * memory. The history constructor files each group's position in groups_ under its id, phone and
 * name; groupsOf turns a customer's details into positions, and the visit and newest-order
 * questions read the groups there. Because the hashes hold positions, groups_ must keep its order
 * and length once built.
 */
#include "viewmodels/laundry_customer_history.h"

#include <QSet>
#include <algorithm>

#include "utils/app_formatters.h"
#include "utils/iso_time.h"
#include "viewmodels/laundry_order_rules.h"

namespace qpos {

namespace {

// Used both to build byName_ and to look it up, so the two must go on sharing it: "  Ana Cruz "
// becomes "ana cruz".
QString nameKey(const QString& name) { return name.trimmed().toLower(); }

}  // namespace

LaundryCustomerHistory::LaundryCustomerHistory(QList<LaundryCustomerOrderGroup> groups) : groups_(std::move(groups)) {
    for (int i = 0; i < groups_.size(); ++i) {
        const LaundryCustomerOrderGroup& g = groups_.at(i);
        if (!g.customerId.isEmpty()) byId_[g.customerId].append(i);
        // A number that does not normalise is left out of byPhone_, so its group can be found only
        // by id or name.
        if (const auto phone = laundry_rules::normalizePhPhone(g.contactNumber)) byPhone_[*phone].append(i);
        const QString name = nameKey(g.customerName);
        if (!name.isEmpty()) byName_[name].append(i);
    }
}

QList<int> LaundryCustomerHistory::groupsOf(const QString& name, const QString& phone, const QString& customerId,
                                            bool byIdOnly) const {
    const QString id = customerId.trimmed();
    if (byIdOnly) return id.isEmpty() ? QList<int>{} : byId_.value(id);
    QList<int> out;
    if (!id.isEmpty()) out += byId_.value(id);
    if (const auto normal = laundry_rules::normalizePhPhone(phone)) out += byPhone_.value(*normal);
    const QString key = nameKey(name);
    if (!key.isEmpty()) out += byName_.value(key);
    // One group can match by phone and by name, and would be counted twice. std::unique drops only
    // equal neighbours, hence the sort: 2, 5, 2 becomes 2, 5.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

int LaundryCustomerHistory::visitCount(const QString& name, const QString& phone, const QString& customerId) const {
    const bool linked = !customerId.trimmed().isEmpty();
    int count = 0;
    for (int i : groupsOf(name, phone, customerId, linked)) count += groups_.at(i).count;
    return count;
}

QString LaundryCustomerHistory::lastOrderCreatedAt(const QString& name, const QString& phone,
                                                   const QString& customerId) const {
    QString newest;
    for (int i : groupsOf(name, phone, customerId, false)) {
        const LaundryCustomerOrderGroup& g = groups_.at(i);
        // Compared as text, which follows time only while the stamps share one layout. An empty
        // stamp never wins.
        if (g.newestCreatedAt > newest) newest = g.newestCreatedAt;
    }
    return newest;
}

QString LaundryCustomerHistory::lastOrderDate(const QString& name, const QString& phone,
                                              const QString& customerId) const {
    const QString text = lastOrderCreatedAt(name, phone, customerId);
    if (text.isEmpty()) return {};
    const QDateTime time = parseTimestamp(text);
    return time.isValid() ? AppFormatters::dateTime(time) : QString();
}

void LaundryCustomerHistory::setNewestBesides(const QString& customerId, const QString& customerName,
                                              const QString& contactNumber, const QString& newestOtherCreatedAt) {
    // Matches the stored fields exactly and leaves them and the count alone, so the three hashes
    // stay valid.
    for (LaundryCustomerOrderGroup& g : groups_) {
        if (g.customerId != customerId || g.customerName != customerName || g.contactNumber != contactNumber) continue;
        g.newestCreatedAt = newestOtherCreatedAt;
        return;
    }
}

LaundryCustomerSearch::LaundryCustomerSearch(const QList<Customer>& customers) : customers_(customers) {
    haystacks_.reserve(customers_.size());
    // Entry i belongs to customer i; find relies on this.
    for (const Customer& c : customers_) haystacks_ << (c.name + QLatin1Char(' ') + c.mobileNumber).toLower();
}

QList<Customer> LaundryCustomerSearch::find(const QString& text, int limit) const {
    const QString needle = text.toLower();
    QList<Customer> out;
    for (int i = 0; i < customers_.size() && out.size() < limit; ++i)
        if (haystacks_.at(i).contains(needle)) out.append(customers_.at(i));
    return out;
}

}  // namespace qpos
