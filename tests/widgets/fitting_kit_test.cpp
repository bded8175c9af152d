#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeySequence>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTest>
#include <QToolTip>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "support/event_loop.h"
#include "support/theme_scope.h"
#include "widgets/app_button.h"
#include "widgets/chip_row.h"
#include "widgets/field_input_policy.h"
#include "widgets/literal_text.h"
#include "widgets/modal_panel.h"

using namespace qpos;

namespace {

// Texts a shop types that hold an ampersand.
const QStringList kAmpersandTexts = {QStringLiteral("Noodles & Instant Food"), QStringLiteral("Fold & Pack"),
                                     QStringLiteral("A&W"), QStringLiteral("&"), QStringLiteral("R && D")};

// What a button, tab or menu entry shows for its text, and whether the text
// binds an Alt key.
struct ShownMnemonic {
    QString shown;
    bool bindsKey;
};
ShownMnemonic fitShown(const QString& widgetText) {
    return {mnemonicShown(widgetText), !QKeySequence::mnemonic(widgetText).isEmpty()};
}

// A wheel turn (one notch down) over the middle of the widget, as a program sends it.
bool fitWheelDown(QWidget* w) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                  false);
    QCoreApplication::sendEvent(w, &e);
    return e.isAccepted();
}

// A dialog-like page taller than its window: fields among spacers, in a scroll area.
struct FitScrollingForm {
    QWidget window;
    QScrollArea* scroll = new QScrollArea(&window);
    QComboBox* combo = nullptr;
    QSpinBox* spin = nullptr;
    FitScrollingForm() {
        auto* inner = new QWidget;
        auto* v = new QVBoxLayout(inner);
        v->addSpacing(300);
        combo = new QComboBox(inner);
        combo->addItems({QStringLiteral("Kitchen"), QStringLiteral("Order Display"), QStringLiteral("Queue Counter")});
        spin = new QSpinBox(inner);
        spin->setRange(0, 100);
        spin->setValue(5);
        v->addWidget(combo);
        v->addWidget(spin);
        v->addSpacing(900);
        scroll->setWidgetResizable(true);
        scroll->setWidget(inner);
        auto* outer = new QVBoxLayout(&window);
        outer->addWidget(scroll);
        window.resize(400, 400);
        window.show();
        QCoreApplication::processEvents();
    }
};

}  // namespace

TEST(LiteralTextTest, AmpersandsAreDoubledForMnemonicWidgetsAndReadBack) {
    const struct {
        QString typed;
        QString given;
    } cases[] = {
        {QStringLiteral("Noodles & Instant Food"), QStringLiteral("Noodles && Instant Food")},
        {QStringLiteral("Fold & Pack"), QStringLiteral("Fold && Pack")},
        {QStringLiteral("&"), QStringLiteral("&&")},
        {QStringLiteral("R && D"), QStringLiteral("R &&&& D")},
        {QStringLiteral("Plain"), QStringLiteral("Plain")},
        {QString(), QString()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mnemonicEscaped(c.typed), c.given) << c.typed.toStdString();
        EXPECT_EQ(mnemonicShown(c.given), c.typed) << c.given.toStdString();
        EXPECT_TRUE(QKeySequence::mnemonic(c.given).isEmpty()) << c.given.toStdString();
    }
    EXPECT_EQ(mnemonicShown(QStringLiteral("&Save")), "Save") << "a lone ampersand is what a widget drops";
}

