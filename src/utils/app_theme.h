#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPalette>
#include <QPointF>
#include <QString>

namespace qpos {

// The colour tokens of one theme. Both themes come from the same token set;
// the style sheet and the palette are built from these values only.
struct ColorTokens {
    bool dark = false;
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor surface, onSurface, onSurfaceVariant, outline, outlineVariant;
    QColor error, errorContainer, onErrorContainer, background;
    // Component colours.
    QColor appBarBackground, appBarText, appBarIcon;
    QColor card, dialog, fieldFill, fieldBorder, fieldFocus;
    QColor buttonDisabled, buttonDisabledText, accentText, iconButtonBackground;
    QColor tableHeading, tableHeadingText, tableSelected;
    QColor messageBar, messageBarText, divider, progress, icon;
    // Status colours (pills and the like), beside primary and error.
    QColor success, warning, caution;
};

// The tone of a status pill, picked from what it tells: the theme draws each
// in its colour on a wash of it (AppTheme::statusColor at statusFillOpacity).
enum class StatusTone { neutral, primary, success, warning, caution, error };

struct ShadowStyle {
    QColor color;
    QPointF offset;
    qreal blur = 0;
};

class AppTheme {
public:
    static ColorTokens lightTokens();
    static ColorTokens darkTokens();
    static const ColorTokens& tokens(bool dark);

    static QPalette palette(const ColorTokens& t);
    static QString styleSheet(const ColorTokens& t);

    // A status tone's colour and the opacity of its fill in the theme.
    static QColor statusColor(const ColorTokens& t, StatusTone tone);
    static double statusFillOpacity(const ColorTokens& t) { return t.dark ? 0.22 : 0.12; }
    // The tone's name as the style sheet's "pillTone" property holds it.
    static const char* statusToneName(StatusTone tone);

    // The font family list: "Inter" with its fallbacks.
    static QStringList fontFamilies();
};

struct AppColors {
    static ShadowStyle softShadow();
};

struct AppShadows {
    static ShadowStyle small(bool dark);
    static ShadowStyle medium(bool dark);
};

// Loads Inter, the Material Design icon font and Liberation Sans from the
// application's resources (":/fonts/"). Returns the icon font family name
// (empty when the icon font is missing). Loading again adds nothing new.
QString loadApplicationFonts();
QString iconFontFamily();
// The icon font at the pixel size: the loaded family, else the family's
// usual name so that a system-installed copy still serves.
QFont iconFont(int pixelSize);

}  // namespace qpos
