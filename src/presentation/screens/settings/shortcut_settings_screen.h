#pragma once

#include <QHash>
#include <QWidget>

#include "services/shortcut_service.h"

class QComboBox;
class QGridLayout;
class QPushButton;
class QScrollArea;

namespace qpos {

class PreferenceStore;
class PageScaffold;

// "/shortcut-settings": the function-key assignments of this device. The
// screen starts with the defaults while it loads the stored map (one event
// loop turn later); changes stay on screen until "Save Shortcuts" stores
// them; "Default" puts the defaults on screen without storing anything.
class ShortcutSettingsScreen : public QWidget {
    Q_OBJECT
public:
    // From this width available to the list on, the rows stand in two columns.
    static constexpr int kTwoColumnWidth = 780;
    static constexpr int kKeyColumnWidth = 52;
    static constexpr int kSavedMessageMsecs = 4000;

    explicit ShortcutSettingsScreen(PreferenceStore* store, QWidget* parent = nullptr);

    bool isLoading() const { return loading_; }
    // The map on screen.
    ShortcutAssignments assignments() const { return assignments_; }
    int columnCount() const { return columns_; }

    void restoreDefaults();
    void save();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void finishLoading();
    void buildRows();
    void updateColumns();
    void showAssignments();
    void applyColors();

    ShortcutService service_;
    ShortcutAssignments assignments_;
    bool loading_ = true;
    bool dark_ = false;
    int columns_ = 0;

    PageScaffold* page_;
    QPushButton* defaultButton_;
    QWidget* loadingView_;
    QScrollArea* scroll_;
    QGridLayout* grid_;
    QPushButton* saveButton_;
    QList<QWidget*> rows_;
    QHash<QString, QComboBox*> combos_;
};

}  // namespace qpos
