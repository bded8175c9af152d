#pragma once

#include <QString>

namespace qpos {

// One serialised unit on file, as the serial capture reads it.
struct ElectronicsSerialItem {
    QString id{};
    QString serialNumber{};
    QString imeiNumber{};
    QString status = QStringLiteral("in_stock");
};

// One unit sold at checkout: who it is and what it was sold for.
struct ElectronicsSoldSerialInput {
    QString productId{};
    QString productName{};
    QString serialItemId{};  // the unit picked from stock; empty when the serial was typed
    QString serialNumber{};
    QString imeiNumber{};
    QString modelNumber{};
    double cost = 0;
    double sellingPrice = 0;
    int warrantyDays = 0;
    QString warrantyType{};
};

}  // namespace qpos
