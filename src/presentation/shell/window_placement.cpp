/*
 * Works out the main window's opening rectangle, applies it, and stores the window's normal size
 * for the next start. placeMainWindow reads the stored size, lets decideWindowPlacement choose
 * from numbers alone, moves the window and then hangs a SizeMemory filter on it. The size is
 * written and parsed as the same text under one key, so both ends must change together.
 */
#include "presentation/shell/window_placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QScreen>
#include <QWidget>

#include "platform/preference_store.h"

namespace qpos {

namespace {
constexpr int kTitleBarAllowance = 40;
}  // namespace

WindowPlacement decideWindowPlacement(const QRect& available, const std::optional<QSize>& remembered) {
    // Without a known screen area the size stays unbounded, and placeMainWindow leaves the
    // position to the system.
    if (!available.isValid()) return {QRect(QPoint(0, 0), remembered.value_or(kDefaultWindowSize)), false};
    // Both sides must fit: 1280×1024 is taller than 768, so it opens unmaximised at 1280×768.
    if (available.width() <= kDefaultWindowSize.width() && available.height() <= kDefaultWindowSize.height())
        return {available, true};
    const QSize wanted = remembered.value_or(kDefaultWindowSize);
    // The frame's title bar sits above the given size: leave room for it.
    const QSize size = wanted.boundedTo(available.size() - QSize(0, kTitleBarAllowance));
    QRect r(QPoint(0, 0), size);
    r.moveCenter(available.center());
    return {r, false};
}

std::optional<QSize> rememberedWindowSize(const PreferenceStore& store) {
    const std::optional<QString> text = store.value(kWindowSizeKey);
    if (!text) return std::nullopt;
    // More or fewer than two parts reads as none, so "1366x768x1" is refused.
    const QStringList parts = text->trimmed().split(QLatin1Char('x'));
    if (parts.size() != 2) return std::nullopt;
    bool okW = false, okH = false;
    const int w = parts[0].toInt(&okW), h = parts[1].toInt(&okH);
    if (!okW || !okH || w <= 0 || h <= 0) return std::nullopt;
    return QSize(w, h);
}

namespace {

// Remembers the window's normal size after each resize.
class SizeMemory : public QObject {
public:
    SizeMemory(QWidget* window, PreferenceStore* store) : QObject(window), window_(window), store_(store) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Resizes of a hidden, maximised, full-screen or minimised window are skipped, as they
        // would replace the normal size.
        if (watched == window_ && event->type() == QEvent::Resize && window_->isVisible() &&
            !(window_->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))) {
            const QSize s = window_->size();
            store_->setValue(kWindowSizeKey, QStringLiteral("%1x%2").arg(s.width()).arg(s.height()));
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* window_;
    PreferenceStore* store_;
};

}  // namespace

void placeMainWindow(QWidget* window, PreferenceStore* store) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    const WindowPlacement p = decideWindowPlacement(available, store ? rememberedWindowSize(*store) : std::nullopt);
    window->resize(p.geometry.size());
    if (available.isValid()) window->move(p.geometry.topLeft());
    if (p.maximised) window->setWindowState(window->windowState() | Qt::WindowMaximized);
    // The window is the filter's parent and deletes it; the store must outlive the window.
    if (store) new SizeMemory(window, store);
}

}  // namespace qpos
