/*
 * Looks inside the current message bar for the label named "appMessageText"; a bar without it
 * gives "<no label>".
 */
#include "support/message_bar.h"

#include <QLabel>

#include "widgets/app_messenger.h"

namespace qpos::test {

QString messageBarText() {
    QWidget* bar = AppMessenger::currentBar();
    if (!bar) return QStringLiteral("<none>");
    auto* label = bar->findChild<QLabel*>(QStringLiteral("appMessageText"));
    return label ? label->text() : QStringLiteral("<no label>");
}

}  // namespace qpos::test
