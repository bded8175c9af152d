#pragma once
// Small helpers of the shift screen tests: the open panel of a name, clicking
// a named button and typing into a named field (the message bar's text comes
// from support/message_bar.h).

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "support/message_bar.h"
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
