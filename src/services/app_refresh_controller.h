#pragma once

#include <QObject>

namespace qpos {

// The application-wide change signal. View models bump it after a change that
// other screens must see and reload at most once per revision.
class AppRefreshController : public QObject {
    Q_OBJECT
public:
    explicit AppRefreshController(QObject* parent = nullptr) : QObject(parent) {}

    int revision() const { return revision_; }
    // Adds 1 and notifies every listener synchronously.
    void bump();

signals:
    void revisionChanged(int revision);
    void changed();

private:
    int revision_ = 0;
};

}  // namespace qpos
