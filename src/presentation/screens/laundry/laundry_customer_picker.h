#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "models/customer.h"
#include "viewmodels/laundry_customer_history.h"

class QListWidget;
class QStackedWidget;

namespace qpos {

class AppButton;
class AppTextField;
class ModalPanel;

// "Select Customer": the first 25 customers whose name or mobile number (as
// stored) holds the search text, each with the laundry visits and the newest
// order, or "No customers found" when none matches.
class LaundryCustomerPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowLimit = 25;

    LaundryCustomerPicker(const QList<Customer>& customers, LaundryCustomerHistory history, QWidget* parent = nullptr);

    void setPanel(ModalPanel* panel) { panel_ = panel; }
    AppTextField* searchField() const { return search_; }
    QListWidget* list() const { return list_; }
    AppButton* manualButton() const { return manual_; }
    bool showsEmptyState() const;

    // The rows shown: the title and the subtitle of each.
    QStringList rowTitles() const;
    QStringList rowSubtitles() const;
    // The subtitle of one customer's row.
    QString subtitleFor(const Customer& customer) const;

    void setSearchText(const QString& text);
    void choose(int row);
    const std::optional<Customer>& chosen() const { return chosen_; }

private:
    void refresh();

    LaundryCustomerSearch customers_;
    LaundryCustomerHistory history_;
    QList<Customer> shown_;
    QPointer<ModalPanel> panel_;
    AppTextField* search_;
    QStackedWidget* stack_;
    QListWidget* list_;
    AppButton* manual_;
    std::optional<Customer> chosen_;
};

// Opens the picker as a sheet over the host's window; `done` gets the chosen
// customer, or nothing when the sheet closed without a choice.
ModalPanel* showLaundryCustomerPicker(QWidget* host, const QList<Customer>& customers,
                                      const LaundryCustomerHistory& history,
                                      std::function<void(const std::optional<Customer>&)> done);

}  // namespace qpos
