/*
 * Drives sales from cart to stored transaction by acting on real widgets with simulated keys and
 * clicks. A test typically fills the fixture's cart, opens the checkout through the flow, works
 * its fields, and then checks three things: which panels are up, which messages were shown and
 * which rows the database holds. The fixture's flow, cart and database are shared by these steps,
 * so a shift has to be open before a sale can be stored. Focus changes and panel closing may
 * finish after the triggering call returns, which is why checks on them often wait or drain queued
 * calls first. Expected due dates count from 2025-01-06.
 */
#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/core_wiring.h"
#include "models/store_settings.h"
#include "presentation/screens/pos/cashier_components.h"
#include "presentation/screens/pos/device_registration_panel.h"
#include "presentation/screens/pos/pos_checkout_dialog.h"
#include "services/session_service.h"
#include "support/event_loop.h"
#include "support/pos_flow_fixture.h"
#include "utils/app_error.h"
#include "viewmodels/checkout_dialog_rules.h"
#include "widgets/app_text_field.h"
#include "widgets/glyph_combo_box.h"
#include "widgets/modal_panel.h"

using namespace qpos;
using qpos::test::drainQueuedCalls;
using qpos::test::waitFor;

namespace {

// GoogleTest builds a new object of this class for each test, so cart, database, panels and
// recorded messages never carry over from one test to the next.
class SaleCompletionFlowTest : public ::testing::Test {
protected:
    test::PosFlowFixture f;

    // Returns whatever dialog the flow holds after the request, so null means no checkout is open.
    // The pointer stays the flow's: callers must not delete it.
    PosCheckoutDialog* openCheckout() {
        f.flow->checkout(f.host.get(), false);
        return f.flow->checkoutDialog();
    }
    // The host may keep closed, hidden panels among its children, so the name alone could match a
    // button nobody can press; only a visible one counts. Returns null when there is none, so
    // check the result wherever the panel might not be up.
    QPushButton* button(const QString& name) {
        for (QPushButton* b : f.host->findChildren<QPushButton*>(name))
            if (b->isVisible()) return b;
        return nullptr;
    }
    // Selecting all first makes the keys replace a prefilled value: over "20.00", typing "100"
    // gives "100". Real key events also pass through the field's input rules, which setText would
    // bypass.
    void typeInto(AppTextField* field, const QString& text) {
        QLineEdit* edit = field->lineEdit();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // Counts rows by an SQL condition, or the whole table when none is given. Open bills are
    // stored in the same table with status 'unpaid', so a bare sales() counts them too.
    int sales(const QString& where = {}, const QVariantList& args = {}) { return f.count("transactions", where, args); }
};

// Scan, F9, amount, Enter: the sale is stored and the success dialog shows;
// Enter closes it.
TEST_F(SaleCompletionFlowTest, KeyboardOnlyCashSale) {
    f.openShift();
    f.keys();
    // Focus rests on the host rather than a text field, so the scanned digits arrive as key
    // presses on the screen itself.
    f.host->setFocus();
    QTest::keyClicks(f.host.get(), "4800000000017");
    QTest::keyClick(f.host.get(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return f.pos->cart().size() == 1; }));
    EXPECT_EQ(f.search->text(), "");  // no scanned character reached a control

    QTest::keyClick(f.host.get(), Qt::Key_F9);
    ASSERT_TRUE(waitFor([&] { return f.flow->checkoutDialog() != nullptr; }));
    PosCheckoutDialog* dialog = f.flow->checkoutDialog();
    // One item at 20.00 is in the cart, and the amount opens prefilled with the exact total.
    EXPECT_EQ(dialog->amountField()->text(), "20.00");
    QLineEdit* amount = dialog->amountField()->lineEdit();
    // Checked before typing, because the keys below are sent straight to this edit and would not
    // reveal a misplaced focus. On failure the name of the widget that has the focus is printed.
    ASSERT_TRUE(amount->hasFocus()) << (QApplication::focusWidget()
                                            ? QApplication::focusWidget()->objectName().toStdString()
                                            : std::string("none"));
    // Nothing is selected here by the test, so the prefilled "20.00" must already be selected when
    // the checkout opens. Only then do the keys leave "100", and 100 - 20 gives the expected
    // change of 80.00.
    QTest::keyClicks(amount, "100");
    EXPECT_EQ(dialog->changeLabel()->text(), "PHP 80.00");
    QTest::keyClick(amount, Qt::Key_Return);

    // No wait is needed: the sale is stored before the Enter key press returns.
    ASSERT_EQ(sales(), 1);
    EXPECT_EQ(sales("cash_received = 100 AND change_amount = 80 AND status = 'completed'"), 1);
    EXPECT_TRUE(f.pos->cart().isEmpty());
    EXPECT_EQ(f.panel("posCheckoutPanel"), nullptr);
    QWidget* success = f.panel("saleSuccessPanel");
    ASSERT_NE(success, nullptr);
    EXPECT_TRUE(f.messaged("Sale Completed"));
    QTest::keyClick(button("saleSuccessNewSale"), Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return f.panel("saleSuccessPanel") == nullptr; }));
    // The Enter that closes the success dialog must not ring up a second sale.
    EXPECT_EQ(sales(), 1);
    // The next customer's scan goes into the search field.
    EXPECT_TRUE(waitFor([&] { return f.search->hasFocus(); }));
}

