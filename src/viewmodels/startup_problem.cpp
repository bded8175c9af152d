/*
 * Turns the reason a database file could not be opened into the wording of a start-up message,
 * with a headline, a detail naming the path and the choices on offer. It also supplies the labels
 * of those choices and the notice for a file with a newer version number. The functions here only
 * build text: the file is not touched, and carrying out a choice is up to the caller.
 */
#include "viewmodels/startup_problem.h"

#include <QDir>
#include <QFileInfo>

namespace qpos {

StartupProblemText describeDatabaseProblem(DatabaseFileProblem problem, const QString& path) {
    const QString file = QDir::toNativeSeparators(path);
    // absolutePath() drops the file name, so on Windows "C:/data/pos.db" gives "C:\data".
    const QString folder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
    StartupProblemText out;
    // Set before the switch, so each problem offers the same three choices in the same order.
    out.choices = {StartupChoice::Retry, StartupChoice::OpenFolder, StartupChoice::Quit};
    switch (problem) {
    case DatabaseFileProblem::Locked:
        out.text = QStringLiteral("The database is in use by another program.");
        out.detail =
            QStringLiteral("%1\n\nClose the other program (or the other copy of Quorvel POS), then choose Retry.")
                .arg(file);
        break;
    case DatabaseFileProblem::NotADatabase:
        out.text = QStringLiteral("The file is not a Quorvel POS database, or it is damaged.");
        out.detail = QStringLiteral(
                         "%1\n\nThe file has been left as it is. Restore a backup into that place or move "
                         "the file away, then choose Retry.")
                         .arg(file);
        break;
    case DatabaseFileProblem::ReadOnlyFile:
        out.text = QStringLiteral("The database file is read-only.");
        out.detail = QStringLiteral(
                         "%1\n\nQuorvel POS must be able to write to it. Allow writing to the file, then "
                         "choose Retry.")
                         .arg(file);
        break;
    // The one case whose detail names the folder instead of the file: the journal is created
    // beside the database, so write access to the file alone is not enough.
    case DatabaseFileProblem::FolderNotWritable:
        out.text = QStringLiteral("The database folder cannot be written.");
        out.detail = QStringLiteral(
                         "%1\n\nQuorvel POS keeps its database and journal in this folder. Allow writing "
                         "to it, then choose Retry.")
                         .arg(folder);
        break;
    case DatabaseFileProblem::NotAFile:
        out.text = QStringLiteral("A folder stands where the database file should be.");
        out.detail = QStringLiteral("%1\n\nMove it away, then choose Retry.").arg(file);
        break;
    // The general wording for a failure without a more specific cause; the detail is then just the
    // path.
    case DatabaseFileProblem::None:
        out.text = QStringLiteral("The database could not be opened.");
        out.detail = file;
        break;
    }
    return out;
}

QString startupChoiceLabel(StartupChoice choice) {
    switch (choice) {
    case StartupChoice::Retry: return QStringLiteral("Retry");
    case StartupChoice::OpenFolder: return QStringLiteral("Open Folder");
    case StartupChoice::Quit: return QStringLiteral("Quit");
    }
    return {};
}

// Makes no comparison itself, so the caller decides when the notice applies. Each arg() fills the
// lowest marker left, so the order matters: 12 and 10 read as "database version 12" and "up to
// 10".
QString newerDatabaseNotice(int fileVersion, int buildVersion) {
    return QStringLiteral(
               "This database was written by a newer version of Quorvel POS (database version %1; this "
               "version knows up to %2). It has been opened without changing its version, but what the "
               "newer version added may not work here. Update Quorvel POS on this terminal.")
        .arg(fileVersion)
        .arg(buildVersion);
}

}  // namespace qpos
