/*
 * Shows cash drawer events in a list under four count cards, with a search and an action filter.
 * load() is the one way data comes in: the constructor, Enter in the search, a chosen action,
 * Refresh and the list area's retry all lead to it. It asks for the filtered rows and the
 * unfiltered counts, then sets the cards and rebuilds the list model in the order of the rows.
 */
#include "presentation/screens/shifts/cash_drawer_logs_screen.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

#include "utils/log_categories.h"
#include "viewmodels/shift_screen_rules.h"
#include "widgets/app_button.h"
#include "widgets/app_card.h"
#include "widgets/page_scaffold.h"
#include "widgets/search_field.h"
#include "widgets/wrap_layout.h"

namespace qpos {

using namespace shift_rules;

CashDrawerLogsScreen::CashDrawerLogsScreen(Dependencies deps, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("cashDrawerLogsScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page = new PageScaffold(QStringLiteral("Cash Drawer Logs"), true, this);
    page->body()->setContentsMargins(16, 16, 16, 16);
    page->body()->setSpacing(12);
    outer->addWidget(page);

    auto* counts = new QWidget(page);
    auto* countWrap = new WrapLayout(12, 12, counts);
    countWrap->setContentsMargins(0, 0, 0, 0);
    // The key ties a card to its number: load() looks it up in the summary, countShown() finds the
    // card by it, and it ends the object name, as in drawerCount_alerts.
    struct Card {
        const char* title;
        const char* key;
        const char* icon;
    };
    for (const Card& c :
         {Card{"Today's Drawer Opens", "total_opens", "cash-multiple"},
          Card{"Manual Opens", "manual_opens", "hand-pointing-right"}, Card{"No Sale Opens", "no_sale_opens", "cash"},
          Card{"Drawer Alerts", "alerts", "alert-outline"}}) {
        auto* card = new KpiCard(QString::fromUtf8(c.title), QStringLiteral("0"), c.icon, {}, {}, counts);
        card->setObjectName(QStringLiteral("drawerCount_") + QString::fromLatin1(c.key));
        countWrap->addWidget(card);
        cards_ << qMakePair(QString::fromLatin1(c.key), card);
    }
    page->body()->addWidget(counts);

    auto* filters = new QWidget(page);
    auto* wrap = new WrapLayout(8, 8, filters);
    wrap->setContentsMargins(0, 0, 0, 0);
    search_ = new SearchField(QStringLiteral("Search user, terminal, reason, or status"), filters);
    search_->setObjectName(QStringLiteral("drawerLogsSearchField"));
    search_->setMinimumWidth(280);
    wrap->addWidget(search_);
    action_ = new QComboBox(filters);
    action_->setObjectName(QStringLiteral("drawerLogsActionFilter"));
    action_->setMinimumHeight(40);
    action_->setToolTip(QStringLiteral("Action"));
    // The label is what the user sees; the value travels as item data and is what load() passes to
    // history.
    for (const DrawerActionChoice& c : drawerActionChoices()) action_->addItem(c.label, c.value);
    wrap->addWidget(action_);
    auto* refresh = new AppButton(AppButton::Role::text, QStringLiteral("drawerLogsRefreshButton"),
                                  QStringLiteral("Refresh"), nullptr, filters);
    refresh->setProperty("variant", QStringLiteral("outlined"));
    wrap->addWidget(refresh);
    page->body()->addWidget(filters);
    // Typing alone loads nothing. The text takes effect on Enter, or with the next load started in
    // another way.
    connect(search_, &QLineEdit::returnPressed, this, &CashDrawerLogsScreen::load);
    // activated comes from the user's choice and not from code setting the index. It also fires
    // when the same action is picked again, which then reloads.
    connect(action_, &QComboBox::activated, this, [this] { load(); });
    connect(refresh, &QPushButton::clicked, this, &CashDrawerLogsScreen::load);

    model_ = new QStandardItemModel(this);
    list_ = new MobileCardList;
    list_->setObjectName(QStringLiteral("drawerLogsList"));
    list_->setCardDelegate(new shift_ui::TextCardDelegate(list_));
    list_->setModel(model_);
    area_ = new shift_ui::RecordListArea(list_, QStringLiteral("Loading cash drawer logs..."),
                                         QStringLiteral("No drawer events"),
                                         QStringLiteral("Cash drawer activity will appear here."), "cash-multiple");
    connect(area_, &shift_ui::RecordListArea::retryRequested, this, &CashDrawerLogsScreen::load);
    page->body()->addWidget(area_, 1);
    // Last, because load() uses the cards, both filters, the model and the list area without null
    // checks.
    load();
}

void CashDrawerLogsScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Two cards a row on a phone, so the counts never push the list away.
    const int cardWidth = width() < 600 ? qMax(140, (width() - 32 - 12) / 2) : 230;
    for (const auto& entry : cards_) entry.second->setFixedWidth(cardWidth);
}

// Reads the card itself, so it gives "0" until a load has set a count. An unknown key gives an
// empty string.
QString CashDrawerLogsScreen::countShown(const QString& key) const {
    for (const auto& [k, card] : cards_)
        if (k == key) return card->value();
    return {};
}

// Hands the work to the list area as a function whose result says whether there is nothing to
// show.
void CashDrawerLogsScreen::load() {
    area_->startLoad(
        [this] {
            // Thrown so that a missing callback reaches the area the same way as an exception from
            // a query.
            if (!deps_.history || !deps_.summary) throw std::runtime_error("no drawer log source");
            rows_ = deps_.history(action_->currentData().toString(), search_->text());
            // Takes no filter, so the counts do not follow the search. Both queries come before
            // the model is cleared: if either throws, the old items stay in the list.
            const QVariantMap summary = deps_.summary();
            for (const auto& [key, card] : cards_) card->setValue(QString::number(summaryCount(summary, key)));
            model_->clear();
            for (const QVariantMap& row : rows_) {
                const DrawerLogCard c = drawerLogCard(row);
                auto* item = new QStandardItem(c.title);
                item->setEditable(false);
                item->setData(c.subtitle, shift_ui::TextCardDelegate::SubtitleRole);
                item->setData(c.trailing, shift_ui::TextCardDelegate::TrailingRole);
                // Icon and tone both follow from success, so a failed opening differs in shape as
                // well as colour.
                item->setData(c.success ? QStringLiteral("lock-open") : QStringLiteral("alert-circle"),
                              shift_ui::TextCardDelegate::IconRole);
                item->setData(int(c.success ? StatusTone::success : StatusTone::error),
                              shift_ui::TextCardDelegate::IconToneRole);
                model_->appendRow(item);
            }
            return rows_.isEmpty();
        },
        QStringLiteral("Unable to load cash drawer logs."));
}

}  // namespace qpos
