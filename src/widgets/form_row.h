#pragma once

#include <QString>
#include <QWidget>

#include "widgets/text_style.h"

class QLabel;

namespace qpos {

// How a form row's label reads: its text style (weight 600), its tone and
// whether a long label wraps.
struct FormRowLabel {
    TextStyle style = TextStyle::bodySmall;
    TextTone tone = TextTone::muted;
    bool wraps = true;
};

// A field under its label, 4 apart, without margins: how a form names a
// control that has no label of its own (a choice box, a switch, a list). The
// row takes the field as its child; the label comes first in its children.
class FormRow : public QWidget {
    Q_OBJECT
public:
    FormRow(const QString& label, QWidget* field, QWidget* parent = nullptr, const FormRowLabel& look = {});

    QLabel* label() const { return label_; }
    QWidget* field() const { return field_; }

private:
    QLabel* label_;
    QWidget* field_;
};

}  // namespace qpos
