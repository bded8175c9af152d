/*
 * Marks labels with properties and has the style polish them again, so the look comes from the
 * sheet and no colour is chosen here. The builder goes through the same setter that later changes
 * a pill's tone.
 */
#include "widgets/status_pill.h"

#include <QLabel>
#include <QStyle>

namespace qpos {

void setPillTone(QLabel* label, StatusTone tone, PillSize size) {
    const QString name = QString::fromLatin1(AppTheme::statusToneName(tone));
    // A regular pill carries no pillSize: the invalid QVariant removes the property, and equals
    // the one read from a label that never had it.
    const QVariant small = size == PillSize::small ? QVariant(QStringLiteral("small")) : QVariant();
    if (label->property("pillTone").toString() == name && label->property("pillSize") == small) return;
    label->setProperty("pillTone", name);
    label->setProperty("pillSize", small);
    // The sheet selects on the properties: polished again, the label takes the new rule.
    label->style()->unpolish(label);
    label->style()->polish(label);
}

QLabel* statusPill(const QString& text, StatusTone tone, QWidget* parent, PillSize size) {
    auto* label = new QLabel(text, parent);
    label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setPillTone(label, tone, size);
    return label;
}

void setCountBadge(QLabel* label) {
    label->setProperty("countBadge", true);
    label->setAlignment(Qt::AlignCenter);
    label->style()->unpolish(label);
    label->style()->polish(label);
}

}  // namespace qpos
