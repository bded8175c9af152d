#include "presentation/screens/laundry/laundry_order_screens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "widgets/app_button.h"

namespace qpos {

ModalPanel* showLaundryOrderDialog(QWidget*, const LaundryOrderScreenContext&, const std::optional<LaundryOrder>&,
                                   std::function<void()> closed) {
    if (closed) closed();
    return nullptr;
}

ModalPanel* showLaundryOrderDetails(QWidget*, const LaundryOrderScreenContext&, const LaundryOrder&) { return nullptr; }

void handleLaundryOrderMenu(QWidget*, const LaundryOrderScreenContext&, const LaundryOrder&, const QString&) {}

ModalPanel* showLaundrySettlePayment(QWidget*, const LaundryOrderScreenContext&, const LaundryOrder&) {
    return nullptr;
}

ModalPanel* showLaundrySmsDialog(QWidget*, const LaundryOrderScreenContext&, const LaundryOrder&, const QString&) {
    return nullptr;
}

ModalPanel* showLaundrySmsSettings(QWidget*, const LaundryOrderScreenContext&) { return nullptr; }

LaundryCompactOrderCard::LaundryCompactOrderCard(const LaundryOrderScreenContext& context, const LaundryOrder& order,
                                                 QWidget* parent)
    : QWidget(parent), context_(context), order_(order) {
    setObjectName(QStringLiteral("laundryCompactCard_") + order.id);
    auto* column = new QVBoxLayout(this);
    title_ = new QLabel(this);
    payment_ = new QLabel(this);
    service_ = new QLabel(this);
    badges_ = new QWidget(this);
    column->addWidget(title_);
    column->addWidget(payment_);
    column->addWidget(service_);
    column->addWidget(badges_);
    auto* actions = new QHBoxLayout;
    stage_ = new AppButton(AppButton::Role::tonal, QStringLiteral("laundryCardStage"), QString(), nullptr, this);
    print_ = new AppButton(AppButton::Role::outlined, QStringLiteral("laundryCardPrint"), QStringLiteral("Print"),
                           nullptr, this);
    more_ = new QToolButton(this);
    more_->setObjectName(QStringLiteral("laundryCardMore"));
    more_->setToolTip(QStringLiteral("More"));
    actions->addWidget(stage_);
    actions->addWidget(print_);
    actions->addWidget(more_);
    column->addLayout(actions);
    rebuild();
}

void LaundryCompactOrderCard::setOrder(const LaundryOrder& order) {
    order_ = order;
    rebuild();
}

void LaundryCompactOrderCard::refreshState() { rebuild(); }

QStringList LaundryCompactOrderCard::badgeTexts() const { return {}; }

QList<QPair<QString, QString>> LaundryCompactOrderCard::menuEntries() const {
    return {{QStringLiteral("details"), QStringLiteral("View Details")}};
}

void LaundryCompactOrderCard::rebuild() {
    title_->setText(order_.orderNumber + QStringLiteral(" • ") + order_.customerName);
    service_->setText(order_.serviceName);
}

}  // namespace qpos
