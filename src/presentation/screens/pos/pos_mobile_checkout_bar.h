#pragma once

#include <QWidget>

class QBoxLayout;
class QLabel;
class QPushButton;

namespace qpos {

class PosViewModel;

// The bar narrow POS layouts show under the catalogue: the number of cart
// lines and the total, a cart button and a pay button. Below 340 wide the
// summary stands centred over the two buttons, which share the width; wider,
// everything is one row. With an empty cart nothing reacts.
class PosMobileCheckoutBar : public QWidget {
    Q_OBJECT
public:
    explicit PosMobileCheckoutBar(PosViewModel& pos, QWidget* parent = nullptr);

    QPushButton* cartButton() const { return cart_; }
    QPushButton* payButton() const { return pay_; }
    QLabel* summary() const { return items_; }
    bool isCompact() const { return compact_; }

signals:
    void cartRequested();
    void checkoutRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void refresh();
    void arrange();

    PosViewModel& pos_;
    QBoxLayout* layout_ = nullptr;
    QWidget* summaryBox_ = nullptr;
    QLabel* items_ = nullptr;
    QLabel* total_ = nullptr;
    QPushButton* cart_ = nullptr;
    QPushButton* pay_ = nullptr;
    bool compact_ = false;
};

}  // namespace qpos
