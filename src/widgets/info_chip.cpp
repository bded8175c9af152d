#include "widgets/info_chip.h"

namespace qpos {

InfoChip::InfoChip(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setProperty("infoChip", true);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

}  // namespace qpos
