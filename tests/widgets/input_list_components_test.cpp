/*
 * Exercises item limits, the view that switches between table and cards, the card list, the
 * numeric keypad and the text field. Pure rules are checked through tables of cases, and widgets
 * by reading their state, geometry and signals. The list tests share a small model whose row count
 * can be reset, so thousands of records cost no storage. Where form or geometry depends on real
 * size, the window is first shown at a fixed size and its events are processed; only then are the
 * values read.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include "support/qt_printers.h"
#include "widgets/app_text_field.h"
#include "widgets/item_limit_dropdown.h"
#include "widgets/numeric_keypad.h"
#include "widgets/responsive_data_view.h"
#include "widgets/state_views.h"

using namespace qpos;

namespace {

// Sizing comes before showing so that the first layout already uses the wanted width. Running the
// events lets pending resize and layout work finish before the caller reads forms or positions.
void showAt(QWidget& window, QSize size) {
    window.resize(size);
    window.show();
    QCoreApplication::processEvents();
}

// A flat list model of `rows` records with two columns, without one object per row.
class CountingModel : public QAbstractTableModel {
public:
    explicit CountingModel(int rows) : rows_(rows) {}
    // A valid parent means a cell was asked for its children. Returning 0 there keeps the model
    // flat; returning the row count would make each cell look like a branch.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows_; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole) return {};
        // Values are computed from the index: row 4 gives "Product 4" and 6.0.
        return index.column() == 0 ? QStringLiteral("Product %1").arg(index.row()) : QVariant(index.row() * 1.5);
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
        return section == 0 ? QStringLiteral("Name") : QStringLiteral("Price");
    }
    void setRows(int rows) {
        // The count changes between the two reset calls so that attached views drop their old
        // indexes and read the new row count. Without them the views would not learn of the
        // change.
        beginResetModel();
        rows_ = rows;
        endResetModel();
    }

private:
    int rows_;
};

}  // namespace

TEST(ItemLimitTest, ApplyItemLimitKeepsShortListsAndCutsLongOnes) {
    struct Case {
        int records;
        ItemLimit limit;
        int shown;
        bool same;
    };
    // The limit itself still counts as short: 20 records at limit 20 come back whole, while 21
    // lose one. A limit of nullopt means no cap.
    const Case cases[] = {
        {20, 20, 20, true},     {21, 20, 20, false}, {0, 10, 0, true}, {5000, std::nullopt, 5000, true},
        {501, 500, 500, false},
    };
    for (const auto& c : cases) {
        QList<int> records;
        for (int i = 0; i < c.records; ++i) records.append(i);
        const QList<int> shown = applyItemLimit(records, c.limit);
        EXPECT_EQ(shown.size(), c.shown) << c.records;
        if (c.same) {
            // Sharing the buffer shows that an uncut list is handed back without copying its
            // elements. The case with zero records is excused from this check.
            EXPECT_TRUE(shown.isSharedWith(records) || records.isEmpty()) << c.records << ": the list itself";
        } else {
            EXPECT_EQ(shown.first(), 0);
            // Each record equals its own index, so 21 records cut to 20 must end in 19.
            EXPECT_EQ(shown.last(), c.shown - 1) << "the first records, in order";
        }
    }
}

TEST(ItemLimitTest, KeysTextsAndOptions) {
    EXPECT_EQ(itemLimitText(std::nullopt), "All");
    EXPECT_EQ(itemLimitText(50), "50");
    struct KeyCase {
        const char* key;
        ItemLimit limit;
    };
    // Matching is case-sensitive, so "All" is not "all" and falls back to 20, as do empty and
    // non-numeric keys. "30" is accepted although it is not one of the standard steps.
    const KeyCase keys[] = {{"all", std::nullopt}, {"100", 100}, {"30", 30}, {"", 20}, {"many", 20}, {"All", 20}};
    for (const auto& c : keys) EXPECT_EQ(itemLimitFromKey(c.key), c.limit) << '"' << c.key << '"';

    struct OptionsCase {
        ItemLimit current;
        QStringList texts;
    };
    // A current limit outside the standard steps is put in front, as with 30, so that it can be
    // shown as selected. A standard one such as 20 keeps its place and is not repeated.
    const OptionsCase options[] = {
        {30, {"30", "10", "20", "50", "100", "500", "All"}},
        {20, {"10", "20", "50", "100", "500", "All"}},
        {std::nullopt, {"10", "20", "50", "100", "500", "All"}},
    };
    for (const auto& c : options) {
        QStringList texts;
        for (const ItemLimit& o : itemLimitOptions(c.current)) texts.append(itemLimitText(o));
        EXPECT_EQ(texts, c.texts);
    }
}

TEST(ItemLimitDropdownTest, SelectionAndChoices) {
    ItemLimitDropdown thirty(30);
    EXPECT_EQ(thirty.optionTexts(), (QStringList{"30", "10", "20", "50", "100", "500", "All"}));
    EXPECT_EQ(thirty.selectedText(), "30");
    EXPECT_EQ(thirty.width(), 132);

    // The compact flag changes the width, 96 against 132, while the selected text is formed the
    // same way.
    ItemLimitDropdown all(std::nullopt, /*compact=*/true);
    EXPECT_EQ(all.selectedText(), "All");
    EXPECT_EQ(all.width(), 96);

    struct Choice {
        const char* text;
        ItemLimit handed;
    };
    for (const Choice& c : {Choice{"All", std::nullopt}, Choice{"100", 100}, Choice{"10", 10}}) {
        // A new dropdown for each choice starts from 20 with an empty spy, so exactly one signal
        // is expected each time.
        ItemLimitDropdown dropdown(20);
        QSignalSpy spy(&dropdown, &ItemLimitDropdown::limitChanged);
        QComboBox* combo = dropdown.comboBox();
        // findText() matches the whole text by default, so "10" does not stop at "100" or "100" at
        // "10".
        const int index = combo->findText(c.text);
        ASSERT_GE(index, 0) << c.text;
        // Emitted by hand because QComboBox sends activated only for a user's choice, not when the
        // index is set from code.
        emit combo->activated(index);
        ASSERT_EQ(spy.count(), 1) << c.text;
        // The signal carries an optional, so "All" arrives as an empty one and not as a special
        // number.
        EXPECT_EQ(spy.first().first().value<std::optional<int>>(), c.handed) << c.text;
        EXPECT_EQ(dropdown.limit(), c.handed);
    }
}

