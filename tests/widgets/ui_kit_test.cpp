/*
 * Puts buttons, chip rows, status pills and labels into real, shown windows and checks them
 * against the theme, by their properties and by the pixels they paint. A test that looks at
 * colours makes the theme active first, builds the widget and hands it to a page window, which
 * owns it from then on, waits to become active and settles its events. Pixels are then read from a
 * grab of the whole window and compared with the tokens within a small tolerance. The active theme
 * is shared by the whole application, so the tests that switch it in mid-run depend on the order
 * of their steps. Most behaviour is laid out in tables of cases, with a trace naming the failing
 * row.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "app/quorvel_pos_app.h"
#include "support/event_loop.h"
#include "support/qt_printers.h"
#include "support/theme_scope.h"
#include "utils/app_theme.h"
#include "widgets/app_button.h"
#include "widgets/chip_row.h"
#include "widgets/icons.h"
#include "widgets/status_pill.h"
#include "widgets/text_style.h"

using namespace qpos;

namespace {

using KitThemeScope = test::ThemeScope;

// The colour of one pixel of the widget as the window shows it.
QColor kitPixelAt(QWidget& w, QPoint at) {
    // The window is grabbed, not the widget alone, so that where the widget paints nothing the
    // page behind it is what gets read. The widget's own coordinates are mapped to the window's,
    // and the result is used directly as an image position, which holds at a device pixel ratio of
    // 1.
    QWidget* window = w.window();
    return window->grab().toImage().pixelColor(w.mapTo(window, at));
}

// Each channel may differ by up to 3, which absorbs rounding when translucent colours are blended:
// 100 against 103 passes, 100 against 104 does not. Alpha is not compared.
bool kitNear(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
           std::abs(a.blue() - b.blue()) <= 3;
}

// A page of the theme's background holding the widget, shown.
struct KitPage {
    // The layout makes the child a child of this window, so the child is deleted with the page. It
    // must therefore be created with new, and must not be used once the page has gone out of
    // scope.
    QWidget window;
    explicit KitPage(QWidget* child) {
        window.setObjectName(QStringLiteral("page"));
        auto* v = new QVBoxLayout(&window);
        v->addWidget(child);
        // The stretch takes the spare height, so the child stays at the top at its own height
        // instead of being pulled to fill the window.
        v->addStretch(1);
        // The width matters to the wheel test, whose chips have to be wider together than this
        // window.
        window.resize(420, 160);
        window.show();
        window.activateWindow();
        // hasFocus() is true only in the active window, so the focus checks would fail without
        // this wait. It is an EXPECT because an ASSERT returns from its function, which a
        // constructor does not allow; a failure here is reported and the test goes on.
        EXPECT_TRUE(test::waitUntil([this] { return window.isActiveWindow(); })) << "the keys go to this window";
        QCoreApplication::processEvents();
    }
};

}  // namespace

// Runs each row with a fresh theme, button and page. The light and dark rows of a role name the
// same tokens, so what changes between them is the tokens' values, not which token a role uses.
TEST(AppButtonTest, EachRoleTakesItsColoursFromTheTheme) {
    using R = AppButton::Role;
    struct Case {
        R role;
        bool dark;
        const char* variant;
        // A pointer to a member names a token without fixing its theme; t.*c.fill reads it later
        // from the tokens of the row's theme.
        QColor ColorTokens::*fill;  // null: the page shows through
        QColor ColorTokens::*text;
        int minHeight;
    };
    const Case cases[] = {
        {R::filled, false, "", &ColorTokens::primary, &ColorTokens::onPrimary, 48},
        {R::filled, true, "", &ColorTokens::primary, &ColorTokens::onPrimary, 48},
        {R::tonal, false, "tonal", &ColorTokens::secondaryContainer, &ColorTokens::onSecondaryContainer, 40},
        {R::tonal, true, "tonal", &ColorTokens::secondaryContainer, &ColorTokens::onSecondaryContainer, 40},
        {R::outlined, false, "outlined", nullptr, &ColorTokens::accentText, 48},
        {R::outlined, true, "outlined", nullptr, &ColorTokens::accentText, 48},
        {R::text, false, "text", nullptr, &ColorTokens::accentText, 48},
        {R::text, true, "text", nullptr, &ColorTokens::accentText, 48},
        {R::icon, false, "icon", &ColorTokens::iconButtonBackground, &ColorTokens::accentText, 44},
        {R::icon, true, "icon", &ColorTokens::iconButtonBackground, &ColorTokens::accentText, 44},
        {R::danger, false, "danger", &ColorTokens::error, &ColorTokens::onPrimary, 48},
        {R::danger, true, "danger", &ColorTokens::error, &ColorTokens::onPrimary, 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "variant '" << c.variant << "' dark " << c.dark);
        KitThemeScope theme(c.dark);
        const ColorTokens& t = AppTheme::tokens(c.dark);
        auto* b = new AppButton(c.role, QStringLiteral("probe"), QStringLiteral("Save"), "content-save");
        KitPage page(b);
        // A filled button carries no such property at all. An invalid QVariant converts to an
        // empty string, which is why its rows can expect "".
        EXPECT_EQ(b->property("variant").toString(), QString::fromLatin1(c.variant));
        EXPECT_EQ(AppButton::variantName(c.role), QString::fromLatin1(c.variant));
        EXPECT_FALSE(b->autoDefault()) << "Enter belongs to the dialog's default action";
        EXPECT_FALSE(b->isCheckable());
        EXPECT_EQ(b->focusPolicy(), c.role == R::icon ? Qt::TabFocus : Qt::StrongFocus)
            << "a tap on an icon button leaves the focus where it was";
        EXPECT_GE(b->height(), c.minHeight);
        // Left of the label, inside the rounded shape at mid height, at rest
        // (the page's only button takes the focus when shown).
        b->clearFocus();
        const QColor fill = kitPixelAt(*b, {3, b->height() / 2});
        // Where the row has no fill the button must be transparent, so the pixel has to match the
        // page's background.
        EXPECT_TRUE(kitNear(fill, c.fill ? t.*c.fill : t.background)) << fill.name().toStdString();
        if (c.role == R::text) {
            // Focused, a text button shows a wash of the accent, not the page.
            b->setFocus(Qt::TabFocusReason);
            // Taken near the top edge, above the label, so that the letters cannot be mistaken for
            // the wash.
            const QColor focused = kitPixelAt(*b, {b->width() / 2, 4});
            EXPECT_FALSE(kitNear(focused, t.background)) << focused.name().toStdString();
            b->clearFocus();
        }
        EXPECT_EQ(AppButton::textColor(c.role, t, true), t.*c.text);
        // Disabled, each role in the table gives the same text colour, whatever its own active
        // colour is.
        EXPECT_EQ(AppButton::textColor(c.role, t, false), t.buttonDisabledText);
    }
}

// Whether any pixel of the button's face is drawn in the colour.
bool kitFaceHolds(QWidget& w, const QColor& colour) {
    // The window is grabbed once and the image scanned; calling kitPixelAt for each pixel would
    // render the window again each time.
    QWidget* window = w.window();
    const QImage image = window->grab().toImage();
    // The face is expressed in window coordinates, as the image shows the whole window. QRect's
    // bottom() and right() are the last row and column inside it, hence the <= in both loops: top
    // 10 and height 44 give bottom 53.
    const QRect face(w.mapTo(window, QPoint(0, 0)), w.size());
    for (int y = face.top(); y <= face.bottom(); ++y)
        for (int x = face.left(); x <= face.right(); ++x)
            if (kitNear(image.pixelColor(x, y), colour)) return true;
    return false;
}

// Searches the whole face because the place of the glyph's strokes is not known, and their edges
// are blended with the fill. One pixel in the colour is enough, so the accent must be found first
// for its later absence to mean anything.
TEST(AppButtonTest, ADisabledIconButtonDrawsItsGlyphInTheDisabledColour) {
    for (bool dark : {false, true}) {
        SCOPED_TRACE(testing::Message() << "dark " << dark);
        KitThemeScope theme(dark);
        const ColorTokens& t = AppTheme::tokens(dark);
        auto* b = new AppButton(AppButton::Role::icon, QStringLiteral("probe"), QStringLiteral("More"), "plus");
        KitPage page(b);
        b->clearFocus();
        EXPECT_TRUE(kitFaceHolds(*b, t.accentText)) << "an active glyph is in the accent";
        b->setEnabled(false);
        // Lets the events queued by the change of state run before the next grab.
        QCoreApplication::processEvents();
        EXPECT_FALSE(kitFaceHolds(*b, t.accentText)) << "an inert button does not look tappable";
        EXPECT_TRUE(kitFaceHolds(*b, t.buttonDisabledText));
    }
}

TEST(AppButtonTest, TextRolesShowTheLabelAndTheIconRoleItsGlyphWithTheTextAsTooltip) {
    using R = AppButton::Role;
    // These buttons are never put on a page and have no parent, so they can live on the stack.
    AppButton text(R::outlined, QStringLiteral("saveButton"), QStringLiteral("Save"), "content-save");
    EXPECT_EQ(text.objectName(), QStringLiteral("saveButton"));
    EXPECT_EQ(text.text(), QStringLiteral("Save"));
    EXPECT_FALSE(text.icon().isNull()) << "the glyph stands before the label";
    text.setGlyph(nullptr);
    EXPECT_TRUE(text.icon().isNull());

    AppButton icon(R::icon, QStringLiteral("printButton"), QStringLiteral("Print"), "printer");
    EXPECT_EQ(icon.toolTip(), QStringLiteral("Print"));
    EXPECT_EQ(icon.accessibleName(), QStringLiteral("Print"));
    // The glyph of an icon button is its text, not a QIcon, so icon() is null while text() holds
    // the glyph. The words are left to the tooltip and the accessible name.
    EXPECT_EQ(icon.text(), iconText("printer"));
    EXPECT_TRUE(icon.icon().isNull());
    // The same call that removed the glyph of the outlined button above has no effect here, as it
    // would leave the button blank.
    icon.setGlyph(nullptr);
    EXPECT_EQ(icon.text(), iconText("printer")) << "an icon button keeps its face";

    // Changing the role moves the words between label and tooltip.
    icon.setRole(R::text);
    // The button was showing its glyph as text until now, so the words given at construction must
    // have been kept to come back as the label.
    EXPECT_EQ(icon.text(), QStringLiteral("Print"));
    EXPECT_TRUE(icon.toolTip().isEmpty());
    EXPECT_EQ(icon.property("variant").toString(), QStringLiteral("text"));
    icon.setRole(R::filled);
    EXPECT_FALSE(icon.property("variant").isValid()) << "filled is the plain button rule";
}

namespace {

QList<ChipRow::Chip> kitThreeChips() {
    return {{QStringLiteral("All")}, {QStringLiteral("Low Stock"), "alert"}, {QStringLiteral("Out of Stock")}};
}

// Reads the buttons themselves, so that the row's own list of selected indexes can be checked
// against what the user sees.
QList<bool> kitCheckedStates(const ChipRow& row) {
    QList<bool> out;
    for (int i = 0; i < row.count(); ++i) out << row.chip(i)->isChecked();
    return out;
}

}  // namespace

// Each case builds a new row, sets the initial selection, performs one act, then compares the
// selection, the checked buttons and the exact number of signals. Clicks and keys report through
// signals, while setters report nothing. In single mode a click on the selected chip still counts
// as a click but not as a change.
TEST(ChipRowTest, SelectionFollowsClicksKeysAndSettersAsTheModeSays) {
    using S = ChipRow::Selection;
    enum class Act { click, enterKey, spaceKey, arrowThenEnter, set, setMany };
    struct Case {
        const char* name;
        S mode;
        QList<int> initial;
        Act act;
        int index;  // the chip acted on (arrowThenEnter: the chip that has the focus first)
        QList<int> expected;
        int changedSignals;
        int clickedSignals;
    };
    const Case cases[] = {
        {"single: a click selects its chip alone", S::single, {0}, Act::click, 2, {2}, 1, 1},
        {"single: clicking the selected chip keeps it and only reports the click",
         S::single,
         {1},
         Act::click,
         1,
         {1},
         0,
         1},
        {"single: a click selects when none was", S::single, {}, Act::click, 0, {0}, 1, 1},
        {"single: Enter on the focused chip acts as a click", S::single, {0}, Act::enterKey, 1, {1}, 1, 1},
        {"single: Space on the focused chip acts as a click", S::single, {0}, Act::spaceKey, 2, {2}, 1, 1},
        {"single: Right moves the focus, then Enter chooses", S::single, {0}, Act::arrowThenEnter, 0, {1}, 1, 1},
        {"single: a setter changes silently", S::single, {0}, Act::set, 2, {2}, 0, 0},
        {"single: -1 clears silently", S::single, {1}, Act::set, -1, {}, 0, 0},
        {"single: an index out of range clears", S::single, {1}, Act::set, 7, {}, 0, 0},
        {"single: several set keeps the first valid one", S::single, {}, Act::setMany, 0, {1}, 0, 0},
        {"multiple: a click adds its chip", S::multiple, {0}, Act::click, 2, {0, 2}, 1, 1},
        {"multiple: a click on a selected chip removes it", S::multiple, {0, 2}, Act::click, 0, {2}, 1, 1},
        {"multiple: the last chip can be cleared too", S::multiple, {1}, Act::click, 1, {}, 1, 1},
        {"multiple: Enter toggles the focused chip", S::multiple, {}, Act::enterKey, 1, {1}, 1, 1},
        {"multiple: several set silently", S::multiple, {}, Act::setMany, 0, {1, 2}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* row = new ChipRow(kitThreeChips(), QStringLiteral("chip"), c.mode);
        KitPage page(row);
        // Set before the spies are attached, so that they count only what the act itself causes.
        row->setSelectedIndexes(c.initial);
        QSignalSpy changed(row, &ChipRow::selectionChanged);
        QSignalSpy clicked(row, &ChipRow::chipClicked);
        // The cases that set -1 or 7 name no chip. chip() has to accept such an index, and target
        // is not used on that path.
        QPushButton* target = row->chip(c.index);
        switch (c.act) {
        case Act::click: QTest::mouseClick(target, Qt::LeftButton); break;
        case Act::enterKey:
            target->setFocus();
            QTest::keyClick(target, Qt::Key_Return);
            break;
        case Act::spaceKey:
            target->setFocus();
            QTest::keyClick(target, Qt::Key_Space);
            break;
        case Act::arrowThenEnter:
            target->setFocus();
            QTest::keyClick(target, Qt::Key_Right);
            // An ASSERT, because the next key is sent straight to this chip and would choose it
            // even if the focus had never moved. A failure ends the test with the remaining cases
            // not run.
            ASSERT_TRUE(row->chip(c.index + 1)->hasFocus()) << "Right moves to the next chip";
            QTest::keyClick(row->chip(c.index + 1), Qt::Key_Return);
            break;
        case Act::set: row->setSelectedIndex(c.index); break;
        // The list begins with an index that does not exist. Of 9, 1, 2 the 9 is dropped; single
        // mode then keeps 1 and multiple mode keeps 1 and 2.
        case Act::setMany: row->setSelectedIndexes({9, 1, 2}); break;
        }
        EXPECT_EQ(row->selectedIndexes(), c.expected);
        // In multiple mode the single-index getter gives the first selected chip: {0, 2} reads as
        // 0, and an empty selection as -1.
        EXPECT_EQ(row->selectedIndex(), c.expected.isEmpty() ? -1 : c.expected.first());
        // Starts with all chips unchecked and marks the expected ones, so {0, 2} becomes true,
        // false, true. A chip wrongly left checked fails as well as one missing.
        QList<bool> expectedChecked(row->count(), false);
        for (int i : c.expected) expectedChecked[i] = true;
        EXPECT_EQ(kitCheckedStates(*row), expectedChecked) << "a chip is checked exactly when it is selected";
        EXPECT_EQ(changed.count(), c.changedSignals);
        EXPECT_EQ(clicked.count(), c.clickedSignals);
        // first() may not be called on an empty list, so the reported index is read only where a
        // click is expected.
        if (c.clickedSignals > 0) {
            // After Right the chip pressed is the neighbour: starting from 0, the signal must
            // carry 1.
            const int pressed = c.act == Act::arrowThenEnter ? c.index + 1 : c.index;
            EXPECT_EQ(clicked.first().first().toInt(), pressed);
        }
    }
}

TEST(ChipRowTest, KeysMoveTheFocusAlongTheRowAndStopAtItsEnds) {
    auto* row = new ChipRow(kitThreeChips(), QStringLiteral("chip"));
    KitPage page(row);
    struct Step {
        Qt::Key key;
        int focused;
    };
    // The steps form one walk from the middle chip: Left to 0, Left again stays at 0, End to 2,
    // Right stays at 2, Home to 0. Their order matters, since each begins where the last one
    // ended.
    row->chip(1)->setFocus();
    for (const Step& s : {Step{Qt::Key_Left, 0}, Step{Qt::Key_Left, 0}, Step{Qt::Key_End, 2}, Step{Qt::Key_Right, 2},
                          Step{Qt::Key_Home, 0}}) {
        // Sent to whatever has the focus at that moment, as a real key press would be.
        QTest::keyClick(QApplication::focusWidget(), s.key);
        EXPECT_EQ(QApplication::focusWidget(), row->chip(s.focused)) << "after key " << s.key;
    }
    EXPECT_EQ(row->selectedIndex(), -1) << "moving the focus chooses nothing";
    EXPECT_EQ(row->chip(2)->objectName(), QStringLiteral("chip2"));
    EXPECT_EQ(row->chip(0)->focusPolicy(), Qt::StrongFocus) << "Tab reaches every chip";
}

TEST(ChipRowTest, NewChipsReplaceTheOldOnesWithNoneSelected) {
    ChipRow row(kitThreeChips(), QStringLiteral("chip"));
    // Selects an index that the shorter list will no longer have, so a selection carried over
    // would point past the end.
    row.setSelectedIndex(2);
    row.setChips({{QStringLiteral("Snacks")}, {QStringLiteral("Drinks")}});
    EXPECT_EQ(row.count(), 2);
    EXPECT_EQ(row.selectedIndex(), -1);
    EXPECT_EQ(row.chip(1)->text(), QStringLiteral("Drinks"));
    // Names are numbered from 0 again for the new chips, so a lookup by name finds the current
    // chip.
    EXPECT_EQ(row.chip(1)->objectName(), QStringLiteral("chip1"));
    EXPECT_EQ(row.chip(2), nullptr);
}

// The selected chip must read as selected in both themes: its fill and its
// border differ from an unselected chip's, in the theme's own colours.
TEST(ChipRowTest, TheSelectedChipLooksSelectedInBothThemes) {
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        KitThemeScope theme(dark);
        const ColorTokens& t = AppTheme::tokens(dark);
        auto* row = new ChipRow({{QStringLiteral("Today")}, {QStringLiteral("Week")}}, QStringLiteral("chip"));
        KitPage page(row);
        row->setSelectedIndex(1);
        // The selection was changed after the page was shown, so pending events are run before any
        // pixel is read.
        QCoreApplication::processEvents();
        QPushButton* off = row->chip(0);
        QPushButton* on = row->chip(1);
        // One point serves both chips, as they stand in the same row; it lies in from the left
        // border at mid height.
        const QPoint inside(6, off->height() / 2);
        const QColor offFill = kitPixelAt(*off, inside);
        const QColor onFill = kitPixelAt(*on, inside);
        EXPECT_TRUE(kitNear(offFill, t.surface)) << offFill.name().toStdString();
        EXPECT_FALSE(kitNear(onFill, offFill)) << "selected " << onFill.name().toStdString();
        // The selected chip is a wash of the primary colour over the page.
        EXPECT_GT(onFill.blue(), onFill.red());
        // The topmost row of pixels, halfway across, where the border is straight and clear of the
        // rounded corners.
        const QColor onBorder = kitPixelAt(*on, {on->width() / 2, 0});
        EXPECT_TRUE(kitNear(onBorder, t.primary)) << "selected border " << onBorder.name().toStdString();
        EXPECT_GE(on->height(), 36);
    }
}

// The POS keeps the focus in its scanner's field: a tap on one of its chips
// must not take it, while Tab still reaches every chip.
TEST(ChipRowTest, WithoutClickFocusAClickLeavesTheFocusWhereItWas) {
    // The box holds field and row together because a page takes one child; it owns both and is
    // itself owned by the page.
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    auto* field = new QLineEdit(box);
    auto* row = new ChipRow(kitThreeChips(), QStringLiteral("chip"), box);
    v->addWidget(field);
    v->addWidget(row);
    KitPage page(box);
    EXPECT_TRUE(row->clickFocus()) << "by default a click focuses its chip";
    // Called on a row that already has chips, so it must reach the existing ones and not just
    // those made later.
    row->setClickFocus(false);
    field->setFocus();
    QSignalSpy clicked(row, &ChipRow::chipClicked);
    QTest::mouseClick(row->chip(1), Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(row->selectedIndex(), 1);
    EXPECT_TRUE(field->hasFocus());
    // Replaces the buttons themselves. The setting therefore has to be kept in the row and applied
    // to each new chip, or the next click would take the focus from the field.
    row->setChips(kitThreeChips());
    EXPECT_EQ(row->chip(0)->focusPolicy(), Qt::TabFocus) << "new chips keep the choice; Tab still reaches them";
    QTest::mouseClick(row->chip(2), Qt::LeftButton);
    EXPECT_TRUE(field->hasFocus());
    row->setClickFocus(true);
    QTest::mouseClick(row->chip(0), Qt::LeftButton);
    EXPECT_TRUE(row->chip(0)->hasFocus());
}

namespace {

// Turns the wheel by one notch over the row; true when the row took the turn.
bool kitWheel(ChipRow* row, int notches) {
    const QPoint inside = row->viewport()->rect().center();
    // An angle delta of 120 is one notch of a usual wheel. It is given on the vertical axis alone,
    // so any sideways movement is the row's own doing. A positive count turns back towards the
    // start, a negative one on towards the end.
    QWheelEvent e(inside, row->viewport()->mapToGlobal(inside), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    // A new QWheelEvent counts as accepted. Clearing that first means a true result can come only
    // from a receiver that took the turn.
    e.setAccepted(false);
    QApplication::sendEvent(row->viewport(), &e);
    return e.isAccepted();
}

}  // namespace

// A row wider than its room scrolls sideways by the wheel; at its ends the
// turn is left to the page around it, which scrolls instead.
TEST(ChipRowTest, TheWheelScrollsTheRowAndAtItsEndsGoesOnToThePage) {
    QList<ChipRow::Chip> many;
    for (int i = 0; i < 12; ++i) many.append({QStringLiteral("Category %1").arg(i)});
    auto* row = new ChipRow(many, QStringLiteral("chip"));
    KitPage page(row);
    QScrollBar* bar = row->horizontalScrollBar();
    // Without anything to scroll, the row would be at both ends at once and the checks below would
    // prove nothing.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_FALSE(kitWheel(row, 1)) << "at the start a turn back belongs to the page";
    EXPECT_TRUE(kitWheel(row, -1));
    EXPECT_GT(bar->value(), 0);
    // Jumps to the end directly, so the test does not depend on how far one notch scrolls.
    bar->setValue(bar->maximum());
    EXPECT_FALSE(kitWheel(row, -1)) << "at the end a turn on belongs to the page";
    EXPECT_TRUE(kitWheel(row, 1));
    EXPECT_LT(bar->value(), bar->maximum());
}

// Each tone in both themes: the text in the tone's token colour, the fill a
// wash of it at the theme's opacity over the page, and a switch of theme
// recolours the pill with nothing set again.
TEST(StatusPillTest, EachToneTakesItsTokenColoursInBothThemes) {
    struct Case {
        StatusTone tone;
        const char* name;
        QColor ColorTokens::*token;
    };
    const Case cases[] = {
        {StatusTone::neutral, "neutral", &ColorTokens::onSurfaceVariant},
        {StatusTone::primary, "primary", &ColorTokens::primary},
        {StatusTone::success, "success", &ColorTokens::success},
        {StatusTone::warning, "warning", &ColorTokens::warning},
        {StatusTone::caution, "caution", &ColorTokens::caution},
        {StatusTone::error, "error", &ColorTokens::error},
        {StatusTone::info, "info", &ColorTokens::info},
        {StatusTone::ready, "ready", &ColorTokens::ready},
        {StatusTone::pending, "pending", &ColorTokens::pending},
        {StatusTone::special, "special", &ColorTokens::special},
    };
    // Works out the opaque colour that a translucent fill leaves on the page: colour times opacity
    // plus background times the rest, per channel. With opacity 0.1, a channel of 1.0 over 0.2
    // gives 0.1 + 0.18 = 0.28. The grabbed pixel is already blended, so it cannot be compared with
    // the token itself.
    auto washed = [](const ColorTokens& t, const QColor& c) {
        const double a = AppTheme::statusFillOpacity(t);
        const QColor& under = t.background;
        return QColor::fromRgbF(float(c.redF() * a + under.redF() * (1 - a)),
                                float(c.greenF() * a + under.greenF() * (1 - a)),
                                float(c.blueF() * a + under.blueF() * (1 - a)));
    };
    for (const Case& c : cases) {
        for (bool dark : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (dark ? " dark" : " light"));
            KitThemeScope theme(dark);
            const ColorTokens& t = AppTheme::tokens(dark);
            EXPECT_EQ(AppTheme::statusColor(t, c.tone), t.*c.token);
            EXPECT_STREQ(AppTheme::statusToneName(c.tone), c.name);
            QLabel* pill = statusPill(QStringLiteral("MMMMMMMM"), c.tone);
            KitPage page(pill);
            EXPECT_TRUE(pill->styleSheet().isEmpty()) << "the theme's sheet draws it";
            EXPECT_EQ(pill->property("pillTone").toString(), QString::fromLatin1(c.name));
            // The text in the tone's text colour: the token itself in the light
            // theme, in the dark one a form that reads on the wash.
            EXPECT_EQ(pill->palette().color(QPalette::WindowText), AppTheme::statusTextColor(t, c.tone));
            // Checked in the light theme alone, since the dark theme may use another shade for the
            // text than the token.
            if (!dark) EXPECT_EQ(AppTheme::statusTextColor(t, c.tone), t.*c.token);
            EXPECT_EQ(pill->font().pixelSize(), 12);
            // Inside the rounded shape, left of the text.
            const QColor fill = kitPixelAt(*pill, {6, pill->height() / 2});
            // The fill is mixed from the token in both themes, even where the text colour differs
            // from it.
            EXPECT_TRUE(kitNear(fill, washed(t, t.*c.token))) << fill.name().toStdString();
            // The same pill lives through the switch, so a colour fixed on it at creation would
            // show up as a mismatch. The next round sets its own theme again.
            applyTheme(!dark);
            QCoreApplication::processEvents();
            const ColorTokens& other = AppTheme::tokens(!dark);
            EXPECT_EQ(pill->palette().color(QPalette::WindowText), AppTheme::statusTextColor(other, c.tone))
                << "after a switch";
        }
    }
}

TEST(StatusPillTest, ANewToneOrSizeRestylesThePill) {
    KitThemeScope theme(false);
    const ColorTokens& t = AppTheme::tokens(false);
    QLabel* pill = statusPill(QStringLiteral("Active"), StatusTone::success, nullptr, PillSize::small);
    KitPage page(pill);
    EXPECT_EQ(pill->font().pixelSize(), 11);
    // The token can be compared directly here because the theme is light, where text colour and
    // token are the same.
    EXPECT_EQ(pill->palette().color(QPalette::WindowText), t.success);
    // The call names no size, and that is not read as "keep the present one": the small pill goes
    // from 11 back to 12 pixels and loses its size property.
    setPillTone(pill, StatusTone::error);
    EXPECT_EQ(pill->palette().color(QPalette::WindowText), t.error);
    EXPECT_EQ(pill->font().pixelSize(), 12) << "regular size again";
    EXPECT_FALSE(pill->property("pillSize").isValid());
}

TEST(TextStyleTest, LabelsTakeSizeWeightAndToneFromTheThemeAndFollowASwitch) {
    struct Case {
        TextStyle style;
        int weight;
        TextTone tone;
        // The weight the font really ends up with: 640 asked for is shown as 600, while the
        // multiples of 100 come through unchanged.
        int shownWeight;  // weights are kept in steps of 100
    };
    const Case cases[] = {
        {TextStyle::bodySmall, 500, TextTone::muted, 500},     {TextStyle::bodyMedium, 600, TextTone::onSurface, 600},
        {TextStyle::titleMedium, 800, TextTone::primary, 800}, {TextStyle::titleLarge, 900, TextTone::error, 900},
        {TextStyle::bodyLarge, 640, TextTone::onSurface, 600},
    };
    // One theme scope serves all the cases, unlike in the pill test, so each case has to leave the
    // light theme behind it.
    KitThemeScope theme(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << textSize(c.style) << " weight " << c.weight);
        auto* label = new QLabel(QStringLiteral("Total"));
        setTextStyle(label, c.style, c.weight, c.tone);
        KitPage page(label);
        EXPECT_EQ(label->font().pixelSize(), textSize(c.style));
        EXPECT_EQ(label->font().weight(), c.shownWeight);
        EXPECT_EQ(label->palette().color(QPalette::WindowText), toneColor(c.tone, AppTheme::tokens(false)));
        // The theme's own sheet recolours the text: nothing is set again.
        applyTheme(true);
        QCoreApplication::processEvents();
        EXPECT_EQ(label->palette().color(QPalette::WindowText), toneColor(c.tone, AppTheme::tokens(true)));
        EXPECT_EQ(label->font().pixelSize(), textSize(c.style));
        // Back to light for the next case, which compares with the light tokens before it
        // switches.
        applyTheme(false);
    }
}

// Pixel-sized fonts (the theme's) scale too; scaling their point size, which
// reads -1, left them unchanged with a warning.
TEST(TextStyleScaledFont, ScalesPixelAndPointSizesAndKeepsAtLeastOne) {
    // A QFont holds either a pixel size or a point size, and the one not set reads as -1. One font
    // of each kind is used so that both ways of scaling are covered.
    QFont px;
    px.setPixelSize(20);
    QFont pt;
    pt.setPointSizeF(10);
    // The result stays in the unit of the font given: 20 pixels times 0.85 is 17, and 10 points
    // times 1.2 is 12.
    EXPECT_EQ(scaledFont(px, 0.85).pixelSize(), 17);
    EXPECT_EQ(scaledFont(px, 1.6).pixelSize(), 32);
    EXPECT_DOUBLE_EQ(scaledFont(pt, 1.2).pointSizeF(), 12.0);
    // 20 times 0.01 is 0.2 and 10 times 0.01 is 0.1; both are raised to 1, because Qt does not
    // accept a font size of zero or less.
    EXPECT_EQ(scaledFont(px, 0.01).pixelSize(), 1);
    EXPECT_EQ(scaledFont(pt, 0.01).pointSizeF(), 1.0);
}
