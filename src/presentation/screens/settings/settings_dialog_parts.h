#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace qpos {

class AppButton;
class ModalPanel;
class SwitchButton;

// The parts the settings panels' dialogs and groups are made of.

// A dialog's content: the bold title, a body column and, under it, "Cancel"
// and the confirming button at the right. Buttons are named prefix + "Cancel"
// and prefix + "Confirm".
struct SettingsDialogFrame {
    QWidget* content = nullptr;
    QVBoxLayout* body = nullptr;
    QHBoxLayout* buttons = nullptr;
    AppButton* cancel = nullptr;
    AppButton* confirm = nullptr;
};
SettingsDialogFrame settingsDialogFrame(const QString& title, const QString& prefix, const QString& confirmText,
                                        const char* confirmIcon = nullptr);
// Opens the frame as a centred dialog named `name` over the host's window;
// "Cancel" rejects it.
ModalPanel* openSettingsDialog(QWidget* host, const SettingsDialogFrame& frame, const QString& name, int width);

// A switch with its title and an optional line under it.
QWidget* settingsSwitchRow(SwitchButton* sw, const QString& title, const QString& line, QWidget* parent);

// A group that opens and closes by its header (title, subtitle, arrow
// button); it starts closed. The arrow button is named `name` + "Header".
class SettingsCollapsibleGroup : public QWidget {
    Q_OBJECT
public:
    SettingsCollapsibleGroup(const QString& name, const QString& title, const QString& subtitle, QWidget* body,
                             QWidget* parent = nullptr);
    void setSubtitle(const QString& subtitle);
    bool isExpanded() const;
    void setExpanded(bool expanded);
    QWidget* body() const { return body_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* body_;
    QLabel* subtitle_;
    AppButton* header_;
};

// One obscured text field under a title ("Owner PIN", "Encrypted Backup"):
// `then` gets the trimmed text on the confirming button or Enter, none when
// cancelled or dismissed. The field is named prefix + "Field".
void askSettingsSecret(QWidget* host, const QString& prefix, const QString& title, const QString& label,
                       const QString& help, const QString& confirmText,
                       std::function<void(std::optional<QString>)> then);

}  // namespace qpos
