#pragma once

#include <QFrame>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include "models/bir_profile.h"
#include "models/reprint_control_settings.h"
#include "models/user.h"

class QComboBox;
class QGridLayout;
class QLabel;
class QVBoxLayout;

namespace qpos {

class AppButton;
class BirProfileService;
class CircularProgress;
class ElidedLabel;
struct ComplianceConfiguration;
class ComplianceConfigurationViewModel;
class ModalPanel;
class ReprintControlService;
class SettingsCollapsibleGroup;
class SwitchButton;

// What the compliance section's panels work with.
struct CompliancePanelContext {
    ComplianceConfigurationViewModel* compliance = nullptr;
    ReprintControlService* reprints = nullptr;
    BirProfileService* birProfiles = nullptr;
    std::function<std::optional<User>()> currentUser;
    // The owner PIN (none when cancelled); unset: a prompt of the panel's own.
    std::function<std::optional<QString>()> askOwnerPin;
    std::function<void(const QString& route)> openRoute;
};

// "Reprint Control": the reprint policy, stored at once on every change by
// ReprintControlService. While a save runs every control is locked, so a
// second change never starts from the settings the first one replaces.
class ReprintControlGroup : public QWidget {
    Q_OBJECT
public:
    ReprintControlGroup(const CompliancePanelContext& context, QWidget* parent = nullptr);
    // Reads the stored policy again (a thin bar stays while it cannot be read).
    void reload();
    bool isSaving() const { return saving_; }
    const std::optional<ReprintControlSettings>& shown() const { return shown_; }
    void editLimit();
    void editReasons();

signals:
    void saved();

private:
    void apply();
    void save(const ReprintControlSettings& next);

    CompliancePanelContext context_;
    std::optional<ReprintControlSettings> shown_;
    bool saving_ = false;
    QWidget* loading_;
    SettingsCollapsibleGroup* group_;
    QHash<QString, SwitchButton*> switches_;
    ElidedLabel* limit_;
    ElidedLabel* reasons_;
    AppButton* editLimit_;
    AppButton* editReasons_;
};

// "Compliance Configuration": the modes, the visibility, feature and manager
// PIN switches, and the reprint control; every change is stored at once
// through the application's ComplianceConfigurationViewModel, with the owner
// PIN asked (and checked by the service) when the change switches controls
// off. Every control is disabled while the view model is busy.
class ComplianceConfigurationPanel : public QFrame {
    Q_OBJECT
public:
    ComplianceConfigurationPanel(const CompliancePanelContext& context, QWidget* parent = nullptr);
    ReprintControlGroup* reprintGroup() const { return reprint_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void placeDropDowns();
    void store(const ComplianceConfiguration& next, const QString& ownerPin = {});
    void askPinAndStore(const ComplianceConfiguration& next);

    CompliancePanelContext context_;
    QWidget* spinner_;
    QWidget* body_;
    CircularProgress* busy_;
    QGridLayout* grid_;
    int columns_ = 0;
    QList<QComboBox*> combos_;
    QHash<QString, SwitchButton*> switches_;  // "group:key"
    SettingsCollapsibleGroup* features_ = nullptr;
    ReprintControlGroup* reprint_;
    bool asking_ = false;
};

// "BIR Profile": completion chips, the checklist, the invoice header lines
// and the last change, read when the panel opens and again after a save or a
// retry; the edit dialog saves through BirProfileService, which checks the
// lock's owner PIN and reason itself.
class BirProfilePanel : public QFrame {
    Q_OBJECT
public:
    BirProfilePanel(const CompliancePanelContext& context, QWidget* parent = nullptr);
    void reload();
    const std::optional<BirProfile>& profile() const { return profile_; }
    void openEditor();
    void openHistory();

signals:
    void saved();

private:
    void rebuild();
    void saveFrom(ModalPanel* dialog);

    CompliancePanelContext context_;
    std::optional<BirProfile> profile_;
    QList<BirProfileLog> logs_;
    bool failed_ = false;
    QVBoxLayout* column_;
    QWidget* content_ = nullptr;
    bool saving_ = false;
};

}  // namespace qpos
