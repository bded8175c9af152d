/*
 * Builds a modal question whose buttons carry their list position as a property, then turns the
 * clicked button back into that position.
 */
#include "widgets/question_box.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <memory>

namespace qpos {

QMessageBox* newQuestionBox(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons) {
    auto* box = new QMessageBox(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    for (int i = 0; i < buttons.size(); ++i)
        box->addButton(buttons.at(i), QMessageBox::AcceptRole)->setProperty("questionIndex", i);
    return box;
}

int askQuestion(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons) {
    std::unique_ptr<QMessageBox> box(newQuestionBox(parent, title, text, buttons));
    box->exec();
    const QAbstractButton* clicked = box->clickedButton();
    // All buttons share AcceptRole, so only the property tells them apart; no clicked button
    // leaves the QVariant invalid, which becomes -1.
    const QVariant index = clicked ? clicked->property("questionIndex") : QVariant();
    return index.isValid() ? index.toInt() : -1;
}

}  // namespace qpos
