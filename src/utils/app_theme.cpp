#include "utils/app_theme.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QTemporaryDir>
#include <utility>

// The fonts are compiled into the core library (src/resources/fonts.qrc); a
// static library needs its resources registered by name, outside any namespace.
static void initFontResources() { Q_INIT_RESOURCE(fonts); }

namespace qpos {

namespace {

QColor hex(const char* h) { return QColor(QString::fromLatin1(h)); }

QColor withAlpha(QColor c, double opacity) {
    c.setAlphaF(opacity);
    return c;
}

// `c` at `opacity` over `under`, opaque.
QColor mixed(const QColor& c, double opacity, const QColor& under) {
    auto mix = [opacity](double a, double b) { return float(a * opacity + b * (1 - opacity)); };
    return QColor::fromRgbF(mix(c.redF(), under.redF()), mix(c.greenF(), under.greenF()), mix(c.blueF(), under.blueF()));
}

QString rgba(const QColor& c) {
    if (c.alpha() == 255) return c.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 2);
}

QString g_iconFamily;

// A drop-down arrow in `colour`, drawn once per colour into a file the style
// sheet can name (a sheet takes images by file or resource only). Empty when
// the file cannot be written: the sheet then shows no arrow rather than a wrong one.
QString comboArrowFile(const QColor& colour) {
    static QHash<QRgb, QString> files;
    const auto known = files.constFind(colour.rgba());
    if (known != files.constEnd()) return *known;
    // A folder of this process's own (random name, owner only), removed at exit.
    static QTemporaryDir folder;
    if (!folder.isValid()) return {};
    const QString path =
        folder.filePath(QStringLiteral("combo-arrow-%1.png").arg(colour.rgba(), 8, 16, QLatin1Char('0')));
    QImage image(20, 12, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPolygon(QPolygonF({QPointF(1, 1), QPointF(19, 1), QPointF(10, 11)}));
    }
    const QString stored = image.save(path, "PNG") ? path : QString();
    files.insert(colour.rgba(), stored);
    return stored;
}

}  // namespace

ColorTokens AppTheme::lightTokens() {
    ColorTokens t;
    t.dark = false;
    t.primary = hex("#2563EB");
    t.onPrimary = Qt::white;
    t.primaryContainer = hex("#E7F1FF");
    t.onPrimaryContainer = hex("#1E40AF");
    t.secondary = hex("#0EA5E9");
    t.onSecondary = hex("#0F172A");
    t.secondaryContainer = hex("#E7F8FF");
    t.onSecondaryContainer = hex("#1E40AF");
    t.surface = Qt::white;
    t.onSurface = hex("#0F172A");
    t.onSurfaceVariant = hex("#475569");
    t.outline = hex("#B7C8EA");
    t.outlineVariant = hex("#E2E8F0");
    t.error = hex("#EF4444");
    t.errorContainer = hex("#FFDAD6");
    t.onErrorContainer = hex("#410002");
    t.background = hex("#F8FAFC");
    t.appBarBackground = Qt::white;
    t.appBarText = hex("#0F172A");
    t.appBarIcon = hex("#1E40AF");
    t.card = Qt::white;
    t.dialog = Qt::white;
    t.fieldFill = Qt::white;
    t.fieldBorder = hex("#E2E8F0");
    t.fieldFocus = hex("#2563EB");
    t.buttonDisabled = hex("#D8E4F8");
    t.buttonDisabledText = hex("#475569");
    t.accentText = hex("#1E40AF");
    t.iconButtonBackground = hex("#EAF3FF");
    t.tableHeading = hex("#EAF3FF");
    t.tableHeadingText = hex("#1E40AF");
    t.tableSelected = hex("#EAF3FF");
    t.messageBar = hex("#0F172A");
    t.messageBarText = Qt::white;
    t.divider = hex("#E2E8F0");
    t.progress = hex("#2563EB");
    t.icon = hex("#1E40AF");
    t.success = hex("#15803D");
    t.warning = hex("#C2410C");
    t.caution = hex("#B27B00");
    t.ready = hex("#22C55E");
    t.info = hex("#0EA5E9");
    t.pending = hex("#F59E0B");
    t.special = hex("#9C27B0");
    t.overdue = t.error;
    t.serving = hex("#1E40AF");
    t.primaryText = t.primary;
    t.successText = t.success;
    t.warningText = t.warning;
    t.cautionText = t.caution;
    t.errorText = t.error;
    t.infoText = t.info;
    t.readyText = t.ready;
    t.pendingText = t.pending;
    t.specialText = t.special;
    t.favoriteMark = hex("#F59E0B");
    t.tilePrice = hex("#1D4ED8");
    t.surfaceHighest = hex("#E1E2EC");
    t.selectedFill = hex("#EAF3FF");
    t.band = withAlpha(hex("#0F172A"), 0.88);
    t.onBand = Qt::white;
    t.snackError = hex("#D32F2F");
    t.snackSuccess = hex("#2E7D32");
    t.toast = hex("#0EA5E9");
    t.onSnack = Qt::white;
    t.scrim = QColor(0, 0, 0, 138);
    t.skeletonBase = withAlpha(t.surfaceHighest, 0.70);
    t.skeletonShine = withAlpha(Qt::white, 0.92);
    t.backdropStart = hex("#F5F9FF");
    t.backdropMiddle = hex("#E6F0FF");
    t.backdropEnd = hex("#D6E6FD");
    return t;
}

