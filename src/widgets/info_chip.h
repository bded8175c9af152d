#pragma once

#include <QFrame>
#include <QLabel>
#include <QString>

#include "utils/app_theme.h"

namespace qpos {

// A small fact set beside a title ("Table 4", "Dine In", "3 items"): short
// text in the muted colour on the raised fill, rounded, drawn by the
// application sheet from the "infoChip" property. A status belongs in a
// StatusPill instead.
class InfoChip : public QLabel {
    Q_OBJECT
public:
    explicit InfoChip(const QString& text, QWidget* parent = nullptr);
};

// A figure under its caption on a chip tinted in the tone ("Cost" over
// "PHP 12.50"): the caption small and muted, the value bold. The value label
// is named `name`, the chip `name` + "Chip"; the caller sets the value.
class InfoFigureChip : public QFrame {
    Q_OBJECT
public:
    InfoFigureChip(const QString& caption, const QString& name, QWidget* parent = nullptr,
                   StatusTone tone = StatusTone::primary);

    QLabel* valueLabel() const { return value_; }

private:
    QLabel* value_;
};

}  // namespace qpos
