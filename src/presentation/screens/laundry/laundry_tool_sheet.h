#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

#include "models/laundry_models.h"

class QPoint;
class QWidget;

namespace qpos {

class LaundryViewModel;
class ModalPanel;

// What the laundry screen lends the tool sheets it opens (the dashboard,
// the daily monitoring, the history and the board settings). Each function
// may be left empty where a sheet does not use it.
struct LaundryToolContext {
    // The screen: the sheets open over it and its window sets their height.
    QWidget* host = nullptr;
    LaundryViewModel* laundry = nullptr;
    // The last load's failure, "" when it loaded; read each time a sheet builds.
    std::function<QString()> loadError{};
    std::function<void()> reload{};
    std::function<QDateTime()> now{};
    // The compact card of an order, with its buttons.
    std::function<QWidget*(const LaundryOrder& order, QWidget* parent)> compactCard{};
    std::function<void()> openNewOrder{};
    // The "More" menu of an order at the global position.
    std::function<void(const LaundryOrder& order, const QPoint& at)> openOrderMenu{};
    // Stores the SMS settings row (the board setting lives there).
    std::function<void(const LaundrySmsSettings& settings)> saveSmsSettings{};
};

// The body of a tool sheet, built over the context.
using LaundrySheetView = QWidget* (*)(const LaundryToolContext& context, QWidget* parent);

// A bottom sheet over the host named `name`: the title over a scrolled body
// that `view` makes, at most 88 % of the window high. A live sheet builds
// its body again whenever the view model changes.
ModalPanel* openLaundryToolSheet(const LaundryToolContext& context, const QString& name, const QString& title,
                                 LaundrySheetView view, bool live);

}  // namespace qpos
