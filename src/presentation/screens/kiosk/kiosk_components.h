#pragma once

#include <QAbstractButton>
#include <QAbstractListModel>
#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QWidget>
#include <functional>

#include "viewmodels/kiosk_rules.h"
#include "widgets/text_style.h"

class QLabel;
class QPushButton;

namespace qpos {

class AppButton;
class AppCard;
class AppTextField;
class ChipRow;
class ElidedLabel;
class IconTile;

// The building blocks of the self-service kiosk. Each shows what it is given
// and reports taps through callbacks; none reads the database.

// A word-wrapped label in a text style, weight and tone of the theme, and a
// round icon tile: the glyph in the tone's colour on a wash of it.
QLabel* kioskLabel(const QString& text, TextStyle style, int weight, TextTone tone = TextTone::onSurface,
                   QWidget* parent = nullptr);
IconTile* kioskCircle(const char* icon, int diameter, int iconSize, StatusTone tone, qreal fillOpacity = 0.14);
// A round tile of the tone itself with the glyph in the on-primary colour
// (a step done, an order confirmed).
IconTile* kioskSolidCircle(const char* icon, int diameter, int iconSize, StatusTone tone);

// A rounded card with an optional bold title over its content.
AppCard* kioskPanel(const QString& objectName, const QString& title, QWidget* content);

// A tappable rounded tile (the order option cards and the category tiles):
// plain on the surface colour in the card outline, or marked in a tone (a
// wash of it at `fillOpacity` inside a border of it); focused, the primary
// colour outlines it. Drawn from the current theme, again at each switch.
// Its children take no clicks.
class KioskTile : public QAbstractButton {
    Q_OBJECT
public:
    explicit KioskTile(const QString& objectName, QWidget* parent = nullptr);
    void setPlain();
    void setMarked(StatusTone tone, qreal fillOpacity);
    bool isMarked() const { return marked_; }
    StatusTone markTone() const { return tone_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    bool marked_ = false;
    StatusTone tone_ = StatusTone::neutral;
    qreal fillOpacity_ = 0;
};

// The blue banner of the home step with the language chips.
QWidget* kioskHeroPanel(const QString& language, std::function<void(const QString&)> languageChanged);
// One order option card of the home step (tinted blue when selected).
KioskTile* kioskOrderOptionCard(const kiosk::OrderOption& option, bool selected, std::function<void()> tapped);
QWidget* kioskPromotionPanel(bool compact);
QWidget* kioskDemoMenuBanner();
QWidget* kioskEmptyState();

// The bar over the menu, cart and tracking steps: back arrow, title over a
// one-line subtitle, and, only with a cart callback, the cart button with
// its badge (0 too).
class KioskTopBar : public QWidget {
    Q_OBJECT
public:
    KioskTopBar(const QString& title, const QString& subtitle, int cartCount, std::function<void()> back,
                std::function<void()> cart = {}, QWidget* parent = nullptr);
    void setCartCount(int count);
    void setSubtitle(const QString& subtitle);
    QPushButton* cartButton() const { return cart_; }
    QString title() const;
    QString subtitle() const;

private:
    QLabel* title_;
    ElidedLabel* subtitle_;
    QPushButton* cart_ = nullptr;
    QLabel* badge_ = nullptr;
};

// The bar fixed at the bottom of the menu and cart steps: the amount and one
// filled button, disabled without a press callback.
class KioskBottomSummary : public QWidget {
    Q_OBJECT
public:
    KioskBottomSummary(double amount, const QString& label, std::function<void()> press, QWidget* parent = nullptr);
    void setAmount(double amount);
    void setLabel(const QString& label);
    void setPressEnabled(bool enabled);
    AppButton* button() const { return button_; }
    QString amountText() const;

private:
    QLabel* amount_;
    AppButton* button_;
    std::function<void()> press_;
};

// "Payment": the six payment chips.
QWidget* kioskPaymentPanel(const QString& selected, std::function<void(const QString&)> changed);

// "Summary": subtotal, discount, tax and the total.
class KioskTotalsPanel : public QWidget {
    Q_OBJECT
public:
    explicit KioskTotalsPanel(QWidget* parent = nullptr);
    void setAmounts(double subtotal, double discount, double tax, double total);
    QString totalText() const;

private:
    QLabel* subtotal_;
    QLabel* discount_;
    QLabel* tax_;
    QLabel* total_;
};

// "Customer Information": name, phone, table number (only for "Dine In" and
// "Table QR") and notes. Every edit reports all four texts, untrimmed, the
// table number also while its field is hidden. The fields start from the
// texts given and keep what is typed afterwards.
class KioskCustomerInfoPanel : public QWidget {
    Q_OBJECT
public:
    using Changed =
        std::function<void(const QString& name, const QString& phone, const QString& table, const QString& notes)>;
    KioskCustomerInfoPanel(const QString& orderType, const QString& name, const QString& phone, const QString& table,
                           const QString& notes, Changed changed, QWidget* parent = nullptr);
    AppTextField* tableField() const { return table_; }

private:
    void emitTexts();
    AppTextField* name_;
    AppTextField* phone_;
    AppTextField* table_;
    AppTextField* notes_;
    Changed changed_;
};

// The products of the selected category, for the model/view grid.
class KioskProductModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit KioskProductModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}
    void setProducts(const QList<kiosk::Product>* all, const QList<int>* shown);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const kiosk::Product& product(int row) const;

private:
    const QList<kiosk::Product>* all_ = nullptr;
    const QList<int>* shown_ = nullptr;
};

// Paints one product card: the icon in a circle, the name, two lines of
// description, the price, and the "Details" and "Add" buttons (hit areas
// reported through the callbacks). Icons are drawn once per icon, colour and
// size and kept.
class KioskProductDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit KioskProductDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}
    void setCardSize(QSize size, bool large);
    // Whether a product's "Add" is live (default: always). A product that may
    // not be added gets an inert, muted "Add"; one out of stock says so in
    // place of its price.
    void setCanAdd(std::function<bool(const kiosk::Product&)> canAdd) { canAdd_ = std::move(canAdd); }
    bool canAdd(const kiosk::Product& product) const { return !canAdd_ || canAdd_(product); }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    // "Details" and "Add" over their buttons, the description elsewhere.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    // Inside a card's rectangle.
    static QRect cardRect(const QRect& item);
    static QRect addRect(const QRect& item);
    static QRect detailsRect(const QRect& item);
    static constexpr int kLargeHeight = 248;
    static constexpr int kSmallHeight = 212;

signals:
    void addRequested(int row);
    void detailsRequested(int row);

private:
    const QPixmap& iconPixmap(const char* icon, const QColor& color, int size) const;
    QSize card_{240, kLargeHeight};
    bool large_ = true;
    std::function<bool(const kiosk::Product&)> canAdd_;
    mutable QHash<QString, QPixmap> icons_;
};

}  // namespace qpos