// Every kit component that shows a text on a button, chip, tab or menu entry
// shows the user's text as typed and binds no Alt key with it.
TEST(LiteralTextTest, KitButtonsChipsTabsAndMenusShowTypedTextAsIs) {
    test::ThemeScope theme;
    for (const QString& text : kAmpersandTexts) {
        for (AppButton::Role role : {AppButton::Role::filled, AppButton::Role::tonal, AppButton::Role::outlined,
                                     AppButton::Role::text, AppButton::Role::danger}) {
            AppButton button(role, QStringLiteral("fitButton"), text);
            const ShownMnemonic s = fitShown(button.text());
            EXPECT_EQ(s.shown, text) << text.toStdString();
            EXPECT_FALSE(s.bindsKey) << text.toStdString();
            EXPECT_EQ(button.accessibleName(), text);
            button.setLabel(text + QStringLiteral(" 2"));
            EXPECT_EQ(fitShown(button.text()).shown, text + QStringLiteral(" 2"));
        }
        AppButton switched(AppButton::Role::text, QStringLiteral("fitSwitched"), text);
        switched.setRole(AppButton::Role::filled);
        EXPECT_EQ(fitShown(switched.text()).shown, text) << "a change of role keeps the label";

        ChipRow row(ChipRow::fromLabels({QStringLiteral("All"), text}), QStringLiteral("fitChip"));
        const ShownMnemonic chip = fitShown(row.chip(1)->text());
        EXPECT_EQ(chip.shown, text);
        EXPECT_FALSE(chip.bindsKey);
        EXPECT_EQ(row.chip(1)->property("chipLabel").toString(), text);
        EXPECT_EQ(row.chip(1)->accessibleName(), text);

        QToolButton tool;
        setLiteralText(&tool, text);
        EXPECT_EQ(fitShown(tool.text()).shown, text);
        QMenu menu;
        QAction* entry = addLiteralAction(&menu, text);
        EXPECT_EQ(fitShown(entry->text()).shown, text);
        QTabBar tabs;
        const int tab = addLiteralTab(&tabs, text);
        EXPECT_EQ(fitShown(tabs.tabText(tab)).shown, text);
    }
}

// A label with an ampersand draws as wide as its text with the ampersand:
// the chip is not a letter short of its text.
TEST(LiteralTextTest, AChipIsAsWideAsItsTextWithTheAmpersand) {
    test::ThemeScope theme;
    ChipRow with(ChipRow::fromLabels({QStringLiteral("Fold & Pack")}), QStringLiteral("fitWith"));
    ChipRow without(ChipRow::fromLabels({QStringLiteral("Fold Pack")}), QStringLiteral("fitWithout"));
    with.show();
    without.show();
    QCoreApplication::processEvents();
    const int ampersand = with.chip(0)->fontMetrics().horizontalAdvance(QStringLiteral("& "));
    EXPECT_EQ(with.chip(0)->sizeHint().width() - without.chip(0)->sizeHint().width(), ampersand);
}

TEST(AppButtonElisionTest, ALongLabelEndsInAnEllipsisAndShowsWholeAsTheTooltip) {
    test::ThemeScope theme;
    const QString name = QStringLiteral("Sari-Sari ng Bayan Mini Mart Inc");  // 32 characters
    QWidget host;
    auto* button = new AppButton(AppButton::Role::outlined, QStringLiteral("fitStore"), name, "store", &host);
    button->setElided(true);
    button->setFixedWidth(180);
    host.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(button->text().endsWith(QChar(0x2026))) << button->text().toStdString();
    EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()), 180);
    EXPECT_EQ(button->toolTip(), name);
    EXPECT_EQ(button->accessibleName(), name);
    EXPECT_GT(button->sizeHint().width(), 180) << "it still asks for the whole label's room";

    button->setFixedWidth(button->sizeHint().width());
    QCoreApplication::processEvents();
    EXPECT_EQ(mnemonicShown(button->text()), name);
    EXPECT_TRUE(button->toolTip().isEmpty()) << "nothing is cut, so no tooltip";

    button->setToolTip(QStringLiteral("Open the store"));
    button->setFixedWidth(120);
    QCoreApplication::processEvents();
    EXPECT_EQ(button->toolTip(), "Open the store") << "a tooltip of its own stays";
}

