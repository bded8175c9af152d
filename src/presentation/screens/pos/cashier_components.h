#pragma once

#include <QColor>
#include <QList>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <optional>

#include "models/customer.h"
#include "widgets/app_card.h"
#include "widgets/theme_context.h"

class QHBoxLayout;
class QLabel;

namespace qpos {

class GlyphComboBox;

// The tones that carry meaning on the cashier screen: good (ready), asking
// for attention (pending), a product running low, a product in the cart. The
// colours are the current theme's, for the parts that paint.
struct CashierColors {
    static constexpr StatusTone goodTone = StatusTone::ready;
    static constexpr StatusTone attentionTone = StatusTone::pending;
    static QColor good() { return AppTheme::statusColor(currentTokens(), goodTone); }
    static QColor attention() { return AppTheme::statusColor(currentTokens(), attentionTone); }
    static QColor lowStock() { return AppTheme::statusColor(currentTokens(), StatusTone::pending); }
    static QColor inCart() { return currentTokens().primary; }
    // The fill of a tile whose product is in the cart (light theme).
    static QColor inCartTileLight() { return AppTheme::tokens(false).selectedFill; }
};

// One pill of the status strip: the icon and a bold label in its tone's
// colour, on a fill of the colour at 10 % and a border at 25 %, repainted at
// a theme switch. Only as wide as its content; takes no input.
class StatusItem : public QWidget {
    Q_OBJECT
public:
    StatusItem(const char* icon, const QString& label, StatusTone tone, QWidget* parent = nullptr);
    void set(const char* icon, const QString& label, StatusTone tone);
    QString label() const { return label_; }
    StatusTone tone() const { return tone_; }
    // The tone's colour in the current theme.
    QColor color() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString glyph_;
    QString label_;
    StatusTone tone_ = StatusTone::neutral;
};

// "Shift Open" (good) or "Shift Closed" (attention). While closed it is a
// button: a click, Space or Enter on it asks for the shift to be opened.
// Unlike the other pills it takes the pointer's presses from the window.
class ShiftStatusBadge : public StatusItem {
    Q_OBJECT
public:
    explicit ShiftStatusBadge(bool isOpen, QWidget* parent = nullptr);
    void setOpen(bool isOpen);
    bool isOpen() const { return open_; }

signals:
    void openRequested();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool open_ = false;
};

// The cashier's status strip: shift, device, sync and printer, 8 apart,
// scrolling sideways when it does not fit.
class CashierStatusBar : public QScrollArea {
    Q_OBJECT
public:
    CashierStatusBar(bool isShiftOpen, bool isSynced, bool isPrinterReady, QWidget* parent = nullptr);
    void setState(bool isShiftOpen, bool isSynced, bool isPrinterReady);
    // The four pills in their order.
    QList<StatusItem*> items() const { return items_; }
    QSize sizeHint() const override;

signals:
    // The closed shift's chip was clicked.
    void openShiftRequested();

private:
    QList<StatusItem*> items_;
    QLabel* shiftHint_ = nullptr;
};

// The frame of the cart: its child on the surface colour in a rounded
// rectangle (radius 12) with a 1 px outline and the small shadow. The
// caller insets the child.
class CartPanel : public SurfaceFrame {
    Q_OBJECT
public:
    explicit CartPanel(QWidget* child, QWidget* parent = nullptr);
    QWidget* child() const { return child_; }

protected:
    CardDecoration currentDecoration() const override;

private:
    QWidget* child_;
};

// A selectable chip for a payment method: icon before the label, primary
// border while selected. Without a tap action it is disabled.
class PaymentMethodCard : public QPushButton {
    Q_OBJECT
public:
    PaymentMethodCard(const QString& label, const char* icon, bool selected, std::function<void()> onTap = {},
                      QWidget* parent = nullptr);
    void setSelectedState(bool selected);
    bool isSelectedState() const { return selected_; }

private:
    bool selected_;
};

// The customer drop-down ("Walk-in Customer" first, then the customers in
// their order) and a "Create customer" button. Matches the selected customer
// by id; one not among the listed ones shows as its own entry.
class CustomerSelector : public QWidget {
    Q_OBJECT
public:
    CustomerSelector(bool dense, QWidget* parent = nullptr);
    void setCustomers(const QList<Customer>& customers, const std::optional<Customer>& selected);
    GlyphComboBox* comboBox() const { return combo_; }
    QPushButton* createButton() const { return create_; }

signals:
    void customerChosen(const std::optional<Customer>& customer);
    void createRequested();

private:
    QList<Customer> customers_;
    GlyphComboBox* combo_;
    QPushButton* create_;
    bool updating_ = false;
};

}  // namespace qpos
