#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include "models/product.h"

namespace qpos {

// One group of a product's variant options as the variant dialog lists it.
struct VariantGroup {
    QString name;
    QStringList options;  // in the product's option order
    bool multipleChoice = false;
    bool productComponent = false;
    bool required = false;
};

// What one option card shows.
struct VariantOptionView {
    QString name;
    QString imagePath;
    double addOnPrice = 0;
    double stock = 0;
    bool stockTracked = false;
    bool available = true;  // untracked, or stock above zero
    bool selected = false;
};

// The groups of a product's options: an option's group is its trimmed group
// entry, "Options" when blank; groups in the order of their first option.
QList<VariantGroup> variantGroupsOf(const Product& product);

// The choices of one opening of the variant dialog, empty at the start (no
// option is chosen in advance, not even in a required group).
//
// A single-choice group holds one option: tapping another replaces it,
// tapping the chosen one keeps it. A multiple-choice option toggles. The
// chosen options are the single choices in the order their groups first got
// one, then the ticked options in ticking order; that order is the variant
// name, so the same options chosen in another order make another cart line.
class VariantChoice {
public:
    explicit VariantChoice(Product product);

    const Product& product() const { return product_; }
    const QList<VariantGroup>& groups() const { return groups_; }

    // Applies a tap on the option; false (and nothing changes) for an option
    // that is unknown or not available.
    bool tap(const QString& option);
    bool isSelected(const QString& option) const;
    VariantOptionView option(const QString& name) const;

    QStringList chosenOptions() const;
    // The chosen options joined by ", " (empty when nothing is chosen).
    QString variantName() const;
    double addOnTotal() const;
    // The required groups without a choice, in group order.
    QStringList missingGroups() const;
    bool canConfirm() const { return missingGroups().isEmpty(); }

private:
    const VariantGroup* groupOf(const QString& option) const;

    Product product_;
    QList<VariantGroup> groups_;
    QList<QPair<QString, QString>> singles_;  // group -> option, first-choice order
    QStringList multi_;
};

// The notice over the groups: "Required options complete", or "Required: "
// with the missing group names joined by ", ".
QString requiredOptionsNotice(const QStringList& missingGroups);
// The stock pill: "Stock " and the quantity, or "Out of stock".
QString variantStockBadgeText(double stock, bool available);

// The dialog's frame for a screen size: narrow below 600 wide; at most 560
// wide (narrow: the screen width less 24) and 88% of the screen height.
struct VariantDialogFrame {
    bool narrow = false;
    int width = 560;
    int maxHeight = 0;
    int cornerRadius = 24;
    int cardGap = 8;
    int addButtonMinHeight = 50;
};
VariantDialogFrame variantDialogFrame(int screenWidth, int screenHeight);
// Option cards per row: one in a narrow dialog, two when the group is at
// least 500 wide, else one.
int variantCardColumns(bool narrow, int groupWidth);

}  // namespace qpos