// The success dialog takes the checkout's place on its panel (the barrier
// stays up) and looks as one opened by itself; a closed panel stays hidden
// until the next checkout opens and never piles up.
TEST_F(SaleCompletionFlowTest, TheSuccessDialogTakesTheCheckoutsPanel) {
    f.openShift();
    // A fixed host size keeps the panel geometry and the grabbed images below comparable.
    f.host->resize(1000, 700);
    // Counts the panels under the host as {open, closed} and checks on the way that a closed one
    // is not visible.
    auto panels = [&] {
        int open = 0, closed = 0;
        for (ModalPanel* p : f.host->findChildren<ModalPanel*>()) {
            if (p->isClosed()) {
                EXPECT_FALSE(p->isVisible());
                ++closed;
            } else {
                ++open;
            }
        }
        return std::pair{open, closed};
    };
    // Repeating the sale shows that closed panels do not add up. A round ends at {0, 1}, and the
    // next checkout brings it back to {1, 0}, so the closed panel of the round before no longer
    // lies beside the new one.
    for (int sale = 0; sale < 3; ++sale) {
        f.pos->addToCartWithQuantity(f.coke, 1);
        ASSERT_NE(openCheckout(), nullptr);
        EXPECT_EQ(panels(), std::pair(1, 0));
        // Kept to compare by address after the sale: the success dialog must sit on this very
        // panel, not on a new one that merely looks alike.
        auto* checkoutPanel = qobject_cast<ModalPanel*>(f.panel("posCheckoutPanel"));
        ASSERT_NE(checkoutPanel, nullptr);
        button("checkoutComplete")->click();
        EXPECT_EQ(f.flow->checkoutDialog(), nullptr);
        EXPECT_EQ(f.panel("posCheckoutPanel"), nullptr);
        ASSERT_EQ(f.panel("saleSuccessPanel"), checkoutPanel);
        EXPECT_EQ(panels(), std::pair(1, 0));
        ASSERT_NE(button("saleSuccessNewSale"), nullptr);
        EXPECT_TRUE(button("saleSuccessNewSale")->hasFocus());
        button("saleSuccessNewSale")->click();
        // Lets work queued by the click finish before the panels are counted.
        drainQueuedCalls();
        EXPECT_EQ(panels(), std::pair(0, 1));
    }
    EXPECT_EQ(sales(), 3);

    f.pos->addToCartWithQuantity(f.coke, 1);
    openCheckout();
    button("checkoutComplete")->click();
    auto* swapped = qobject_cast<ModalPanel*>(f.panel("saleSuccessPanel"));
    ASSERT_NE(swapped, nullptr);
    drainQueuedCalls();
    // Measured only after the queued calls have run, so a late layout or focus change cannot alter
    // the frame or the picture. Grabbing just the panel's rectangle leaves the barrier around it
    // out.
    const QRect swappedFrame = swapped->panelRect();
    const QImage swappedLook = swapped->grab(swappedFrame).toImage();
    swapped->reject();
    // Opens the dialog directly for the same transaction, so both pictures show the same sale and
    // any difference comes from the way the dialog was opened. Dereferencing the id relies on the
    // sale just completed.
    ModalPanel* own = f.flow->showSaleSuccessDialog(f.host.get(), *f.pos->lastTransactionId());
    drainQueuedCalls();
    EXPECT_EQ(own->panelRect(), swappedFrame);
    // Compares the pictures pixel by pixel, so a leftover of the checkout's styling, size or focus
    // would fail here.
    EXPECT_TRUE(own->grab(own->panelRect()).toImage() == swappedLook);
    own->reject();

    // The panels are children of the host, which lives on, so destroying the flow must remove them
    // explicitly.
    f.flow.reset();  // the flow takes its closed panels along
    EXPECT_TRUE(f.host->findChildren<ModalPanel*>().isEmpty());
}

// What a checkout dialog shows: every label, field, button and choice, in
// the dialog's order, with whether it shows and can be used.
QStringList lookOf(PosCheckoutDialog* dialog) {
    QStringList look;
    // The search is recursive, so edits nested in composite fields are included. For one unchanged
    // widget tree the order is stable, which lets two results be compared as plain lists.
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        QString text;
        if (auto* label = qobject_cast<QLabel*>(w))
            text = label->text();
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            text = edit->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            text = button->text() + (button->isChecked() ? QStringLiteral(" [on]") : QString());
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            text = QStringLiteral("%1 of %2").arg(combo->currentText()).arg(combo->count());
        else
            continue;
        // Visibility is taken relative to the dialog, so the result does not depend on whether the
        // dialog itself is on screen. A disabled button named "a" of class QPushButton with text
        // "Go" reads "a QPushButton shown disabled: Go".
        look << QStringLiteral("%1 %2 %3%4: %5")
                    .arg(w->objectName(), w->metaObject()->className(), w->isVisibleTo(dialog) ? "shown" : "hidden",
                         w->isEnabled() ? "" : " disabled", text);
    }
    return look;
}

