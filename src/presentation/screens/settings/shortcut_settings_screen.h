#pragma once

#include <QHash>
#include <QWidget>

#include "services/shortcut_service.h"

class QComboBox;
class QFrame;
class QGridLayout;
class QPushButton;
class QScrollArea;

namespace qpos {

class PreferenceStore;
class PageScaffold;
class SettingsViewModel;
class SwitchButton;

// "/shortcut-settings": the function-key assignments of this device. The
// screen starts with the defaults while it loads the stored map (one event
// loop turn later); changes stay on screen until "Save Shortcuts" stores
// them; "Default" puts the defaults on screen without storing anything.
// Above the keys stands the store's master switch of the function keys and
// dialog key hints (enable_keyboard_shortcuts); it is saved at once. Enter
// and Escape in dialogs work whatever it says.
class ShortcutSettingsScreen : public QWidget {
    Q_OBJECT
public:
    // From this width available to the list on, the rows stand in two columns.
    static constexpr int kTwoColumnWidth = 780;
    static constexpr int kKeyColumnWidth = 52;
    static constexpr int kSavedMessageMsecs = 4000;

    // settings: the store settings the master switch reads and saves; without
    // them the switch is not shown.
    explicit ShortcutSettingsScreen(PreferenceStore* store, SettingsViewModel* settings = nullptr,
                                    QWidget* parent = nullptr);

    bool isLoading() const { return loading_; }
    // The map on screen.
    ShortcutAssignments assignments() const { return assignments_; }
    int columnCount() const { return columns_; }

    void restoreDefaults();
    void save();
    SwitchButton* masterSwitch() const { return masterSwitch_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void finishLoading();
    void buildRows();
    void updateColumns();
    void showAssignments();
    void applyIcons();
    void showMasterSwitch();
    void saveMasterSwitch(bool on);

    ShortcutService service_;
    SettingsViewModel* settings_ = nullptr;
    ShortcutAssignments assignments_;
    bool loading_ = true;
    int columns_ = 0;

    PageScaffold* page_;
    QPushButton* defaultButton_;
    QWidget* loadingView_;
    QScrollArea* scroll_;
    QGridLayout* grid_;
    QPushButton* saveButton_;
    QFrame* masterRow_ = nullptr;
    SwitchButton* masterSwitch_ = nullptr;
    QList<QWidget*> rows_;
    QHash<QString, QComboBox*> combos_;
};

}  // namespace qpos
