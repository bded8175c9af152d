#include "presentation/screens/home/home_shell_hooks.h"

#include <QCoreApplication>
#include <QTimer>

namespace qpos {

namespace {
bool flag = false;
// Each setting of the flag starts a new generation, so a clear scheduled for
// an earlier dialog cannot clear the flag of a later one.
quint64 generation = 0;
}  // namespace

bool OpenShiftPromptFlag::isSet() { return flag; }

void OpenShiftPromptFlag::set(bool value) {
    flag = value;
    ++generation;
}

void OpenShiftPromptFlag::clearAfter(int msecs) {
    const quint64 at = generation;
    QTimer::singleShot(msecs, QCoreApplication::instance(), [at] {
        if (generation == at) OpenShiftPromptFlag::set(false);
    });
}

}  // namespace qpos
