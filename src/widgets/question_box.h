#pragma once

#include <QString>
#include <QStringList>

class QMessageBox;
class QWidget;

namespace qpos {

// A question over `parent` with the given buttons in order (each button's
// "questionIndex" property is its place in `buttons`). The caller owns it.
QMessageBox* newQuestionBox(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons);

// Asks and waits: the index of the button chosen, -1 when dismissed.
int askQuestion(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons);

}  // namespace qpos
