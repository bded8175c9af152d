#include "repositories/sale_stock_deduction.h"

namespace qpos {

SaleStockDeduction::SaleStockDeduction(Dependencies deps) : deps_(std::move(deps)) {}

SaleModuleSwitches SaleStockDeduction::readModuleSwitches() { return {}; }

QSet<QString> SaleStockDeduction::deductLine(const SaleLineDeduction&) { return {}; }

}  // namespace qpos
