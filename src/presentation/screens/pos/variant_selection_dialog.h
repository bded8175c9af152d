#pragma once

#include <QHash>
#include <QWidget>
#include <functional>
#include <optional>

#include "viewmodels/variant_choice_rules.h"

class QLabel;
class QPushButton;

namespace qpos {

class IconLabel;
class ModalPanel;
class PosViewModel;
class SettingsViewModel;

// The cashier's choice in the variant dialog: the chosen options joined by
// ", " and the sum of their add-on prices.
struct VariantSelection {
    QString variantName;
    double addOnTotal = 0;
};

// "Select Variant / Add-ons": the product's options by group, one choice per
// single-choice group and any number per multiple-choice group, the stock of
// each option and the resulting price. "Add" stays disabled while a required
// group has no choice. The prices follow the view model's wholesale mode as
// it is when the dialog opens.
class VariantSelectionDialog : public QWidget {
    Q_OBJECT
public:
    VariantSelectionDialog(const Product& product, const PosViewModel& pos, SettingsViewModel* settings,
                           QSize screenSize, QWidget* parent = nullptr);

    // Opens the dialog over the host's window; `done` gets the selection on
    // "Add", nothing when it is closed any other way (Close, Cancel, Escape,
    // a tap beside it). Called once.
    static ModalPanel* open(QWidget* host, const Product& product, const PosViewModel& pos, SettingsViewModel* settings,
                            std::function<void(std::optional<VariantSelection>)> done);

    const VariantChoice& choice() const { return choice_; }
    // A tap on the option's card (unavailable options ignore it).
    void tapOption(const QString& option);
    QPushButton* optionCard(const QString& option) const { return cards_.value(option); }
    QPushButton* addButton() const { return add_; }
    QString noticeText() const;
    void confirm();

signals:
    void confirmed(const VariantSelection& selection);
    void cancelled();

private:
    void refresh();
    void styleCard(QPushButton* card, const QString& option);
    QWidget* buildGroup(const VariantGroup& group, int columns, QWidget* parent);

    VariantChoice choice_;
    double basePrice_ = 0;
    const PosViewModel& pos_;
    VariantDialogFrame frame_;
    QHash<QString, QPushButton*> cards_;
    QHash<QString, IconLabel*> cardStatus_;
    QHash<QString, QLabel*> cardNames_;
    QLabel* base_ = nullptr;
    QLabel* addOns_ = nullptr;
    QLabel* total_ = nullptr;
    QLabel* notice_ = nullptr;
    QPushButton* add_ = nullptr;
};

}  // namespace qpos