// The checkout is built once and shown again for each sale, with nothing of
// the sale before: whatever the last sale (or a checkout closed unfinished)
// left typed, chosen, toggled or refused, the next one opens as the first
// opened, the same dialog.
TEST_F(SaleCompletionFlowTest, TheNextCheckoutIsTheSameDialogWithNothingOfTheLastSale) {
    f.openShift();
    // The row and the Customer struct below share the id 'c-1': the struct is what the picker
    // offers, and the row is the customer in the database that the credit sale names.
    f.catalog.db().execute(
        "INSERT INTO customers (id, name, credit_enabled, credit_limit, current_balance, "
        "available_credit, credit_status, default_due_days, created_at) "
        "VALUES ('c-1', 'Dina', 1, 5000, 0, 5000, 'active', 15, '2025-01-01')");
    Customer dina;
    dina.id = "c-1";
    dina.name = "Dina";
    dina.defaultDueDays = 15;
    f.pos->addToCartWithQuantity(f.coke, 2);
    PosCheckoutDialog* first = openCheckout();
    ASSERT_NE(first, nullptr);
    // Set once, before the snapshots, and never again: the later checkouts are the same dialog.
    // The lambda holds its own copy of the customer.
    first->setCustomerSource([dina] { return QList<Customer>{dina}; });
    // The baseline, taken before anything is typed or chosen. Later openings are held against both
    // the visible look and the state behind it.
    const QStringList fresh = lookOf(first);
    const CheckoutDialogState freshState = first->state();
    // Closing unfinished leaves the cart alone, so the next case still finds two items without
    // adding any.
    auto closeUnfinished = [&] { qobject_cast<ModalPanel*>(f.panel("posCheckoutPanel"))->reject(); };
    // Completing empties the cart, so two items are added again; that keeps the total at 2 x 20 =
    // 40 for the next opening and makes the prefilled amount comparable. A failed ASSERT here
    // leaves only this lambda, not the test.
    auto completed = [&] {
        ASSERT_TRUE(first->completeButton()->isEnabled());
        first->completeButton()->click();
        ASSERT_NE(f.panel("saleSuccessPanel"), nullptr);
        button("saleSuccessNewSale")->click();
        drainQueuedCalls();
        f.pos->addToCartWithQuantity(f.coke, 2);
    };
    // Three entries finish a sale and three abandon the checkout, each leaving a different trace
    // behind. The lambdas refer to the locals above, which outlive the loop that runs them.
    const struct {
        const char* name;
        std::function<void()> lastSale;
    } cases[] = {
        {"GCash with its reference",
         [&] {
             first->tapChip("GCash");
             typeInto(first->referenceField(), "GC-123");
             completed();
         }},
        {"credit to a customer picked in the checkout",
         [&] {
             first->tapChip("Utang");
             GlyphComboBox* combo = first->customerPicker()->comboBox();
             // Matches the name anywhere in the entry, so other text in the same entry does not
             // matter. Changing the index is what selects the customer for the sale, as the next
             // line checks.
             combo->setCurrentIndex(combo->findText("Dina", Qt::MatchContains));
             ASSERT_TRUE(f.pos->selectedCustomer().has_value());
             // Deliberately not the customer's default, which would be 2025-01-21, so a date left
             // over from this sale would show up in the next checkout.
             first->setDueDate(QDate(2025, 3, 1));
             completed();
         }},
        {"cash received, print switched",
         [&] {
             typeInto(first->amountField(), "100");
             first->findChild<QAbstractButton*>("checkoutPrintReceipt")->click();
             completed();
         }},
        {"closed with too little cash typed",
         [&] {
             typeInto(first->amountField(), "5");
             // 5 does not cover 40, so this checkout cannot complete and is closed with the short
             // amount still typed.
             ASSERT_EQ(first->changeLabel()->text(), "Insufficient");
             closeUnfinished();
         }},
        {"closed with a reference refused",
         [&] {
             first->tapChip("GCash");
             // The refusal appears as soon as the method is chosen, with the reference still
             // empty; the next checkout must not inherit that error.
             ASSERT_FALSE(first->referenceField()->errorText().isEmpty());
             closeUnfinished();
         }},
        {"closed on credit without a customer",
         [&] {
             first->tapChip("Utang");
             ASSERT_TRUE(first->customerPicker()->isVisibleTo(first));
             closeUnfinished();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.lastSale();
        // A guard for the comparison below: with any other total the prefilled amount would differ
        // for a reason unrelated to leftovers.
        ASSERT_EQ(f.pos->total(), 40);
        EXPECT_FALSE(f.pos->selectedCustomer().has_value());
        // Address equality proves the dialog is reused; equal looks alone would also pass for a
        // newly built one.
        ASSERT_EQ(openCheckout(), first);
        EXPECT_EQ(lookOf(first), fresh);
        EXPECT_EQ(first->state().method, freshState.method);
        EXPECT_EQ(first->state().amountText, freshState.amountText);
        // The look and the state are checked separately, since a field could be cleared on screen
        // while its old value stays in the state and goes into the next sale.
        EXPECT_EQ(first->state().reference, "");
        EXPECT_EQ(first->state().dueDate, freshState.dueDate);
        EXPECT_EQ(first->state().printReceipt, freshState.printReceipt);
        EXPECT_FALSE(first->state().completing);
        EXPECT_TRUE(first->amountField()->lineEdit()->hasFocus());
    }
    // Only the three completed cases stored a sale. The conditions below then find each one's own
    // payment data, for example 100 received for 40 with 60 change.
    EXPECT_EQ(sales(), 3);
    EXPECT_EQ(sales("payment_reference = 'GC-123' AND payment_method = 'GCash'"), 1);
    EXPECT_EQ(sales("payment_status = 'credit' AND customer_id = 'c-1'"), 1);
    EXPECT_EQ(sales("cash_received = 100 AND change_amount = 60"), 1);
}

// Runs once by click and once by F10 on a new sale. Either way the success dialog closes and the
// receipt route gets the id of the sale just made.
TEST_F(SaleCompletionFlowTest, SuccessDialogOpensTheReceiptByButtonOrF10) {
    f.openShift();
    for (const bool byKey : {false, true}) {
        f.pos->addToCartWithQuantity(f.coke, 1);
        openCheckout();
        button("checkoutComplete")->click();
        ASSERT_NE(f.panel("saleSuccessPanel"), nullptr);
        // Read while the success dialog is still up, to compare with the id handed to the route
        // afterwards.
        const QString saleId = *f.pos->lastTransactionId();
        if (byKey)
            QTest::keyClick(button("saleSuccessViewReceipt"), Qt::Key_F10);
        else
            button("saleSuccessViewReceipt")->click();
        EXPECT_EQ(f.panel("saleSuccessPanel"), nullptr);
        ASSERT_FALSE(f.routes.isEmpty());
        EXPECT_EQ(f.routes.last().first, "/receipt-preview");
        EXPECT_EQ(f.routes.last().second.toString(), saleId);
    }
}

TEST_F(SaleCompletionFlowTest, InsufficientCashBlocksAndReferenceFieldsFollowTheMethod) {
    f.openShift();
    f.pos->addToCartWithQuantity(f.coke, 3);  // 60.00
    PosCheckoutDialog* dialog = openCheckout();
    // The field accepts two decimals, so the final 5 is dropped and "12.34" remains. That is below
    // the 60.00 due, which blocks completion.
    typeInto(dialog->amountField(), "12.345");
    EXPECT_EQ(dialog->amountField()->text(), "12.34");
    EXPECT_EQ(dialog->changeLabel()->text(), "Insufficient");
    EXPECT_FALSE(dialog->completeButton()->isEnabled());
    // Enter reaches completion by another way than the button, so a disabled button alone does not
    // prove that a short payment is refused.
    QTest::keyClick(dialog->amountField()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(sales(), 0);

    EXPECT_FALSE(dialog->referenceField()->isVisibleTo(dialog));
    EXPECT_FALSE(dialog->dueDateField()->isVisibleTo(dialog));
    dialog->tapChip("Utang");
    EXPECT_TRUE(dialog->dueDateField()->isVisibleTo(dialog));
    EXPECT_FALSE(dialog->amountField()->isVisibleTo(dialog));
    EXPECT_EQ(dialog->dueDateHelp()->text(), "Select a customer before using Utang.");
    // With no customer chosen the due date falls back to 30 days: 25 days reach January 31 and
    // five more give February 5.
    EXPECT_EQ(dialog->dueDateField()->text(), "2025-02-05");  // 2025-01-06 + 30 days
    EXPECT_FALSE(dialog->completeButton()->isEnabled());

    dialog->tapChip("GCash");
    // Leaving credit for GCash discards the 12.34 typed earlier: the amount is set to the exact
    // total and locked, since no change is given.
    EXPECT_EQ(dialog->amountField()->text(), "60.00");
    EXPECT_FALSE(dialog->amountField()->isEnabled());
    // GCash asks for its reference number before the sale can complete.
    ASSERT_TRUE(dialog->state().referenceRequired());
    EXPECT_TRUE(dialog->referenceField()->isVisibleTo(dialog));
    EXPECT_EQ(dialog->referenceField()->errorText(), "Reference number is required");
    EXPECT_FALSE(dialog->completeButton()->isEnabled());
    typeInto(dialog->referenceField(), "GC-123");
    EXPECT_TRUE(dialog->completeButton()->isEnabled());
    dialog->completeButton()->click();
    EXPECT_EQ(sales("payment_reference = 'GC-123' AND payment_method = 'GCash'"), 1);
}

// The customer is chosen before the checkout opens, so credit can complete without the picker, and
// the customer's own 15 days replace the default of 30.
TEST_F(SaleCompletionFlowTest, CreditSaleTakesTheCustomersDueDays) {
    f.openShift();
    f.catalog.db().execute(
        "INSERT INTO customers (id, name, credit_enabled, credit_limit, current_balance, "
        "available_credit, credit_status, default_due_days, created_at) "
        "VALUES ('c-1', 'Dina', 1, 5000, 0, 5000, 'active', 15, '2025-01-01')");
    Customer dina;
    dina.id = "c-1";
    dina.name = "Dina";
    dina.defaultDueDays = 15;
    f.pos->selectCustomer(dina);
    f.pos->addToCartWithQuantity(f.coke, 2);
    PosCheckoutDialog* dialog = openCheckout();
    dialog->tapChip("Utang");
    EXPECT_EQ(dialog->dueDateHelp()->text(), "Required for Utang / Credit sale");
    // 2025-01-06 plus 15 days.
    EXPECT_EQ(dialog->dueDateField()->text(), "2025-01-21");
    ASSERT_TRUE(dialog->completeButton()->isEnabled());
    dialog->completeButton()->click();
    EXPECT_EQ(sales("due_date = '2025-01-21' AND payment_status = 'credit' AND customer_id = 'c-1'"), 1);
}

// Without a shift, Enter and the button alike offer the shift over the
// checkout, which keeps what was typed; once the shift is open the checkout
// has the focus again and Enter completes the sale.
// Utang without a customer offers the customer picker inside the checkout;
// the chosen customer's due days fill the due date and the sale completes.
TEST_F(SaleCompletionFlowTest, CreditOffersTheCustomerPickerInTheCheckout) {
    f.openShift();
    f.catalog.db().execute(
        "INSERT INTO customers (id, name, credit_enabled, credit_limit, current_balance, "
        "available_credit, credit_status, default_due_days, created_at) "
        "VALUES ('c-1', 'Dina', 1, 5000, 0, 5000, 'active', 15, '2025-01-01')");
    Customer dina;
    dina.id = "c-1";
    dina.name = "Dina";
    dina.defaultDueDays = 15;
    f.pos->addToCartWithQuantity(f.coke, 2);
    PosCheckoutDialog* dialog = openCheckout();
    dialog->setCustomerSource([dina] { return QList<Customer>{dina}; });
    dialog->tapChip("Utang");
    ASSERT_TRUE(dialog->customerPicker()->isVisibleTo(dialog));
    EXPECT_FALSE(dialog->completeButton()->isEnabled());
    GlyphComboBox* combo = dialog->customerPicker()->comboBox();
    const int index = combo->findText("Dina", Qt::MatchContains);
    // An index of -1 would clear the combo's selection instead of choosing anyone, so a missing
    // entry has to stop the test here.
    ASSERT_GE(index, 0);
    combo->setCurrentIndex(index);
    ASSERT_TRUE(f.pos->selectedCustomer().has_value());
    // Once the sale has a customer the picker steps aside, and the due date moves to that
    // customer's 15 days, 2025-01-21.
    EXPECT_FALSE(dialog->customerPicker()->isVisibleTo(dialog));
    EXPECT_EQ(dialog->dueDateField()->text(), "2025-01-21");
    ASSERT_TRUE(dialog->completeButton()->isEnabled());
    dialog->completeButton()->click();
    EXPECT_EQ(sales("due_date = '2025-01-21' AND payment_status = 'credit' AND customer_id = 'c-1'"), 1);
}

// Each round builds its own fixture, because the first one ends with an open shift and a stored
// sale, and the second must again start without either.
TEST_F(SaleCompletionFlowTest, MissingShiftOffersTheShiftAndKeepsTheCheckout) {
    for (const bool byEnter : {true, false}) {
        SCOPED_TRACE(byEnter ? "Enter" : "button");
        test::PosFlowFixture g;
        g.pos->addToCartWithQuantity(g.coke, 1);
        g.flow->checkout(g.host.get(), false);
        PosCheckoutDialog* dialog = g.flow->checkoutDialog();
        ASSERT_NE(dialog, nullptr);
        QLineEdit* amount = dialog->amountField()->lineEdit();
        amount->setFocus();
        amount->selectAll();
        QTest::keyClicks(amount, "50");
        EXPECT_TRUE(amount->hasFocus());
        if (byEnter)
            QTest::keyClick(amount, Qt::Key_Return);
        else
            dialog->completeButton()->click();
        QWidget* shift = g.panel("openShiftPanel");
        ASSERT_NE(shift, nullptr);
        EXPECT_NE(g.panel("posCheckoutPanel"), nullptr);
        // A refused attempt must release the completing state, or the Enter pressed after the
        // shift opens would find the checkout still busy.
        EXPECT_FALSE(dialog->state().completing);
        EXPECT_EQ(g.count("transactions"), 0);
        // The missing shift is noticed before an invoice number is drawn, so the refused attempt
        // leaves no gap or log entry.
        EXPECT_EQ(g.count("invoice_number_logs"), 0);

        shift->findChild<AppTextField*>("openShiftOpeningCashField")->lineEdit()->setText("500");
        shift->findChild<QPushButton*>("openShiftStart")->click();
        ASSERT_TRUE(g.shifts->hasActiveShift());
        // Still the same dialog, so the edit pointer taken before the shift was opened remains
        // valid and the typed 50 is kept.
        ASSERT_EQ(g.flow->checkoutDialog(), dialog);
        EXPECT_EQ(dialog->amountField()->text(), "50");
        // The focus comes back to the checkout only after the shift panel has closed, hence the
        // wait. Enter then pays 50 for 20, giving 30 change.
        EXPECT_TRUE(waitFor([&] { return amount->hasFocus(); }));
        QTest::keyClick(amount, Qt::Key_Return);
        EXPECT_EQ(g.count("transactions", "cash_received = 50 AND change_amount = 30"), 1);
        EXPECT_NE(g.panel("saleSuccessPanel"), nullptr);
    }
}

// Opens the shift dialog on its own, with no checkout or cart involved; it is the same panel that
// a sale without a shift offers.
TEST_F(SaleCompletionFlowTest, TheShiftChipsRequestOpensTheShiftDialog) {
    PosScreenFlows& flows = *f.flow;
    flows.openShift(f.host.get());
    QWidget* shift = f.panel("openShiftPanel");
    ASSERT_NE(shift, nullptr);
    shift->findChild<AppTextField*>("openShiftOpeningCashField")->lineEdit()->setText("500");
    shift->findChild<QPushButton*>("openShiftStart")->click();
    EXPECT_TRUE(f.shifts->hasActiveShift());
}

TEST_F(SaleCompletionFlowTest, RightsAreCheckedBeforeAnythingIsStored) {
    // With a shift open, a refusal below can only come from the missing rights.
    f.openShift();
    f.refuse({"sales.complete", "sales.open_bill"});
    f.pos->addToCartWithQuantity(f.coke, 1);
    PosCheckoutDialog* dialog = openCheckout();
    dialog->completeButton()->click();
    QTest::keyClick(dialog->amountField()->lineEdit(), Qt::Key_Return);
    // The button and Enter each ask for the right again and are each refused, giving two messages.
    // Paying later needs a right of its own and adds the third.
    EXPECT_EQ(f.messages.count(kPermissionDenied), 2);
    EXPECT_NE(f.panel("posCheckoutPanel"), nullptr);
    f.flow->payLater(f.host.get());
    EXPECT_EQ(f.messages.count(kPermissionDenied), 3);
    // The right is checked before the user is asked to confirm the open bill.
    EXPECT_EQ(f.panel("saveOpenBillDialog"), nullptr);
    EXPECT_EQ(sales(), 0);
}

// Walks the conditions for an open bill in turn: a shift, then a customer where the settings
// demand one, then the confirmation. Nothing is stored until the last of them is met.
TEST_F(SaleCompletionFlowTest, PayLaterChecksTheShiftTheBuyerAndAsks) {
    f.pos->addToCartWithQuantity(f.coke, 2);
    // Without a shift: the open-shift dialog, and no bill even once it is opened.
    f.flow->payLater(f.host.get());
    QWidget* shift = f.panel("openShiftPanel");
    ASSERT_NE(shift, nullptr);
    auto* cash = shift->findChild<AppTextField*>("openShiftOpeningCashField");
    // The dialog holds the keys: the amount never lands in the search behind it.
    drainQueuedCalls();
    ASSERT_TRUE(cash->lineEdit()->hasFocus());
    // The keys go to whichever widget has the focus, not to the cash field by name, so a focus
    // left in the search field would show up in the two checks below.
    QTest::keyClicks(QApplication::focusWidget(), "500");
    EXPECT_EQ(cash->text(), "500");
    EXPECT_EQ(f.search->text(), "");
    shift->findChild<QPushButton*>("openShiftStart")->click();
    EXPECT_TRUE(f.shifts->hasActiveShift());
    EXPECT_TRUE(waitFor([&] { return f.search->hasFocus(); }));
    EXPECT_TRUE(f.messaged("Shift opened successfully."));
    // Opening the shift does not resume the request; paying later has to be asked for again.
    EXPECT_EQ(sales(), 0);
    EXPECT_EQ(f.panel("saveOpenBillDialog"), nullptr);

    f.changeSettings([](StoreSettings& s) {
        s.customerInvoiceCheckoutEnabled = true;
        s.customerInvoiceRequireName = true;
    });
    f.flow->payLater(f.host.get());
    EXPECT_TRUE(f.messaged("Select a customer before saving this open bill."));
    EXPECT_EQ(f.panel("saveOpenBillDialog"), nullptr);

    // Only the name requirement is lifted while customer invoicing stays on, which shows that the
    // requirement is what blocked the bill.
    f.changeSettings([](StoreSettings& s) { s.customerInvoiceRequireName = false; });
    f.flow->payLater(f.host.get());
    QWidget* confirm = f.panel("saveOpenBillDialog");
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->findChild<QPushButton*>("saveOpenBillDialogConfirm")->text(), "Save (S)");
    // S works as the confirm shortcut that the button's label announces.
    QTest::keyClick(confirm->findChild<QPushButton*>("saveOpenBillDialogConfirm"), Qt::Key_S);
    EXPECT_EQ(sales("status = 'unpaid'"), 1);
    EXPECT_TRUE(f.messaged("Open bill saved."));
    EXPECT_TRUE(f.pos->cart().isEmpty());
}

// Printing is queued behind the success dialog, so a slow or failing printer can neither delay the
// dialog nor undo the sale.
TEST_F(SaleCompletionFlowTest, PrintingNeverHoldsTheSuccessDialog) {
    f.openShift();
    f.changeSettings([](StoreSettings& s) { s.autoPrintAfterPayment = true; });
    bool successShownFirst = false;
    // Notes, at the moment the printer is called, whether the success dialog is already up;
    // checking after the wait could not tell which came first.
    f.printer.onPrint = [&] { successShownFirst = f.panel("saleSuccessPanel") != nullptr; };
    f.printer.outcome = SaleReceiptPrinter::Outcome::failed;
    f.pos->addToCartWithQuantity(f.coke, 1);
    PosCheckoutDialog* dialog = openCheckout();
    // The store's auto-print setting, changed before the checkout opened, decides the initial
    // choice.
    EXPECT_TRUE(dialog->state().printReceipt);
    dialog->completeButton()->click();
    EXPECT_TRUE(f.printer.printed.isEmpty());  // not yet: the dialog comes first
    ASSERT_TRUE(waitFor([&] { return f.printer.printed.size() == 1; }));
    EXPECT_TRUE(successShownFirst);
    EXPECT_TRUE(f.messaged("Unable to print receipt. Please check your printer and try again."));
    EXPECT_EQ(sales("status = 'completed'"), 1);  // the sale stands

    // "Print Receipt" in the dialog: a sale that cannot be read asks to set a printer up.
    f.printer.outcome = SaleReceiptPrinter::Outcome::notReady;
    button("saleSuccessPrint")->click();
    // The setup prompt opens over the success dialog, which stays up beneath it.
    EXPECT_NE(f.panel("saleSuccessPanel"), nullptr);
    QWidget* setup = f.panel("printerSetupPrompt");
    ASSERT_NE(setup, nullptr);
    setup->findChild<QPushButton*>("printerSetupPromptConfirm")->click();
    ASSERT_FALSE(f.routes.isEmpty());
    EXPECT_EQ(f.routes.last().first, "/printer-setup");
}

}  // namespace

namespace {

// What fails after the sale is stored shows beside the completed sale; the
// cart is clear and the sale is not rung again.
TEST(SaleCompletionFollowUp, AFailureAfterStoringShowsTheSaleAsDoneWithAWarning) {
    test::PosFlowFixture f;
    f.openShift();
    // A separate flow is built from the fixture's parts so that its saleStored hook can fail on
    // purpose. These are borrowed pointers: the fixture is declared first and therefore destroyed
    // last, after the flow that uses them.
    SaleCompletionFlow::Dependencies deps;
    deps.pos = f.pos.get();
    deps.settings = &f.services->core().settings();
    deps.shifts = f.shifts.get();
    deps.currentUser = [&] { return std::optional<User>(f.cashier); };
    deps.showMessage = [&](const QString& text) { f.messages << text; };
    // Throws once the transaction is already in the database, so the flow has to report the
    // trouble without treating the sale as failed.
    deps.saleStored = [] { throw AppError::state(QStringLiteral("catalogue unavailable")); };
    SaleCompletionFlow flow(deps);
    f.pos->addToCartWithQuantity(f.coke, 1);
    flow.checkout(f.host.get(), false);
    PosCheckoutDialog* dialog = flow.checkoutDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->completeButton()->click();
    EXPECT_EQ(f.count("transactions"), 1);
    EXPECT_TRUE(f.pos->cart().isEmpty());
    EXPECT_EQ(flow.checkoutDialog(), nullptr);
    QWidget* success = f.panel("saleSuccessPanel");
    ASSERT_NE(success, nullptr);
    auto* warning = success->findChild<QLabel*>("saleSuccessWarning");
    ASSERT_NE(warning, nullptr);
    // The cause of the failure is shown to the cashier as part of the success dialog, not as a
    // failed checkout.
    EXPECT_TRUE(warning->text().contains("catalogue unavailable"));
    // Enter again does nothing: the dialog is gone and the cart is empty.
    flow.checkout(f.host.get(), true);
    EXPECT_EQ(flow.checkoutDialog(), nullptr);
    EXPECT_EQ(f.count("transactions"), 1);
}

}  // namespace

#include <QCalendarWidget>

namespace {

TEST(CheckoutDueDatePicker, PicksWithinTenYearsAndFillsTheField) {
    test::PosFlowFixture f;
    f.pos->addToCartWithQuantity(f.coke, 1);
    f.flow->checkout(f.host.get(), false);
    PosCheckoutDialog* dialog = f.flow->checkoutDialog();
    ASSERT_NE(dialog, nullptr);
    // This takes the full method name, whereas tapChip takes the chip's label, "Utang".
    dialog->selectMethod("Utang / Credit");
    dialog->pickDueDate();
    // Searched under the host, because the calendar sits in a panel of its own over the checkout.
    auto* calendar = f.host->findChild<QCalendarWidget*>("checkoutDueDateCalendar");
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->minimumDate(), QDate(2025, 1, 6));
    // Ten years are counted as 10 x 365 days, which ends on 2035-01-04, two days short of the
    // calendar anniversary because of the leap days in 2028 and 2032.
    EXPECT_EQ(calendar->maximumDate(), QDate(2025, 1, 6).addDays(3650));
    EXPECT_EQ(calendar->selectedDate(), QDate(2025, 2, 5));
    // Emitting the signal stands in for a click on that day. It fills the field and closes the
    // picker, leaving the checkout open beneath.
    emit calendar->clicked(QDate(2025, 3, 1));
    EXPECT_EQ(dialog->dueDateField()->text(), "2025-03-01");
    EXPECT_EQ(f.panel("checkoutDueDatePicker"), nullptr);
    EXPECT_NE(f.panel("posCheckoutPanel"), nullptr);
}

}  // namespace

