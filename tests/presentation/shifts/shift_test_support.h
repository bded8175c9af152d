#pragma once
// Small helpers of the shift screen tests: the open panel of a name, the
// message bar's text, clicking a named button and typing into a named field.

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/modal_panel.h"

namespace qpos::test {

inline ModalPanel* openPanel(const QString& name) {
    for (QWidget* w : QApplication::allWidgets())
        if (auto* panel = qobject_cast<ModalPanel*>(w))
            if (panel->objectName() == name && !panel->isClosed()) return panel;
    return nullptr;
}

inline QString barText() {
    QWidget* bar = AppMessenger::currentBar();
    if (!bar) return QStringLiteral("<none>");
    auto* label = bar->findChild<QLabel*>(QStringLiteral("appMessageText"));
    return label ? label->text() : QStringLiteral("<no label>");
}

inline bool clickButton(QWidget* root, const QString& name) {
    auto* button = root ? root->findChild<QAbstractButton*>(name) : nullptr;
    if (!button) return false;
    button->click();
    QCoreApplication::processEvents();
    return true;
}

inline QLineEdit* fieldEdit(QWidget* root, const QString& fieldName) {
    auto* field = root ? root->findChild<AppTextField*>(fieldName) : nullptr;
    return field ? field->lineEdit() : nullptr;
}

}  // namespace qpos::test
