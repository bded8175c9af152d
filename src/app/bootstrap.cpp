/*
 * Brings the application up step by step: SQLite check, database, services, background tasks,
 * first loads, main window. The value returned holds either the running parts or a message box
 * that takes the window's place. One variable tracks the current step, so an exception caught at
 * the end can be blamed on the right one. The first loads and the newer-file notice run under
 * their own guards and do not stop the sequence; other exceptions do. Ownership follows use: the
 * window refers to the services and the services to the database, so building goes upward and
 * tearing down goes in reverse.
 */
#include "app/bootstrap.h"
#include "app/accounts_wiring.h"
#include "app/compliance_wiring.h"
#include "app/back_office_wiring.h"
#include "app/core_wiring.h"
#include "app/counter_wiring.h"

#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>

#include "app/app_services.h"
#include "app/quorvel_pos_app.h"
#include "local_db/app_database.h"
#include "local_db/schema/schema.h"
#include "services/customer_ux_preferences.h"
#include "services/sale_recorder.h"
#include "utils/app_crash_logger.h"
#include "utils/app_error.h"
#include "utils/app_theme.h"
#include "utils/background.h"
#include "utils/log_categories.h"
#include "viewmodels/compliance_configuration_viewmodel.h"
#include "viewmodels/settings_viewmodel.h"
#include "viewmodels/startup_problem.h"

