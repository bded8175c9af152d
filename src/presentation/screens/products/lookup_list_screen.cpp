/*
 * Shows the shop's categories or brands as a grid of cards, with adding, renaming and deleting,
 * and one class serves both kinds. The kind picks the wording and which ProductViewModel calls are
 * made. The grid is a plain copy of the view model's list: rebuild() throws the cards away and
 * makes them again on every `changed` signal and every resize. Edits go from the dialog or a
 * card's menu through saveName() and deleteEntry(), which return an error text or an empty string,
 * and the calling handler shows it.
 */
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "presentation/screens/products/product_list_screen.h"
#include "utils/app_error.h"
#include "utils/shown_text.h"
#include "viewmodels/product_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/app_messenger.h"
#include "widgets/modal_panel.h"
#include "widgets/page_scaffold.h"
#include "widgets/text_style.h"

namespace qpos {

namespace {

// One record's card: a tap opens its edit dialog.
class LookupCard : public QFrame {
public:
    // `tapped` may be empty, in which case a tap does nothing. The layout is left open for the
    // owner to append to: rebuild() adds the menu button below the stretch, which pushes it to the
    // bottom of the card.
    LookupCard(const QString& glyph, const QString& name, std::function<void()> tapped, QWidget* parent)
        : QFrame(parent), tapped_(std::move(tapped)) {
        setObjectName(QStringLiteral("lookupCard"));
        setFrameShape(QFrame::StyledPanel);
        setFixedHeight(130);
        setCursor(Qt::PointingHandCursor);
        auto* layout = new QVBoxLayout(this);
        auto* icon = new QLabel(glyph, this);
        QFont f = icon->font();
        f = scaledFont(f, 2);
        icon->setFont(f);
        auto* label = new QLabel(name, this);
        label->setObjectName(QStringLiteral("lookupCardName"));
        label->setWordWrap(true);
        QFont b = label->font();
        b.setBold(true);
        label->setFont(b);
        for (QLabel* l : {icon, label}) l->setAlignment(Qt::AlignCenter);
        layout->addWidget(icon);
        layout->addWidget(label);
        layout->addStretch(1);
    }

protected:
    // Reached for releases on the card and on its two labels, which pass mouse events up to their
    // parent. A left click on the menu button is taken by that button, so opening the menu does
    // not open the edit dialog as well.
    void mouseReleaseEvent(QMouseEvent*) override {
        if (tapped_) tapped_();
    }

private:
    std::function<void()> tapped_;
};

// Filled by position in wordsFor(), so the order of these fields must match both lists there. All
// are QString, so a swapped pair would still compile and show the wrong text.
struct Words {
    QString title, add, empty, edit, field, required, failure, menuTip, glyph, deleteTitle;
};

Words wordsFor(LookupListScreen::Kind kind) {
    if (kind == LookupListScreen::Kind::categories)
        return {"Categories",
                "Add Category",
                "No categories yet. Add your first category.",
                "Edit Category",
                "Category Name",
                "Category name is required.",
                "Unable to save category: ",
                "Category actions",
                "▤",
                "Delete category?"};
    return {"Brands",
            "Add Brand",
            "No brands yet. Add your first brand.",
            "Edit Brand",
            "Brand Name",
            "Brand name is required.",
            "Unable to save brand: ",
            "Brand actions",
            "⌂",
            "Delete brand?"};
}

}  // namespace

// `products` is kept by reference and must outlive the screen. The hooks are moved in, and
// deleteEntry() asks its question through them.
LookupListScreen::LookupListScreen(Kind kind, ProductViewModel& products, ProductListHooks hooks, QWidget* parent)
    : QWidget(parent), kind_(kind), products_(products), hooks_(std::move(hooks)) {
    const Words w = wordsFor(kind_);
    setObjectName(kind_ == Kind::categories ? QStringLiteral("categoryListScreen") : QStringLiteral("brandListScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page = new PageScaffold(w.title, true, this);
    outer->addWidget(page);
    auto* plus = new QPushButton(QStringLiteral("+"), page);
    plus->setObjectName(QStringLiteral("lookupAddIconButton"));
    plus->setToolTip(w.add);
    page->appBar()->actions()->addWidget(plus);
    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget(scroll);
    auto* layout = new QVBoxLayout(inner);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    auto* add = new QPushButton(QStringLiteral("+ ") + w.add, inner);
    add->setObjectName(QStringLiteral("lookupAddButton"));
    add->setProperty("filled", true);
    layout->addWidget(add, 0, Qt::AlignLeft);
    empty_ = new QLabel(w.empty, inner);
    empty_->setObjectName(QStringLiteral("lookupEmptyCard"));
    layout->addWidget(empty_);
    grid_ = new QWidget(inner);
    // Installed on grid_ without being kept; rebuild() gets it back with a static_cast, so grid_
    // must keep a QGridLayout.
    new QGridLayout(grid_);
    layout->addWidget(grid_);
    layout->addStretch(1);
    scroll->setWidget(inner);
    page->body()->addWidget(scroll, 1);
    // The "+" in the app bar and the button above the grid do the same: an empty id and name make
    // the dialog an "Add" one.
    for (QPushButton* b : {plus, add}) connect(b, &QPushButton::clicked, this, [this] { openDialog({}, {}); });
    connect(&products_, &ProductViewModel::changed, this, [this] { rebuild(); });
    // The first fill comes last, because rebuild() needs both empty_ and grid_.
    rebuild();
}

// Returns an empty string on success, otherwise the text to show. The name is trimmed before the
// check and before saving: "  Snacks " is saved as "Snacks", and "   " is refused with the
// required text without reaching the view model. An empty id, as the add buttons give, is passed
// on as it is.
QString LookupListScreen::saveName(const QString& id, const QString& typed) {
    const Words w = wordsFor(kind_);
    const QString name = typed.trimmed();
    if (name.isEmpty()) return w.required;
    try {
        if (kind_ == Kind::categories)
            products_.saveCategory(Category{.id = id, .name = name});
        else
            products_.saveBrand(Brand{.id = id, .name = name});
    } catch (const std::exception& e) {
        return w.failure + shownErrorText(e);
    }
    return {};
}

// An empty result means either deleted or not confirmed, so the caller stays silent in both cases.
// The answer is the index of the pressed button, 1 being "Delete"; any other value leaves the
// record alone. With no `ask` hook nothing is deleted, since nobody could confirm it.
QString LookupListScreen::deleteEntry(const QString& id, const QString& name) {
    const Words w = wordsFor(kind_);
    // Deleting asks first.
    if (!hooks_.ask || hooks_.ask(w.deleteTitle, QStringLiteral("Delete \"%1\"?").arg(name),
                                  {QStringLiteral("Cancel"), QStringLiteral("Delete")}) != 1)
        return {};
    try {
        if (kind_ == Kind::categories)
            products_.deleteCategory(id);
        else
            products_.deleteBrand(id);
    } catch (const std::exception& e) {
        return QStringLiteral("Unable to delete: ") + shownErrorText(e);
    }
    return {};
}

void LookupListScreen::rebuild() {
    const Words w = wordsFor(kind_);
    // Both kinds are reduced to id and name pairs, so the rest of the method need not know which
    // one it draws.
    QList<std::pair<QString, QString>> entries;
    if (kind_ == Kind::categories)
        for (const Category& c : products_.categories()) entries << std::pair{c.id, c.name};
    else
        for (const Brand& b : products_.brands()) entries << std::pair{b.id, b.name};
    auto* grid = static_cast<QGridLayout*>(grid_->layout());
    // takeAt() only detaches an item from the layout. The card and the layout item are separate
    // objects and both have to be deleted, or the old cards would stay on screen under the new
    // ones.
    while (QLayoutItem* item = grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    grid->setSpacing(12);
    empty_->setVisible(entries.isEmpty());
    grid_->setVisible(!entries.isEmpty());
    // 32 is the left and right margin of 16 set in the constructor. The floor of 1 keeps the width
    // positive while the screen is still narrower than its margins.
    const int columns = product_list_rules::lookupGridColumns(qMax(width() - 32, 1));
    // A grid layout remembers the stretch of columns no longer used. Going from three columns to
    // two sets columns 0 and 1 to 1 and clears 2 and 3, so the cards fill the row instead of
    // leaving an empty strip.
    for (int c = 0; c < 4; ++c) grid->setColumnStretch(c, c < columns ? 1 : 0);
    for (int c = 0; c < 4; ++c) grid->setColumnMinimumWidth(c, 0);
    for (int i = 0; i < entries.size(); ++i) {
        const auto [id, name] = entries.at(i);
        // The id and name are captured by value, because `entries` is gone by the time the card is
        // tapped.
        auto* card = new LookupCard(
            w.glyph, name, [this, id, name] { openDialog(id, name); }, grid_);
        auto* menu = new QPushButton(QStringLiteral("⋮"), card);
        menu->setObjectName(QStringLiteral("lookupCardMenu"));
        menu->setToolTip(w.menuTip);
        menu->setFixedSize(28, 28);
        card->layout()->addWidget(menu);
        card->layout()->setAlignment(menu, Qt::AlignHCenter);
        // exec() blocks until the menu closes and returns null when it is dismissed, which matches
        // neither action. The menu opens at the button's lower left corner.
        connect(menu, &QPushButton::clicked, this, [this, id, name, menu] {
            QMenu m(this);
            QAction* edit = m.addAction(QStringLiteral("Edit"));
            QAction* del = m.addAction(QStringLiteral("Delete"));
            QAction* chosen = m.exec(menu->mapToGlobal(QPoint(0, menu->height())));
            if (chosen == edit) openDialog(id, name);
            if (chosen == del)
                if (const QString problem = deleteEntry(id, name); !problem.isEmpty())
                    AppMessenger::showMessage(problem, true);
        });
        // Row by row: with three columns, entry 5 goes to row 1, column 2.
        grid->addWidget(card, i / columns, i % columns);
    }
}

// The column count depends on the width, so the grid is laid out anew at each size.
void LookupListScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    rebuild();
}

// Serves adding and editing: only the title and the initial text differ, and the id is handed
// unchanged to saveName().
void LookupListScreen::openDialog(const QString& id, const QString& name) {
    const Words w = wordsFor(kind_);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("lookupDialog"));
    auto* layout = new QVBoxLayout(content);
    auto* title = new QLabel(id.isEmpty() && name.isEmpty() ? w.add : w.edit, content);
    QFont f = title->font();
    f.setBold(true);
    f = scaledFont(f, 1.2);
    title->setFont(f);
    layout->addWidget(title);
    layout->addWidget(new QLabel(w.field, content));
    auto* field = new QLineEdit(name, content);
    field->setObjectName(QStringLiteral("lookupNameField"));
    layout->addWidget(field);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    // One primary action: "Save" filled, "Cancel" a text button beside it.
    auto* cancel = new AppButton(AppButton::Role::text, QStringLiteral("lookupCancelButton"), QStringLiteral("Cancel"),
                                 nullptr, content);
    auto* save = new AppButton(AppButton::Role::filled, QStringLiteral("lookupSaveButton"), QStringLiteral("Save"),
                               nullptr, content);
    actions->addWidget(cancel);
    actions->addWidget(save);
    layout->addLayout(actions);
    auto* panel = new ModalPanel(this, content, ModalPanel::Placement::centredDialog);
    panel->setContentWidth(420);
    panel->open();
    field->setFocus();
    connect(cancel, &QPushButton::clicked, panel, &ModalPanel::reject);
    QPointer<ModalPanel> guard(panel);
    // A refused or failed save leaves the dialog open with the typed text, so the user can correct
    // it and try again. The guard covers a panel that was closed or destroyed while the save was
    // running.
    connect(save, &QPushButton::clicked, content, [this, id, field, guard] {
        const QString problem = saveName(id, field->text());
        if (!problem.isEmpty()) return AppMessenger::showMessage(problem, true);
        if (guard && !guard->isClosed()) guard->accept();
    });
    // Return in the name field saves, as "Save" does.
    connect(field, &QLineEdit::returnPressed, save, &QPushButton::click);
}

}  // namespace qpos
