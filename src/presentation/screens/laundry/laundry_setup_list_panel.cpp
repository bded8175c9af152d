/*
 * Runs the card shared by the laundry set-up lists. Each change of the view model leads to
 * rebuild(), which asks the subclass for its rows, hands them to the row list and switches between
 * list and empty state. Taps and menu requests come back from the list as row numbers and reach
 * the subclass only after a check of the user's right. Dialogs opened from a list go out through
 * openPanel() with the panel as host.
 */
#include "presentation/screens/laundry/laundry_setup_list_panel.h"

#include <QMenu>
#include <QVBoxLayout>

#include "presentation/screens/laundry/laundry_setup_parts.h"
#include "viewmodels/laundry_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/modal_panel.h"
#include "widgets/section_card.h"
#include "widgets/state_views.h"

namespace qpos {

namespace ui = laundry_setup_ui;

LaundrySetupListPanel::LaundrySetupListPanel(LaundryViewModel& model, SettingsViewModel* settings, Texts texts,
                                             QWidget* parent)
    : QWidget(parent), model_(model), settings_(settings), texts_(std::move(texts)) {
    // The parameter was moved into texts_ above, so names and labels are read from the member from
    // here on.
    setObjectName(texts_.name);
    auto* body = new QWidget(this);
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    list_ = new ui::RowList(texts_.listName, body);
    empty_ = new EmptyState(texts_.emptyTitle, texts_.emptyText, "inbox", nullptr, body);
    empty_->setObjectName(texts_.emptyName);
    v->addWidget(list_, 1);
    v->addWidget(empty_);
    add_ = new AppButton(AppButton::Role::text, texts_.addName, texts_.addLabel, "plus");
    auto* card = new SectionCard(texts_.cardTitle, body, add_, false, true, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
    connect(add_, &QPushButton::clicked, this, [this] { openAdd(); });
    connect(list_, &ui::RowList::rowTapped, this, [this](int row) {
        // The list reports taps whatever the user's right, so the right is checked at the moment
        // of the tap.
        if (canManage()) tapRow(row);
    });
    connect(list_, &ui::RowList::menuRequested, this, &LaundrySetupListPanel::showRowMenu);
    // No first rebuild() here: readRows() is pure virtual and cannot reach the subclass while this
    // constructor runs.
    connect(&model_, &LaundryViewModel::changed, this, &LaundrySetupListPanel::rebuild);
}

bool LaundrySetupListPanel::canManage() const { return model_.canManageLaundrySetup(); }

bool LaundrySetupListPanel::mayActOn(int row) const { return canManage() && row >= 0 && row < shownRows_; }

void LaundrySetupListPanel::rebuild() {
    QList<ui::Row> rows = readRows();
    // Counted before the rows are moved away below; mayActOn() uses this count as its upper bound.
    shownRows_ = int(rows.size());
    const bool manage = canManage();
    list_->setRows(std::move(rows), manage, texts_.menuTip);
    list_->setVisible(shownRows_ > 0);
    empty_->setVisible(shownRows_ == 0);
    add_->setVisible(manage);
}

void LaundrySetupListPanel::showRowMenu(int row, const QPoint& globalPos) {
    if (!mayActOn(row)) return;
    auto* menu = new QMenu(this);
    menu->setObjectName(texts_.menuName);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The entries are temporary and popup() returns at once, so each action keeps its own copy of
    // run and the row number.
    for (const MenuEntry& e : menuEntries())
        menu->addAction(e.label, this, [row, run = e.run] { run(row); })->setObjectName(e.name);
    menu->popup(globalPos);
}

ModalPanel* LaundrySetupListPanel::openPanel(QWidget* dialog, const QString& name, int width,
                                             std::function<void()> save, std::function<void()> cancel) {
    return ui::openDialog(this, dialog, name, width, settings_, std::move(save), std::move(cancel));
}

}  // namespace qpos