// Numbering refuses a device without a terminal of its own: the checkout
// offers to register it, a wrong PIN is refused in the offer, the owner's PIN
// registers the device and the same sale completes with an invoice number.
TEST_F(SaleCompletionFlowTest, ARefusedDeviceIsRegisteredWithAnOwnersPinAndTheSaleCompletes) {
    f.openShift();
    // Takes away this device's terminal while one row stays in the terminals table; the PIN given
    // here is the one accepted further down.
    f.unregisterThisDevice("4321");
    f.pos->addToCartWithQuantity(f.coke, 2);
    openCheckout();
    button("checkoutComplete")->click();
    EXPECT_EQ(sales(), 0);
    QWidget* offer = f.panel("deviceRegistrationPanel");
    ASSERT_NE(offer, nullptr);
    EXPECT_NE(f.panel("posCheckoutPanel"), nullptr);  // the checkout stays under the offer
    EXPECT_TRUE(offer->findChild<QLabel*>("deviceRegistrationText")
                    ->text()
                    .startsWith("No active invoice series is assigned to this terminal."));
    auto* registration = offer->findChild<DeviceRegistrationPanel*>();
    typeInto(registration->pinField(), "1111");
    offer->findChild<QPushButton*>("deviceRegistrationConfirm")->click();
    EXPECT_EQ(registration->message(), "Invalid Owner/Admin PIN.");
    // A wrong PIN is cleared for the next try, and the count below shows that it registered
    // nothing.
    EXPECT_EQ(registration->pinField()->text(), "");
    EXPECT_EQ(f.count("terminals"), 1);

    typeInto(registration->pinField(), "4321");
    // Enter in the PIN field confirms like the button. The interrupted sale then goes on by
    // itself, with no second press in the checkout.
    QTest::keyClick(registration->pinField()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return f.panel("saleSuccessPanel") != nullptr; }));
    EXPECT_EQ(f.panel("deviceRegistrationPanel"), nullptr);
    EXPECT_EQ(f.panel("posCheckoutPanel"), nullptr);
    const QString deviceId = f.services->core().session().getOrCreateDeviceId();
    EXPECT_EQ(f.count("terminals", "device_id = ? AND status = 'active' AND assigned_invoice_series_id <> ''",
                      {deviceId}),
              1);
    EXPECT_TRUE(f.messaged("This device is now terminal 001 (Terminal 1) of Main Branch."));
    ASSERT_EQ(sales(), 1);
    // The total is compared within a tolerance, because a computed floating-point sum need not
    // equal 40 exactly.
    EXPECT_EQ(sales("status = 'completed' AND invoice_number <> '' AND ABS(grand_total - 40) < 0.001"), 1);
    EXPECT_TRUE(f.pos->cart().isEmpty());
}

// A cancelled offer leaves the cart and the checkout as they were.
TEST_F(SaleCompletionFlowTest, ACancelledRegistrationOfferStoresNothing) {
    f.openShift();
    f.unregisterThisDevice("4321");
    f.pos->addToCartWithQuantity(f.coke, 1);
    openCheckout();
    button("checkoutComplete")->click();
    QWidget* offer = f.panel("deviceRegistrationPanel");
    ASSERT_NE(offer, nullptr);
    offer->findChild<QPushButton*>("deviceRegistrationCancel")->click();
    test::drainQueuedCalls();
    EXPECT_EQ(f.panel("deviceRegistrationPanel"), nullptr);
    EXPECT_NE(f.panel("posCheckoutPanel"), nullptr);
    // If completing stayed set after the cancel, the checkout would remain open but unable to try
    // again.
    EXPECT_FALSE(f.flow->checkoutDialog()->state().completing);
    EXPECT_EQ(sales(), 0);
    EXPECT_EQ(f.pos->cart().size(), 1);
    // Still just the row that was there before the offer: cancelling adds no terminal.
    EXPECT_EQ(f.count("terminals"), 1);
}