// A row of chips wider than its room shows an arrow over each end that has
// chips beyond it; the arrow scrolls the row.
TEST(ChipRowOverflowTest, AnArrowMarksEachEndWithChipsBeyondIt) {
    test::ThemeScope theme;
    QStringList labels;
    for (int i = 0; i < 12; ++i) labels << QStringLiteral("Category %1").arg(i + 1);
    QWidget window;
    auto* v = new QVBoxLayout(&window);
    auto* row = new ChipRow(ChipRow::fromLabels(labels), QStringLiteral("fitOverflow"));
    v->addWidget(row);
    window.resize(400, 80);
    window.show();
    QCoreApplication::processEvents();
    QWidget* before = row->overflowMark(-1);
    QWidget* after = row->overflowMark(1);
    ASSERT_TRUE(before && after);
    EXPECT_FALSE(before->isVisible());
    EXPECT_TRUE(after->isVisible()) << "chips lie beyond the right edge";
    EXPECT_GE(after->geometry().right(), row->viewport()->geometry().right() - 1);

    QTest::mouseClick(after, Qt::LeftButton);
    EXPECT_GT(row->horizontalScrollBar()->value(), 0);
    EXPECT_TRUE(before->isVisible()) << "now chips lie before the left edge too";

    row->horizontalScrollBar()->setValue(row->horizontalScrollBar()->maximum());
    EXPECT_FALSE(after->isVisible()) << "the last chip is in sight";
    QTest::mouseClick(before, Qt::LeftButton);
    EXPECT_LT(row->horizontalScrollBar()->value(), row->horizontalScrollBar()->maximum());

    window.resize(3000, 80);
    QCoreApplication::processEvents();
    EXPECT_FALSE(before->isVisible());
    EXPECT_FALSE(after->isVisible()) << "every chip fits";
    EXPECT_EQ(row->findChildren<QPushButton*>().size(), labels.size()) << "the arrows are no chips";
}

// A centred panel is never narrower than its content's least width (keys
// shown on the buttons make a row wider than the width asked for).
TEST(ModalPanelFitTest, ACentredPanelWidensToItsContentsLeastWidth) {
    test::ThemeScope theme;
    QWidget window;
    window.resize(1366, 768);
    window.show();
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    auto* wide = new QWidget(content);
    wide->setMinimumWidth(560);
    v->addWidget(wide);
    auto* panel = new ModalPanel(&window, content, ModalPanel::Placement::centredDialog);
    panel->setContentWidth(460);
    panel->open();
    QCoreApplication::processEvents();
    EXPECT_GE(content->width(), 560);
    EXPECT_TRUE(panel->panelRect().contains(content->mapTo(panel, QPoint(content->width() - 1, 0))));
    panel->reject();

    auto* small = new QWidget;
    (new QVBoxLayout(small))->addWidget(new QWidget(small));
    auto* narrow = new ModalPanel(&window, small, ModalPanel::Placement::centredDialog);
    narrow->setContentWidth(460);
    narrow->open();
    QCoreApplication::processEvents();
    EXPECT_EQ(small->width(), 460) << "a content that fits keeps the width asked for";
    narrow->reject();
}

// Turning the wheel over a drop-down or a number field that the user has not
// clicked scrolls the form around it and leaves the value; once it has the
// focus, the wheel changes it.
TEST(FieldInputPolicyTest, TheWheelChangesAFieldOnlyOnceItHasTheFocus) {
    ASSERT_TRUE(FieldInputPolicy::installed()) << "the application object installs it";
    FitScrollingForm form;
    EXPECT_EQ(form.combo->focusPolicy(), Qt::StrongFocus) << "a turn of the wheel gives no focus";
    EXPECT_EQ(form.spin->focusPolicy(), Qt::StrongFocus);
    QScrollBar* bar = form.scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);

    const struct {
        QWidget* field;
        std::function<QVariant()> value;
    } fields[] = {{form.combo, [&] { return QVariant(form.combo->currentIndex()); }},
                  {form.spin, [&] { return QVariant(form.spin->value()); }}};
    for (const auto& f : fields) {
        form.window.setFocus();
        form.scroll->ensureWidgetVisible(f.field);
        const QVariant before = f.value();
        const int scrolled = bar->value();
        fitWheelDown(f.field);
        EXPECT_EQ(f.value(), before) << f.field->metaObject()->className();
        EXPECT_GT(bar->value(), scrolled) << "the form scrolls instead";
        EXPECT_FALSE(f.field->hasFocus());

        form.scroll->ensureWidgetVisible(f.field);
        f.field->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(f.field->hasFocus());
        const int held = bar->value();
        fitWheelDown(f.field);
        EXPECT_NE(f.value(), before) << "focused, it takes the turn: " << f.field->metaObject()->className();
        EXPECT_EQ(bar->value(), held);
    }
}

