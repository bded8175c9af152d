/*
 * Works out from the application palette which theme is in force, and builds colour tokens, a
 * change signal and small styling helpers on that. The palette is the source of truth: ThemeSignal
 * keeps only the last answer, to see when it flips. The application object must exist before
 * ThemeSignal is first asked for, as it becomes the parent and the watched object.
 */
#include "widgets/theme_context.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include "widgets/card_shadow.h"
#include "widgets/text_style.h"

namespace qpos {

// Lightness runs from 0 to 255, so a window colour in the lower half counts as dark.
bool isDarkTheme() { return QGuiApplication::palette().color(QPalette::Window).lightness() < 128; }

const ColorTokens& currentTokens() { return AppTheme::tokens(isDarkTheme()); }

ThemeSignal::ThemeSignal() : QObject(QCoreApplication::instance()), dark_(isDarkTheme()) {
    QCoreApplication::instance()->installEventFilter(this);
}

ThemeSignal* ThemeSignal::instance() {
    // Owned by the application; one per application object.
    static QPointer<ThemeSignal> signal;
    // The pointer clears itself when the application deletes the signal, so a later application in
    // the same process gets a new one.
    if (!signal) signal = new ThemeSignal;
    return signal;
}

// A filter on the application sees every event of the process: the type is
// checked first, and only the application's own palette change counts.
bool ThemeSignal::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ApplicationPaletteChange && watched == QCoreApplication::instance()) {
        const bool dark = isDarkTheme();
        // A palette change within the same theme emits nothing. dark_ is stored before the signal
        // goes out, so a slot that changes the palette again compares with the new value.
        if (dark != dark_) {
            dark_ = dark;
            emit themeChanged(dark);
        }
    }
    return QObject::eventFilter(watched, event);
}

QString cssColor(const QColor& c) {
    // An opaque colour is written as #rrggbb; otherwise alpha becomes a fraction, 128 giving
    // 0.502.
    if (c.alpha() == 255) return c.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

int textSize(TextStyle style) {
    switch (style) {
    case TextStyle::bodySmall: return 12;
    case TextStyle::bodyMedium: return 14;
    case TextStyle::bodyLarge: return 16;
    case TextStyle::titleSmall: return 14;
    case TextStyle::titleMedium: return 16;
    case TextStyle::titleLarge: return 18;
    case TextStyle::titleLargePlus: return 20;
    case TextStyle::titleXLarge: return 22;
    case TextStyle::headlineSmall: return 24;
    case TextStyle::headlineMedium: return 28;
    case TextStyle::headlineLarge: return 32;
    case TextStyle::displaySmall: return 40;
    case TextStyle::displayMedium: return 44;
    case TextStyle::displayLarge: return 56;
    }
    // Reached only by a value outside the listed styles, which gets the size of bodyMedium.
    return 14;
}

QLabel* themedLabel(const QString& text, TextStyle style, int weight, bool muted, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    setTextStyle(label, style, weight, muted ? TextTone::muted : TextTone::onSurface);
    return label;
}

void applyShadow(QWidget* widget, const ShadowStyle& shadow, qreal radius) {
    CardShadow::of(widget)->setShadow(shadow, radius);
}

void removeShadow(QWidget* widget) { CardShadow::remove(widget); }

}  // namespace qpos
