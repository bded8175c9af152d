#pragma once

#include <QMainWindow>

class QStackedWidget;

namespace qpos {

class AppServices;

// The root window of the application: a stacked page area under the route table.
class QuorvelPosApp : public QMainWindow {
    Q_OBJECT
public:
    explicit QuorvelPosApp(AppServices* services, QWidget* parent = nullptr);

    AppServices* services() const { return services_; }

private:
    AppServices* services_;
    QStackedWidget* pages_;
};

}  // namespace qpos
