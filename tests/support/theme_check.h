#pragma once

#include <QImage>
#include <QLabel>
#include <QString>
#include <QWidget>
#include <gtest/gtest.h>
#include <optional>

#include "support/event_loop.h"
#include "support/label_contrast.h"
#include "support/theme_scope.h"
#include "utils/app_theme.h"
#include "widgets/app_card.h"
#include "widgets/text_style.h"

namespace qpos::test {

// What a theme-switch test read of a screen: the kit's styled parts that are
// shown, by kind.
struct ThemedParts {
    int pills = 0;
    int metrics = 0;
    int surfaces = 0;
    int cards = 0;
    int icons = 0;   // icon labels
    int labels = 0;  // the kit's painted labels and status badges, and labels given a tone
    int total() const { return pills + metrics + surfaces + cards + icons + labels; }
};

inline std::optional<StatusTone> themedToneNamed(const QString& name) {
    for (StatusTone tone : kStatusTones)
        if (name == QLatin1String(AppTheme::statusToneName(tone))) return tone;
    return std::nullopt;
}

// The fill a surface kind shows in the theme, when it is one opaque colour.
inline std::optional<QColor> themedSurfaceFill(const QString& kind, StatusTone tone, const ColorTokens& t) {
    if (kind == QLatin1String("card") || kind == QLatin1String("accented")) return t.card;
    if (kind == QLatin1String("raised")) return t.surfaceHighest;
    if (kind == QLatin1String("solid")) return AppTheme::statusColor(t, tone);
    if (kind == QLatin1String("tinted"))
        return washed(AppTheme::statusColor(t, tone), AppTheme::statusFillOpacity(t), t.surface);
    return std::nullopt;  // none, outlined, marked (washes over what lies under), band, brand
}

// The colour the sheet gives a label's text or glyph in the theme, from its
// tone and where it sits: in a banner the banner's text colour, on a band
// the band's; an icon without a tone the theme's icon colour, a text without
// one the surface's text. None where the label's colour is not the kit's to
// say (the message bar's, a pill's or a metric's, checked on their own).
inline std::optional<QColor> themedLabelColour(const QWidget& w, const ColorTokens& t) {
    for (const QWidget* a = w.parentWidget(); a; a = a->parentWidget()) {
        if (a->property("messageBar").toBool()) return std::nullopt;
        const QString banner = a->property("banner").toString();
        if (!banner.isEmpty()) {
            const StatusTone tone = banner == QLatin1String("warning") ? StatusTone::warning
                                    : banner == QLatin1String("error") ? StatusTone::error
                                                                        : StatusTone::primary;
            return t.dark ? t.onSurface : AppTheme::statusColor(t, tone).darker(115);
        }
        if (a->property("surface").toString() == QLatin1String("band")) return t.onBand;
    }
    if (w.property("pillTone").isValid() || w.property("metricPart").isValid()) return std::nullopt;
    if (auto* badge = qobject_cast<const StatusBadge*>(&w)) return AppTheme::statusTextColor(t, badge->tone());
    if (const auto tone = textToneNamed(w.property("tone").toString())) return toneColor(*tone, t);
    if (qobject_cast<const IconLabel*>(&w)) return t.icon;
    if (qobject_cast<const ElidedLabel*>(&w) || qobject_cast<const FitTextLabel*>(&w)) return t.onSurface;
    return std::nullopt;
}

// Checks that every shown pill, metric tile, surface and card under `root`
// takes the colours of the theme in force (`dark`): a pill's text and a
// metric's value in the tone's colour, a surface's fill as the sheet draws it
// (read from the palette the application sheet gives the widget), a card's
// decoration the shared card look of the theme; and that every icon label,
// painted label (ElidedLabel, FitTextLabel), status badge and label given a
// tone draws in the colour the theme gives its tone, read from what it paints
// (the kit's painted labels) or from the palette the sheet gives it (icon and
// plain labels, which QLabel draws with).
inline ThemedParts expectThemedParts(QWidget& root, bool dark) {
    const ColorTokens& t = AppTheme::tokens(dark);
    ThemedParts read;
    const QList<QWidget*> all = root.findChildren<QWidget*>();
    for (QWidget* w : all) {
        if (!w->isVisibleTo(&root)) continue;
        const QString name = w->objectName();
        if (const auto tone = themedToneNamed(w->property("pillTone").toString())) {
            ++read.pills;
            EXPECT_EQ(textColorOf(*w), AppTheme::statusTextColor(t, *tone)) << "pill " << name.toStdString();
        }
        if (const auto tone = themedToneNamed(w->property("metricTone").toString())) {
            for (QLabel* value : w->findChildren<QLabel*>()) {
                if (value->property("metricPart").toString() != QLatin1String("value")) continue;
                ++read.metrics;
                EXPECT_EQ(textColorOf(*value), AppTheme::statusTextColor(t, *tone)) << "metric " << name.toStdString();
            }
        }
        if (auto* card = qobject_cast<SurfaceFrame*>(w);
            card && (w->metaObject() == &AppCard::staticMetaObject || w->metaObject() == &KpiCard::staticMetaObject ||
                     w->metaObject() == &SurfaceFrame::staticMetaObject)) {
            ++read.cards;
            EXPECT_EQ(card->decoration().fill, AppCardStyle::surface(t, card->isSelected()).fill)
                << "card " << name.toStdString();
        }
        const bool painted = paintsItsLabel(*w);
        if (painted || qobject_cast<IconLabel*>(w) || (qobject_cast<QLabel*>(w) && w->property("tone").isValid())) {
            if (const auto expected = themedLabelColour(*w, t)) {
                const bool icon = qobject_cast<IconLabel*>(w) != nullptr;
                const QColor shown = painted ? paintedInk(*w).value_or(QColor()) : textColorOf(*w);
                if (painted && !shown.isValid()) {
                    // Paints nothing (no text): nothing to read.
                } else {
                    ++(icon ? read.icons : read.labels);
                    EXPECT_TRUE(painted ? inkIs(shown, *expected) : nearColor(shown, *expected))
                        << (icon ? "icon " : "label ") << name.toStdString() << ": " << shown.name().toStdString()
                        << " for " << expected->name().toStdString();
                }
            }
        }
        const QString kind = w->property("surface").toString();
        if (kind.isEmpty()) continue;
        const StatusTone tone = themedToneNamed(w->property("surfaceTone").toString()).value_or(StatusTone::neutral);
        const std::optional<QColor> fill = themedSurfaceFill(kind, tone, t);
        if (!fill) continue;
        ++read.surfaces;
        const QColor shown = w->palette().color(QPalette::Window);
        EXPECT_TRUE(nearColor(shown, *fill)) << kind.toStdString() << " surface " << name.toStdString() << ": "
                                             << shown.name().toStdString() << " for " << fill->name().toStdString();
    }
    return read;
}

// Whether a painted image shows the colour anywhere (within nearColor): for
// parts a delegate or a paint event draws.
inline bool imageHolds(const QImage& image, const QColor& colour) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (nearColor(image.pixelColor(x, y), colour)) return true;
    return false;
}

// Switches to the dark theme and lets what the switch queued run (a screen
// that rebuilds on it).
inline void switchToDarkTheme() {
    applyTheme(true);
    drainQueuedCalls();
}

// Reads the shown screen in the light theme, switches to the dark one and
// reads it again. Returns what was read in the dark theme.
inline ThemedParts expectThemeSwitchFollowed(QWidget& root) {
    const ThemedParts light = expectThemedParts(root, false);
    switchToDarkTheme();
    const ThemedParts dark = expectThemedParts(root, true);
    EXPECT_EQ(dark.total(), light.total()) << "the same parts show in both themes";
    return dark;
}

}  // namespace qpos::test
