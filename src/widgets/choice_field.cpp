/*
 * Sets a combo box up in one chained expression: items() and under() return the same object, and
 * box() ends the chain with the widget.
 */
#include "widgets/choice_field.h"

#include <QLabel>
#include <QVBoxLayout>

namespace qpos {

ChoiceField::ChoiceField(QComboBox* box, const QString& name, const QString& label, int minimumHeight)
    : box_(box), label_(label) {
    box_->setObjectName(name);
    if (!label.isEmpty()) box_->setAccessibleName(label);
    if (minimumHeight > 0) box_->setMinimumHeight(minimumHeight);
}

ChoiceField& ChoiceField::items(const QStringList& items, const std::optional<QString>& current) {
    box_->addItems(items);
    if (current) {
        // indexOf gives -1 for a value not in the list, and setCurrentIndex(-1) would leave the
        // box with nothing selected.
        const int at = int(items.indexOf(*current));
        box_->setCurrentIndex(at < 0 ? 0 : at);
    }
    return *this;
}

ChoiceField& ChoiceField::under(QVBoxLayout* column, const FormRowLabel& look, bool buddy) {
    auto* title = new QLabel(label_, box_->parentWidget());
    title->setWordWrap(look.wraps);
    setTextStyle(title, look.style, 600, look.tone);
    if (buddy) title->setBuddy(box_);
    column->addWidget(title);
    column->addWidget(box_);
    return *this;
}

}  // namespace qpos
