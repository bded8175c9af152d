#pragma once

#include <QString>
#include <QtGlobal>

namespace qpos {

// Money held as whole centavos. Every amount that is summed or compared goes
// through toCentavos, so a total shown as "PHP 1.27" is paid by 1.27 and never
// by 1.26, whatever binary noise the double carries.

// The largest amount, in pesos, that is held to the centavo: below ten
// trillion pesos a double still tells every centavo apart and the centavos
// fit a qint64 with room for sums of many rows.
inline constexpr double kMaxMoneyAmount = 1e13;

// Whether an amount is a money amount: finite and below kMaxMoneyAmount in
// magnitude. A typed amount that is not one (twenty digits typed as tendered
// cash) is refused as invalid, never rounded or compared.
bool isMoneyAmount(double amount);

// Whole centavos of an amount: its shortest decimal form rounded to two
// places, ties away from zero, as roundMoney rounds it (1.005 -> 101;
// 1.15 * 1.1, whose shortest form is 1.265, -> 127; -2.675 -> -268).
// An amount that is not a money amount gives 0, never an overflow: callers
// that take amounts from outside check isMoneyAmount first.
qint64 toCentavos(double amount);

// The amount of whole centavos, in pesos.
double fromCentavos(qint64 centavos);

// The amount as the two-decimal text an amount field is filled with: the
// centavos of toCentavos written out ("1.27" for 1.15 * 1.1, "-2.68", "0.00"),
// so an offered exact amount, quick amount or balance due pays the total it
// was taken from. An amount that is not a money amount gives "0.00".
QString amountFieldText(double amount);

// Whether `paid` pays `total` once both are rounded to centavos. False when
// either is not a money amount.
bool covers(double paid, double total);

}  // namespace qpos