// A drop-down's list draws its rows with the plain item delegate (the theme's
// row rules reach it), and inside a modal panel it opens no wider than the
// drop-down, its long rows cut and shown whole as tooltips.
TEST(FieldInputPolicyTest, ADropDownListFollowsTheThemeAndStaysInsideItsPanel) {
    test::ThemeScope theme;
    QWidget window;
    window.resize(1366, 768);
    window.show();
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    auto* box = new QComboBox(content);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(16);
    box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    const QString longRow =
        QStringLiteral("Maria Dela Cruz Santos-Villanueva • Counter 2 Front Register Terminal • Opened Dec 18, 2026");
    box->addItems({QStringLiteral("Quorvel Admin • POS Device (001)"), longRow});
    v->addWidget(box);
    auto* panel = new ModalPanel(&window, content, ModalPanel::Placement::centredDialog);
    panel->setContentWidth(420);
    panel->open();
    QCoreApplication::processEvents();
    EXPECT_EQ(QString::fromLatin1(box->itemDelegate()->metaObject()->className()), "QStyledItemDelegate");
    box->showPopup();
    QWidget* popup = box->view()->window();
    ASSERT_TRUE(test::waitUntil([popup] { return popup->isVisible(); }));
    EXPECT_LE(popup->width(), box->width());
    EXPECT_GE(popup->geometry().left(), box->mapToGlobal(QPoint(0, 0)).x());
    EXPECT_EQ(box->itemData(1, Qt::ToolTipRole).toString(), longRow);
    box->hidePopup();
    panel->reject();
}

// A drop-down narrower than its current text shows it cut (the toolkit would
// clip it mid-letter) and whole as its tooltip, a tooltip as wide as its
// text; its open list, focused as it is once clicked, shows every row with
// no scroll arrow over the last one.
TEST(FieldInputPolicyTest, ACutDropDownTextShowsWholeAsItsTooltipAndTheListShowsEveryRow) {
    test::ThemeScope theme;
    QWidget window;
    window.resize(1366, 768);
    window.show();
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    auto* box = new QComboBox(content);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(16);
    box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    const QString shortRow = QStringLiteral("Quorvel Admin");
    const QString longRow =
        QStringLiteral("Quorvel Admin • POS Device (001) • Opened Dec 18, 2026 01:02 AM • Counter 2 Front Register");
    box->addItems({shortRow, longRow, QStringLiteral("Cash"), QStringLiteral("GCash"), QStringLiteral("Maya"),
                   QStringLiteral("Card")});
    v->addWidget(box);
    auto* panel = new ModalPanel(&window, content, ModalPanel::Placement::centredDialog);
    panel->setContentWidth(420);
    panel->open();
    QCoreApplication::processEvents();

    EXPECT_FALSE(FieldInputPolicy::textIsCut(box));
    box->setCurrentIndex(1);
    EXPECT_TRUE(FieldInputPolicy::textIsCut(box));
    EXPECT_FALSE(box->grab().isNull());  // paints through the cut path

    const QPoint at(box->width() / 2, box->height() / 2);
    QHelpEvent help(QEvent::ToolTip, at, box->mapToGlobal(at));
    QCoreApplication::sendEvent(box, &help);
    ASSERT_TRUE(test::waitUntil([] { return QToolTip::isVisible(); }));
    EXPECT_EQ(QToolTip::text(), longRow);
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->inherits("QTipLabel") && top->isVisible())
            EXPECT_GE(top->width(), top->sizeHint().width()) << "the tooltip is cut";
    QToolTip::hideText();

    box->setFocus();
    QCoreApplication::processEvents();
    box->showPopup();
    QAbstractItemView* view = box->view();
    ASSERT_TRUE(test::waitUntil([view] { return view->window()->isVisible(); }));
    QCoreApplication::processEvents();
    int rows = 0;
    for (int i = 0; i < box->count(); ++i) rows += view->visualRect(box->model()->index(i, 0)).height();
    EXPECT_GE(view->viewport()->height(), rows);
    EXPECT_EQ(view->verticalScrollBar()->maximum(), view->verticalScrollBar()->minimum());
    box->hidePopup();
    panel->reject();
}
