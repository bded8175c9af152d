#pragma once

#include <QApplication>

namespace qpos {

// The toolkit binding. Exceptions that escape an event handler are caught at
// dispatch, reported on the debug console and recorded by the crash logger
// with the toolkit source, and the application goes on. Drop-downs and
// number fields follow FieldInputPolicy (the wheel, their lists).
class QuorvelApplication : public QApplication {
    Q_OBJECT
public:
    QuorvelApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace qpos
