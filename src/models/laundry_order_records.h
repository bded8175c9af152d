#pragma once

#include <QString>

namespace qpos {

// The laundry orders of one customer id, customer name and contact number
// exactly as stored: how many and the newest created_at.
struct LaundryCustomerOrderGroup {
    QString customerId{};
    QString customerName{};
    QString contactNumber{};
    int count = 0;
    QString newestCreatedAt{};

    bool operator==(const LaundryCustomerOrderGroup&) const = default;
};

// One SMS attempt about an order, as laundry_sms_logs keeps it.
struct LaundrySmsAttempt {
    QString orderId{};
    QString orderNumber{};
    QString customerName{};
    QString phoneNumber{};  // the normalised number sent to
    QString messageType{};  // "created", "ready", "payment", "completed" or "custom"
    QString messageBody{};
    QString selectedSim = QStringLiteral("default");
    bool sent = false;        // what the transport answered
    QString resultMessage{};  // the transport's message
    QString sentBy{};

    bool operator==(const LaundrySmsAttempt&) const = default;
};

}  // namespace qpos
