#pragma once

#include <QColor>
#include <QString>
#include <functional>

#include "widgets/modal_panel.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;

namespace qpos {

class SettingsViewModel;

// The small pieces the POS dialogs share: labels in the theme's text styles,
// buttons, the overlay panel they open in and the two-button
// question.
namespace pos_ui {

// A word-wrapped label in a text style and a tone, following theme switches.
QLabel* label(const QString& text, TextStyle style, int weight, TextTone tone, QWidget* parent = nullptr);
// A text in the theme's on-surface colour (muted: the muted colour).
QLabel* text(const QString& text, TextStyle style, int weight, bool muted = false, QWidget* parent = nullptr);

// A row with a name on the left and an amount on the right; the emphasised
// row in bold accent type. Both labels are handed back.
QWidget* amountRow(const QString& name, QLabel*& nameLabel, QLabel*& amount, bool emphasised, QWidget* parent);

// Replaces an AppButton's label and, when given, its glyph.
void setButtonText(QPushButton* button, const QString& text, const char* icon = nullptr);

// A centred dialog over the host's window. `dismissOnBarrier` false: a tap
// beside the dialog does nothing (Escape and the dialog's own buttons still
// close it).
ModalPanel* openPanel(QWidget* host, QWidget* content, const QString& objectName, int width,
                      bool dismissOnBarrier = true,
                      ModalPanel::Placement placement = ModalPanel::Placement::centredDialog);

// A question with two buttons, labelled through KeyboardActionScope with
// their keys. Enter (and `extraConfirmKey`'s save key, when given as "S")
// confirms; Escape, the cancel button and any other way of closing answer no.
// `answered` is called exactly once.
struct Question {
    QString objectName;
    QString title;
    QString text;
    QString cancelText = QStringLiteral("Cancel");
    QString confirmText = QStringLiteral("Confirm");
    QString confirmKey = QStringLiteral("Enter");
    const char* confirmIcon = nullptr;
    bool keyLabels = true;  // the button labels carry "(Esc)" / "(Enter)" while shortcuts are on
};
ModalPanel* ask(QWidget* host, SettingsViewModel* settings, const Question& question,
                std::function<void(bool confirmed)> answered);

// The outcome message of a POS screen: replaces the bar showing and stays 4 s.
void showMessage(const QString& text);
// The message through `sink` where one is given (tests record them), else the bar.
void showMessage(const std::function<void(const QString&)>& sink, const QString& text);

// The product search field of a POS screen: its QLineEdit named
// "posSearchField", else the first whose name contains "search"; or null.
QLineEdit* searchFieldOf(QWidget* screen);

// Whether the widget is an editable text input (line edits, text edits,
// spin boxes, editable combo boxes).
bool isTextInput(const QWidget* widget);

}  // namespace pos_ui
}  // namespace qpos
