#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace qpos {

class IconLabel;

// A centred notice in the shell's body: an icon in the primary colour above
// a bold title and a short message, the whole at most 420 wide. It offers no
// action.
class ShellNoticePanel : public QWidget {
    Q_OBJECT
public:
    ShellNoticePanel(const char* icon, const QString& title, const QString& message, QWidget* parent = nullptr);

    QString title() const;
    QString message() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColors();
    bool dark_;
    IconLabel* icon_;
    QLabel* title_;
    QLabel* message_;
};

// The body of a kitchen or laundry user (or a cashier without the cashier
// screen) whose module this store has not switched on (objectName
// "moduleUnavailablePanel").
ShellNoticePanel* makeModuleUnavailablePanel(QWidget* parent = nullptr);
// The body while the screen named `label` is not built yet (objectName
// "bodyNotAvailablePanel"): "<label> is not available yet."
ShellNoticePanel* makeNotAvailableYetPanel(const QString& label, QWidget* parent = nullptr);

}  // namespace qpos
