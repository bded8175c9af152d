/*
 * The label is born a child of this row, while the field becomes one when the layout takes it in,
 * whatever parent it had before.
 */
#include "widgets/form_row.h"

#include <QLabel>
#include <QVBoxLayout>

namespace qpos {

FormRow::FormRow(const QString& label, QWidget* field, QWidget* parent, const FormRowLabel& look)
    : QWidget(parent), label_(new QLabel(label, this)), field_(field) {
    label_->setWordWrap(look.wraps);
    setTextStyle(label_, look.style, 600, look.tone);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    v->addWidget(label_);
    v->addWidget(field_);
}

}  // namespace qpos