TEST(ItemLimitProxyModelTest, CapsTheRowsAModelShows) {
    CountingModel source(1000);
    ItemLimitProxyModel proxy;
    proxy.setSourceModel(&source);
    struct Case {
        ItemLimit limit;
        int rows;
    };
    // One proxy goes through the limits in turn, so it has to widen as well as narrow: 20 rows,
    // then 500, then the full 1000. A limit of 5000 cannot add rows beyond the source's 1000.
    for (const Case& c : {Case{20, 20}, Case{500, 500}, Case{std::nullopt, 1000}, Case{5000, 1000}}) {
        proxy.setLimit(c.limit);
        EXPECT_EQ(proxy.rowCount(), c.rows);
    }
}

TEST(ResponsiveDataViewTest, FormByDeviceTypeAndAvailableWidth) {
    struct Case {
        int rows;
        int window;
        int available;
        DataViewForm form;
    };
    // No rows gives the empty form at both wide and narrow sizes. A 1200 window gets the table
    // even with 600 available. Just below that, the available width decides: 900 still gives the
    // table, 899 gives cards.
    const Case cases[] = {
        {0, 1600, 1600, DataViewForm::empty}, {0, 500, 500, DataViewForm::empty},   {3, 1200, 600, DataViewForm::table},
        {3, 1199, 900, DataViewForm::table},  {3, 1000, 899, DataViewForm::cards},  {3, 768, 768, DataViewForm::cards},
        {3, 767, 767, DataViewForm::cards},   {3, 1000, 1000, DataViewForm::table},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResponsiveDataView::formFor(c.rows, c.window, c.available), c.form)
            << c.rows << " rows, window " << c.window << ", available " << c.available;
}

TEST(ResponsiveDataViewTest, EmptyListShowsTheEmptyStateOrNothingNeverTheTable) {
    CountingModel model(0);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* bare = new ResponsiveDataView(&model);
    // The last argument is the widget to show when there are no rows; the other view gets none.
    auto* withEmpty = new ResponsiveDataView(&model, nullptr, nullptr, new EmptyState("No sales", "Nothing yet."));
    layout->addWidget(bare);
    layout->addWidget(withEmpty);
    showAt(window, {1400, 800});
    EXPECT_EQ(bare->form(), DataViewForm::empty);
    // With no rows and no empty state the view asks for no space, so it leaves no gap in the
    // surrounding layout.
    EXPECT_EQ(bare->sizeHint(), QSize(0, 0));
    EXPECT_FALSE(bare->table()->isVisible());
    EXPECT_TRUE(withEmpty->emptyState()->isVisible());
    EXPECT_FALSE(withEmpty->table()->isVisible());

    // Both views share this model, so one reset has to move both from empty to the table.
    model.setRows(4);
    QCoreApplication::processEvents();
    EXPECT_EQ(bare->form(), DataViewForm::table);
    EXPECT_TRUE(withEmpty->table()->isVisible());
}

