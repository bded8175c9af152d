#pragma once

#include <QString>

namespace qpos {

// Makes `path` readable and writable by its owner only: a file rw-------, a
// folder rwx------. Where the platform keeps access in lists rather than
// mode bits (Windows), the per-user application-data folder already belongs
// to its user and this changes nothing. False when the path is missing or
// its mode cannot be set.
bool keepToOwner(const QString& path);

}  // namespace qpos
