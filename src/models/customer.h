#pragma once
#include <QString>
#include <QVariantMap>
#include <optional>

namespace qpos {

// One row of customers.
struct Customer {
    QString id{};
    QString name{};
    QString mobileNumber{};
    QString address{};
    QString tin{};
    QString businessName{};
    QString email{};
    std::optional<QString> notes{};
    bool creditEnabled = true;
    double creditLimit = 0;
    double currentBalance = 0;
    double availableCredit = 0;
    QString creditStatus = QStringLiteral("active");
    int defaultDueDays = 30;
    QString createdAt{};

    // Limit minus balance, floored at 0, when there is a limit; else 0.
    static double derivedAvailableCredit(double creditLimit, double currentBalance);
    double derivedAvailableCredit() const { return derivedAvailableCredit(creditLimit, currentBalance); }

    // Throws a format error when id, name or created_at is not a text.
    static Customer fromMap(const QVariantMap& row);
    QVariantMap toMap() const;
};

}  // namespace qpos
