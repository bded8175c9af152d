#pragma once
#include <QString>

namespace qpos {

// The desktop's system notification facility. Where the desktop offers none,
// the implementation skips notifications silently.
class SystemNotifier {
public:
    virtual ~SystemNotifier() = default;
    // Prepares the facility; false when the desktop offers none.
    virtual bool initialize() = 0;
    // id is a non-negative 31-bit number; a later notification with the same
    // id stands for the same subject.
    virtual void show(int id, const QString& title, const QString& message, bool sound, bool vibration) = 0;
};

}  // namespace qpos
