#pragma once

#include <functional>
#include <optional>

#include "widgets/page_scaffold.h"

class QScrollArea;
class QToolButton;

namespace qpos {

class InspectionModeViewModel;
class InspectionModeService;
struct BirProfile;

// "/inspection-mode": the read-only inspection and demo environment: the
// business profile, samples, the demo report pack, terminal details, the
// compliance checklist and training. The view model owns the rules.
class InspectionModeScreen : public PageScaffold {
    Q_OBJECT
public:
    // The view model is taken over; `profile` reads the BIR profile for its panel.
    InspectionModeScreen(InspectionModeViewModel* inspection, std::function<BirProfile()> profile,
                         QWidget* parent = nullptr);

    // The screen over the service: messages go to AppMessenger, previews are
    // in-window dialogs, the save dialog is `chooseSavePath`.
    static InspectionModeScreen* create(
        InspectionModeService& service, std::function<BirProfile()> profile,
        std::function<std::optional<QString>(const QString&, const QString&, const QString&)> chooseSavePath,
        QWidget* parent = nullptr);

    InspectionModeViewModel& inspection() { return *inspection_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    QWidget* tabPanel(QWidget* parent);

    InspectionModeViewModel* inspection_;
    std::function<BirProfile()> profile_;
    QToolButton* refresh_;
    QScrollArea* scroll_;
    bool phone_ = false;
};

}  // namespace qpos
