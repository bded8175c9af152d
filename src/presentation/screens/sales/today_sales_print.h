#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "models/store_settings.h"

class QWidget;

namespace qpos {

class BluetoothPrinterService;
class SalesViewModel;

// "Print Today Sales": today's completed sales on the thermal printer. A
// printer that is not connected is connected once when one is configured;
// otherwise (or when that fails) the "Printer Setup" prompt offers
// "/printer-setup". Without loaded settings nothing happens.
struct TodaySalesPrint {
    std::function<std::optional<StoreSettings>()> settings{};
    BluetoothPrinterService* printer = nullptr;
    // Asks and waits: the index of the button chosen, -1 when dismissed.
    std::function<int(QWidget* page, const QString& title, const QString& text, const QStringList& buttons)> ask{};
    std::function<void(const QString& route)> openRoute{};
    std::function<void(const QString& message)> notify{};

    void run(QWidget* page, const SalesViewModel& sales) const;
};

}  // namespace qpos
