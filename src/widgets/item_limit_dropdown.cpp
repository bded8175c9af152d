/*
 * Turns a row limit into option texts and keys, a filter that passes the first top-level rows of a
 * model, and a selector to choose the limit. The selector stores each option's key as item data; a
 * user's choice is read back from that key and kept in current_, and the list is rebuilt before
 * limitChanged goes out. The filter and the selector are not connected here, so their owner passes
 * the limit on.
 */
#include "widgets/item_limit_dropdown.h"

#include "widgets/glyph_combo_box.h"

#include <algorithm>

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

#include "utils/app_theme.h"
#include "widgets/icons.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace {

const int kStandardLimits[] = {10, 20, 50, 100, 500};

}  // namespace

QString itemLimitText(ItemLimit limit) { return limit ? QString::number(*limit) : QStringLiteral("All"); }

QString itemLimitKey(ItemLimit limit) { return limit ? QString::number(*limit) : QStringLiteral("all"); }

ItemLimit itemLimitFromKey(const QString& key) {
    if (key == QStringLiteral("all")) return std::nullopt;
    bool ok = false;
    const int n = key.toInt(&ok);
    return ok ? ItemLimit(n) : ItemLimit(20);
}

// A current limit of 30 gives 30, 10, 20, 50, 100, 500, all; 20 is already listed and gives just
// the five and all.
QList<ItemLimit> itemLimitOptions(ItemLimit current) {
    QList<ItemLimit> options;
    if (current &&
        std::find(std::begin(kStandardLimits), std::end(kStandardLimits), *current) == std::end(kStandardLimits))
        options.append(current);
    for (int n : kStandardLimits) options.append(n);
    options.append(std::nullopt);
    return options;
}

ItemLimitProxyModel::ItemLimitProxyModel(QObject* parent) : QSortFilterProxyModel(parent) {}

void ItemLimitProxyModel::setLimit(ItemLimit limit) {
    if (limit == limit_) return;
    limit_ = limit;
    invalidateFilter();
}

// Counts by position in the source, so sorting this proxy reorders the passing rows without
// changing which ones pass: a limit of 20 admits source rows 0 to 19. Rows under a parent are not
// capped.
bool ItemLimitProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (sourceParent.isValid()) return true;
    return !limit_ || sourceRow < *limit_;
}

ItemLimitDropdown::ItemLimitDropdown(ItemLimit current, bool compact, const QString& label, QWidget* parent)
    : QWidget(parent), current_(current), compact_(compact), dark_(isDarkTheme()) {
    setObjectName(QStringLiteral("itemLimitDropdown"));
    setFixedWidth(compact_ ? 96 : 132);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    caption_ = new QLabel(label, this);
    caption_->setObjectName(QStringLiteral("itemLimitLabel"));
    v->addWidget(caption_);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    if (!compact_) {
        icon_ = new IconLabel("format-list-numbers", 18, this);
        row->addWidget(icon_);
    }
    combo_ = new GlyphComboBox(this);
    combo_->setObjectName(QStringLiteral("itemLimitCombo"));
    combo_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(combo_, 1);
    v->addLayout(row);
    rebuild();
    // Qt emits activated only for a user's choice, so the changes rebuild makes to the box do not
    // come back here. current_ is set before the signal so that a slot reading limit() sees the
    // new value.
    connect(combo_, &QComboBox::activated, this, [this](int index) {
        const QString key = combo_->itemData(index).toString();
        const ItemLimit next = itemLimitFromKey(key);
        current_ = next;
        rebuild();
        emit limitChanged(next);
    });
    applyColors();
    onThemeChanged(this, [this](bool dark) {
        dark_ = dark;
        applyColors();
    });
}

// Does not emit limitChanged; only a user's choice does.
void ItemLimitDropdown::setLimit(ItemLimit limit) {
    current_ = limit;
    rebuild();
}

// The options depend on current_, so they are built anew: a limit such as 30 is offered only while
// it is the current one.
void ItemLimitDropdown::rebuild() {
    combo_->clear();
    int selected = -1;
    const QString currentKey = itemLimitKey(current_);
    for (const ItemLimit& option : itemLimitOptions(current_)) {
        const QString key = itemLimitKey(option);
        combo_->addItem(itemLimitText(option), key);
        if (key == currentKey && selected < 0) selected = combo_->count() - 1;
    }
    combo_->setCurrentIndex(selected);
}

QStringList ItemLimitDropdown::optionTexts() const {
    QStringList out;
    for (int i = 0; i < combo_->count(); ++i) out.append(combo_->itemText(i));
    return out;
}

QString ItemLimitDropdown::selectedText() const { return combo_->currentText(); }

void ItemLimitDropdown::applyColors() {
    const ColorTokens& t = AppTheme::tokens(dark_);
    setTextStyle(caption_, TextStyle::bodySmall, 600, TextTone::muted);
    // The box's shape comes from the application sheet, by its name.
    static_cast<GlyphComboBox*>(combo_)->setMarkColor(mutedText(t));
    // Polishing again makes the style apply its rules to the box afresh.
    combo_->style()->unpolish(combo_);
    combo_->style()->polish(combo_);
}


}  // namespace qpos
