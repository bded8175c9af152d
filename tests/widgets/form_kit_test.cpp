/*
 * Builds each widget directly, without showing a window, and reads back its child widgets, layout
 * items, object names and dynamic properties. Ownership shapes the setup: fields and icons are
 * made on the heap and handed to a row or tile on the stack, while combo boxes and chips hang from
 * a local host widget that deletes them. The choice tests chain calls on a temporary builder and
 * keep only the box it returns. The layout-clearing test is the one that depends on event order,
 * because removal from the tree and deletion happen at different moments.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "viewmodels/dropdown_choice.h"
#include "widgets/choice_field.h"
#include "widgets/clear_layout.h"
#include "widgets/elided_label.h"
#include "widgets/form_row.h"
#include "widgets/info_chip.h"
#include "widgets/metric_tile.h"

using namespace qpos;

namespace {

// Each entry is a stored value followed by its shown text. "never" sits at index 1, so a
// successful match can be told apart from a fallback to index 0.
QList<DropDownChoice> formKitChoices() {
    return {{QStringLiteral("daily"), QStringLiteral("Daily")}, {QStringLiteral("never"), QStringLiteral("Never")}};
}

}  // namespace

TEST(FormRowTest, PutsTheLabelOverTheFieldAndTakesTheField) {
    // Made on the heap without a parent because the row becomes its parent and deletes it; a field
    // on the stack would be destroyed twice.
    auto* field = new QComboBox;
    FormRow row(QStringLiteral("Unit"), field);
    EXPECT_EQ(field->parentWidget(), &row);
    EXPECT_EQ(row.field(), field);
    EXPECT_EQ(row.label()->text(), QStringLiteral("Unit"));
    auto* layout = qobject_cast<QVBoxLayout*>(row.layout());
    // Fatal on purpose, as the checks below dereference the cast result, which is null for another
    // layout type.
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->spacing(), 4);
    EXPECT_EQ(layout->contentsMargins(), QMargins());
    ASSERT_EQ(layout->count(), 2);
    EXPECT_EQ(layout->itemAt(0)->widget(), row.label());
    EXPECT_EQ(layout->itemAt(1)->widget(), field);
}

TEST(FormRowTest, TheLabelReadsAsTheFormAsksByDefaultSmallMutedAndWrapping) {
    FormRow plain(QStringLiteral("Unit"), new QComboBox);
    EXPECT_TRUE(plain.label()->wordWrap());
    EXPECT_EQ(plain.label()->property("textSize").toInt(), textSize(TextStyle::bodySmall));
    // A missing property would convert to 0, so this also fails if the weight was not set at all.
    EXPECT_EQ(plain.label()->property("textWeight").toInt(), 600);
    EXPECT_EQ(plain.label()->property("tone").toString(), textToneName(TextTone::muted));

    // The label options are style, tone and word wrap, and each differs from the defaults checked
    // above.
    FormRow kitchen(QStringLiteral("Mode"), new QComboBox, nullptr,
                    FormRowLabel{TextStyle::bodyMedium, TextTone::onSurface, false});
    EXPECT_FALSE(kitchen.label()->wordWrap());
    EXPECT_EQ(kitchen.label()->property("textSize").toInt(), textSize(TextStyle::bodyMedium));
    EXPECT_EQ(kitchen.label()->property("tone").toString(), textToneName(TextTone::onSurface));
}

TEST(ChoiceFieldTest, NamesSizesAndLabelsTheBox) {
    QWidget host;
    // The builder is a temporary that is gone after this statement. The box stays usable because
    // its parent is the host, not the builder.
    QComboBox* box = ChoiceField(new QComboBox(&host), QStringLiteral("reasonBox"), QStringLiteral("Reason")).box();
    EXPECT_EQ(box->objectName(), QStringLiteral("reasonBox"));
    EXPECT_EQ(box->accessibleName(), QStringLiteral("Reason"));
    EXPECT_EQ(box->minimumHeight(), 44);

    // An empty label leaves the accessible name empty, and an explicit 0 replaces the default
    // minimum height of 44.
    QComboBox* own = ChoiceField(new QComboBox(&host), QStringLiteral("unitBox"), {}, 0).box();
    EXPECT_TRUE(own->accessibleName().isEmpty());
    EXPECT_EQ(own->minimumHeight(), 0);
}

TEST(ChoiceFieldTest, SelectsTheCurrentItemOrTheFirst) {
    QWidget host;
    const QStringList items{QStringLiteral("Low"), QStringLiteral("Normal"), QStringLiteral("High")};
    // "High" is found at index 2. "Gone" is not in the list and falls back to index 0, the same
    // result as passing no current item.
    EXPECT_EQ(ChoiceField(new QComboBox(&host), "a").items(items, QStringLiteral("High")).box()->currentIndex(), 2);
    EXPECT_EQ(ChoiceField(new QComboBox(&host), "b").items(items, QStringLiteral("Gone")).box()->currentIndex(), 0);
    EXPECT_EQ(ChoiceField(new QComboBox(&host), "c").items(items).box()->currentIndex(), 0);
}

TEST(ChoiceFieldTest, SelectsTheChoiceOfTheValueAndWhenAbsentTheFirstOrNone) {
    QWidget host;
    // The lookup goes by the stored value: "never" selects the entry whose text is "Never".
    QComboBox* found = ChoiceField(new QComboBox(&host), "a").choices(formKitChoices(), QStringLiteral("never")).box();
    EXPECT_EQ(found->currentText(), QStringLiteral("Never"));
    EXPECT_EQ(found->currentData().toString(), QStringLiteral("never"));
    EXPECT_EQ(
        ChoiceField(new QComboBox(&host), "b").choices(formKitChoices(), QStringLiteral("x")).box()->currentIndex(), 0);
    // With false as the last argument, an unknown value leaves nothing selected, so the index is
    // -1 instead of 0.
    EXPECT_EQ(ChoiceField(new QComboBox(&host), "c")
                  .choices(formKitChoices(), QStringLiteral("x"), false)
                  .box()
                  ->currentIndex(),
              -1);
}

TEST(ChoiceFieldTest, PutsItsLabelThenTheBoxInTheColumn) {
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    // The title comes from the label given to the builder, so no text is passed to under(). The
    // options turn off word wrap, which is on by default in a form row.
    QComboBox* box = ChoiceField(new QComboBox(&host), "policyBox", QStringLiteral("Reset Policy"))
                         .under(column, FormRowLabel{TextStyle::bodySmall, TextTone::muted, false}, true)
                         .box();
    // Stops here on a wrong count, since itemAt() returns null past the end and the next lines
    // dereference it.
    ASSERT_EQ(column->count(), 2);
    auto* title = qobject_cast<QLabel*>(column->itemAt(0)->widget());
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("Reset Policy"));
    EXPECT_FALSE(title->wordWrap());
    EXPECT_EQ(title->buddy(), box);
    EXPECT_EQ(column->itemAt(1)->widget(), box);
}

TEST(ClearLayoutTest, TheOldWidgetsLeaveTheTreeAtOnceAndNestedLayoutsAreEmptied) {
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    // Both labels are children of the host and not only layout items, so emptying the layout alone
    // would still leave them in the host's tree.
    auto* top = new QLabel(QStringLiteral("top"), &host);
    column->addWidget(top);
    auto* inner = new QHBoxLayout;
    auto* nested = new QLabel(QStringLiteral("nested"), &host);
    inner->addWidget(nested);
    column->addLayout(inner);
    // QPointer turns null when its object is destroyed, which lets the test tell a detached label
    // from a deleted one without touching freed memory.
    QPointer<QLabel> topAlive(top), nestedAlive(nested);

    clearLayout(column);

    EXPECT_EQ(column->count(), 0);
    EXPECT_TRUE(host.findChildren<QLabel*>().isEmpty());
    ASSERT_TRUE(topAlive && nestedAlive);  // deleted later, not now
    EXPECT_FALSE(topAlive->parentWidget());
    // A visible widget without a parent would be a window of its own, so the detached label has to
    // be hidden until it is deleted.
    EXPECT_TRUE(topAlive->isHidden());
    EXPECT_FALSE(nestedAlive->parentWidget());
    // No event loop runs here, so the pending deletions are delivered by hand; the null receiver
    // means for whichever objects have them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(topAlive);
    EXPECT_FALSE(nestedAlive);
}

TEST(InfoFigureChipTest, NamesTheChipAndItsValueAndTintsItInTheTone) {
    QWidget host;
    auto* chip = new InfoFigureChip(QStringLiteral("Cost"), QStringLiteral("coffeeBuilderCost"), &host);
    // One base name serves two widgets: the value label takes it unchanged and the chip adds
    // "Chip", so a lookup of the base name finds the value.
    EXPECT_EQ(chip->objectName(), QStringLiteral("coffeeBuilderCostChip"));
    EXPECT_EQ(chip->valueLabel()->objectName(), QStringLiteral("coffeeBuilderCost"));
    EXPECT_EQ(host.findChild<QLabel*>(QStringLiteral("coffeeBuilderCost")), chip->valueLabel());
    EXPECT_EQ(chip->property("surface").toString(), QStringLiteral("tinted"));
    EXPECT_EQ(chip->property("surfaceTone").toString(),
              QString::fromLatin1(AppTheme::statusToneName(StatusTone::primary)));
    // Without a tone argument the chip above is primary; here the fourth argument replaces that
    // default.
    auto* warned = new InfoFigureChip(QStringLiteral("Low"), QStringLiteral("low"), &host, StatusTone::warning);
    EXPECT_EQ(warned->property("surfaceTone").toString(),
              QString::fromLatin1(AppTheme::statusToneName(StatusTone::warning)));
}

TEST(IconMetricTileTest, TheIconComesFirstThenTheTwoLinesAsAsked) {
    auto* icon = new QLabel;
    // Each line lists text, object name, size, weight, tone and maximum line count. The 12 after
    // them is the row spacing, and the last argument aligns the icon.
    IconMetricTile tile(icon, {QStringLiteral("Sales"), QStringLiteral("kpiLabel"), 14, 500, TextTone::muted, 1},
                        {QStringLiteral("PHP 10.00"), QStringLiteral("kpiValue"), 22, 800, TextTone::onSurface, 2}, 12,
                        Qt::AlignVCenter);
    EXPECT_EQ(tile.row()->spacing(), 12);
    EXPECT_EQ(tile.row()->itemAt(0)->widget(), icon);
    EXPECT_EQ(tile.row()->itemAt(0)->alignment(), Qt::AlignVCenter);
    EXPECT_EQ(tile.topLine()->text(), QStringLiteral("Sales"));
    EXPECT_EQ(tile.topLine()->objectName(), QStringLiteral("kpiLabel"));
    EXPECT_EQ(tile.topLine()->property("textSize").toInt(), 14);
    EXPECT_EQ(tile.topLine()->property("textWeight").toInt(), 500);
    EXPECT_EQ(tile.topLine()->maxLines(), 1);
    EXPECT_EQ(tile.bottomLine()->objectName(), QStringLiteral("kpiValue"));
    EXPECT_EQ(tile.bottomLine()->maxLines(), 2);
    EXPECT_EQ(tile.findChild<ElidedLabel*>(QStringLiteral("kpiValue")), tile.bottomLine());

    // Lines without a size or weight keep the sheet's.
    IconMetricTile plain(new QLabel, {QStringLiteral("Orders")}, {QStringLiteral("3")}, 10);
    // Tests validity and not a number, because an unset property would also read as 0 through
    // toInt().
    EXPECT_FALSE(plain.topLine()->property("textSize").isValid());
    EXPECT_FALSE(plain.bottomLine()->property("textWeight").isValid());
}
