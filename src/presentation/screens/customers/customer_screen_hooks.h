#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "models/customer.h"
#include "models/payment_method_config.h"

namespace qpos {

// What the customer screens ask of the application: opening the form as a
// page, the store's payment methods and name, and where to save a PDF.
struct CustomerScreenHooks {
    // Opens the customer form for a new customer (nothing) or this one.
    std::function<void(const std::optional<Customer>&)> openForm;
    // The store's payment methods; nothing while no settings are loaded.
    std::function<std::optional<QList<PaymentMethodConfig>>()> paymentMethods;
    // The store's name and address for printed statements.
    std::function<QString()> storeName;
    std::function<QString()> storeAddress;
    // The save-file dialog: the chosen path, or an empty text when cancelled.
    std::function<QString(const QString& suggestedName)> choosePdfPath;
};

}  // namespace qpos