ColorTokens AppTheme::darkTokens() {
    ColorTokens t = lightTokens();
    t.dark = true;
    t.primaryContainer = hex("#123A86");
    t.onPrimaryContainer = hex("#F8FAFC");
    t.secondaryContainer = hex("#123B57");
    t.onSecondaryContainer = hex("#F8FAFC");
    t.surface = hex("#1E293B");
    t.onSurface = hex("#F8FAFC");
    t.onSurfaceVariant = hex("#CBD5E1");
    t.outline = hex("#334155");
    t.outlineVariant = hex("#334155");
    t.errorContainer = hex("#46202A");
    t.onErrorContainer = hex("#F8FAFC");
    t.background = hex("#0F172A");
    t.appBarBackground = hex("#0F172A");
    t.appBarText = t.onSurface;
    t.appBarIcon = hex("#0EA5E9");
    t.card = hex("#1E293B");
    t.dialog = hex("#1E293B");
    t.fieldFill = hex("#1E293B");
    t.fieldBorder = hex("#334155");
    t.fieldFocus = hex("#0EA5E9");
    t.buttonDisabled = hex("#334155");
    t.buttonDisabledText = hex("#94A3B8");
    t.accentText = hex("#0EA5E9");
    t.iconButtonBackground = hex("#1E293B");
    t.tableHeading = hex("#1E293B");
    t.tableHeadingText = hex("#0EA5E9");
    t.tableSelected = withAlpha(hex("#2563EB"), 0.16);
    t.messageBar = hex("#1E293B");
    t.messageBarText = t.onSurface;
    t.divider = hex("#334155");
    t.progress = hex("#0EA5E9");
    t.icon = hex("#0EA5E9");
    t.success = hex("#4ADE80");
    t.warning = hex("#FB923C");
    t.caution = hex("#FBBF24");
    t.info = hex("#38BDF8");
    t.pending = hex("#FBBF24");
    t.special = hex("#CE93D8");
    t.primaryText = hex("#93C5FD");
    t.successText = t.success;
    t.warningText = hex("#FDBA74");
    t.cautionText = t.caution;
    t.errorText = hex("#FCA5A5");
    t.infoText = hex("#7DD3FC");
    t.readyText = hex("#4ADE80");
    t.pendingText = t.pending;
    t.specialText = hex("#E1BEE7");
    t.tilePrice = hex("#60A5FA");
    t.surfaceHighest = hex("#33353D");
    t.selectedFill = withAlpha(hex("#2563EB"), 0.18);
    t.skeletonBase = hex("#1E293B");
    t.skeletonShine = withAlpha(hex("#334155"), 0.85);
    t.backdropStart = hex("#0B1220");
    t.backdropMiddle = hex("#0F1E3D");
    t.backdropEnd = hex("#132A5C");
    return t;
}

const ColorTokens& AppTheme::tokens(bool dark) {
    static const ColorTokens light = lightTokens();
    static const ColorTokens darkT = darkTokens();
    return dark ? darkT : light;
}

QColor AppTheme::statusColor(const ColorTokens& t, StatusTone tone) {
    switch (tone) {
    case StatusTone::primary: return t.primary;
    case StatusTone::success: return t.success;
    case StatusTone::warning: return t.warning;
    case StatusTone::caution: return t.caution;
    case StatusTone::error: return t.error;
    case StatusTone::info: return t.info;
    case StatusTone::ready: return t.ready;
    case StatusTone::pending: return t.pending;
    case StatusTone::special: return t.special;
    case StatusTone::neutral: break;
    }
    return t.onSurfaceVariant;
}

QColor AppTheme::statusTextColor(const ColorTokens& t, StatusTone tone) {
    switch (tone) {
    case StatusTone::primary: return t.primaryText;
    case StatusTone::success: return t.successText;
    case StatusTone::warning: return t.warningText;
    case StatusTone::caution: return t.cautionText;
    case StatusTone::error: return t.errorText;
    case StatusTone::info: return t.infoText;
    case StatusTone::ready: return t.readyText;
    case StatusTone::pending: return t.pendingText;
    case StatusTone::special: return t.specialText;
    case StatusTone::neutral: break;
    }
    return t.onSurfaceVariant;
}

const char* AppTheme::statusToneName(StatusTone tone) {
    switch (tone) {
    case StatusTone::primary: return "primary";
    case StatusTone::success: return "success";
    case StatusTone::warning: return "warning";
    case StatusTone::caution: return "caution";
    case StatusTone::error: return "error";
    case StatusTone::info: return "info";
    case StatusTone::ready: return "ready";
    case StatusTone::pending: return "pending";
    case StatusTone::special: return "special";
    case StatusTone::neutral: break;
    }
    return "neutral";
}

QPalette AppTheme::palette(const ColorTokens& t) {
    QPalette p;
    p.setColor(QPalette::Window, t.background);
    p.setColor(QPalette::WindowText, t.onSurface);
    p.setColor(QPalette::Base, t.fieldFill);
    p.setColor(QPalette::AlternateBase, t.dark ? t.background : hex("#F1F5F9"));
    p.setColor(QPalette::Text, t.onSurface);
    p.setColor(QPalette::PlaceholderText, t.onSurfaceVariant);
    p.setColor(QPalette::Button, t.surface);
    p.setColor(QPalette::ButtonText, t.onSurface);
    p.setColor(QPalette::Highlight, t.primary);
    p.setColor(QPalette::HighlightedText, t.onPrimary);
    p.setColor(QPalette::ToolTipBase, t.messageBar);
    p.setColor(QPalette::ToolTipText, t.messageBarText);
    p.setColor(QPalette::Link, t.accentText);
    p.setColor(QPalette::Mid, t.outline);
    p.setColor(QPalette::Dark, t.outlineVariant);
    p.setColor(QPalette::Disabled, QPalette::Text, t.onSurfaceVariant);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, t.buttonDisabledText);
    p.setColor(QPalette::Disabled, QPalette::WindowText, t.onSurfaceVariant);
    return p;
}

