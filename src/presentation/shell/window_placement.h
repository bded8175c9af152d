#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <optional>

class QWidget;

namespace qpos {

class PreferenceStore;

// Where the main window opens: maximised on a screen whose available area is
// 1366×768 or smaller, else at the remembered size (first start: 1366×768)
// narrowed to the available area and centred in it, so nothing falls off the
// bottom of the screen.
struct WindowPlacement {
    QRect geometry;
    bool maximised = false;
};

inline constexpr QSize kDefaultWindowSize{1366, 768};

WindowPlacement decideWindowPlacement(const QRect& available, const std::optional<QSize>& remembered);

// The remembered size, stored per device as "<width>x<height>"; unreadable
// or non-positive values read as none.
inline const QString kWindowSizeKey = QStringLiteral("main_window_size");
std::optional<QSize> rememberedWindowSize(const PreferenceStore& store);

// Places `window` on its screen by the rule above and remembers its normal
// (not maximised) size in `store` whenever it is resized.
void placeMainWindow(QWidget* window, PreferenceStore* store);

}  // namespace qpos