namespace qpos {

// The special members are defined here rather than in the header because AppServices is only
// forward declared there, and unique_ptr needs the complete type to delete it.
StartupResult::StartupResult() = default;
StartupResult::StartupResult(StartupResult&&) noexcept = default;
// A defaulted assignment would replace the database first, destroying the old one while the old
// services and window still refer to it. The resets clear the old start from the top down before
// anything is taken over. The self check matters because the resets would otherwise destroy the
// very objects about to be moved.
StartupResult& StartupResult::operator=(StartupResult&& other) noexcept {
    if (this == &other) return *this;
    window.reset();
    services.reset();
    database.reset();
    database = std::move(other.database);
    services = std::move(other.services);
    window = std::move(other.window);
    failedStep = other.failedStep;
    error = std::move(other.error);
    databaseProblem = other.databaseProblem;
    databasePath = std::move(other.databasePath);
    notices = std::move(other.notices);
    return *this;
}

StartupResult::~StartupResult() {
    // The window refers to the services, and the services to the database.
    window.reset();
    services.reset();
    database.reset();
}

// These phrases are placed inside longer sentences, so they start in lower case and have no full
// stop: BuildServices gives "Quorvel POS could not start: preparing the services failed." The log
// line and the labels of the guarded loads use them too. The switch has no default, which lets a
// compiler warn about a new step without a text.
QString startupStepDescription(StartupStep step) {
    switch (step) {
    case StartupStep::LoadSqlite: return QStringLiteral("loading SQLite");
    case StartupStep::OpenDatabase: return QStringLiteral("opening the database");
    case StartupStep::BuildServices: return QStringLiteral("preparing the services");
    case StartupStep::StartBackgroundTasks: return QStringLiteral("starting the background tasks");
    case StartupStep::LoadSettings: return QStringLiteral("loading the store settings");
    case StartupStep::LoadCompliance: return QStringLiteral("loading the compliance configuration");
    case StartupStep::LoadPreferences: return QStringLiteral("loading the interface preferences");
    case StartupStep::LoadProducts: return QStringLiteral("loading the products");
    case StartupStep::RepairSales: return QStringLiteral("repairing the invoice numbers of stored sales");
    case StartupStep::BuildWindow: return QStringLiteral("opening the main window");
    }
    return QStringLiteral("starting");
}

// Must list the same steps as the table of loads in bootstrap(), which does not consult this
// function: a load added there has to be added here as well.
bool isFirstLoad(StartupStep step) {
    return step == StartupStep::LoadSettings || step == StartupStep::LoadCompliance ||
           step == StartupStep::LoadPreferences || step == StartupStep::LoadProducts ||
           step == StartupStep::RepairSales;
}

void configureDatabaseFactoryForPlatform() {
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        throw AppError::plain(QStringLiteral("The SQLite driver is not available"));
    // A named connection leaves Qt's default connection alone, and ":memory:" creates no file on
    // disk.
    const QString name = QStringLiteral("qpos-probe");
    {
        // The inner block ends the life of this handle before removeDatabase() runs; Qt warns that
        // the connection is still in use when a handle to it exists at that point.
        QSqlDatabase probe = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        probe.setDatabaseName(QStringLiteral(":memory:"));
        if (!probe.open())
            throw AppError::plain(QStringLiteral("Cannot load SQLite: %1").arg(probe.lastError().text()));
        probe.close();
    }
    QSqlDatabase::removeDatabase(name);
}

namespace {

// The box is only built here, not shown: bootstrap() returns it as the window, and the caller
// shows it.
std::unique_ptr<QWidget> failureMessage(StartupStep step, const QString& error) {
    auto box = std::make_unique<QMessageBox>();
    box->setObjectName(QStringLiteral("startupFailureMessage"));
    box->setIcon(QMessageBox::Critical);
    box->setWindowTitle(QStringLiteral("Quorvel POS"));
    box->setText(QStringLiteral("Quorvel POS could not start: %1 failed.").arg(startupStepDescription(step)));
    // Both values go into one arg() call, which substitutes them in a single pass. With chained
    // calls, a "%2" inside the error text would be taken for the placeholder of the log path.
    box->setInformativeText(QStringLiteral("%1\n\nThe details are in the crash log:\n%2")
                                .arg(error, QDir::toNativeSeparators(AppCrashLogger::logFilePath())));
    box->setStandardButtons(QMessageBox::Close);
    return box;
}

// No button is connected to an action here. The caller learns the user's choice from the property
// on the clicked button, so the set of choices can vary with the problem.
std::unique_ptr<QWidget> databaseProblemMessage(DatabaseFileProblem problem, const QString& path) {
    const StartupProblemText about = describeDatabaseProblem(problem, path);
    auto box = std::make_unique<QMessageBox>();
    box->setObjectName(QStringLiteral("startupDatabaseProblem"));
    box->setIcon(problem == DatabaseFileProblem::Locked ? QMessageBox::Warning : QMessageBox::Critical);
    box->setWindowTitle(QStringLiteral("Quorvel POS"));
    box->setText(about.text);
    box->setInformativeText(about.detail);
    for (StartupChoice choice : about.choices) {
        // Qt picks the button for the Escape key by role: a single button with the reject role
        // gets it, so Escape then means Quit.
        const auto role = choice == StartupChoice::Quit    ? QMessageBox::RejectRole
                          : choice == StartupChoice::Retry ? QMessageBox::AcceptRole
                                                           : QMessageBox::ActionRole;
        QPushButton* button = box->addButton(startupChoiceLabel(choice), role);
        button->setProperty("startupChoice", static_cast<int>(choice));
        if (choice == StartupChoice::Retry) box->setDefaultButton(button);
    }
    return box;
}

// The key is part of the stored data: under another name the remembered version would not be
// found, and the notice would be given once more.
const QString kNewerNoticeKey = QStringLiteral("newer_database_notice_version");

}  // namespace

// The last version told about is kept in the file itself. With a file at version 12 and another
// value stored, "12" is written and the notice returned; the next start reads "12" and returns
// nothing. A later rise to 13 no longer matches, so the user is told again.
QString takeNewerDatabaseNotice(AppDatabase& database) {
    const int version = database.newerFileVersion();
    if (version <= 0) return {};
    SqlRunner& db = database.instance();
    if (db.scalar(QStringLiteral("SELECT value FROM app_metadata WHERE key = ?"), {kNewerNoticeKey}).toString() ==
        QString::number(version))
        return {};
    // The upsert keeps one row for the key, replacing the earlier version. It runs before the
    // return, so if it throws, no notice is handed out.
    db.exec(QStringLiteral("INSERT INTO app_metadata (key, value) VALUES (?, ?) "
                           "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
            {kNewerNoticeKey, QString::number(version)});
    qCWarning(lcDb) << "The database file was written by a newer build, version" << version;
    return newerDatabaseNotice(version, schema::kDatabaseVersion);
}

// Failures of the steps come back inside the result instead of as exceptions; callers check ok()
// and show the window either way.
StartupResult bootstrap(const StartupHooks& hooks) {
    StartupResult result;
    bool failed = false;
    std::optional<DatabaseOpenError> fileProblem;
    QString logged;
    StartupStep step = StartupStep::LoadSqlite;
    // The step is set before the hook runs, so an exception from the hook is attributed to the
    // step being entered and not to the one before it.
    auto enter = [&](StartupStep next) {
        step = next;
        if (hooks.beforeStep) hooks.beforeStep(next);
    };
    try {
        // The window manager and the screen orientations need no set-up on the desktop.
        enter(StartupStep::LoadSqlite);
        configureDatabaseFactoryForPlatform();
        enter(StartupStep::OpenDatabase);
        result.database = std::make_unique<AppDatabase>();
        result.database->initialize();
        // The notice is a courtesy: its guard keeps a failed metadata read or write from counting
        // as a failure to open the database.
        runGuarded(
            QStringLiteral("telling about a newer database file"),
            [&] {
                if (QString notice = takeNewerDatabaseNotice(*result.database); !notice.isEmpty())
                    result.notices << notice;
            },
            FailureMode::CrashLog);
        enter(StartupStep::BuildServices);
        // Held locally until the window exists. An exception before that destroys the services
        // while the stack unwinds, so they are gone before the failure branch below closes the
        // database they refer to.
        auto services = std::make_unique<AppServices>(*result.database);
        enter(StartupStep::StartBackgroundTasks);
        services->startBackgroundTasks();
        // Fonts and theme have no step of their own; an exception here is reported as a failure of
        // starting the background tasks.
        loadApplicationFonts();
        applyTheme(false);

        // The view models the first screens need are asked for here, which
        // makes them and starts their first loads: the settings (the window
        // follows them), the compliance configuration (the route gates read
        // it) and the catalogue (read on a worker: it fills in once the
        // window is shown, the counter showing its loading state meanwhile). A first load that
        // fails leaves its view model empty (the screens show their defaults)
        // and is recorded; it never keeps the window from opening.
        const std::pair<StartupStep, std::function<void()>> loads[] = {
            {StartupStep::LoadSettings, [&] { services->core().settings(); }},
            {StartupStep::LoadCompliance, [&] { services->compliance().complianceViewModel(); }},
            {StartupStep::LoadPreferences, [&] { services->core().uxPreferences().load(); }},
            {StartupStep::LoadProducts, [&] { services->backOffice().loadCatalogueInBackground(); }},
            // A run that ended between a sale's commit and older builds' marking left its number reserved.
            {StartupStep::RepairSales, [&] { services->counter().saleRecorder().repairInterruptedSales(); }},
        };
        for (const auto& [loadStep, load] : loads) {
            // Each load gets its own guard, so when the settings fail to load, the compliance
            // configuration and the loads after it are still tried. The names from the structured
            // binding are captured through initialisers because C++17 does not let a lambda
            // capture them directly.
            runGuarded(
                startupStepDescription(loadStep),
                [&, loadStep = loadStep, &load = load] {
                    // Entered inside the guard, so an exception from a test hook counts as a
                    // failed load and does not end start-up.
                    enter(loadStep);
                    load();
                },
                FailureMode::CrashLog);
        }

        enter(StartupStep::BuildWindow);
        // The window keeps working with this raw pointer after the next line: moving a unique_ptr
        // changes the owner, not the address of the object.
        result.window = std::make_unique<QuorvelPosApp>(services.get(), &services->compliance().access());
        result.services = std::move(services);
    } catch (const DatabaseOpenError& e) {
        // This handler has to stay ahead of the general one, as the first match wins and only this
        // one keeps the problem and path that select the message with choices.
        failed = true;
        result.error = errorText(e);
        logged = errorDetail(e);
        fileProblem = e;
    } catch (const std::exception& e) {
        failed = true;
        result.error = errorText(e);
        logged = errorDetail(e);
    } catch (...) {
        failed = true;
        result.error = QStringLiteral("unknown exception");
        logged = result.error;
    }
    if (failed) {
        // The log gets the database's own words too; the message shows the sentence.
        qCCritical(lcApp).noquote() << "Start-up stopped while" << startupStepDescription(step) << ":" << logged;
        AppCrashLogger::logZoneError(logged);
        result.window.reset();
        result.services.reset();
        result.failedStep = step;
        result.database.reset();  // let go of the file: the user may fix or move it, then retry
        if (fileProblem) {
            result.databaseProblem = fileProblem->problem();
            result.databasePath = fileProblem->path();
            result.window = databaseProblemMessage(fileProblem->problem(), fileProblem->path());
        } else {
            result.window = failureMessage(step, result.error);
        }
    }
    return result;
}

}  // namespace qpos
