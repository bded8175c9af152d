#pragma once

#include <QObject>

namespace qpos {

// The cashier screen's state. For now it holds the pricing mode chosen at
// sign-in (retail or wholesale), in memory only for as long as it lives.
class PosViewModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool wholesaleMode() const { return wholesaleMode_; }
    // Stores a new mode and notifies; the same mode again changes nothing.
    void setWholesaleMode(bool wholesale);

signals:
    void changed();

private:
    bool wholesaleMode_ = false;
};

}  // namespace qpos
