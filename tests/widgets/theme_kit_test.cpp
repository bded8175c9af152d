/*
 * Checks that widgets take their colours and sizes from the theme's tokens, mostly by showing one
 * on a small page and reading single pixels or the text colour back. Setters such as setSurface,
 * setTextTone and setDensity mark a widget, and the application's style sheet does the drawing, so
 * switching the theme must recolour marked widgets without calling the setters again. Default
 * looks are expected to leave no dynamic property behind. Each sample point is chosen to hit a
 * border, a corner or bare fill, so changing a widget's size can mean moving its points.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

#include "app/quorvel_pos_app.h"
#include "support/theme_scope.h"
#include "utils/app_theme.h"
#include "widgets/app_button.h"
#include "widgets/app_card.h"
#include "widgets/banner.h"
#include "widgets/info_chip.h"
#include "widgets/metric_tile.h"
#include "widgets/status_pill.h"
#include "widgets/surface.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

using namespace qpos;
using test::nearColor;
using test::shownPixel;
using test::textColorOf;
using test::washed;

namespace {

// A page of the theme's background holding one widget, shown.
struct ThemePage {
    QWidget window;
    explicit ThemePage(QWidget* child) {
        window.setObjectName(QStringLiteral("page"));
        auto* v = new QVBoxLayout(&window);
        // The layout makes the child belong to the window, so a test can create it with new and
        // leave its deletion to the page. The stretch below takes the spare height and keeps the
        // child from being pulled down the page.
        v->addWidget(child);
        v->addStretch(1);
        window.resize(360, 200);
        window.show();
        QCoreApplication::processEvents();
    }
};

void switchTheme(bool dark) {
    applyTheme(dark);
    // Restyled widgets repaint through events, so a pixel read without this pump could still show
    // the previous theme.
    QCoreApplication::processEvents();
}

// What a surface shows inside its border in a theme.
QColor expectedFill(Surface s, const ColorTokens& t) {
    const QColor tone = AppTheme::statusColor(t, s.tone);
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // here when a kind is added. Kinds that reach the end fill nothing of their own and let the
    // page's background through.
    switch (s.kind) {
    case Surface::Kind::card:
    case Surface::Kind::bar:
    case Surface::Kind::accented: return t.card;
    case Surface::Kind::raised: return t.surfaceHighest;
    // The band token carries its own alpha, so what the eye sees is the token laid over the page.
    case Surface::Kind::band: return washed(t.band, t.band.alphaF(), t.background);
    case Surface::Kind::solid: return tone;
    // Tinted and marked use the same tone at the same opacity but over different backdrops: tinted
    // over the surface colour, marked over the page's background. Their results can therefore
    // differ for one tone.
    case Surface::Kind::tinted: return washed(tone, AppTheme::statusFillOpacity(t), t.surface);
    case Surface::Kind::marked: return washed(tone, AppTheme::statusFillOpacity(t), t.background);
    case Surface::Kind::brand:  // a gradient: the settings screen's test reads it
    case Surface::Kind::outlined:
    case Surface::Kind::none: break;
    }
    return t.background;
}

}  // namespace

TEST(SurfaceTest, EachKindAndToneFillsFromTheTokensInBothThemesAndFollowsASwitch) {
    // Six surfaces have no tone and four more are added for each status tone, so a new tone is
    // covered as soon as it joins kStatusTones. Brand is left out, as its gradient has no single
    // fill to compare.
    QList<Surface> surfaces = {Surface::none, Surface::card, Surface::outlined, Surface::raised, Surface::band,
                               Surface::bar};
    for (StatusTone tone : kStatusTones)
        surfaces << Surface::tinted(tone) << Surface::accented(tone) << Surface::marked(tone) << Surface::solid(tone);
    for (const Surface& s : surfaces) {
        for (bool dark : {false, true}) {
            SCOPED_TRACE(testing::Message() << Surface::kindName(s.kind) << " " << AppTheme::statusToneName(s.tone)
                                            << (dark ? " dark" : " light"));
            // Each pass ends in the opposite theme, so the scope is opened inside the loop to
            // begin the next pass in the theme its label names.
            test::ThemeScope theme(dark);
            auto* frame = new QFrame;
            frame->setFixedSize(120, 60);
            setSurface(frame, s);
            EXPECT_TRUE(frame->styleSheet().isEmpty()) << "the application sheet draws it";
            EXPECT_TRUE(surfaceOf(frame) == s);
            ThemePage page(frame);
            // The centre of the 120 x 60 frame is far from the border and the rounded corners, so
            // only the fill is sampled.
            const QPoint mid(60, 30);
            EXPECT_TRUE(nearColor(shownPixel(*frame, mid), expectedFill(s, AppTheme::tokens(dark))))
                << shownPixel(*frame, mid).name().toStdString();
            // setSurface is not called again here: the mark already on the frame has to be enough
            // for the new theme's sheet to recolour it.
            switchTheme(!dark);
            EXPECT_TRUE(nearColor(shownPixel(*frame, mid), expectedFill(s, AppTheme::tokens(!dark))))
                << "after a switch " << shownPixel(*frame, mid).name().toStdString();
        }
    }
}

TEST(SurfaceTest, AMarkedSurfaceDrawsTheToneAsItsBorderAndNoneClearsTheLook) {
    test::ThemeScope theme(false);
    const ColorTokens& t = AppTheme::tokens(false);
    auto* frame = new QFrame;
    frame->setFixedSize(120, 60);
    setSurface(frame, Surface::marked(StatusTone::error));
    ThemePage page(frame);
    // Row 0 at half the width is the top border, clear of the corners, where the page would show
    // through.
    EXPECT_TRUE(nearColor(shownPixel(*frame, {60, 0}), t.error)) << shownPixel(*frame, {60, 0}).name().toStdString();
    setSurface(frame, Surface::none);
    QCoreApplication::processEvents();
    // An invalid QVariant means that the property is gone, not set to an empty value, so no
    // selector on it can still match.
    EXPECT_FALSE(frame->property("surface").isValid());
    EXPECT_TRUE(nearColor(shownPixel(*frame, {60, 30}), t.background));
}

TEST(ListSurfaceTest, APlainListShowsThePageAndADropTargetItsPrimaryBorder) {
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        test::ThemeScope theme(dark);
        const ColorTokens& t = AppTheme::tokens(dark);
        auto* list = new QListWidget;
        list->setFixedSize(200, 120);
        setListSurface(list, ListSurface::plain);
        ThemePage page(list);
        EXPECT_EQ(list->frameShape(), QFrame::NoFrame);
        EXPECT_TRUE(nearColor(shownPixel(*list, {100, 60}), t.background))
            << shownPixel(*list, {100, 60}).name().toStdString();
        // The look is changed on a list that is already shown, so the sheet has to be applied
        // again to a live widget. The point at (100, 0) is the middle of its top border.
        setListSurface(list, ListSurface::dropTarget);
        QCoreApplication::processEvents();
        EXPECT_TRUE(nearColor(shownPixel(*list, {100, 0}), t.primary))
            << shownPixel(*list, {100, 0}).name().toStdString();
        // Framed is the ordinary look and is expressed by having no property, so choosing it must
        // clear what the earlier calls set.
        setListSurface(list, ListSurface::framed);
        EXPECT_FALSE(list->property("listSurface").isValid());
    }
}

TEST(BannerTest, EachKindWashesItsToneAndItsTextFollowsASwitch) {
    struct Case {
        Banner::Kind kind;
        StatusTone tone;
    };
    const Case cases[] = {{Banner::Kind::info, StatusTone::primary},
                          {Banner::Kind::warning, StatusTone::warning},
                          {Banner::Kind::error, StatusTone::error}};
    // In the dark theme the text has the same colour for all kinds. In the light theme it is the
    // tone with its brightness divided by 1.15, so a channel value of 230 comes out as 200.
    auto textFor = [](const ColorTokens& t, StatusTone tone) {
        return t.dark ? t.onSurface : AppTheme::statusColor(t, tone).darker(115);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Banner::kindName(c.kind));
        test::ThemeScope theme(false);
        auto* banner = new Banner(c.kind, QStringLiteral("The kitchen host does not answer."));
        ThemePage page(banner);
        const ColorTokens& light = AppTheme::tokens(false);
        const ColorTokens& dark = AppTheme::tokens(true);
        EXPECT_TRUE(nearColor(textColorOf(*banner->textLabel()), textFor(light, c.tone)));
        // Four pixels in from the left at half height lies past the border and before the text,
        // where only the washed fill shows.
        const QPoint inside(4, banner->height() / 2);
        EXPECT_TRUE(nearColor(shownPixel(*banner, inside),
                              washed(AppTheme::statusColor(light, c.tone), AppTheme::statusFillOpacity(light),
                                     light.background)))
            << shownPixel(*banner, inside).name().toStdString();
        switchTheme(true);
        EXPECT_TRUE(nearColor(textColorOf(*banner->textLabel()), textFor(dark, c.tone)));
    }
    // This banner is never shown, so the kind must reach the property directly from setKind.
    // Changing the kind must leave the text alone.
    Banner banner(Banner::Kind::info, QStringLiteral("Saved"));
    banner.setKind(Banner::Kind::error);
    EXPECT_EQ(banner.property("banner").toString(), QStringLiteral("error"));
    EXPECT_EQ(banner.text(), QStringLiteral("Saved"));
}

TEST(MetricTileTest, TheValueTakesItsToneInBothThemes) {
    for (StatusTone tone : kStatusTones) {
        SCOPED_TRACE(AppTheme::statusToneName(tone));
        test::ThemeScope theme(false);
        auto* tile = new MetricTile(QStringLiteral("probe"), QStringLiteral("Overdue"), QStringLiteral("3"), tone);
        ThemePage page(tile);
        // The tile builds its parts' object names from the first constructor argument, here probe
        // plus Value, so renaming that argument breaks lookups by name.
        EXPECT_EQ(tile->valueLabel()->objectName(), QStringLiteral("probeValue"));
        EXPECT_EQ(textColorOf(*tile->valueLabel()), AppTheme::statusTextColor(AppTheme::tokens(false), tone));
        EXPECT_EQ(textColorOf(*tile->labelLabel()), AppTheme::tokens(false).onSurfaceVariant);
        EXPECT_EQ(tile->valueLabel()->font().pixelSize(), 26);
        switchTheme(true);
        EXPECT_EQ(textColorOf(*tile->valueLabel()), AppTheme::statusTextColor(AppTheme::tokens(true), tone));
    }
    // The tone is changed after construction on a tile that is not shown; the property must follow
    // at once, since no events are pumped.
    MetricTile tile(QStringLiteral("t"), QStringLiteral("Ready"), QStringLiteral("0"), StatusTone::ready);
    tile.setTone(StatusTone::error);
    EXPECT_EQ(tile.property("metricTone").toString(), QStringLiteral("error"));
}

TEST(InfoChipTest, AFactShowsMutedOnTheRaisedFillInBothThemes) {
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        test::ThemeScope theme(dark);
        const ColorTokens& t = AppTheme::tokens(dark);
        auto* chip = new InfoChip(QStringLiteral("Dine In"));
        ThemePage page(chip);
        EXPECT_EQ(textColorOf(*chip), t.onSurfaceVariant);
        // The sample is taken near the left end at half height, beside the text, so it reads the
        // chip's fill.
        EXPECT_TRUE(nearColor(shownPixel(*chip, {4, chip->height() / 2}), t.surfaceHighest));
    }
}

TEST(TextToneTest, EveryToneColoursTextFromTheThemeAndFollowsASwitch) {
    using T = TextTone;
    const T tones[] = {T::onSurface, T::muted, T::primary, T::error,   T::success, T::warning, T::caution,
                       T::info,      T::ready, T::pending, T::special, T::onBand,  T::focus,   T::accent};
    for (T tone : tones) {
        // The trace prints the enumerator's number, so a failure is matched by counting through
        // the TextTone declaration.
        SCOPED_TRACE(static_cast<int>(tone));
        test::ThemeScope theme(false);
        auto* label = new QLabel(QStringLiteral("12"));
        setTextTone(label, tone);
        ThemePage page(label);
        // toneColor gives the expected value and the style sheet gives the actual one. The two are
        // separate paths to the same colour and have to be changed together.
        EXPECT_EQ(textColorOf(*label), toneColor(tone, AppTheme::tokens(false)));
        switchTheme(true);
        EXPECT_EQ(textColorOf(*label), toneColor(tone, AppTheme::tokens(true)));
    }
    // Neutral is the exception in this mapping: as text it becomes the muted onSurfaceVariant and
    // not its status colour.
    for (StatusTone s : kStatusTones)
        EXPECT_EQ(toneColor(textTone(s), AppTheme::tokens(false)),
                  s == StatusTone::neutral ? AppTheme::tokens(false).onSurfaceVariant
                                           : AppTheme::statusColor(AppTheme::tokens(false), s));
}

TEST(ThemeSignalTest, FiresOnceAtEachSwitchAndPaintedTilesFollowIt) {
    test::ThemeScope theme(false);
    // The spy is created after the scope has set the light theme, so a switch made by the scope
    // itself is not counted.
    QSignalSpy spy(ThemeSignal::instance(), &ThemeSignal::themeChanged);
    IconTile tile("check", 38, 19, 20);
    tile.setTone(StatusTone::ready, 0.18);
    EXPECT_EQ(tile.iconColor(), AppTheme::tokens(false).ready);
    switchTheme(true);
    ASSERT_EQ(spy.count(), 1);
    // The signal's single recorded argument is the new state, true for dark, and must agree with
    // what dark() reports afterwards.
    EXPECT_TRUE(spy.first().first().toBool());
    EXPECT_TRUE(ThemeSignal::instance()->dark());
    // The ready icon uses the ready token in the light theme but readyText in the dark one, so a
    // switch changes which token is read as well as its value. The tile is never shown, so it has
    // to follow the signal and not a repaint.
    EXPECT_EQ(tile.iconColor(), AppTheme::tokens(true).readyText);
    switchTheme(true);
    EXPECT_EQ(spy.count(), 1) << "the same theme again is no switch";
    switchTheme(false);
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(tile.fill(), withOpacity(AppTheme::tokens(false).ready, 0.18));
}

TEST(ThemeTokensTest, TheSheetNamesNoPlaceholderAndTheReadyGreenIsItsOwnToken) {
    for (bool dark : {false, true}) {
        const ColorTokens& t = AppTheme::tokens(dark);
        const QString sheet = AppTheme::styleSheet(t);
        // Placeholders begin with @, so one left in the finished sheet means a size was added to
        // the template without a value to replace it.
        EXPECT_FALSE(sheet.contains(QLatin1Char('@'))) << "every size token is replaced";
        EXPECT_EQ(t.ready, QColor(0x22, 0xC5, 0x5E)) << "the \"Printer Ready\" green";
        EXPECT_EQ(t.overdue, t.error);
        // Each tone needs its own pill selector in the sheet. A tone added to the list without one
        // would leave its pills unstyled, and this catches it.
        for (StatusTone tone : kStatusTones)
            EXPECT_TRUE(sheet.contains(QStringLiteral("[pillTone=\"%1\"]").arg(AppTheme::statusToneName(tone))));
    }
}

TEST(SurfaceTest, ABarIsRuledOffAlongItsTopInTheDividerColour) {
    for (bool dark : {false, true}) {
        test::ThemeScope theme(dark);
        const ColorTokens& t = AppTheme::tokens(dark);
        auto* bar = new QFrame;
        bar->setFixedSize(120, 40);
        setSurface(bar, Surface::bar);
        ThemePage page(bar);
        EXPECT_TRUE(nearColor(shownPixel(*bar, {60, 0}), t.divider)) << shownPixel(*bar, {60, 0}).name().toStdString();
        // Row 39 is the last of the bar's 40 rows. Finding the plain fill there shows that the
        // rule runs along the top and not along the bottom as well.
        EXPECT_TRUE(nearColor(shownPixel(*bar, {60, 39}), t.card));
    }
}

TEST(DensityTest, CompactControlsTakeLessRoomAndNarrowButtonsKeepTheirHeight) {
    test::ThemeScope theme(false);
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    auto* field = new QLineEdit;
    auto* compactField = new QLineEdit;
    setDensity(compactField, Density::compact);
    auto* icon = new AppButton(AppButton::Role::icon, QStringLiteral("densityIcon"), QStringLiteral("Add"), "plus");
    auto* compactIcon =
        new AppButton(AppButton::Role::icon, QStringLiteral("densityCompactIcon"), QStringLiteral("Add"), "plus");
    setDensity(compactIcon, Density::compact);
    auto* button = new AppButton(AppButton::Role::filled, QStringLiteral("densityButton"), QStringLiteral("Pay"));
    auto* compactButton =
        new AppButton(AppButton::Role::outlined, QStringLiteral("densityCompactButton"), QStringLiteral("Hide"));
    setDensity(compactButton, Density::compact);
    auto* narrow = new AppButton(AppButton::Role::filled, QStringLiteral("densityNarrow"), QStringLiteral("Pay"));
    setDensity(narrow, Density::narrow);
    // The casts give the braced list one element type, which the range loop needs to deduce it.
    // Left alignment keeps each control at its own width instead of stretching it across the
    // column.
    for (QWidget* w : {static_cast<QWidget*>(field), static_cast<QWidget*>(compactField),
                       static_cast<QWidget*>(icon), static_cast<QWidget*>(compactIcon),
                       static_cast<QWidget*>(button), static_cast<QWidget*>(compactButton),
                       static_cast<QWidget*>(narrow)})
        v->addWidget(w, 0, Qt::AlignLeft);
    ThemePage page(box);
    // The page's usual 200 px cannot hold seven stacked controls. Without the extra height the
    // layout could squeeze them, and the heights compared below would mean nothing.
    page.window.resize(360, 520);
    QCoreApplication::processEvents();
    EXPECT_LT(compactField->height(), field->height());
    EXPECT_EQ(compactIcon->size(), QSize(34, 34));
    EXPECT_GE(icon->height(), 44);
    // The sheet's 40 px count the inside of the button, and the outline adds 1 px above and 1 px
    // below, which makes 42.
    EXPECT_EQ(compactButton->height(), 40 + 2);  // inside its outline
    EXPECT_GE(button->height(), 48);
    EXPECT_EQ(narrow->height(), button->height());
    // Both buttons have the filled role and the text Pay, so the difference in width comes from
    // the density alone.
    EXPECT_LT(narrow->sizeHint().width(), button->sizeHint().width());
    // Regular is the default density and is stored as no property, so going back to it must remove
    // the mark.
    setDensity(compactField, Density::regular);
    QCoreApplication::processEvents();
    EXPECT_FALSE(compactField->property("density").isValid());
}

TEST(ChoiceButtonTest, TheSelectedChoiceShowsTheAccentBorderInBothThemes) {
    for (bool dark : {false, true}) {
        test::ThemeScope theme(dark);
        const ColorTokens& t = AppTheme::tokens(dark);
        auto* choice = new AppButton(AppButton::Role::outlined, QStringLiteral("choice"), QStringLiteral("PHP 500"));
        setChoiceButton(choice);
        choice->setFocusPolicy(Qt::NoFocus);  // the focus ring is the accent too in the dark theme
        ThemePage page(choice);
        const QPoint top(choice->width() / 2, 0);
        // The unselected border is read first, so that the match after selecting shows a change
        // and not a colour that was there all along.
        EXPECT_FALSE(nearColor(shownPixel(*choice, top), t.accentText));
        setChoiceSelected(choice, true);
        QCoreApplication::processEvents();
        EXPECT_TRUE(nearColor(shownPixel(*choice, top), t.accentText)) << shownPixel(*choice, top).name().toStdString();
        EXPECT_EQ(choice->palette().color(choice->foregroundRole()), t.accentText);
        // Six pixels in at half height reads the fill: the primary colour at 24 % in the dark
        // theme or 12 % in the light one, laid over the page.
        EXPECT_TRUE(nearColor(shownPixel(*choice, {6, choice->height() / 2}),
                              washed(t.primary, dark ? 0.24 : 0.12, t.background)));
    }
}

TEST(JoinedSegmentTest, SegmentsAreSquareWhereTheyMeet) {
    test::ThemeScope theme(false);
    const ColorTokens& t = AppTheme::tokens(false);
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setSpacing(0);
    QList<QPushButton*> segments;
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(QStringLiteral("Segment %1").arg(i));
        // The index and the count decide which corners are rounded: with three segments, 0 is
        // rounded on its left, 1 nowhere and 2 on its right. The row's zero spacing makes the
        // square sides touch.
        setJoinedSegment(b, i, 3);
        h->addWidget(b);
        segments << b;
    }
    ThemePage page(row);
    // A rounded corner shows the page, a square one the segment's border.
    EXPECT_TRUE(nearColor(shownPixel(*segments[0], {0, 0}), t.background));
    EXPECT_FALSE(nearColor(shownPixel(*segments[0], {segments[0]->width() - 1, 0}), t.background));
    EXPECT_FALSE(nearColor(shownPixel(*segments[1], {0, 0}), t.background));
    EXPECT_TRUE(nearColor(shownPixel(*segments[2], {segments[2]->width() - 1, 0}), t.background));
    EXPECT_EQ(segments[1]->property("segmentJoin").toString(), "middle");
}

TEST(CountBadgeTest, ACountShowsOnTheErrorColourInBothThemes) {
    for (bool dark : {false, true}) {
        test::ThemeScope theme(dark);
        const ColorTokens& t = AppTheme::tokens(dark);
        auto* badge = new QLabel(QStringLiteral("3"));
        setCountBadge(badge);
        ThemePage page(badge);
        EXPECT_EQ(badge->height(), 18);
        EXPECT_EQ(textColorOf(*badge), t.onPrimary);
        // Row 2 at half the width lies above the digit and away from the rounded ends, so the
        // badge's fill is read and not its text or the page.
        EXPECT_TRUE(nearColor(shownPixel(*badge, {badge->width() / 2, 2}), t.error));
    }
}
