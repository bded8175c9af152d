#pragma once

#include <QList>
#include <QString>

#include "local_db/app_database.h"

namespace qpos {

// What the user may do about a database file that start-up could not open.
enum class StartupChoice { Retry, OpenFolder, Quit };

// The message of a start-up that stopped at the database file: it names the
// file and what can be done; the file itself is never changed.
struct StartupProblemText {
    QString text;
    QString detail;
    QList<StartupChoice> choices;
};

StartupProblemText describeDatabaseProblem(DatabaseFileProblem problem, const QString& path);
QString startupChoiceLabel(StartupChoice choice);

// The notice for a file written by a newer build (shown once per file version).
QString newerDatabaseNotice(int fileVersion, int buildVersion);

}  // namespace qpos