QString AppTheme::styleSheet(const ColorTokens& t) {
    QString s;
    auto add = [&](const QString& rule) { s += rule + QLatin1Char('\n'); };
    const QString families = QStringLiteral("\"Inter\", \"Segoe UI\", \"Roboto\", sans-serif");
    add(QStringLiteral("QWidget { font-family: %1; font-size: 14px; color: %2; }").arg(families, rgba(t.onSurface)));
    add(QStringLiteral("QMainWindow, QDialog#page, QWidget#page { background: %1; }").arg(rgba(t.background)));
    add(QStringLiteral("QDialog, QMenu { background: %1; border-radius: @radius-lg; }").arg(rgba(t.dialog)));
    add(QStringLiteral("QMenu::item { padding: 8px 20px; } QMenu::item:selected { background: %1; }")
            .arg(rgba(withAlpha(t.primary, 0.08))));
    // A disabled entry of any menu reads as disabled: faded text, no hover.
    add(QStringLiteral("QMenu::item:disabled { color: %1; } QMenu::item:disabled:selected { background: transparent; }")
            .arg(rgba(withAlpha(t.onSurfaceVariant, 0.7))));
    add(QStringLiteral("QFrame[card=\"true\"] { background: %1; border-radius: @radius-lg; border: 1px solid %2; }")
            .arg(rgba(t.card), rgba(t.dark ? t.outline : t.outlineVariant)));
    add(QStringLiteral("QFrame[appBar=\"true\"] { background: %1; } QFrame[appBar=\"true\"] QLabel[role=\"title\"] { "
                       "color: %2; font-size: 20px; font-weight: 800; }")
            .arg(rgba(t.appBarBackground), rgba(t.appBarText)));
    add(QStringLiteral("QLabel[role=\"display\"] { font-size: 32px; font-weight: 700; }"));
    add(QStringLiteral("QLabel[role=\"headline\"] { font-size: 24px; font-weight: 700; }"));
    add(QStringLiteral("QLabel[role=\"title\"] { font-size: 18px; font-weight: 700; }"));
    add(QStringLiteral("QLabel[role=\"body\"] { font-size: 16px; }"));
    add(QStringLiteral("QLabel[role=\"caption\"] { font-size: 12px; color: %1; }").arg(rgba(t.onSurfaceVariant)));
    add(QStringLiteral("QLabel[role=\"muted\"] { color: %1; }").arg(rgba(t.onSurfaceVariant)));
    // The small capital line above a page title.
    add(QStringLiteral("QLabel[role=\"eyebrow\"] { font-size: 11px; font-weight: 700; letter-spacing: 0.5px; color: %1;"
                       " background: transparent; }")
            .arg(rgba(t.dark ? t.secondary : t.primary)));
    // Before the tones: an icon given a tone takes the tone's colour.
    const QString iconFamily = iconFont(22).family();
    add(QStringLiteral("QLabel[role=\"icon\"] { color: %1; font-family: \"%2\"; }").arg(rgba(t.icon), iconFamily));
    for (int px = kIconSizeMin; px <= kIconSizeMax; ++px)
        add(QStringLiteral("QLabel[role=\"icon\"][iconSize=\"%1\"] { font-size: %1px; }").arg(px));
    // Text styled by properties (widgets/text_style.h): size, weight and tone combine.
    for (int px : {12, 14, 16, 18, 20, 22, 24, 28, 32, 40, 44, 56})
        add(QStringLiteral("QWidget[textSize=\"%1\"] { font-size: %1px; }").arg(px));
    for (int w = 100; w <= 900; w += 100) add(QStringLiteral("QWidget[textWeight=\"%1\"] { font-weight: %1; }").arg(w));
    const std::pair<const char*, QColor> tones[] = {
        {"onSurface", t.onSurface}, {"muted", t.onSurfaceVariant}, {"onBand", t.onBand}, {"focus", t.fieldFocus},
        {"accent", t.accentText},   {"onAppBar", t.appBarText},   {"onPrimaryContainer", t.onPrimaryContainer}};
    for (const auto& [tone, colour] : tones)
        add(QStringLiteral("QWidget[tone=\"%1\"] { color: %2; } QLabel[tone=\"%1\"] { background: transparent; }")
                .arg(QLatin1String(tone), rgba(colour)));
    // Text in a status tone ("primary", "error" and the rest take the tone's name).
    for (StatusTone tone : kStatusTones) {
        if (tone == StatusTone::neutral) continue;  // "muted" above
        add(QStringLiteral("QWidget[tone=\"%1\"] { color: %2; } QLabel[tone=\"%1\"] { background: transparent; }")
                .arg(QLatin1String(statusToneName(tone)), rgba(statusTextColor(t, tone))));
    }
    // Banners (widgets/banner.h): the kind's tone as a wash with its text in the tone.
    const std::pair<const char*, StatusTone> banners[] = {
        {"info", StatusTone::primary}, {"warning", StatusTone::warning}, {"error", StatusTone::error}};
    for (const auto& [kind, tone] : banners) {
        const QColor colour = statusColor(t, tone);
        add(QStringLiteral("QFrame[banner=\"%1\"] { background: %2; border: 1px solid %3; border-radius: %4px; }"
                           " QFrame[banner=\"%1\"] QLabel { color: %5; background: transparent; border: none; }")
                .arg(QLatin1String(kind), rgba(withAlpha(colour, statusFillOpacity(t))),
                     rgba(withAlpha(colour, tintBorderOpacity(t))))
                .arg(Radius::md)
                .arg(rgba(t.dark ? t.onSurface : colour.darker(115))));
    }
    // Metric tiles (widgets/metric_tile.h): a wash of the tone, the value in it.
    for (StatusTone tone : kStatusTones) {
        const QColor colour = statusColor(t, tone);
        add(QStringLiteral("QFrame[metricTone=\"%1\"] { background: %2; border: none; border-radius: %3px; }"
                           " QFrame[metricTone=\"%1\"] QLabel[metricPart=\"value\"] { color: %4; }")
                .arg(QLatin1String(statusToneName(tone)), rgba(withAlpha(colour, statusFillOpacity(t))))
                .arg(Radius::md)
                .arg(rgba(statusTextColor(t, tone))));
    }
    add(QStringLiteral("QLabel[metricPart=\"value\"] { font-size: 26px; font-weight: 800; background: transparent; }"
                       " QLabel[metricPart=\"label\"] { font-size: 12px; font-weight: 600; color: %1;"
                       " background: transparent; }")
            .arg(rgba(t.onSurfaceVariant)));
    // Info chips (widgets/info_chip.h): a fact beside a title, on the raised fill.
    add(QStringLiteral("QLabel[infoChip=\"true\"] { background: %1; color: %2; border-radius: 9px; padding: 2px 10px;"
                       " min-height: 16px;"
                       " font-size: 12px; font-weight: 600; }")
            .arg(rgba(t.surfaceHighest), rgba(t.onSurfaceVariant)));
    // Item views laid on a card or page: no frame and no fill of their own.
    add(QStringLiteral("QAbstractItemView[listSurface=\"plain\"] { background: transparent; border: none; }"
                       " QAbstractItemView[listSurface=\"plain\"]::item { background: transparent; border: none; }"
                       " QAbstractItemView[listSurface=\"dropTarget\"] { background: transparent; border: 2px solid %1;"
                       " border-radius: %2px; padding: %3px; }")
            .arg(rgba(t.primary))
            .arg(Radius::lg)
            .arg(Spacing::sm));
    add(QStringLiteral("QAbstractItemView[listSurface=\"ruled\"]::item { border-bottom: 1px solid %1;"
                       " padding-left: 8px; }")
            .arg(rgba(t.divider)));
    add(QStringLiteral("QAbstractItemView[listSurface=\"sidebar\"] { background: %1; border: none; border-radius: 0px; }"
                       " QAbstractItemView[listSurface=\"sidebar\"]::item { padding: 10px; border-radius: 10px; }"
                       " QAbstractItemView[listSurface=\"sidebar\"]::item:selected { background: %2; color: %3; }")
            .arg(rgba(t.surfaceHighest), rgba(t.primaryContainer), rgba(t.onPrimaryContainer)));
    add(QStringLiteral(
            "QToolButton[iconFont=\"true\"], QPushButton[iconFont=\"true\"] { font-family: \"%1\"; font-size: 22px; }")
            .arg(iconFamily));
    add(QStringLiteral(
            "QLineEdit, QPlainTextEdit, QTextEdit, QComboBox, QSpinBox, QDoubleSpinBox, QDateEdit {"
            " background: %1; border: 1px solid %2; border-radius: @radius-md; padding: @space-sm @space-md; min-height: 24px; }")
            .arg(rgba(t.fieldFill), rgba(t.fieldBorder)));
    // The drop-down button is part of the field: no frame of its own (the
    // style's default draws a bevel at the arrow), the arrow in the field's
    // padding on the right.
    // The arrow is a small triangle in the muted text colour; a box that
    // paints its own mark (GlyphComboBox) shows none.
    add(QStringLiteral("QComboBox { padding-right: 32px; } QComboBox::drop-down { subcontrol-origin: padding;"
                       " subcontrol-position: center right; border: none; background: transparent; width: 28px; }"
                       " QComboBox::down-arrow { image: url(%1); width: 10px; height: 6px; }"
                       " QComboBox::down-arrow:disabled { image: url(%2); }"
                       " QComboBox[glyphMark=\"true\"]::down-arrow { image: none; width: 0px; height: 0px; }")
            .arg(comboArrowFile(t.onSurfaceVariant), comboArrowFile(t.buttonDisabledText)));
    // A drop-down's open list (its rows drawn by an item delegate the
    // application sets, widgets/field_input_policy.h): the dialog's fill, a
    // thin outline, roomy rounded rows, the current one on the primary tint.
    add(QStringLiteral("QComboBoxPrivateContainer { background: %1; border: 1px solid %3; }"
                       " QComboBox QAbstractItemView { background: %1; color: %2; border: none;"
                       " border-radius: 0px; padding: 0px 4px; outline: 0px; }"
                       " QComboBox QAbstractItemView::item { min-height: 34px; padding: 0px 10px; border: none;"
                       " border-radius: 8px; color: %2; }"
                       " QComboBox QAbstractItemView::item:hover { background: %4; }"
                       " QComboBox QAbstractItemView::item:selected { background: %5; color: %6; }")
            .arg(rgba(t.dialog), rgba(t.onSurface), rgba(t.dark ? t.outline : t.outlineVariant),
                 rgba(withAlpha(t.primary, 0.08)), rgba(t.primaryContainer), rgba(t.onPrimaryContainer)));
    // The focus ring is one pixel wider than the resting border and takes
    // that pixel from the padding: a field is as large focused as not (a
    // layout never hears of the change, so a larger field would be squeezed)
    // and its text stays where it was. A drop-down keeps its padding: its
    // open list is as tall as the rows plus that padding, counted once
    // focused and laid out once not, and would come out short.
    add(QStringLiteral("QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QComboBox:focus, QSpinBox:focus, "
                       "QDoubleSpinBox:focus {"
                       " border: 2px solid %1; }"
                       " QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus {"
                       " padding: %2px %3px; }")
            .arg(rgba(t.fieldFocus))
            .arg(Spacing::sm - 1)
            .arg(Spacing::md - 1));
    // A field that takes no typing shows it: no fill, a dashed border and muted text.
    add(QStringLiteral("QLineEdit:read-only, QPlainTextEdit[readOnly=\"true\"] {"
                       " background: transparent; border: 1px dashed %1; padding: @space-sm @space-md; color: %2; }")
            .arg(rgba(t.outline), rgba(t.onSurfaceVariant)));
    add(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: @radius-lg; min-height: 48px; "
                       "padding: 0 20px; font-weight: 600; }")
            .arg(rgba(t.primary), rgba(t.onPrimary)));
    add(QStringLiteral("QPushButton:hover { background: %1; }").arg(rgba(t.primary.lighter(110))));
    add(QStringLiteral("QPushButton:disabled { background: %1; color: %2; }")
            .arg(rgba(t.buttonDisabled), rgba(t.buttonDisabledText)));
    add(QStringLiteral(
            "QPushButton[flat=\"true\"], QPushButton[variant=\"text\"] { background: transparent; color: %1; }")
            .arg(rgba(t.accentText)));
    add(QStringLiteral(
            "QPushButton[variant=\"outlined\"] { background: transparent; color: %1; border: 1px solid %2; }")
            .arg(rgba(t.accentText), rgba(t.outline)));
    // A focused text or outlined button keeps its shape: a wash of the accent
    // (text) or the focus border (outlined), never the style's own grey.
    add(QStringLiteral("QPushButton[flat=\"true\"]:focus, QPushButton[variant=\"text\"]:focus { background: %1; }"
                       " QPushButton[variant=\"outlined\"]:focus { border: 2px solid %2; }")
            .arg(rgba(withAlpha(t.primary, t.dark ? 0.22 : 0.10)), rgba(t.fieldFocus)));
    add(QStringLiteral(
            "QPushButton[variant=\"tonal\"] { background: %1; color: %2; min-height: 40px; border-radius: @radius-md;"
            " padding: 0 14px; }")
            .arg(rgba(t.secondaryContainer), rgba(t.onSecondaryContainer)));
    // A button that is only its children (widgets/surface.h setBareButton).
    add(QStringLiteral("QPushButton[variant=\"bare\"], QPushButton[variant=\"bare\"]:hover,"
                       " QPushButton[variant=\"bare\"]:checked { background: transparent; border: none; padding: 0px;"
                       " text-align: left; }"
                       " QPushButton[variant=\"bare\"]:focus { background: %1; }")
            .arg(rgba(withAlpha(t.primary, t.dark ? 0.22 : 0.10))));
    // List rows that are buttons (widgets/surface.h setRowButton).
    add(QStringLiteral("QPushButton[variant=\"navItem\"] { background: transparent; border: none; border-radius: 10px;"
                       " text-align: left; min-height: 40px; padding: 0px; }"
                       " QPushButton[variant=\"navItem\"]:hover { background: %1; }"
                       " QPushButton[variant=\"navItem\"]:checked { background: %2; }"
                       " QPushButton[variant=\"resultRow\"] { background: %3; border: none; border-radius: 10px;"
                       " text-align: left; min-height: 64px; padding: 0px; }"
                       " QPushButton[variant=\"resultRow\"]:hover { background: %2; }")
            .arg(rgba(withAlpha(t.primary, 0.06)), rgba(withAlpha(t.primary, 0.12)), rgba(withAlpha(t.primary, 0.05))));
    add(QStringLiteral("QToolButton[menuIndicator=\"none\"]::menu-indicator { image: none; width: 0px; }"));
    add(QStringLiteral("QToolButton[variant=\"filled\"], QToolButton[variant=\"filled\"]:hover { background: %1;"
                       " color: %2; }"
                       " QToolButton[variant=\"filled\"]:disabled { background: %3; color: %4; }")
            .arg(rgba(t.primary), rgba(t.onPrimary), rgba(t.buttonDisabled), rgba(t.buttonDisabledText)));
    add(QStringLiteral("QPushButton[variant=\"segment\"] { background: %1; color: %2; border: 1px solid %3;"
                       " border-radius: @radius-md; min-height: 42px; font-weight: 600; }"
                       " QPushButton[variant=\"segment\"]:checked { background: %4; color: %5; border-color: %4; }")
            .arg(rgba(t.surface), rgba(t.onSurface), rgba(t.outlineVariant), rgba(t.secondaryContainer),
                 rgba(t.onSecondaryContainer)));
    add(QStringLiteral("QToolButton[variant=\"segment\"] { border: 1px solid %1; background: transparent; color: %2; }"
                       " QToolButton[variant=\"segment\"]:checked { background: %3; color: %4; }")
            .arg(rgba(t.outlineVariant), rgba(t.onSurface), rgba(t.primaryContainer), rgba(t.onPrimaryContainer)));
    // The buttons of a navigation rail (widgets/surface.h setRailButton): a
    // muted glyph on no fill; the current place on the primary colour.
    add(QStringLiteral("QToolButton[variant=\"rail\"] { background: transparent; color: %1; border-radius: 14px;"
                       " font-size: 22px; }"
                       " QToolButton[variant=\"rail\"]:hover { background: %2; }"
                       " QToolButton[variant=\"rail\"][active=\"true\"] { background: %3; color: %4; }"
                       " QToolButton[variant=\"rail\"][active=\"true\"]:hover { background: %5; }")
            .arg(rgba(t.onSurfaceVariant), rgba(withAlpha(t.primary, 0.08)), rgba(t.primary), rgba(t.onPrimary),
                 rgba(t.primary.lighter(110))));
    // Thin scroll bars (widgets/surface.h setThinScrollBars): a narrow handle, no track or arrows.
    add(QStringLiteral("QAbstractScrollArea[scrollBars=\"thin\"] QScrollBar:vertical { background: transparent;"
                       " width: 8px; margin: 2px; }"
                       " QAbstractScrollArea[scrollBars=\"thin\"] QScrollBar::handle:vertical { background: %1;"
                       " border-radius: 2px; min-height: 32px; }"
                       " QAbstractScrollArea[scrollBars=\"thin\"] QScrollBar::add-line:vertical,"
                       " QAbstractScrollArea[scrollBars=\"thin\"] QScrollBar::sub-line:vertical { height: 0px; }"
                       " QAbstractScrollArea[scrollBars=\"thin\"] QScrollBar::add-page:vertical,"
                       " QAbstractScrollArea[scrollBars=\"thin\"] QScrollBar::sub-page:vertical {"
                       " background: transparent; }")
            .arg(rgba(t.dark ? t.outline : t.outlineVariant.darker(110))));
    // A button whose action cannot be taken back: the error colour.
    add(QStringLiteral("QPushButton[variant=\"danger\"] { background: %1; color: %2; }"
                       " QPushButton[variant=\"danger\"]:hover { background: %3; }"
                       " QPushButton[variant=\"danger\"]:disabled { background: %4; color: %5; }")
            .arg(rgba(t.error), rgba(t.onPrimary), rgba(t.error.lighter(110)), rgba(t.buttonDisabled),
                 rgba(t.buttonDisabledText)));
    add(QStringLiteral(
            "QPushButton[variant=\"icon\"] { background: %1; color: %2; border-radius: @radius-md; min-width: 44px; "
            "min-height: 44px; padding: 0; font-family: \"%3\"; font-size: 22px; font-weight: 400; }"
            " QPushButton[variant=\"icon\"]:hover { background: %4; }"
            " QPushButton[variant=\"icon\"]:disabled { color: %5; }"
            " QPushButton[variant=\"icon\"]::menu-indicator { image: none; width: 0px; }")
            .arg(rgba(t.iconButtonBackground), rgba(t.accentText), iconFamily, rgba(withAlpha(t.primary, 0.13)),
                 rgba(t.buttonDisabledText)));
    // An icon button whose action takes something away (a void): its glyph in the error colour.
    add(QStringLiteral("QPushButton[variant=\"icon\"][tone=\"error\"] { color: %1; }").arg(rgba(t.error)));
    // Filter chips: a checked chip is the selected one.
    add(QStringLiteral(
            "QPushButton[chip=\"true\"] { min-height: 36px; max-height: 36px; padding: 0 14px; border-radius: 18px;"
            " font-weight: 600; background: %1; color: %2; border: 1px solid %3; }"
            " QPushButton[chip=\"true\"]:hover { background: %4; }"
            " QPushButton[chip=\"true\"]:checked { font-weight: 700; background: %5; color: %6; border: 1px solid %7; }"
            " QPushButton[chipGlyph=\"true\"] { padding-left: 36px; }")
            .arg(rgba(t.surface), rgba(t.onSurface), rgba(t.outlineVariant), rgba(withAlpha(t.primary, 0.10)),
                 rgba(withAlpha(t.primary, t.dark ? 0.30 : 0.14)), rgba(t.dark ? t.onSurface : t.primary),
                 rgba(t.primary)));
    // Tab bars: text tabs on no fill, the current one in the primary colour
    // over a bar of it; the scroll arrows are small, plain glyph buttons.
    add(QStringLiteral("QTabBar { background: transparent; }"
                       " QTabBar::tab { background: transparent; color: %1; border: none;"
                       " border-bottom: 2px solid %2; padding: 10px 16px; min-height: 20px; font-weight: 600; }"
                       " QTabBar::tab:hover { background: %3; color: %4; }"
                       " QTabBar::tab:selected { color: %5; border-bottom: 3px solid %5; }"
                       " QTabBar QToolButton { min-width: 28px; min-height: 28px; border-radius: 14px;"
                       " background: %6; }")
            .arg(rgba(t.onSurfaceVariant), rgba(t.outlineVariant), rgba(withAlpha(t.primary, 0.08)),
                 rgba(t.onSurface), rgba(t.dark ? t.primary.lighter(125) : t.primary), rgba(t.surface)));
    // Status pills (widgets/status_pill.h): the tone's text colour on a wash of the tone; small pills sit in dense rows.
    for (StatusTone tone : kStatusTones) {
        const QColor colour = statusColor(t, tone);
        add(QStringLiteral(
                "QLabel[pillTone=\"%1\"] { color: %2; background: %3; border-radius: 10px; padding: 3px 10px;"
                " min-height: 16px;"
                " font-size: 12px; font-weight: 700; }")
                .arg(QLatin1String(statusToneName(tone)), rgba(statusTextColor(t, tone)),
                     rgba(withAlpha(colour, statusFillOpacity(t)))));
    }
    add(QStringLiteral("QLabel[pillSize=\"small\"] { border-radius: 8px; padding: 2px 8px; min-height: 14px; font-size: 11px; }"));
    add(QStringLiteral("QToolButton { background: %1; color: %2; border: none; border-radius: @radius-md; min-width: 44px; "
                       "min-height: 44px; }")
            .arg(rgba(t.iconButtonBackground), rgba(t.accentText)));
    add(QStringLiteral("QToolButton:hover { background: %1; }").arg(rgba(withAlpha(t.primary, 0.13))));
    // A field's own buttons (the clear button, trailing actions) are tool
    // buttons the field places in its right padding at the style's icon size:
    // the tap-target minimum above would grow them past the field's edge.
    add(QStringLiteral("QLineEditIconButton { min-width: 0px; min-height: 0px; padding: 0px; border: none;"
                       " background: transparent; }"));
    add(QStringLiteral(
            "QHeaderView::section { background: %1; color: %2; font-weight: 800; border: none; padding: 8px; }")
            .arg(rgba(t.tableHeading), rgba(t.tableHeadingText)));
    add(QStringLiteral("QTableView, QListView, QTreeView { background: %1; border: 1px solid %2; border-radius: @radius-md;"
                       " selection-background-color: %3; selection-color: %4; gridline-color: %2; }")
            .arg(rgba(t.surface), rgba(t.divider), rgba(t.tableSelected), rgba(t.onSurface)));
    add(QStringLiteral("QFrame[messageBar=\"true\"] { background: %1; border-radius: @radius-sm; } "
                       "QFrame[messageBar=\"true\"] QLabel { color: %2; }")
            .arg(rgba(t.messageBar), rgba(t.messageBarText)));
    add(QStringLiteral("QFrame[divider=\"true\"] { background: %1; max-height: 1px; min-height: 1px; }"
                       " QFrame[divider=\"vertical\"] { background: %1; max-width: 1px; min-width: 1px; }")
            .arg(rgba(t.divider)));
    add(QStringLiteral("QProgressBar { border: none; background: %1; border-radius: 3px; max-height: 6px; } "
                       "QProgressBar::chunk { background: %2; border-radius: 3px; }")
            .arg(rgba(t.outlineVariant), rgba(t.progress)));
    add(
        QStringLiteral("QScrollArea { background: transparent; border: none; } QScrollArea > QWidget > QWidget { "
                       "background: transparent; }"));
    add(QStringLiteral("QCheckBox, QRadioButton { spacing: @space-sm; }"));
    // Compact controls for dense rows (widgets/surface.h setDensity), after
    // the buttons' own rules so that the smaller shape wins.
    add(QStringLiteral("QLineEdit[density=\"compact\"], QComboBox[density=\"compact\"] { padding: 4px 10px;"
                       " min-height: 24px; }"
                       " QLineEdit[density=\"compact\"]:focus { padding: 3px 9px; }"
                       " QLineEdit[density=\"compact\"]:read-only { padding: 4px 10px; }"
                       " QPushButton[density=\"compact\"] { min-height: 40px; border-radius: @radius-md;"
                       " padding: 0 14px; }"
                       " QPushButton[variant=\"icon\"][density=\"compact\"] { min-width: 34px; min-height: 34px;"
                       " max-width: 34px; max-height: 34px; border-radius: 10px; padding: 0px; font-size: 18px; }"
                       " QPushButton[variant=\"icon\"][density=\"compact\"][tone=\"error\"] {"
                       " background: transparent; }"
                       " QPushButton[variant=\"text\"][density=\"compact\"] { min-height: 32px; padding: 0 10px; }"
                       " QPushButton[density=\"narrow\"] { padding: 0 10px; }"));
    // Quick choices (widgets/surface.h setChoiceButton): the checked or
    // selected one on a wash of the primary colour in a border of the accent.
    add(QStringLiteral("QPushButton[choice=\"true\"] { min-height: 40px; border-radius: @radius-md; padding: 0 14px; }"
                       " QPushButton[choice=\"true\"]:checked, QPushButton[choice=\"true\"][selected=\"true\"] {"
                       " background: %1; color: %2; border: 2px solid %2; }")
            .arg(rgba(withAlpha(t.primary, t.dark ? 0.24 : 0.12)), rgba(t.accentText)));
    // Segments joined into one control: square where they meet.
    add(QStringLiteral("QPushButton[variant=\"segment\"][segmentJoin=\"first\"] { border-top-right-radius: 0px;"
                       " border-bottom-right-radius: 0px; }"
                       " QPushButton[variant=\"segment\"][segmentJoin=\"middle\"] { border-radius: 0px; }"
                       " QPushButton[variant=\"segment\"][segmentJoin=\"last\"] { border-top-left-radius: 0px;"
                       " border-bottom-left-radius: 0px; }"));
    // A count over an icon button (widgets/status_pill.h setCountBadge).
    add(QStringLiteral("QLabel[countBadge=\"true\"] { background: %1; color: %2; border-radius: 9px; font-size: 11px;"
                       " font-weight: 800; padding: 0 4px; min-height: 18px; max-height: 18px; }")
            .arg(rgba(t.error), rgba(t.onPrimary)));
    // Surfaces (widgets/surface.h): a card, an outline, a wash of a tone, each
    // one rule per value; the widget paints the sheet's background. Last, so
    // that a surface set on a button wins over the button's own rules.
    add(QStringLiteral("QWidget[surface=\"card\"] { background: %1; border: 1px solid %2; border-radius: %3px; }")
            .arg(rgba(t.card), rgba(t.dark ? t.outline : t.outlineVariant))
            .arg(Radius::lg));
    // A card that is a button (a choice among option cards) shows a wash while hovered.
    add(QStringLiteral("QPushButton[surface=\"card\"]:hover { background: %1; }")
            .arg(rgba(mixed(t.primary, 0.06, t.card))));
    add(QStringLiteral("QWidget[surface=\"outlined\"] { background: transparent; border: 1px solid %1;"
                       " border-radius: %2px; }")
            .arg(rgba(t.dark ? t.outline : t.outlineVariant))
            .arg(Radius::md));
    add(QStringLiteral("QWidget[surface=\"raised\"] { background: %1; border: 1px solid %2; border-radius: %3px; }")
            .arg(rgba(t.surfaceHighest), rgba(t.outlineVariant))
            .arg(Radius::xl));
    add(QStringLiteral("QWidget[surface=\"band\"] { background: %1; border: none; border-radius: %2px; }"
                       " QWidget[surface=\"band\"] QLabel { color: %3; background: transparent; }")
            .arg(rgba(t.band))
            .arg(Radius::xl)
            .arg(rgba(t.onBand)));
    {
        // The brand's deep blue into its sky blue, the same in both themes.
        const ColorTokens& brand = tokens(false);
        add(QStringLiteral("QWidget[surface=\"brand\"] { border: none; border-radius: %1px; background:"
                           " qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %2, stop:1 %3); }")
                .arg(Radius::xl)
                .arg(rgba(brand.onPrimaryContainer), rgba(brand.secondary)));
        // Filter chips on the brand's gradient: washes of its text colour, the
        // chosen one filled with it in the brand's deep blue.
        add(QStringLiteral("QWidget[surface=\"brand\"] QPushButton[chip=\"true\"] { background: %1; color: %2;"
                           " border: 1px solid %3; }"
                           " QWidget[surface=\"brand\"] QPushButton[chip=\"true\"]:hover { background: %4; }"
                           " QWidget[surface=\"brand\"] QPushButton[chip=\"true\"]:checked { background: %2; color: %5;"
                           " border: 1px solid %2; }")
                .arg(rgba(withAlpha(t.onBand, 0.16)), rgba(t.onBand), rgba(withAlpha(t.onBand, 0.55)),
                     rgba(withAlpha(t.onBand, 0.28)), rgba(brand.onPrimaryContainer)));
    }
    // A bar of actions along a page's or a dialog's foot.
    add(QStringLiteral("QWidget[surface=\"bar\"] { background: %1; border: none; border-top: 1px solid %2;"
                       " border-radius: 0px; }")
            .arg(rgba(t.card), rgba(t.divider)));
    for (StatusTone tone : kStatusTones) {
        const QColor colour = statusColor(t, tone);
        // An opaque wash (the tone over the surface colour): a tinted chip reads
        // the same on a card, on the page and on a coloured header.
        add(QStringLiteral("QWidget[surface=\"tinted\"][surfaceTone=\"%1\"] { background: %2; border: 1px solid %3;"
                           " border-radius: %4px; }")
                .arg(QLatin1String(statusToneName(tone)), rgba(mixed(colour, statusFillOpacity(t), t.surface)),
                     rgba(withAlpha(colour, tintBorderOpacity(t))))
                .arg(Radius::md));
        add(QStringLiteral("QPushButton[surface=\"tinted\"][surfaceTone=\"%1\"]:hover,"
                           " QPushButton[surface=\"tinted\"][surfaceTone=\"%1\"]:focus { background: %2; }")
                .arg(QLatin1String(statusToneName(tone)), rgba(mixed(colour, 2 * statusFillOpacity(t), t.surface))));
        add(QStringLiteral("QWidget[surface=\"accented\"][surfaceTone=\"%1\"] { background: %2; border: 1px solid %3;"
                           " border-radius: %4px; }")
                .arg(QLatin1String(statusToneName(tone)), rgba(t.card), rgba(withAlpha(colour, tintBorderOpacity(t))))
                .arg(Radius::lg));
        add(QStringLiteral("QWidget[surface=\"solid\"][surfaceTone=\"%1\"] { background: %2; border: none;"
                           " border-radius: %3px; }")
                .arg(QLatin1String(statusToneName(tone)), rgba(colour))
                .arg(Spacing::xs - 1));
        // A selected or marked surface: the tone's wash inside a full border of it.
        add(QStringLiteral("QWidget[surface=\"marked\"][surfaceTone=\"%1\"] { background: %2; border: 2px solid %3;"
                           " border-radius: %4px; }")
                .arg(QLatin1String(statusToneName(tone)), rgba(withAlpha(colour, statusFillOpacity(t))), rgba(colour))
                .arg(Radius::lg));
    }
    // The kit's own parts, last so that they win over the general rules of
    // their kind. A list of cards (widgets/responsive_data_view.h
    // MobileCardList) lies on its page with no fill or frame of its own.
    add(QStringLiteral("QListView[cardList=\"true\"] { background: transparent; border: none; }"));
    // A field that failed its check (widgets/app_text_field.h): its border in
    // the error colour, wider while it has the focus.
    add(QStringLiteral("QLineEdit[fieldError=\"true\"], QPlainTextEdit[fieldError=\"true\"] { border: 1px solid %1; }"
                       " QLineEdit[fieldError=\"true\"]:focus, QPlainTextEdit[fieldError=\"true\"]:focus {"
                       " border: 2px solid %1; }")
            .arg(rgba(t.error)));
    // The message bar (widgets/app_messenger.h) paints its own rounded fill;
    // what it holds lies on it, the text in the bar's text colour.
    add(QStringLiteral("QFrame#appMessageBar { background: transparent; border: none; }"
                       " QFrame#appMessageBar QWidget { background: transparent; }"
                       " QFrame#appMessageBar QLabel { color: %1; background: transparent; }"
                       " QFrame#appMessageBar[barStyle=\"error\"] QLabel, QFrame#appMessageBar[barStyle=\"toast\"] QLabel,"
                       " QFrame#appMessageBar[barStyle=\"success\"] QLabel { color: %2; }")
            .arg(rgba(t.messageBarText), rgba(t.onSnack)));
    // The numeric keypad's keys (widgets/numeric_keypad.h): tonal, the
    // secondary container with its on-colour; the rounding follows the
    // key's height ("keypadRadius").
    add(QStringLiteral("QPushButton[keypad=\"true\"] { background: %1; color: %2; border: none; min-height: 0px;"
                       " padding: 0px; font-weight: 600; }"
                       " QPushButton[keypad=\"true\"]:hover { background: %3; }"
                       " QPushButton[keypad=\"true\"]:pressed { background: %4; }")
            .arg(rgba(t.secondaryContainer), rgba(t.onSecondaryContainer),
                 rgba(t.dark ? t.secondaryContainer.lighter(125) : t.secondaryContainer.darker(104)),
                 rgba(t.dark ? t.secondaryContainer.lighter(150) : t.secondaryContainer.darker(112))));
    for (int r = 0; r <= kKeypadRadiusMax; ++r)
        add(QStringLiteral("QPushButton[keypadRadius=\"%1\"] { border-radius: %1px; }").arg(r));
    // A modal panel's scrolling body (widgets/modal_panel.h): no fill, a thin
    // handle in the muted colour and no track, for every scroll bar inside it.
    add(QStringLiteral(
            "QScrollArea#modalPanelScroll, QScrollArea#modalPanelScroll QScrollArea,"
            " QScrollArea#modalPanelScroll > QWidget > QWidget#qt_scrollarea_viewport,"
            " QScrollArea#modalPanelScroll QScrollArea > QWidget > QWidget#qt_scrollarea_viewport {"
            " background: transparent; }"
            " QScrollArea#modalPanelScroll QScrollBar:vertical { width: 6px; background: transparent; margin: 0;"
            " border: none; }"
            " QScrollArea#modalPanelScroll QScrollBar::handle:vertical { background: %1; border-radius: 3px;"
            " min-height: 32px; }"
            " QScrollArea#modalPanelScroll QScrollBar::add-line:vertical,"
            " QScrollArea#modalPanelScroll QScrollBar::sub-line:vertical { height: 0; }"
            " QScrollArea#modalPanelScroll QScrollBar::add-page:vertical,"
            " QScrollArea#modalPanelScroll QScrollBar::sub-page:vertical { background: transparent; }")
            .arg(rgba(withAlpha(t.onSurfaceVariant, 0.45))));
    // The item-limit drop-down (widgets/item_limit_dropdown.h): a tighter
    // field that paints its own mark at the right.
    add(QStringLiteral("QComboBox#itemLimitCombo { padding: 8px 10px; min-height: 0px; }"
                       " QComboBox#itemLimitCombo::drop-down { subcontrol-origin: padding;"
                       " subcontrol-position: center right; border: none; width: 22px; }"
                       " QComboBox#itemLimitCombo::down-arrow { image: none; width: 0px; }"));
    // The shape and spacing tokens the rules above name.
    const std::pair<const char*, int> sizes[] = {{"@radius-lg", Radius::lg}, {"@radius-md", Radius::md},
                                                 {"@radius-sm", Radius::sm}, {"@space-sm", Spacing::sm},
                                                 {"@space-md", Spacing::md}};
    for (const auto& [name, px] : sizes) s.replace(QLatin1String(name), QStringLiteral("%1px").arg(px));
    return s;
}

