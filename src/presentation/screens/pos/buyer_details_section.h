#pragma once

#include <QList>
#include <QWidget>
#include <functional>

#include "models/customer.h"
#include "viewmodels/buyer_details_rules.h"

class QComboBox;
class QLineEdit;
class QToolButton;

namespace qpos {

class AppTextField;
struct StoreSettings;

// "Customer Invoice Info": the buyer's details for the sales invoice, typed or
// taken from a customer found by name, TIN, contact or business. Choosing a
// customer reports it (the caller selects it for the sale); typing selects
// no customer.
class BuyerDetailsSection : public QWidget {
    Q_OBJECT
public:
    BuyerDetailsSection(const StoreSettings* settings, std::function<QList<Customer>()> customers,
                        QWidget* parent = nullptr);

    buyer_details::Buyer buyer() const;
    void applyCustomer(const Customer& customer);
    void setExpanded(bool expanded);
    // Types the search and chooses the first suggestion (none: false).
    bool chooseFirstSuggestion(const QString& query);

signals:
    void customerChosen(const Customer& customer);

private:
    void showSuggestions(const QString& query);

    std::function<QList<Customer>()> customers_;
    QToolButton* header_ = nullptr;
    QWidget* body_ = nullptr;
    QLineEdit* search_ = nullptr;
    QComboBox* suggestions_ = nullptr;
    QList<Customer> shown_;
    AppTextField *name_ = nullptr, *tin_ = nullptr, *address_ = nullptr, *contact_ = nullptr, *business_ = nullptr,
                 *email_ = nullptr;
};

}  // namespace qpos
