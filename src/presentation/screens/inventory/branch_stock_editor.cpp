/*
 * Asks how one stocked item is spread over the branches and passes the answer to a callback. Each
 * assignment map becomes a draft with a checkbox and two text fields; on Apply the drafts are
 * collected again with the texts as typed, and the rules in branch_stock_editor turn them into
 * rows or an error message. The editor keeps those rows as its answer, and the handler of the
 * panel's finished signal reads them from there. When a resource is edited through
 * ModuleBranchInventoryService, the callback also saves the rows and reports the new total.
 */
#include "presentation/screens/inventory/branch_stock_editor.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>
#include <variant>

#include "presentation/screens/inventory/inventory_ui.h"
#include "services/module_branch_inventory_service.h"
#include "utils/shown_text.h"
#include "widgets/app_button.h"
#include "widgets/text_style.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/keyboard_action_scope.h"
#include "widgets/modal_panel.h"
#include "widgets/switch_button.h"
#include "widgets/theme_context.h"
#include "widgets/literal_text.h"

namespace qpos {

namespace {

// Used both as the dialog's width and as the limit below which the fields stack, so changing it
// moves the two together.
constexpr int kWidth = 620;
constexpr int kMessageMs = 4000;

}  // namespace

BranchStockEditor::BranchStockEditor(const QList<QVariantMap>& assignments, const QString& title, const QString& unit,
                                     bool compact, QWidget* parent)
    : QWidget(parent), unit_(unit) {
    setObjectName(QStringLiteral("branchStockEditor"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 18, 20, 18);
    outer->setSpacing(12);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("branchStockTitle"));
    setTextStyle(heading, TextStyle::titleLarge, 700);
    outer->addWidget(heading);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 8, 0);
    v->setSpacing(12);
    scroll->setWidget(content);

    auto* allRow = new QHBoxLayout;
    auto* allText = new QVBoxLayout;
    auto* allTitle = new QLabel(QStringLiteral("Available in all branches"), content);
    setTextStyle(allTitle, TextStyle::bodyMedium, 600);
    auto* allSub = new QLabel(QStringLiteral("Each branch keeps a separate physical stock quantity."), content);
    allSub->setWordWrap(true);
    setTextStyle(allSub, TextStyle::bodyMedium, 400, TextTone::muted);
    allText->addWidget(allTitle);
    allText->addWidget(allSub);
    allRow->addLayout(allText, 1);
    all_ = new SwitchButton(content);
    all_->setObjectName(QStringLiteral("branchStockAllBranches"));
    allRow->addWidget(all_, 0, Qt::AlignVCenter);
    v->addLayout(allRow);

    const QString unitText = QStringLiteral(" (") + unit + QLatin1Char(')');
    for (int i = 0; i < assignments.size(); ++i) {
        Row row{branch_stock_editor::draftFrom(assignments.at(i)), nullptr, nullptr, nullptr};
        auto* block = new QWidget(content);
        block->setObjectName(QStringLiteral("branchStockRow%1").arg(i));
        auto* grid = new QGridLayout(block);
        grid->setContentsMargins(0, 4, 0, 4);
        grid->setHorizontalSpacing(12);
        grid->setVerticalSpacing(6);
        row.box = new QCheckBox(block);
        setLiteralText(row.box, branch_stock_editor::branchTitle(row.draft));
        row.box->setObjectName(QStringLiteral("branchStockSelect%1").arg(i));
        row.quantity = new AppTextField(
            QStringLiteral("Stock") + unitText,
            {.keyboard = KeyboardType::decimal, .name = QStringLiteral("branchStockQuantity%1Field").arg(i)}, block);
        row.quantity->setText(row.draft.quantityText);
        row.low = new AppTextField(
            QStringLiteral("Low alert") + unitText,
            {.keyboard = KeyboardType::decimal, .name = QStringLiteral("branchStockLow%1Field").arg(i)}, block);
        row.low->setText(row.draft.lowStockText);
        if (compact) {
            grid->addWidget(row.box, 0, 0);
            grid->addWidget(row.quantity, 1, 0);
            grid->addWidget(row.low, 2, 0);
        } else {
            grid->addWidget(row.box, 0, 0, Qt::AlignVCenter);
            grid->addWidget(row.quantity, 0, 1);
            grid->addWidget(row.low, 0, 2);
            grid->setColumnStretch(0, 3);
            grid->setColumnStretch(1, 2);
            grid->setColumnStretch(2, 2);
        }
        rows_.append(row);
        v->addWidget(block);
        // The handler holds the row's index, so rows_ must keep its order and size after
        // construction.
        connect(row.box, &QCheckBox::toggled, this, [this, i](bool on) { setSelected(i, on); });
    }
    v->addStretch(1);
    outer->addWidget(scroll, 1);

    for (int i = 0; i < rows_.size(); ++i) {
        // With the signal blocked, setSelected does not run, so the fields are enabled by hand. An
        // unselected row needs this anyway: its box starts unchecked, and setChecked(false) would
        // emit nothing.
        QSignalBlocker block(rows_[i].box);
        rows_[i].box->setChecked(rows_[i].draft.selected);
        rows_[i].quantity->setEnabled(rows_[i].draft.selected);
        rows_[i].low->setEnabled(rows_[i].draft.selected);
    }
    all_->setCheckable(true);
    all_->setChecked(branch_stock_editor::allSelected(drafts()));
    // On selects every branch; off only clears the switch.
    connect(all_, &QAbstractButton::clicked, this, [this](bool on) {
        if (!on) return;
        // Each box that changes emits toggled, and setSelected then enables its fields; with three
        // branches and one checked, that happens twice. setChecked does not emit clicked, so
        // updating the switch from code cannot start this loop.
        for (int i = 0; i < rows_.size(); ++i) rows_[i].box->setChecked(true);
    });

