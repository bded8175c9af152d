#pragma once

#include <QLabel>
#include <QString>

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

}  // namespace qpos
