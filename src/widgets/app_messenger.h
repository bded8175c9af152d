#pragma once

#include <QString>

class QWidget;

namespace qpos {

class Clock;

enum class SnackBarStyle {
    Normal,   // fixed at the bottom, the theme's message-bar colours
    Error,    // fixed at the bottom, the theme's failure bar colour (red 700)
    Toast,    // floating, the theme's toast colour with an information icon
    Success,  // fixed at the bottom, the theme's success bar colour (green 800)
};

// Shows short messages at the bottom of the application window from
// anywhere, without a screen context, and drops repeats: the same text
// within 3 seconds of the last one shown is not shown again. Process-wide
// state; used on the UI thread only.
//
// The host is the top-level window the bars overlay; until one is attached
// (or after it is destroyed) every message is dropped. A bar hides itself
// after 3 seconds; a new bar replaces the one showing at once.
class AppMessenger {
public:
    static void attachHost(QWidget* window);
    static QWidget* host();

    // Trims the message; a blank message shows nothing.
    static void showMessage(const QString& message, bool isError = false);
    // Shows the trimmed message (a blank one too) with an information icon,
    // cut with an ellipsis after 3 lines.
    static void showToast(const QString& message);

    // The common path of all bars. Takes ownership of `content` (deleted when
    // the bar is dropped). The duplicate check uses barText(content). A
    // display time of 0 or less means the standard one (kDisplayMsecs or the
    // one set for tests).
    static void showSnackBar(QWidget* content, SnackBarStyle style = SnackBarStyle::Normal, int displayMsecs = 0);
    // A bar whose content is one plain-text label.
    static void showSnackBar(const QString& text, SnackBarStyle style = SnackBarStyle::Normal, int displayMsecs = 0);

    // The text used to detect duplicates: a label's plain text (empty for
    // rich text); for a widget laid out in a row, the non-empty label texts of
    // the row (nested layouts looked into) joined by single spaces and
    // trimmed; for anything else the widget's class name.
    static QString barText(const QWidget* content);

    // The bar showing now (objectName "appMessageBar", its display time in
    // the property "displayMsecs"), or null.
    static QWidget* currentBar();

    // For tests: the clock of the duplicate check, the time a bar stays up,
    // and forgetting the remembered text and the bar showing.
    static void setClock(const Clock& clock);
    static void setDisplayDuration(int msecs);
    static void reset();

    static constexpr int kDisplayMsecs = 3000;
};

}  // namespace qpos
