#pragma once

#include <QString>

namespace qpos {

// Whether the platform's file names differ by letter case (not on Windows
// and macOS file systems).
Qt::CaseSensitivity fileNameCaseSensitivity();

// True when `path` lies strictly inside `folder`; both must already be
// canonical (absolute, no "..", links resolved).
bool isInsideFolder(const QString& canonicalPath, const QString& canonicalFolder);

}  // namespace qpos
