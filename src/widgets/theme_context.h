#pragma once

#include <QColor>
#include <QString>

#include "utils/app_theme.h"

#include <QObject>

class QEvent;
class QLabel;
class QWidget;

namespace qpos {

// What the shared components read of the current theme. The theme is the one
// the application palette carries (light or dark); components re-read it when
// the palette changes.
bool isDarkTheme();
const ColorTokens& currentTokens();

// The one signal of a theme switch. It fires once when the application's
// palette turns from light to dark or back (whoever set it), after the new
// palette is in place. Widgets that paint with theme colours connect to it
// (onThemeChanged); widgets styled by the sheet's properties need nothing, the
// application sheet polishes them again.
class ThemeSignal : public QObject {
    Q_OBJECT
public:
    static ThemeSignal* instance();
    bool dark() const { return dark_; }

signals:
    void themeChanged(bool dark);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ThemeSignal();
    bool dark_;
};

// Calls `slot(dark)` on `receiver`'s thread at each theme switch, for as long
// as the receiver lives.
template <typename Slot>
QMetaObject::Connection onThemeChanged(const QObject* receiver, Slot slot) {
    return QObject::connect(ThemeSignal::instance(), &ThemeSignal::themeChanged, receiver, std::move(slot));
}

inline QColor withOpacity(QColor c, qreal opacity) {
    c.setAlphaF(opacity);
    return c;
}
// Muted text: the on-surface-variant colour.
inline QColor mutedText(const ColorTokens& t) { return t.onSurfaceVariant; }
// The outline that cards and tiles draw: the outline-variant colour.
inline QColor cardOutline(const ColorTokens& t) { return t.outlineVariant; }
// The highest surface-container colour of the seeded scheme.
inline QColor surfaceContainerHighest(const ColorTokens& t) { return t.surfaceHighest; }

// Style sheet colour text, with alpha when not opaque.
QString cssColor(const QColor& c);

// The text styles the components use, in logical pixels.
enum class TextStyle {
    bodySmall,
    bodyMedium,
    bodyLarge,
    titleSmall,
    titleMedium,
    titleLarge,
    titleLargePlus,  // 20
    titleXLarge,     // 22
    headlineSmall,   // 24
    headlineMedium,  // 28
    headlineLarge,   // 32
    displaySmall,    // 40
    displayMedium,   // 44
    displayLarge     // 56
};
int textSize(TextStyle style);
// A word-wrapping label in a text style of the current theme, on a
// transparent background; muted uses the secondary text colour.
QLabel* themedLabel(const QString& text, TextStyle style, int weight, bool muted, QWidget* parent = nullptr);

// Puts a soft shadow of the given shadow under the rounded widget (replacing
// its previous one); see CardShadow.
void applyShadow(QWidget* widget, const ShadowStyle& shadow, qreal radius);
void removeShadow(QWidget* widget);

}  // namespace qpos
