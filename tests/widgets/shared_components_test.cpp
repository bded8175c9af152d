/*
 * Exercises the shared building blocks of the screens: loading skeleton, cards and their shadows,
 * section headers, empty states, info tiles and the panel that opens as a sheet or a dialog. Where
 * a rule is a static function it is fed numbers directly, often on both sides of a limit, and a
 * live widget in a shown window is then checked for the same result. The theme tests change the
 * whole application, so they save the palette and style sheet first and restore them last.
 * Deletions that are only posted are flushed by hand before a test looks for what is left.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "app/quorvel_pos_app.h"
#include "support/qt_printers.h"
#include "widgets/app_card.h"
#include "widgets/card_shadow.h"
#include "widgets/elided_label.h"
#include "widgets/icons.h"
#include "widgets/section_card.h"
#include "widgets/smart_panel.h"
#include "widgets/state_views.h"
#include "widgets/theme_context.h"

using namespace qpos;

namespace {

// Lays out and shows a top-level window of the given size.
void showSharedAt(QWidget& window, QSize size) {
    // Resizing before showing lets the first layout work with the final size. The pump then
    // delivers the pending events, so callers can read geometry straight after this returns.
    window.resize(size);
    window.show();
    QCoreApplication::processEvents();
}

}  // namespace

TEST(LoadingSkeletonTest, ClockRunsWithTheSharedPeriodOnlyWhileShown) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* skeleton = new LoadingSkeleton(LoadingSkeleton::kUnbounded, 18);
    layout->addWidget(skeleton);
    // The layout has already given the skeleton a parent here, but the window is still hidden.
    // Being built and placed is therefore not enough to start the clock; it takes a show.
    EXPECT_FALSE(skeleton->isAnimating()) << "no clock before the skeleton is first shown";
    showSharedAt(window, {400, 200});
    EXPECT_TRUE(skeleton->isAnimating());
    EXPECT_EQ(skeleton->periodMs(), 1300);
    // Unbounded width fills what the parent offers.
    EXPECT_EQ(skeleton->width(), window.width() - layout->contentsMargins().left() - layout->contentsMargins().right());
    // Hiding or showing a child of a visible window delivers its hide or show event inside the
    // call, so the clock's state can be checked without pumping events.
    skeleton->hide();
    EXPECT_FALSE(skeleton->isAnimating()) << "the clock is released when the skeleton is removed";
    skeleton->show();
    EXPECT_TRUE(skeleton->isAnimating());
}

TEST(LoadingSkeletonTest, BandSweepsFromBeyondTheLeftToBeyondTheRightEdge) {
    struct Case {
        qreal t;
        qreal centre;
    };
    // The centre moves linearly, -1.2 + 2.4 * t: t = 0.25 gives -1.2 + 0.6 = -0.6. The block's own
    // edges lie at -1 and 1, so the sweep begins and ends 0.2 outside them.
    const Case cases[] = {{0.0, -1.2}, {0.25, -0.6}, {0.5, 0.0}, {1.0, 1.2}};
    // A width of 200 puts the middle at x = 100 and makes one alignment unit 100 px. At t = 0 the
    // gradient runs from 100 - 220 = -120 to 100 - 20 = 80 with its peak at -20, left of the
    // block; at t = 1 it runs from 120 to 320 with its peak at 220, right of it.
    const QRectF block(0, 0, 200, 20);
    const ColorTokens& light = AppTheme::tokens(false);
    for (const auto& c : cases) {
        EXPECT_NEAR(LoadingSkeleton::bandCentre(c.t), c.centre, 1e-9) << c.t;
        const QLinearGradient g = LoadingSkeleton::shimmerGradient(block, c.t, light);
        // The gradient spans c - 1 .. c + 1 in alignment units (100 px each here).
        EXPECT_NEAR(g.start().x(), 100 + (c.centre - 1) * 100, 1e-6) << c.t;
        EXPECT_NEAR(g.finalStop().x(), 100 + (c.centre + 1) * 100, 1e-6) << c.t;
        EXPECT_EQ(g.start().y(), 10);
        // The stop count is asserted rather than expected because the next lines index the list;
        // with fewer stops they would read past its end.
        ASSERT_EQ(g.stops().size(), 3);
        EXPECT_EQ(g.stops()[1].first, 0.5);
        EXPECT_EQ(g.stops()[1].second, LoadingSkeleton::highlightColor(light));
    }
    EXPECT_EQ(LoadingSkeleton::baseColor(AppTheme::tokens(true)), QColor("#1E293B"));
    // The tolerance leaves room for an alpha kept in 8-bit steps: 235 / 255 is about 0.9216, not
    // exactly 0.92.
    EXPECT_NEAR(LoadingSkeleton::highlightColor(light).alphaF(), 0.92, 0.01);
}

TEST(AppCardStyleTest, SurfaceDecorationInBothThemes) {
    struct Case {
        bool dark;
        bool selected;
        QColor fill;
        QColor border;
        qreal borderWidth;
        QColor shadow;
        qreal offsetY;
        qreal blur;
    };
    const QColor blue("#2563EB");
    // setAlphaF changes the colour in place, so each tint starts from a copy and the plain blue
    // stays opaque for the selected border.
    QColor blue18 = blue;
    blue18.setAlphaF(0.18);
    QColor blue8 = blue;
    blue8.setAlphaF(0.08);
    QColor black20(Qt::black);
    black20.setAlphaF(0.20);
    // Selection changes the fill, the border colour and the border width, while the shadow depends
    // on the theme alone: both light rows share one shadow and both dark rows another.
    const Case cases[] = {
        {false, false, Qt::white, QColor("#E2E8F0"), 1.0, blue8, 10, 24},
        {false, true, QColor("#EAF3FF"), blue, 1.4, blue8, 10, 24},
        {true, false, QColor("#1E293B"), QColor("#334155"), 1.0, black20, 8, 18},
        {true, true, blue18, blue, 1.4, black20, 8, 18},
    };
    for (const auto& c : cases) {
        const CardDecoration d = AppCardStyle::surface(AppTheme::tokens(c.dark), c.selected);
        const QString label = QStringLiteral("dark=%1 selected=%2").arg(c.dark).arg(c.selected);
        EXPECT_EQ(d.radius, 16) << label.toStdString();
        // Colours are compared through rgba(), which rounds to 8 bits a channel. QColor's own
        // equality also looks at the colour model and the finer stored components, so two colours
        // that paint alike could still differ.
        EXPECT_EQ(d.fill.rgba(), c.fill.rgba()) << label.toStdString();
        EXPECT_EQ(d.border.rgba(), c.border.rgba()) << label.toStdString();
        EXPECT_EQ(d.borderWidth, c.borderWidth) << label.toStdString();
        EXPECT_EQ(d.shadow.color.rgba(), c.shadow.rgba()) << label.toStdString();
        EXPECT_EQ(d.shadow.offset, QPointF(0, c.offsetY)) << label.toStdString();
        EXPECT_EQ(d.shadow.blur, c.blur) << label.toStdString();
    }
}

TEST(KpiCardTest, BlankSubtitleShowsNoLineAndLongValuesShrinkToOneLine) {
    struct Case {
        const char* subtitle;
        bool line;
    };
    // A subtitle of spaces counts as blank just like an empty one, so a card does not reserve a
    // line that would show nothing.
    const Case cases[] = {{"", false}, {"   ", false}, {"vs yesterday", true}};
    for (const auto& c : cases) {
        KpiCard card("Sales today", "PHP 1,234.50", "cash", c.subtitle);
        EXPECT_EQ(card.hasSubtitleLine(), c.line) << '"' << c.subtitle << '"';
    }

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* card = new KpiCard("Gross sales", "PHP 123,456,789,012.75", "cash");
    layout->addWidget(card);
    // The window is kept narrow on purpose: at 240 px the long amount cannot fit at the label's
    // own font size, which forces the shrinking path.
    showSharedAt(window, {240, 160});
    auto* value = card->findChild<FitTextLabel*>("kpiValue");
    ASSERT_NE(value, nullptr);
    // fittedFont is asked for the width the label really got, and returns a font to draw with
    // while the label's own font stays at full size. That is why the two pixel sizes can be
    // compared, and why a 2000 px width must give the original size back.
    const QFont drawn = value->fittedFont(value->width());
    EXPECT_LT(drawn.pixelSize(), value->font().pixelSize()) << "a value too wide is scaled down";
    EXPECT_LE(QFontMetrics(drawn).horizontalAdvance(value->text()), value->width());
    EXPECT_EQ(value->fittedFont(2000).pixelSize(), value->font().pixelSize()) << "never scaled up";
    EXPECT_EQ(card->accent(), AppTheme::tokens(isDarkTheme()).primary) << "no accent: the primary colour";
}

TEST(SectionCardTest, WideFormFromAWindowOf1024UnlessCompact) {
    struct Case {
        int window;
        bool compact;
        int inset;
        bool medium;
        qreal radius;
    };
    // 1023 and 1024 are the two sides of the limit: the inset goes from 16 to 20 and the medium
    // shadow comes in. Compact overrides the width, so 700, 1024 and 1600 all give an inset of 12,
    // a radius of 12 and no medium shadow.
    const Case cases[] = {
        {1023, false, 16, false, 16}, {1024, false, 20, true, 16}, {1024, true, 12, false, 12},
        {1600, true, 12, false, 12},  {700, true, 12, false, 12},
    };
    for (const auto& c : cases) {
        const auto m = SectionCard::metricsFor(c.window, c.compact);
        EXPECT_EQ(m.inset, c.inset) << c.window << (c.compact ? " compact" : "");
        EXPECT_EQ(m.mediumShadow, c.medium) << c.window;
        EXPECT_EQ(m.radius, c.radius) << c.window;

        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* card = new SectionCard("Store details", new QLabel("body"), nullptr, c.compact);
        layout->addWidget(card);
        // The same case is now run through a live card, which has to arrive at these metrics from
        // the window it is shown in rather than from a number passed to it.
        showSharedAt(window, {c.window, 600});
        EXPECT_EQ(card->contentInset(), c.inset) << c.window;
        const ShadowStyle expected = c.medium ? AppShadows::medium(isDarkTheme()) : AppShadows::small(isDarkTheme());
        EXPECT_EQ(card->decoration().shadow.blur, expected.blur) << c.window;
        EXPECT_EQ(card->decoration().shadow.offset, expected.offset) << c.window;
    }
}

TEST(SectionCardTest, LongTitleIsCutAtTwoLinesAndTheTrailingControlStaysVisible) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* trailing = new QPushButton("Edit");
    trailing->setObjectName("sectionEdit");
    // The phrase has 29 characters, so eight copies make 232, far more than two lines hold in a
    // window 420 px wide.
    const QString title = QString("A section title that goes on ").repeated(8);
    auto* card = new SectionCard(title, new QLabel("body"), trailing);
    layout->addWidget(card);
    showSharedAt(window, {420, 600});
    bool elided = false;
    // linesForWidth returns the lines as they would be drawn at that width and reports through its
    // second argument whether text was cut. Passing the label's actual width ties the answer to
    // what is on screen.
    const QStringList lines = card->titleLabel()->linesForWidth(card->titleLabel()->width(), &elided);
    EXPECT_EQ(lines.size(), 2);
    EXPECT_TRUE(elided);
    // 0x2026 is the single-character ellipsis, so three separate dots would not pass.
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026)));
    EXPECT_TRUE(trailing->isVisible());
    EXPECT_GT(trailing->width(), 0);
    EXPECT_LE(trailing->geometry().right(), card->width());
}

// The title's glyph is one the icon font draws, at the title's size; a name
// the font lacks leaves no empty box, and null takes the glyph away.
TEST(SectionCardTest, TitleIconIsDrawnFromTheIconFontOrNotAtAll) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* card = new SectionCard("Printer & Cash Drawer", new QLabel("body"));
    layout->addWidget(card);
    card->setTitleIcon("printer");
    showSharedAt(window, {600, 400});
    IconLabel* icon = card->titleIcon();
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->isVisible());
    // The text is counted in code points, not QChars, because a glyph above U+FFFF takes two
    // QChars in a QString. The assert also guards the first() call on the next line.
    ASSERT_EQ(icon->text().toUcs4().size(), 1);
    EXPECT_TRUE(QFontMetrics(icon->font()).inFontUcs4(icon->text().toUcs4().first()));
    EXPECT_EQ(icon->font().pixelSize(), 22);
    EXPECT_LT(icon->geometry().right(), card->titleLabel()->geometry().left());

    // An unknown name is tried while the printer glyph is present, so it has to remove the old
    // icon and not merely decline to add one. The printer is then set again so that null, too, is
    // tested against an existing icon.
    card->setTitleIcon("no-such-glyph");
    EXPECT_EQ(card->titleIcon(), nullptr);
    card->setTitleIcon("printer");
    card->setTitleIcon(nullptr);
    EXPECT_EQ(card->titleIcon(), nullptr);
}

TEST(SectionHeaderTest, SubtitleOnlyWhenNotBlank) {
    struct Case {
        const char* subtitle;
        bool line;
    };
    // Two spaces are treated like an empty string, the same rule the KPI card's subtitle follows.
    for (const Case& c : {Case{"", false}, Case{"  ", false}, Case{"Today", true}}) {
        SectionHeader header("Inventory", c.subtitle);
        EXPECT_EQ(header.hasSubtitleLine(), c.line) << '"' << c.subtitle << '"';
    }
}

TEST(EmptyStateTest, ActionButtonOnlyWhenGiven) {
    EmptyState plain("No products", "Add your first product.");
    EXPECT_EQ(plain.action(), nullptr);
    // The search covers the base class of Qt's buttons and includes hidden children, so a button
    // created but kept invisible would fail this as well.
    EXPECT_TRUE(plain.findChildren<QAbstractButton*>().isEmpty());

    // The button starts with neither a parent nor an object name. The empty state adopts it, and
    // so deletes it with itself, and must supply the name and the minimum height of 44 that are
    // checked below.
    auto* add = new QPushButton("Add Product");
    EmptyState withAction("No products", "Add your first product.", "inbox", add);
    EXPECT_EQ(withAction.action(), add);
    EXPECT_EQ(add->parentWidget(), &withAction);
    EXPECT_GE(add->minimumHeight(), 44);
    EXPECT_FALSE(add->objectName().isEmpty());
}

TEST(InfoTileTest, LabelColumnIsExactly130Wide) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* tile = new InfoTile("Invoice No.", "SI-000123 with a long value that wraps onto more lines than one");
    layout->addWidget(tile);
    // At 360 px the long value has to wrap. The label column must keep its 130 px under that
    // pressure instead of giving up width to the value.
    showSharedAt(window, {360, 200});
    EXPECT_EQ(tile->labelLabel()->width(), 130);
    EXPECT_TRUE(tile->valueLabel()->wordWrap());
}

TEST(SmartPanelTest, BottomSheetBelow768AndDialogFrom768) {
    struct Case {
        int width;
        SmartPanel::Presentation presentation;
    };
    const Case cases[] = {{767, SmartPanel::Presentation::bottomSheet},
                          {768, SmartPanel::Presentation::dialog},
                          {1366, SmartPanel::Presentation::dialog}};
    for (const auto& c : cases) {
        EXPECT_EQ(SmartPanel::presentationFor(c.width), c.presentation) << c.width;
        QWidget window;
        // The panel is opened from a small label inside the window, not from the window itself.
        // The expected presentation still follows the window's width, so the context only serves
        // to find the window.
        auto* context = new QLabel("screen", &window);
        showSharedAt(window, {c.width, 700});
        auto* content = new QLabel("panel content");
        // show() returns at once with a future that stays unfinished while the panel is open.
        // close() is given the content, finds the panel around it and completes the future during
        // the call, which is why no events are pumped before result() is read.
        QFuture<QVariant> result = SmartPanel::show(context, content);
        auto* dialog = window.findChild<SmartPanelDialog*>("smartPanel");
        ASSERT_NE(dialog, nullptr) << c.width;
        EXPECT_EQ(dialog->presentation(), c.presentation) << c.width;
        EXPECT_FALSE(result.isFinished());
        EXPECT_TRUE(SmartPanel::close(content, 42));
        ASSERT_TRUE(result.isFinished());
        EXPECT_EQ(result.result().toInt(), 42);
    }
}

TEST(SmartPanelTest, DismissCompletesWithNoValue) {
    QWidget window;
    showSharedAt(window, {1000, 700});
    QFuture<QVariant> result = SmartPanel::show(&window, new QLabel("content"));
    auto* dialog = window.findChild<SmartPanelDialog*>("smartPanel");
    ASSERT_NE(dialog, nullptr);
    // Rejecting the dialog also finishes the future, so a waiting caller is not left hanging. An
    // invalid QVariant is how that caller tells a dismissal from a panel closed with a value such
    // as 42.
    dialog->reject();
    ASSERT_TRUE(result.isFinished());
    EXPECT_FALSE(result.result().isValid());
    EXPECT_FALSE(SmartPanel::close(&window, 1)) << "a widget outside any panel closes nothing";
}

TEST(ThemeSwitchTest, AnEmptyStateDropsItsShadowSafelyOnTheSwitchToDark) {
    // applyTheme acts on the whole application, so without this copy and the restore at the end
    // later tests would run in whatever look this one left behind.
    const QPalette oldPalette = QApplication::palette();
    const QString oldSheet = qApp->styleSheet();
    applyTheme(false);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new EmptyState("Nothing", "Nothing here yet."));
    showSharedAt(window, {600, 400});
    // This proves that the light theme made a shadow in the first place; otherwise the check for
    // an empty list after the switch would pass without testing anything.
    ASSERT_FALSE(window.findChildren<QWidget*>("cardShadow").isEmpty());
    // The light tile's shadow goes while the application restyles every widget.
    applyTheme(true);
    // A widget released with deleteLater() remains a child until its deferred delete is delivered.
    // Outside a running event loop processEvents() does not do that reliably, so the events are
    // sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.findChildren<QWidget*>("cardShadow").isEmpty());
    applyTheme(false);
    QApplication::setPalette(oldPalette);
    qApp->setStyleSheet(oldSheet);
}

TEST(ThemeSwitchTest, CardsFollowTheApplicationTheme) {
    const QPalette oldPalette = QApplication::palette();
    const QString oldSheet = qApp->styleSheet();
    applyTheme(false);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* card = new SectionCard("Totals", new QLabel("body"));
    auto* kpi = new KpiCard("Sales", "PHP 0.00", "cash");
    layout->addWidget(card);
    layout->addWidget(kpi);
    showSharedAt(window, {800, 600});
    EXPECT_EQ(card->decoration().fill, QColor(Qt::white));
    applyTheme(true);
    QCoreApplication::processEvents();
    // #1E293B is the unselected dark card's fill from the decoration table, and a blur of 18 its
    // shadow, against 24 in the light theme. Switching back afterwards shows that the cards follow
    // in both directions.
    EXPECT_EQ(card->decoration().fill, QColor("#1E293B"));
    EXPECT_EQ(kpi->decoration().shadow.blur, 18) << "the dark card shadow";
    applyTheme(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(card->decoration().fill, QColor(Qt::white));
    QApplication::setPalette(oldPalette);
    qApp->setStyleSheet(oldSheet);
}

TEST(CardShadowTest, UnderlayFollowsTheCardAndStaysBehindIt) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* card = new AppCard(new QLabel("content"));
    layout->addWidget(card);
    showSharedAt(window, {500, 300});
    QWidget* underlay = CardShadow::of(card)->underlay();
    ASSERT_NE(underlay, nullptr);
    EXPECT_EQ(underlay->parentWidget(), &window) << "a sibling, not a child that the card would clip";
    EXPECT_TRUE(underlay->isVisible());
    EXPECT_TRUE(underlay->geometry().contains(card->geometry()));
    // Direct children are listed in stacking order, the backmost first, so a smaller index means
    // painted earlier. This only works because the underlay and the card share a parent.
    const QList<QWidget*> order = window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    EXPECT_LT(order.indexOf(underlay), order.indexOf(card)) << "painted before the card";
    EXPECT_TRUE(underlay->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(card->graphicsEffect(), nullptr) << "the card's own painting is not routed through an effect";

    // The layout gives the card a new geometry when the window grows, and the underlay has to
    // follow it without being told by the test.
    window.resize(700, 400);
    QCoreApplication::processEvents();
    EXPECT_TRUE(underlay->geometry().contains(card->geometry()));
    card->hide();
    EXPECT_FALSE(underlay->isVisible());
    // The underlay belongs to the window, so deleting the card does not delete it through
    // parentage. It has to go by its own route, and the deferred deletes are flushed before
    // looking for it.
    delete card;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.findChildren<QWidget*>("cardShadow").isEmpty()) << "removed with its card";
}

TEST(CardShadowTest, RenderedShadowIsDensestUnderTheCardAndFadesOut) {
    const ShadowStyle shadow = AppShadows::medium(false);  // black 9 %, 8 down, blur 20
    const QSize card(200, 120);
    const QImage image = CardShadow::render(card, 16, shadow);
    const QRect area = CardShadow::shadowRect(card, shadow);
    ASSERT_FALSE(image.isNull());
    // Takes a point in the card's coordinates, turns it into a fraction of the shadow area and
    // then into an image pixel, so the image may have another resolution than the area. The bounds
    // matter at the far edge, where a fraction of 1 would index one pixel past the last.
    auto alphaAt = [&](QPoint cardPoint) {
        const QPointF rel(qreal(cardPoint.x() - area.left()) / area.width(),
                          qreal(cardPoint.y() - area.top()) / area.height());
        return qAlpha(image.pixel(qBound(0, int(rel.x() * image.width()), image.width() - 1),
                                  qBound(0, int(rel.y() * image.height()), image.height() - 1)));
    };
    // The card's middle is (100, 60), and the shadow lies 8 px lower, so its own middle is (100,
    // 68). The expected alpha is int(22.95) = 22, and with the tolerance 19 to 25 pass.
    const int centre = alphaAt({100, 68});
    EXPECT_NEAR(centre, int(0.09 * 255), 3) << "full shadow colour under the middle";
    // y = 130 is 10 px below the card's lower edge at 120: outside the card but still within the
    // blur.
    EXPECT_GT(alphaAt({100, 130}), 0) << "spreads below the card";
    EXPECT_LT(alphaAt({100, 130}), centre);
    EXPECT_EQ(alphaAt({area.left() + 1, area.top() + 1}), 0) << "gone at the corner of the shadow area";
    // The area's top is negative, so its negation is the reach above the card, while the left side
    // is the reach below it. The downward offset must make the lower one larger.
    EXPECT_GT(area.bottom() - card.height(), area.top() * -1) << "offset downwards";
}

// A line changing on a card repaints only the line: the card's fill and the
// shadow under the card come out as a window drawn afresh shows them, inside
// the fill and where the line reaches the card's border and corner.
TEST(CardShadowTest, ALineChangingOnACardShowsWhatAFreshWindowShows) {
    const QPalette oldPalette = QApplication::palette();
    const QString oldSheet = qApp->styleSheet();
    struct Place {
        const char* name;
        QMargins margins;  // the line's distance from the card's edges
        bool insideFill;
    };
    const Place places[] = {{"inside the fill", {24, 30, 24, 30}, true},
                            {"at the border", {0, 30, 24, 30}, false},
                            {"in a corner", {0, 0, 24, 30}, false}};
    for (bool dark : {false, true}) {
        for (bool selected : {false, true}) {
            for (const Place& place : places) {
                SCOPED_TRACE(testing::Message()
                             << (dark ? "dark" : "light") << (selected ? " selected " : " ") << place.name);
                applyTheme(dark);
                // Both windows are built by this one function, so they differ only in how the text
                // got there. The 30 px margins leave the card 380 x 160 of the 440 x 220 window;
                // inside the fill the line then lies at (24, 30) and measures 332 x 60, the last
                // 40 px of height being taken off.
                auto show = [&](QWidget& window, const QString& text) {
                    auto* layout = new QVBoxLayout(&window);
                    layout->setContentsMargins(30, 30, 30, 30);
                    auto* card = new AppCard;
                    card->setSelected(selected);
                    auto* line = new QLabel(text, card);
                    line->setObjectName(QStringLiteral("line"));
                    card->setMinimumSize(360, 140);
                    layout->addWidget(card);
                    window.resize(440, 220);
                    window.show();
                    QCoreApplication::processEvents();
                    // No layout manages the line, so it is placed by hand, and only after the
                    // first pump has given the card its final rectangle.
                    line->setGeometry(card->rect().marginsRemoved(place.margins).adjusted(0, 0, 0, -40));
                    QCoreApplication::processEvents();
                    return card;
                };
                // The picture is taken from the screen, not with QWidget::grab(), which would
                // render the widget afresh and so hide anything a partial repaint had left wrong.
                auto shown = [](QWidget& window) {
                    QCoreApplication::processEvents();
                    return window.screen()->grabWindow(window.winId()).toImage();
                };
                QWidget window;
                AppCard* card = show(window, QStringLiteral("Showing 10 of 1,234 products"));
                auto* line = card->findChild<QLabel*>(QStringLiteral("line"));
                const std::array<QRect, 2> plain = AppCardStyle::plainFill(card->rect(), card->decoration());
                // A translucent fill (the dark theme's selected card) leaves nothing plain.
                const bool opaque = card->decoration().fill.alpha() == 255;
                // This ties the test to the shortcut it covers: the line must lie wholly in one of
                // the two plain rectangles exactly when it sits inside an opaque fill. The border
                // and corner places, and the translucent fill, take the other path.
                EXPECT_EQ(plain[0].contains(line->geometry()) || plain[1].contains(line->geometry()),
                          place.insideFill && opaque);
                // The picture is not used. The call makes sure the first text has been painted, so
                // that the change below is a repaint of a window already showing something.
                shown(window);
                line->setText(QStringLiteral("Showing 10 of 20,000 products"));
                const QImage after = shown(window);

                QWidget fresh;
                show(fresh, QStringLiteral("Showing 10 of 20,000 products"));
                // The fresh window is put at the first one's position so that both pictures are
                // taken at the same place on the screen.
                fresh.move(window.pos());
                EXPECT_EQ(after, shown(fresh));
            }
        }
    }
    QApplication::setPalette(oldPalette);
    qApp->setStyleSheet(oldSheet);
}
