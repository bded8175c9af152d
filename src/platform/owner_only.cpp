/*
 * Replaces a path's permission bits with owner-only ones, adding the execute bit that a folder
 * needs to be entered.
 */
#include "platform/owner_only.h"

#include <QFile>
#include <QFileInfo>

namespace qpos {

bool keepToOwner(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) return false;
    QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (info.isDir()) owner |= QFileDevice::ExeOwner;
    return QFile::setPermissions(path, owner);
}

}  // namespace qpos
