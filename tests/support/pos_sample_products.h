#pragma once

#include "models/product.h"

namespace qpos::test {

// "Milk Tea" at 100 with two option groups: Size (single, required): Small,
// Large +15; Toppings (multiple, optional): Pearl +10, Cheese +20. Stock 30,
// variant quantities not tracked.
Product milkTeaWithOptions();

}  // namespace qpos::test
