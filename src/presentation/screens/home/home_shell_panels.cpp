/*
 * Builds two ready-made notice bodies for the home shell, each a NoticePanel with fixed wording
 * and its own objectName.
 */
#include "presentation/screens/home/home_shell_panels.h"

namespace qpos {

NoticePanel* makeModuleUnavailablePanel(QWidget* parent) {
    auto* panel = new NoticePanel(
        "lock-outline", QStringLiteral("Module not available"),
        QStringLiteral("This module is not enabled for this store. It can be enabled in Settings."), parent);
    panel->setObjectName(QStringLiteral("moduleUnavailablePanel"));
    return panel;
}

// The label is used twice: "Laundry" becomes the title and "Laundry is not available yet." the
// text.
NoticePanel* makeNotAvailableYetPanel(const QString& label, QWidget* parent) {
    auto* panel = new NoticePanel("inbox", label, QStringLiteral("%1 is not available yet.").arg(label), parent);
    panel->setObjectName(QStringLiteral("bodyNotAvailablePanel"));
    return panel;
}

}  // namespace qpos
