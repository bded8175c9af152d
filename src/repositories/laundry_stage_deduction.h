#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "models/laundry_models.h"

namespace qpos {

class AppDatabase;

// Takes the supplies of one stage of a laundry order out of stock, inside
// the stage move's open transaction: entering "washing" takes the service's
// washing recipe lines (or, for a service without any recipe line, its
// detergent and fabric conditioner per started kilogram from the supplies
// named "Liquid Detergent" and "Fabcon"), entering "ready" its ready lines
// (or the "Plastic Bag" per order); both then take the order's add-on
// supplies of that stage (bags, tags, hangers, packs and delivery at ready,
// the rest at washing).
//
// Stock comes from the branch's balance when a branch is given, else from
// the supply's own stock; the supply's stock_qty then mirrors the sum over
// all branches. Each deduction is logged once per order, supply, source and
// stage: a repeated deduction takes nothing. A shortage or a supply missing
// from the branch gives the message for the user and stops; the caller rolls
// back what was already taken. Inactive or missing supplies and quantities
// of 0 or less are skipped.
class LaundryStageDeduction {
public:
    struct Context {
        AppDatabase& db;
        QString branchId{};  // "" without any branch
        QString now{};       // written on every row
        std::function<QString()> uuid{};
    };
    explicit LaundryStageDeduction(Context context);

    // The whole deduction of one stage; nothing on success.
    std::optional<QString> deductStageSupplies(const LaundryOrder& order, const LaundryService& service, bool washing);

    // "washing" or "ready" for an add-on, by its supply's name and unit (or
    // its own name without a supply row).
    static QString addOnStageOf(const QString& supplyNameAndUnit);

private:
    std::optional<QString> deductStageAddOns(const LaundryOrder& order, const QString& stage);
    std::optional<QString> deductByName(const QString& orderId, const QString& name, const QString& sourceId,
                                        const QString& stage, double quantity);
    std::optional<QString> deductById(const QString& orderId, const QString& supplyId, const QString& sourceId,
                                      const QString& sourceType, double quantity, const QString& stage, bool addOn);
    std::optional<QString> deductRow(const QString& orderId, const QVariantMap& supply, const QString& sourceId,
                                     const QString& sourceType, double quantity, const QString& stage, bool addOn);
    QList<LaundryRecipeItem> recipeItemsForService(const QString& serviceId);

    Context ctx_;
};

}  // namespace qpos
