#pragma once

#include <QString>

namespace qpos {

// A seam for test fixtures that make many new databases: a file that
// AppDatabase copies into place when the file it is asked to open does not
// exist yet (and no legacy file is there to copy), instead of building every
// table and seed statement by statement. It must be a closed database this
// build initialised (schema revision current), so start-up finds nothing left
// to build. Empty, the default and always in the application: none. Set
// before any database opens.
void setNewDatabaseFileTemplate(const QString& path);
QString newDatabaseFileTemplate();

}  // namespace qpos