    cancel_ = new AppButton(AppButton::Role::text, QStringLiteral("branchStockCancel"), QStringLiteral("Cancel"));
    apply_ = new AppButton(AppButton::Role::filled, QStringLiteral("branchStockApply"),
                           QStringLiteral("Apply Branch Stock"));
    outer->addLayout(inventory_ui::buttonRow(cancel_, apply_));
    connect(cancel_, &QPushButton::clicked, this, &BranchStockEditor::cancel);
    connect(apply_, &QPushButton::clicked, this, [this] { apply(); });
}

// Keeps the draft's flag, the two fields and the switch in step after one box changes. Disabled
// fields keep their text, so ticking the branch again brings back what was typed.
void BranchStockEditor::setSelected(int i, bool on) {
    rows_[i].draft.selected = on;
    rows_[i].quantity->setEnabled(on);
    rows_[i].low->setEnabled(on);
    QSignalBlocker block(all_);
    // Derived from the rows again, which also replaces the state of a switch the user turned off
    // while the boxes stayed checked.
    all_->setChecked(branch_stock_editor::allSelected(drafts()));
}

// The drafts in rows_ hold a live selected flag but only the texts they were opened with, so the
// typed texts are copied over them here. Read the form through this method, not through rows_.
QList<branch_stock_editor::Draft> BranchStockEditor::drafts() const {
    QList<branch_stock_editor::Draft> out;
    for (const Row& r : rows_) {
        branch_stock_editor::Draft d = r.draft;
        d.quantityText = r.quantity->text();
        d.lowStockText = r.low->text();
        out.append(d);
    }
    return out;
}

// The rules return either a message or the rows. On a message the typed values stay for
// correction. Without a panel the rows are still stored and returned.
std::optional<QList<QVariantMap>> BranchStockEditor::apply() {
    const auto result = branch_stock_editor::apply(drafts(), unit_);
    if (const auto* message = std::get_if<QString>(&result)) {
        AppMessenger::showSnackBar(*message, SnackBarStyle::Normal, kMessageMs);
        return std::nullopt;
    }
    // Must come before accept(): the finished handler reads answer() and treats an empty one as a
    // cancel.
    answer_ = std::get<QList<QVariantMap>>(result);
    if (panel_) panel_->accept();
    return answer_;
}

void BranchStockEditor::cancel() {
    answer_.reset();
    if (panel_) panel_->reject();
}

ModalPanel* showBranchStockEditor(QWidget* host, const QList<QVariantMap>& assignments, const QString& title,
                                  const QString& unit, std::function<void(BranchStockAnswer)> done,
                                  SettingsViewModel* settings) {
    if (auto quick = branch_stock_editor::answerWithoutDialog(assignments)) {
        if (done) done(std::move(quick));
        return nullptr;
    }
    const QWidget* window = host ? host->window() : nullptr;
    // Without a host there is no width to measure and the column layout is used. A window 619 wide
    // stacks the fields, one of 620 does not.
    const bool compact = window && window->width() < kWidth;
    auto* editor = new BranchStockEditor(assignments, title, unit, compact);
    // The callbacks below may run after the editor is gone. The guard is then null: the key
    // actions do nothing and the finished handler reports no answer.
    QPointer<BranchStockEditor> guard(editor);
    auto* scope = new KeyboardActionScope(
        editor, settings,
        [guard] {
            if (guard) guard->apply();
        },
        [guard] {
            if (guard) guard->cancel();
        });
    ModalPanel* panel = inventory_ui::openDialog(host, scope, QStringLiteral("branchStockDialog"), kWidth);
    editor->setPanel(panel);
    QObject::connect(panel, &ModalPanel::finished, panel, [guard, done](int result) {
        if (!done) return;
        // Both are required: an accepted result and an answer from a living editor. Anything else
        // reaches the caller as a cancel.
        if (result == ModalPanel::Accepted && guard && guard->answer())
            done(guard->answer());
        else
            done(std::nullopt);
    });
    return panel;
}

ModalPanel* editModuleBranchStock(QWidget* host, ModuleBranchInventoryService& stock, const QString& resourceType,
                                  const QString& resourceId, const QString& unit, double currentStock,
                                  double lowStockLevel, std::function<void(double total)> saved,
                                  SettingsViewModel* settings) {
    QList<QVariantMap> assignments;
    try {
        // Id comes before type and the low level before the stock here, while total() below takes
        // the type first. Each pair shares a C++ type, so swapped arguments would still compile.
        assignments = stock.assignments(resourceId, resourceType, lowStockLevel, currentStock);
    } catch (const std::exception& e) {
        AppMessenger::showMessage(shownErrorText(e), true);
        return nullptr;
    }
    const QString title = resourceType == ModuleBranchInventoryService::kLaundrySupply
                              ? branch_stock_editor::kLaundrySupplyTitle
                              : branch_stock_editor::kIngredientTitle;
    // The callback can run long after this function has returned, so the service must outlive the
    // dialog; the type and id are captured as copies.
    ModuleBranchInventoryService* service = &stock;
    return showBranchStockEditor(
        host, assignments, title, unit,
        [service, resourceType, resourceId, saved](BranchStockAnswer answer) {
            if (!answer) return;
            try {
                // The save comes first so that the total covers the new rows. If either call
                // throws, `saved` is not called and the message is shown instead.
                service->saveAssignments(*answer, resourceId, resourceType);
                const double total = service->total(resourceType, resourceId);
                if (saved) saved(total);
            } catch (const std::exception& e) {
                AppMessenger::showMessage(shownErrorText(e), true);
            }
        },
        settings);
}

}  // namespace qpos
