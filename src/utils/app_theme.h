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
    // Colours named by what they mark:
    //   ready    a thing set to go: a printer that answers ("Printer Ready"),
    //            an order to collect, an open counter, a ticket being served
    //   info     something new or under way that asks nothing yet
    //   pending  waiting on someone: an order cooking, a counter on break
    //   special  a guest served first (VIP)
    //   overdue  past its promised time (a kitchen ticket); the error red
    //   serving  the ticket a queue counter calls now (its card runs from
    //            this colour to the primary one)
    QColor ready, info, pending, special, overdue, serving;
    // Text and glyphs in a status tone (AppTheme::statusTextColor): in the
    // light theme the status colours themselves; in the dark one a lighter
    // form of those that do not read on the dark grounds and on their own
    // wash (4.5:1 for text), the washes and fills keeping the status colour.
    QColor primaryText, successText, warningText, cautionText, errorText, infoText, readyText, pendingText,
        specialText;
    // A catalogue tile's favourite star when set, and the price it shows.
    QColor favoriteMark, tilePrice;
    // The raised fill behind idle tiles and chips, and the fill of a selected card.
    QColor surfaceHighest, selectedFill;
    // The bands a display board lays over its page (the order ticker).
    QColor band, onBand;
    // Message bars that report a failure or a success, the floating toast,
    // and the text on them.
    QColor snackError, snackSuccess, toast, onSnack;
    // The dimming under a modal panel; the loading skeleton's base and shine.
    QColor scrim, skeletonBase, skeletonShine;
    // The sign-in page's backdrop, a gradient from the top-left corner over
    // the middle to the bottom-right one.
    QColor backdropStart, backdropMiddle, backdropEnd;
};

// The tone of a status pill, picked from what it tells: the theme draws each
// in its colour on a wash of it (AppTheme::statusColor at statusFillOpacity).
// The same tones colour tinted surfaces, banners, metric tiles and text.
enum class StatusTone { neutral, primary, success, warning, caution, error, info, ready, pending, special };

// Every tone, in declaration order (for sheets and tests that cover each).
inline constexpr StatusTone kStatusTones[] = {
    StatusTone::neutral, StatusTone::primary, StatusTone::success, StatusTone::warning, StatusTone::caution,
    StatusTone::error,   StatusTone::info,    StatusTone::ready,   StatusTone::pending, StatusTone::special};

// The spacing steps of layouts, in logical pixels.
struct Spacing {
    static constexpr int xs = 4;
    static constexpr int sm = 8;
    static constexpr int md = 12;
    static constexpr int lg = 16;
    static constexpr int xl = 20;
    static constexpr int xxl = 24;
};

// The corner radii of the theme's shapes, in logical pixels.
struct Radius {
    static constexpr int sm = 8;    // small marks, the message bar
    static constexpr int md = 12;   // fields, tiles, tinted surfaces
    static constexpr int lg = 16;   // cards and dialogs
    static constexpr int xl = 18;   // display-board panels
};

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
    // The colour of text and glyphs in a status tone (a pill's text, a toned
    // label or icon); neutral is the muted text colour.
    static QColor statusTextColor(const ColorTokens& t, StatusTone tone);
    static double statusFillOpacity(const ColorTokens& t) { return t.dark ? 0.22 : 0.12; }
    // The tone's name as the style sheet's "pillTone" property holds it.
    static const char* statusToneName(StatusTone tone);
    // The opacity of a tone's border on a tinted surface.
    static double tintBorderOpacity(const ColorTokens& t) { return t.dark ? 0.55 : 0.40; }

    // The font family list: "Inter" with its fallbacks.
    static QStringList fontFamilies();

    // The pixel sizes the sheet draws an icon label's glyph at ("iconSize").
    static constexpr int kIconSizeMin = 8;
    static constexpr int kIconSizeMax = 72;
    // The largest rounding of a numeric keypad's key ("keypadRadius").
    static constexpr int kKeypadRadiusMax = 16;
};

struct AppColors {
    static ShadowStyle softShadow();
};

struct AppShadows {
    static ShadowStyle small(bool dark);
    static ShadowStyle medium(bool dark);
    // Under a card in the dark theme (the light theme's is the soft shadow).
    static ShadowStyle card(bool dark);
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
