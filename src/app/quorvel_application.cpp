/*
 * Sets the application's identity and input policy, and catches exceptions that escape event
 * handlers, so that one failing handler is logged instead of ending the program.
 */
#include "app/quorvel_application.h"

#include <QEvent>
#include <QMetaEnum>

#include "utils/app_crash_logger.h"
#include "utils/app_error.h"
#include "utils/log_categories.h"
#include "widgets/field_input_policy.h"

namespace qpos {

QuorvelApplication::QuorvelApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Quorvel POS"));
    setOrganizationName(QStringLiteral("Quorvel"));
    FieldInputPolicy::install(this);
}

bool QuorvelApplication::notify(QObject* receiver, QEvent* event) {
    // A lambda, so the text is built only after a failure and not for every event. A click might
    // give: while handling MouseButtonRelease for QPushButton "goToLogin".
    auto context = [&] {
        // valueToKey gives null for types without a name in the enum, such as custom events, hence
        // the fallback below.
        const char* type = QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type());
        return QStringLiteral("while handling %1 for %2 \"%3\"")
            .arg(QString::fromLatin1(type ? type : "event"),
                 QString::fromLatin1(receiver ? receiver->metaObject()->className() : "object"),
                 receiver ? receiver->objectName() : QString());
    };
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        const QString text = errorText(e);
        qCWarning(lcUi).noquote() << "Unhandled error" << context() << ":" << text;
        AppCrashLogger::logToolkitError(text, QStringLiteral("widgets library"), context());
    } catch (...) {
        qCWarning(lcUi).noquote() << "Unhandled error" << context();
        AppCrashLogger::logToolkitError(QStringLiteral("unknown exception"), QStringLiteral("widgets library"),
                                        context());
    }
    // Reached only after an exception; the event counts as not handled.
    return false;
}

}  // namespace qpos
