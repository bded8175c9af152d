#pragma once

#include <QComboBox>
#include <QString>
#include <QStringList>
#include <optional>

#include "widgets/form_row.h"

class QVBoxLayout;

namespace qpos {

// A form's drop-down, set up the one way the forms set theirs: the box (a
// GlyphComboBox or a plain QComboBox, as the form draws it) named, a text
// field's height (44) unless the form sizes it otherwise, its label as its accessible name, filled with items or
// (label, value) choices and set to the current one; placed under its label
// in the form's column when the form shows one there.
//   reason_ = ChoiceField(new QComboBox(this), "reasonBox", "Reason").items(reasons).under(column).box();
class ChoiceField {
public:
    // Names the box and gives it a minimum height (0: the box's own); a label
    // (may be empty) becomes its accessible name.
    ChoiceField(QComboBox* box, const QString& name, const QString& label = {}, int minimumHeight = 44);

    // Adds the items (each its own value) and selects `current`, the first
    // item when `current` is not among them; without `current` the box keeps
    // the first.
    ChoiceField& items(const QStringList& items, const std::optional<QString>& current = std::nullopt);
    // Adds choices that have a `label` and a `value` and selects the one of
    // `value`; when none has it, the first (`firstWhenAbsent`) or none.
    template <class Choices>
    ChoiceField& choices(const Choices& choices, const QString& value, bool firstWhenAbsent = true) {
        for (const auto& c : choices) box_->addItem(c.label, c.value);
        const int at = box_->findData(value);
        box_->setCurrentIndex(at < 0 && firstWhenAbsent ? 0 : at);
        return *this;
    }
    // Puts the label, then the box, at the end of `column`; with `buddy` the
    // label is the box's buddy.
    ChoiceField& under(QVBoxLayout* column, const FormRowLabel& look = {TextStyle::bodyMedium}, bool buddy = false);

    QComboBox* box() const { return box_; }

private:
    QComboBox* box_;
    QString label_;
};

}  // namespace qpos
