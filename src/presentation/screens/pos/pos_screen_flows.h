#pragma once

class QWidget;

namespace qpos {

struct Product;

// The hand-offs of the POS screen: the screen lays out the catalogue and the
// cart and decides when a step is asked for; the dialogs and the sale
// completion behind these calls decide what happens next. A screen without
// flows ignores the requests, so it can be shown and tested on its own.
class PosScreenFlows {
public:
    virtual ~PosScreenFlows() = default;
    // The product has variants or options the cashier must choose before it
    // joins the cart.
    virtual void chooseVariant(QWidget* screen, const Product& product) = 0;
    // The cashier asked to pay (by a key when viaKeyboard). Without an open
    // shift the sale offers the shift and keeps the checkout.
    virtual void checkout(QWidget* screen, bool viaKeyboard) = 0;
    // The cart leaves as an open bill.
    virtual void payLater(QWidget* screen) = 0;
    // The cashier asked to open a shift (the closed shift's status chip).
    virtual void openShift(QWidget* screen) { (void)screen; }
    // The cart holds a discount the cashier may not give alone: a manager
    // approves it now (the checkout asks for it otherwise).
    virtual void approveDiscounts(QWidget* screen) { (void)screen; }
};

}  // namespace qpos
