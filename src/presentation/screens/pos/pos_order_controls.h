#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "models/customer.h"
#include "models/delivery_partner.h"
#include "viewmodels/pos_layout_rules.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qpos {

class CustomerSelector;
class PosViewModel;
class SearchField;

// A row of exclusive choices ("Retail" / "Wholesale", the order types).
class SegmentedChoice : public QWidget {
    Q_OBJECT
public:
    SegmentedChoice(const QList<std::pair<QString, QString>>& valuesAndLabels, QWidget* parent = nullptr);
    void setValue(const QString& value);
    QString value() const;
    QPushButton* button(const QString& value) const;

signals:
    void chosen(const QString& value);

private:
    QButtonGroup* group_;
    QList<std::pair<QString, QPushButton*>> buttons_;
};

// What the order controls read and write besides the view model: the texts
// the screen keeps across layouts, the gates, the customers and the actions.
struct PosOrderContext {
    PosViewModel* pos = nullptr;
    QString* tableText = nullptr;
    QString* noteText = nullptr;
    std::function<QList<Customer>()> customers;
    std::function<QList<DeliveryPartner>()> partners;
    std::function<void()> openCustomers;
    std::function<void()> openBills;
    std::function<void(bool)> setShowOptions;
};

// The inputs that shape the order: the search / scan field, the customer,
// the order discount, the price mode, the order type, delivery, the table
// and the note, "Open Bills" and the shortcut hint. The band form sits above
// the catalogue on desktop and tablet; the mobile form is the content of the
// card "Cashier POS". Everything writes straight to the view model.
class PosOrderControls : public QWidget {
    Q_OBJECT
public:
    enum class Form { band, mobile };

    PosOrderControls(Form form, PosOrderContext context, QWidget* parent = nullptr);

    // Lays the controls out for the state; rebuilds only when the set of
    // controls or the band's width class changes, so typing keeps its focus.
    // The search field is the screen's and is placed, not owned.
    void update(SearchField* search, bool showOptions, const pos_rules::PosGates& gates, bool embedded);

    Form form() const { return form_; }
    // Builds the controls afresh at the next update (a new theme).
    void invalidate() { built_ = false; }
    // Reads the customer list again (the screen was shown again).
    void reloadCustomers();
    // The notes from the table and note texts, sent to the view model.
    void syncOrderNotes();
    // Empties the table, note, discount, rider and fee fields (a sale was
    // stored: the next order starts empty). The view model is not told.
    void clearOrderTexts();
    // The order type chosen in the selector.
    void handleOrderTypeChanged(const QString& type);

    QLineEdit* tableField() const { return table_; }
    QLineEdit* noteField() const { return note_; }
    QLineEdit* discountField() const { return discount_; }
    QLineEdit* riderField() const { return rider_; }
    QLineEdit* feeField() const { return fee_; }
    QComboBox* partnerSelector() const { return partner_; }
    SegmentedChoice* orderTypeChoice() const { return orderType_; }
    SegmentedChoice* priceModeChoice() const { return priceMode_; }
    CustomerSelector* customerSelector() const { return customer_; }
    QPushButton* moreButton() const { return more_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Shape {
        bool showOptions = false;
        bool narrow = false;
        pos_rules::PosGates gates;
        bool embedded = false;
        QString orderType;
        bool partnerChosen = false;
        bool operator==(const Shape&) const = default;
    };
    Shape currentShape() const;
    void rebuild();
    void refreshValues();
    void buildBand(double width);
    void buildMobile();
    void clearBuilt();
    QWidget* makeCustomer();
    QWidget* makeDiscount(const QString& label);
    QWidget* makePriceMode();
    QWidget* makeOrderType();
    QWidget* makeTable(const QString& label, const QString& hint);
    QWidget* makeNote();
    QWidget* makePartner(bool mobile);
    QWidget* makeRider(const QString& hint);
    QWidget* makeFee(const QString& hint);
    QWidget* makeOpenBills();
    QWidget* captioned(const QString& caption, QWidget* control);
    double bandWidth() const;

    Form form_;
    PosOrderContext context_;
    QPointer<SearchField> search_;
    bool showOptions_ = false;
    pos_rules::PosGates gates_;
    bool embedded_ = false;
    bool built_ = false;
    Shape shape_;
    QWidget* content_ = nullptr;
    // The controls of the current build (null when not shown).
    CustomerSelector* customer_ = nullptr;
    QLineEdit* discount_ = nullptr;
    SegmentedChoice* priceMode_ = nullptr;
    SegmentedChoice* orderType_ = nullptr;
    QLineEdit* table_ = nullptr;
    QLineEdit* note_ = nullptr;
    QComboBox* partner_ = nullptr;
    QLineEdit* rider_ = nullptr;
    QLineEdit* fee_ = nullptr;
    QLabel* feeChips_ = nullptr;
    QPushButton* more_ = nullptr;
    bool refreshing_ = false;
    QList<Customer> customers_;
    bool customersLoaded_ = false;
    int customersRevision_ = 0;
    int customersShown_ = -1;
    QString selectedShown_;
};

}  // namespace qpos
