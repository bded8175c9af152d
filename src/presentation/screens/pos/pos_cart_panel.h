#pragma once

#include <QHash>
#include <QPushButton>
#include <QWidget>
#include <functional>

#include "models/cart_item.h"
#include "models/promo_rule.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace qpos {

class ElidedLabel;
class EmptyState;
class FitTextLabel;
class FitValueLabel;
class PosViewModel;
class ProductImage;
class SettingsViewModel;

// What the cart region needs from its screen: the cart, the highlighted line
// (shared by every copy of the region), the gates and the hand-offs.
struct PosCartContext {
    PosViewModel* pos = nullptr;
    SettingsViewModel* settings = nullptr;
    std::function<int()> selectedIndex;
    std::function<void(int)> select;
    std::function<bool()> openBillsVisible;
    std::function<bool()> promoEngineOn;
    // The active promotions, read once per screen.
    std::function<const QList<PromoRule>&()> activePromos;
    std::function<void()> checkout;
    std::function<void()> payLater;
    std::function<void()> openBills;
    // Opens the quantity dialog of a cart line (by cart index).
    std::function<void(int)> editQuantity;
    // Enter in a line's discount: the line is done. A discount that needs a
    // manager's approval asks for it now (checkout asks for whatever is still
    // unapproved), and the keys go back to the search field.
    std::function<void()> lineDiscountEntered;
    // Asks "Clear current cart?" over `from`; the screen clears and resets
    // the highlight on yes.
    std::function<void(QWidget* from, std::function<void()> cleared)> confirmClear;
};

// The card of one cart line: picture, name, variant details, unit price,
// wholesale and stock notes, remove; the quantity row; the line discount.
// Kept per line while the line exists, so the typed discount stays with it.
class CartLineCard : public QWidget {
    Q_OBJECT
public:
    CartLineCard(const PosCartContext& context, bool compact, QWidget* parent = nullptr);
    void present(const CartItem& item, int cartIndex, bool highlighted);
    // Empties what the cashier typed into the card (its discount), as a new
    // card has it: the card of a line gone is kept to show a later line.
    void clearTyped();
    int cartIndex() const { return cartIndex_; }
    QPushButton* decreaseButton() const { return decrease_; }
    QPushButton* increaseButton() const { return increase_; }
    QPushButton* quantityButton() const { return quantity_; }
    QPushButton* removeButton() const { return remove_; }
    QLineEdit* discountField() const { return discount_; }
    QString amountText() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    const PosCartContext& context_;
    bool compact_;
    bool highlighted_ = false;
    int cartIndex_ = -1;
    CartItem item_;
    ProductImage* image_;
    QLabel* name_;
    QLabel* details_;
    QLabel* unitPrice_;
    QLabel* notes_;
    QPushButton* remove_;
    QPushButton* decrease_;
    QPushButton* quantity_;
    QPushButton* increase_;
    FitValueLabel* amount_;
    QLineEdit* discount_;
};

// The cart region: the header with the cart action menu, the lines (newest
// first) or the empty placeholder, and the summary with the promotion
// selector, "Fast Checkout" and "Pay Later". Follows the view model.
class PosCartSection : public QWidget {
    Q_OBJECT
public:
    PosCartSection(const PosCartContext& context, bool compact, bool closeAfterClear, QWidget* parent = nullptr);

    // Re-reads the cart and the amounts.
    void refresh();

    // The cards in display order (newest line first).
    QList<CartLineCard*> cards() const;
    QPushButton* actionMenuButton() const { return menu_; }
    QPushButton* checkoutButton() const { return checkout_; }
    QPushButton* payLaterButton() const { return payLater_; }
    QComboBox* promoSelector() const { return promo_; }
    QWidget* emptyState() const;
    // The text of a summary row by its label ("Subtotal", "Tax", ...); empty when absent.
    QString summaryValue(const QString& label) const;

signals:
    // Asked to close the enclosing sheet after the cart was cleared.
    void closeRequested();

private:
    void rebuildPromos();
    void showMenu();
    void setRow(const QString& label, bool shown, const QString& value);

    PosCartContext context_;
    bool compact_;
    bool closeAfterClear_;
    QPushButton* menu_;
    QScrollArea* scroll_;
    QWidget* lines_;
    QVBoxLayout* linesLayout_;
    QWidget* empty_;
    QHash<QString, CartLineCard*> byKey_;
    QList<CartLineCard*> order_;
    // Cards of lines gone, hidden, shown again for the next new lines (the
    // next sale's first lines) instead of building and styling new ones.
    QList<CartLineCard*> spare_;
    struct Row {
        QWidget* row;
        FitValueLabel* value;
    };
    QHash<QString, Row> rows_;
    QWidget* promoRow_;
    QComboBox* promo_;
    QList<PromoRule> shownPromos_;
    bool updatingPromos_ = false;
    QPushButton* checkout_;
    QPushButton* payLater_;
};

// The floating cart button of the tablet layout: "3 items" over the total.
class TabletCartButton : public QPushButton {
    Q_OBJECT
public:
    explicit TabletCartButton(QWidget* parent = nullptr);
    void setCart(int lines, double total);
    QString countText() const { return count_; }
    QString totalText() const { return total_; }
    // The two lines as drawn at the current width (cut with "..." only when
    // even the widest button cannot hold them).
    QString shownCount() const;
    QString shownTotal() const;
    // Wide enough for both lines in the fonts they are drawn in.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF textBox() const;
    QString count_;
    QString total_;
};

}  // namespace qpos