TEST(ResponsiveDataViewTest, TabletWindowUsesTheWidthOfferedToTheView) {
    CountingModel model(5);
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    // Margins and spacing are zeroed so that they take nothing from the widths under test.
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* narrow = new ResponsiveDataView(&model);
    // At 850 the view is under the 900 needed for a table, although its window is 1000 wide. The
    // stretching spacer takes the other 150.
    narrow->setFixedWidth(850);
    auto* spacer = new QWidget;
    row->addWidget(narrow);
    row->addWidget(spacer, 1);
    showAt(window, {1000, 800});
    EXPECT_EQ(narrow->form(), DataViewForm::cards);
    EXPECT_TRUE(narrow->cards()->isVisible());

    // The same window width with the view filling it offers 1000, which is enough for the table.
    QWidget full;
    auto* fullLayout = new QVBoxLayout(&full);
    fullLayout->setContentsMargins(0, 0, 0, 0);
    auto* wide = new ResponsiveDataView(&model);
    fullLayout->addWidget(wide);
    showAt(full, {1000, 800});
    EXPECT_EQ(wide->form(), DataViewForm::table);
}

TEST(MobileCardListTest, TenThousandRecordsWithoutAWidgetPerRow) {
    CountingModel model(10000);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* view = new ResponsiveDataView(&model);
    layout->addWidget(view);
    showAt(window, {400, 800});
    ASSERT_EQ(view->form(), DataViewForm::cards);
    MobileCardList* cards = view->cards();
    EXPECT_EQ(cards->model()->rowCount(), 10000);
    // The bound leaves room for the views' own helper widgets, yet even one widget for every
    // hundred records would exceed it.
    EXPECT_LT(window.findChildren<QWidget*>().size(), 60) << "cards are painted by a delegate";
    const int cardHeight = cards->sizeHintForRow(0);
    // The row height includes the gap between cards, so a card with any content must be taller
    // than the gap alone.
    EXPECT_GT(cardHeight, CardDelegate::kGap);
    EXPECT_EQ(cards->cardsHeight(), 10000 * cardHeight);
    // The last record has a valid rectangle although it lies far below the 800-pixel window, so
    // its position is known without scrolling there.
    EXPECT_TRUE(cards->visualRect(model.index(9999, 0)).isValid());
}

