#pragma once

#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>

class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace qpos {

class EmptyState;
class SalesViewModel;

// "/transaction-details": one sale, read only: its invoice, cashier, status,
// date and customer data, its lines, and whether it can still be corrected.
// It shows SalesViewModel's selected sale; when opened with the id of
// another sale it asks the view model for that one once (a missing sale
// leaves the empty state, asked for no more).
class TransactionDetailsScreen : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        SalesViewModel* sales = nullptr;
        QString saleId;  // the route argument; empty: whatever is selected
        std::function<void(const QString& route, const QVariant& argument)> openRoute{};
    };
    explicit TransactionDetailsScreen(Dependencies deps, QWidget* parent = nullptr);

    QToolButton* printButton() const { return print_; }

private:
    void follow();

    Dependencies deps_;
    bool asked_ = false;
    QToolButton* print_;
    QStackedWidget* states_;
    EmptyState* empty_;
    QWidget* content_;
    QVBoxLayout* cards_;
};

}  // namespace qpos