QStringList AppTheme::fontFamilies() {
    return {QStringLiteral("Inter"), QStringLiteral("Segoe UI"), QStringLiteral("Roboto"),
            QStringLiteral("sans-serif")};
}

ShadowStyle AppColors::softShadow() { return {withAlpha(hex("#2563EB"), 0.08), {0, 10}, 24}; }

ShadowStyle AppShadows::small(bool dark) { return {withAlpha(Qt::black, dark ? 0.18 : 0.06), {0, 3}, 10}; }

ShadowStyle AppShadows::card(bool dark) { return dark ? ShadowStyle{withAlpha(Qt::black, 0.20), {0, 8}, 18} : AppColors::softShadow(); }

ShadowStyle AppShadows::medium(bool dark) { return {withAlpha(Qt::black, dark ? 0.24 : 0.09), {0, 8}, 20}; }

QString loadApplicationFonts() {
    static bool loaded = false;
    if (loaded) return g_iconFamily;
    loaded = true;
    initFontResources();
    QDirIterator it(QStringLiteral(":/fonts"), {QStringLiteral("*.otf"), QStringLiteral("*.ttf")}, QDir::Files);
    while (it.hasNext()) {
        const QString file = it.next();
        const int id = QFontDatabase::addApplicationFont(file);
        if (id >= 0 && QFileInfo(file).fileName().startsWith(QStringLiteral("materialdesignicons"))) {
            const QStringList fam = QFontDatabase::applicationFontFamilies(id);
            if (!fam.isEmpty()) g_iconFamily = fam.first();
        }
    }
    return g_iconFamily;
}

QString iconFontFamily() { return g_iconFamily; }

QFont iconFont(int pixelSize) {
    QFont f(g_iconFamily.isEmpty() ? QStringLiteral("Material Design Icons") : g_iconFamily);
    f.setPixelSize(pixelSize);
    return f;
}

}  // namespace qpos