TEST(MobileCardListTest, FitToContentsMakesItExactlyAsTallAsItsCards) {
    CountingModel model(3);
    MobileCardList list;
    list.setModel(&model);
    list.setFitToContents(true);
    const int cardHeight = list.sizeHintForRow(0);
    // The frame is counted twice, for the top and bottom edges; leaving it out would cut into the
    // cards.
    EXPECT_EQ(list.height(), 3 * cardHeight + 2 * list.frameWidth());
    model.setRows(5);
    // No events are processed after the reset, so the new height has to be in place as soon as
    // setRows() returns.
    EXPECT_EQ(list.height(), 5 * cardHeight + 2 * list.frameWidth());
    EXPECT_EQ(list.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST(NumericKeypadTest, KeysInOrderReportTheirTexts) {
    NumericKeypad keypad;
    EXPECT_EQ(NumericKeypad::keys(), (QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", ".", "0", "<"}));
    QSignalSpy spy(&keypad, &NumericKeypad::keyPressed);
    for (const QString& key : NumericKeypad::keys()) {
        // Buttons are looked up by the object name derived from their key, so keys such as "." and
        // "<" need usable names too.
        QPushButton* button = keypad.findChild<QPushButton*>(NumericKeypad::objectNameForKey(key));
        ASSERT_NE(button, nullptr) << key.toStdString();
        button->click();
    }
    QStringList pressed;
    for (const auto& args : spy) pressed.append(args.first().toString());
    // Equality holds only if each click reported its own key once and in order.
    EXPECT_EQ(pressed, NumericKeypad::keys());
}

TEST(NumericKeypadTest, KeyShapeFollowsTheCompactFlag) {
    struct Case {
        bool compact;
        qreal ratio;
    };
    for (const Case& c : {Case{true, 2.1}, Case{false, 1.45}}) {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* keypad = new NumericKeypad(c.compact);
        layout->addWidget(keypad);
        // The stretch takes the height left over in the 700-pixel window, so the keypad can keep
        // the height that fits its width.
        layout->addStretch(1);
        showAt(window, {320, 700});
        QPushButton* one = keypad->keyButton("1");
        QPushButton* two = keypad->keyButton("2");
        QPushButton* four = keypad->keyButton("4");
        // The tolerance allows for rounding, since widths and heights are whole pixels and rarely
        // give the exact ratio.
        EXPECT_NEAR(qreal(one->width()) / one->height(), c.ratio, 0.08) << c.compact;
        // QRect::right() is the last pixel inside the rectangle, hence the extra 1. A key at x 0
        // and 100 wide has right() 99, so a neighbour at 106 leaves a gap of 6.
        EXPECT_EQ(two->x() - one->geometry().right() - 1, NumericKeypad::kSpacing);
        EXPECT_EQ(four->y() - one->geometry().bottom() - 1, NumericKeypad::kSpacing);
        EXPECT_EQ(keypad->height(), keypad->heightForWidth(320)) << "exactly as tall as its rows";
        // "<" is in the last row, so its lower edge must meet the keypad's: no spacing is left
        // under it.
        EXPECT_EQ(keypad->keyButton("<")->geometry().bottom() + 1, keypad->height());
    }
}

TEST(AppTextFieldTest, NamesValidationAndCallbacks) {
    AppTextFieldOptions options;
    options.hint = "e.g. 12.50";
    options.keyboard = KeyboardType::decimal;
    // An empty result means valid; other text is the error to show. Trimming makes a value of only
    // spaces count as missing.
    options.validator = [](const QString& t) {
        return t.trimmed().isEmpty() ? QStringLiteral("Price is required") : QString();
    };
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    auto* price = new AppTextField("Selling Price", options);
    // The lambda is called on the spot to build options for this one field. Three lines make it
    // use a multi-line editor, so lineEdit() is null below.
    auto* notes = new AppTextField("Notes", [] {
        AppTextFieldOptions o;
        o.maxLines = 3;
        return o;
    }());
    layout->addWidget(price);
    layout->addWidget(notes);

    // Names come from the label: "Selling Price" becomes sellingPrice, with "Field" for the whole
    // widget and "Input" for its editor.
    EXPECT_EQ(price->objectName(), "sellingPriceField");
    ASSERT_NE(price->lineEdit(), nullptr);
    EXPECT_EQ(price->lineEdit()->objectName(), "sellingPriceInput");
    EXPECT_EQ(price->lineEdit()->placeholderText(), "e.g. 12.50");
    EXPECT_EQ(notes->lineEdit(), nullptr);
    EXPECT_NE(notes->textEdit(), nullptr);

    // The price is still empty, so the form fails and the message lands on that field. Notes has
    // no validator and does not hold the form back.
    EXPECT_FALSE(validateFields(&form));
    EXPECT_EQ(price->errorText(), "Price is required");
    QSignalSpy changed(price, &AppTextField::textChanged);
    QSignalSpy submitted(price, &AppTextField::submitted);
    price->lineEdit()->setText("12.50");
    // Emitted directly in place of a key press; the field must pass it on as submitted with the
    // current text.
    emit price->lineEdit()->returnPressed();
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(submitted.count(), 1);
    EXPECT_EQ(submitted.first().first().toString(), "12.50");
    // Validating again has to clear the earlier message as well as return true.
    EXPECT_TRUE(validateFields(&form));
    EXPECT_TRUE(price->errorText().isEmpty());
}

TEST(AppTextFieldTest, ObscureAndReadOnly) {
    AppTextFieldOptions options;
    options.obscureText = true;
    options.readOnly = true;
    options.prefixIcon = "lock";
    AppTextField pin("PIN", options);
    EXPECT_EQ(pin.lineEdit()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(pin.lineEdit()->isReadOnly());
    EXPECT_NE(pin.findChild<QWidget*>("pinPrefixIcon"), nullptr);
    EXPECT_EQ(pin.objectName(), "pinField");
    EXPECT_EQ(AppTextField::nameFromLabel("Product Image"), "productImageField");
    // Only the first word is lowered, as "PIN" to "pin" above. Later words keep their capitals or
    // gain a first one, and the brackets are dropped, so "TIN (optional)" becomes "TINOptional".
    EXPECT_EQ(AppTextField::nameFromLabel("Customer TIN (optional)"), "customerTINOptionalField");
}
