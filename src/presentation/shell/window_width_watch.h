#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

namespace qpos {

// Follows the width of the window that holds a widget: calls back whenever
// that window is resized or the widget moves to another window. A widget
// that is its own window follows its own width.
class WindowWidthWatch : public QObject {
public:
    WindowWidthWatch(QWidget* owner, std::function<void()> onChange);

    // The width of the owner's window (the owner's own when it is the window).
    int width() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void attach();

    QWidget* owner_;
    QPointer<QWidget> window_;
    std::function<void()> onChange_;
};

}  // namespace qpos
