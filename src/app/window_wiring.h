#pragma once

#include <QByteArray>
#include <QString>
#include <initializer_list>

#include "viewmodels/revision_follower.h"
#include "widgets/revision_visibility.h"

namespace qpos {

class RevisionFollower;

// The screen, telling its view models' followers whether it is shown.
template <typename Screen>
Screen* showing(Screen* screen, std::initializer_list<RevisionFollower*> followers) {
    followWhileShown(screen, followers);
    return screen;
}

// Writes the whole file or nothing (the old file stays on failure).
void writeBytesToFile(const QString& path, const QByteArray& bytes);

}  // namespace qpos
