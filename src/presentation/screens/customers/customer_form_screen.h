#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "models/customer.h"
#include "viewmodels/customer_screen_rules.h"

class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;

namespace qpos {

class AppTextField;
class Clock;
class CustomerViewModel;
class SwitchButton;

// "/customer-form": adds a customer or edits one (contact, invoice details,
// credit settings, notes) and closes after a successful save. An edit writes
// only the columns the form edits. A credit limit that is not a number is
// refused, never saved as "no limit".
class CustomerFormScreen : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        CustomerViewModel* customers = nullptr;
        std::optional<Customer> customer;  // none: a new customer
        std::function<void()> close;
        const Clock* clock = nullptr;  // default: Clock::system()
    };
    explicit CustomerFormScreen(Dependencies deps, QWidget* parent = nullptr);

    customer_rules::FormInput input() const;
    AppTextField* field(const QString& objectName) const;
    QComboBox* statusBox() const { return status_; }
    // The fields flow in two columns when the cards are at least 680 wide.
    bool twoColumns() const { return twoColumns_; }
    // The save button: true when the customer was saved.
    bool save();
    // Whether leaving now would drop edits (the fields differ from the form
    // as opened, nothing saved). Back asks before it drops them; Cancel is
    // the user's own choice to drop them and does not ask.
    bool hasUnsavedChanges() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeFields();

    Dependencies deps_;
    bool saving_ = false;
    bool saved_ = false;
    customer_rules::FormInput opened_;
    bool placed_ = false;
    bool twoColumns_ = false;
    QList<QPair<QGridLayout*, QList<QWidget*>>> grids_;
    AppTextField* name_;
    AppTextField* mobile_;
    AppTextField* email_;
    AppTextField* address_;
    AppTextField* business_;
    AppTextField* tin_;
    AppTextField* limit_;
    AppTextField* dueDays_;
    AppTextField* balance_;
    AppTextField* notes_;
    SwitchButton* credit_;
    QComboBox* status_;
    QPushButton* cancel_;
    QPushButton* saveButton_;
    QWidget* content_;
};

}  // namespace qpos
