#pragma once

#include <QString>
#include <QStringList>

#include "utils/app_theme.h"
#include "viewmodels/laundry_order_rules.h"

class QComboBox;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace qpos {

class ModalPanel;
struct ColorTokens;

// The small pieces the laundry order views share.
namespace laundry_ui {

// The theme's status tone of a badge tone.
StatusTone statusTone(laundry_rules::Tone tone);
// A compact chip: the kit's status pill in the badge's tone.
QLabel* badge(const QString& text, laundry_rules::Tone tone, QWidget* parent);
// A left-aligned bold heading in the primary colour.
QLabel* sectionLabel(const QString& text, QWidget* parent);
// A details row: the label in bold in a fixed column, the value beside it.
// The value label is named `name` (when given) and returned.
QLabel* addDetailLine(QVBoxLayout* column, const QString& label, const QString& value, const QString& name = {});
// A labelled drop-down of (value, label) entries, added to `column`.
QComboBox* addChoice(QVBoxLayout* column, const QString& label, const QString& name,
                     const QList<QPair<QString, QString>>& entries, QWidget* parent);
// Selects the entry whose value is `value` without announcing it.
void selectValue(QComboBox* box, const QString& value);
// A warning icon and the text in the error colour.
QWidget* warningText(const QString& text, QWidget* parent);
// The title row of a sheet or dialog.
QLabel* title(const QString& text, QWidget* parent);

// A centred date picker from `first` to `last`, starting at `start` (moved
// into the range); `picked` gets the chosen day.
ModalPanel* pickDay(QWidget* host, const QDate& start, const QDate& first, const QDate& last,
                    std::function<void(const QDate&)> picked);

}  // namespace laundry_ui

}  // namespace qpos
