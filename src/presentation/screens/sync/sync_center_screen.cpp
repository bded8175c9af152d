/*
 * Shows how far the terminal's records have been synced and offers buttons to sync, retry, filter
 * and clear. load() reads a snapshot from the offline service into members, and rebuild() creates
 * the whole page content anew from these members and lets the scroll area delete the old one.
 * Filters, log page and page size are kept in members too, so they outlive each rebuild. Since a
 * rebuild deletes the very button that was clicked, clicks inside the content are put off to the
 * next turn of the event loop. Changes reported by the backend or host sync take the same deferred
 * way.
 */
#include "presentation/screens/sync/sync_center_screen.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

#include "presentation/screens/einvoice/compliance_screen_parts.h"
#include "services/offline_compliance_service.h"
#include "utils/app_error.h"
#include "utils/app_theme.h"
#include "utils/responsive.h"
#include "viewmodels/backend_sync_viewmodel.h"
#include "viewmodels/sync_center_rules.h"
#include "widgets/app_button.h"
#include "widgets/app_messenger.h"
#include "widgets/chip_row.h"
#include "widgets/elided_label.h"
#include "widgets/icons.h"
#include "widgets/state_views.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace parts = compliance_parts;
namespace rules = sync_center;

namespace {

// Made without a parent; the layout it is added to adopts it, so the result has to be placed
// straight away.
QLabel* trailingText(const QString& text, const QString& objectName) {
    auto* l = themedLabel(text, TextStyle::bodySmall, 600, true, nullptr);
    l->setObjectName(objectName);
    return l;
}

// One tile per row: icon, bold title on one line, the text under it in full
// (it may hold a second line), the trailing text at the end.
QWidget* tileList(const QList<rules::Tile>& tiles, const QString& prefix, QWidget* parent) {
    auto* list = new QWidget(parent);
    auto* v = new QVBoxLayout(list);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    int i = 0;
    for (const rules::Tile& t : tiles) {
        auto* tile = new QWidget(list);
        // Names are built from the prefix and a position that restarts at 0 in each list:
        // "syncLogTile0" is the first row shown, with "syncLogTile0Icon" inside it.
        tile->setObjectName(prefix + QString::number(i));
        auto* h = new QHBoxLayout(tile);
        h->setContentsMargins(0, 6, 0, 6);
        h->setSpacing(12);
        // The icon label keeps the icon font under the application sheet.
        auto* glyph = new IconLabel(t.icon, 22, tile);
        glyph->setObjectName(prefix + QStringLiteral("%1Icon").arg(i));
        glyph->setTone(TextTone::primary);
        h->addWidget(glyph, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new ElidedLabel(t.title, 1, tile);
        title->setObjectName(prefix + QStringLiteral("%1Title").arg(i));
        setTextStyle(title, TextStyle::bodyMedium, 700);
        texts->addWidget(title);
        auto* detail = themedLabel(t.subtitle, TextStyle::bodySmall, 400, true, tile);
        detail->setWordWrap(true);
        texts->addWidget(detail);
        // The text column takes all spare width, which pushes the trailing text to the end of the
        // row.
        h->addLayout(texts, 1);
        if (!t.trailing.isEmpty())
            h->addWidget(trailingText(t.trailing, prefix + QStringLiteral("%1Trailing").arg(i)), 0, Qt::AlignVCenter);
        v->addWidget(tile);
        ++i;
    }
    return list;
}

}  // namespace

SyncCenterScreen::SyncCenterScreen(Dependencies deps, QWidget* parent)
    : PageScaffold(QStringLiteral("Sync Center"), true, parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("syncCenterScreen"));
    // Filled in when the caller gave none, so clearLogs can call it without a check.
    if (!deps_.confirm) {
        deps_.confirm = [](QWidget* host, const QString& text, std::function<void()> yes) {
            parts::confirm(host, QStringLiteral("Clear Sync Logs"), text, QStringLiteral("Cancel"),
                           QStringLiteral("Clear"), QStringLiteral("syncClearLogsDialog"), std::move(yes));
        };
    }
    refresh_ = new QToolButton(appBar());
    refresh_->setObjectName(QStringLiteral("syncCenterRefreshButton"));
    refresh_->setProperty("iconFont", true);
    refresh_->setText(iconText("refresh"));
    refresh_->setToolTip(QStringLiteral("Refresh"));
    appBar()->actions()->addWidget(refresh_);
    // This button sits in the app bar, outside the content that rebuild replaces, so it may call
    // load directly.
    connect(refresh_, &QToolButton::clicked, this, &SyncCenterScreen::load);

    // The padding belongs to the scrolled content and is set in rebuild, so the scroll area itself
    // reaches the edges of the page.
    body()->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("syncCenterScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body()->addWidget(scroll_);
    if (deps_.sync)
        connect(deps_.sync, &BackendSyncViewModel::changed, this, [this] { later(&SyncCenterScreen::rebuild); });
    // Host sync needs both send callbacks; with either one absent no PosHostSync is created and
    // the "Sync Host" button is left out.
    if (deps_.hostSync.sendSales && deps_.hostSync.sendShifts) {
        hostSync_ = new PosHostSync(deps_.hostSync, this);
        connect(hostSync_, &PosHostSync::changed, this, [this] { later(&SyncCenterScreen::rebuild); });
        // Each run's message goes to the message bar; the screen then shows
        // where the terminal stands after it.
        connect(hostSync_, &PosHostSync::message, this, [this](const QString& text) {
            AppMessenger::showMessage(text);
            later(&SyncCenterScreen::load);
        });
    }
    // Fills the scroll area at once, which needs scroll_ to exist already. The first read of the
    // records waits until the constructor has returned to the event loop.
    rebuild();
    QTimer::singleShot(0, this, &SyncCenterScreen::load);
}

// Runs a step once the current signal handler has returned; called directly, rebuild would delete
// the sender in the middle of its own click. The timer is bound to this screen and is dropped with
// it. Several calls are not merged: each one runs its step.
void SyncCenterScreen::later(void (SyncCenterScreen::*step)()) { QTimer::singleShot(0, this, step); }

void SyncCenterScreen::resizeEvent(QResizeEvent* event) {
    PageScaffold::resizeEvent(event);
    const bool phone = Responsive::isMobile(event->size().width());
    // The sections choose vertical or horizontal layouts while they are built, so the content is
    // renewed when the width crosses the phone limit, not on each resize.
    if (phone != phone_) {
        phone_ = phone;
        rebuild();
    }
}

// Runs from start to end without returning to the event loop. It clears the previous error first,
// so an error set just before calling it would be lost.
void SyncCenterScreen::load() {
    loading_ = true;
    loadError_.clear();
    rebuild();
    try {
        // A missing service takes the same path as a failing read and ends in the error view with
        // its retry button.
        if (!deps_.offline) throw AppError::state(QStringLiteral("The sync records are not available."));
        const bool online = deps_.sync && deps_.sync->isOnline();
        const bool syncing = deps_.sync && deps_.sync->isSyncing();
        // The two defaults differ: without a callback the terminal counts as not joined, but
        // backend sync counts as on.
        const bool joined = deps_.joinedToHost && deps_.joinedToHost();
        const bool backendOn = !deps_.backendSync || deps_.backendSync();
        QVariantMap summary = deps_.offline->dashboardSummary(online, syncing).toMap();
        // A joined terminal's own link is with its host; the backend's queue
        // is its business only while backend sync is on.
        QList<QVariantMap> queue = !joined || backendOn ? deps_.offline->queue(queueFilter_) : QList<QVariantMap>();
        QList<QVariantMap> conflicts = deps_.offline->conflicts();
        QList<QVariantMap> logs = deps_.offline->logs();
        // Entries that do not concern a joined terminal are dropped first, then the user's filter
        // applies; the page count and the pager work on what is left.
        if (joined) logs = rules::joinedTerminalLogs(logs, backendOn);
        logs = rules::filteredLogs(logs, logFilter_);
        // A terminal that is not joined gets an empty link and waiting list, so values from an
        // earlier host do not linger.
        HostLinkSummary link = joined ? deps_.offline->hostLink() : HostLinkSummary{};
        QList<QVariantMap> waiting = joined ? deps_.offline->waitingForHost() : QList<QVariantMap>();
        // The members change only after all reads have succeeded. If one throws, the former
        // snapshot stays whole and no section can mix old and new records.
        summary_ = std::move(summary);
        queue_ = std::move(queue);
        conflicts_ = std::move(conflicts);
        logs_ = std::move(logs);
        joined_ = joined;
        backendOn_ = backendOn;
        link_ = std::move(link);
        waiting_ = std::move(waiting);
        // The list may be shorter than at the last load, so the page is fitted to the new row
        // count before logSection slices by it.
        logPage_ = rules::clampedPage(logPage_, int(logs_.size()), logPageSize_);
    } catch (const std::exception& e) {
        loadError_ = errorText(e);
    }
    // Reached after success and failure alike; rebuild tests loading_ first and would otherwise
    // show the loading view instead of the result.
    loading_ = false;
    rebuild();
}

// Works in three steps: the offline service handles the failed records, a backend sync is started,
// and the screen loads again once that sync has finished.
void SyncCenterScreen::retryAll() {
    if (!deps_.offline) return;
    try {
        deps_.offline->retryFailed();
    } catch (const std::exception& e) {
        // Rebuilds instead of loading, because load() clears loadError_ and the message would not
        // be seen.
        loadError_ = errorText(e);
        rebuild();
        return;
    }
    // With no backend view model there is nothing to start, so the changed records are simply read
    // again.
    if (!deps_.sync) return load();
    QPointer<SyncCenterScreen> self(this);
    // The continuation is bound to this screen and runs on its thread, which allows it to touch
    // widgets.
    deps_.sync->syncNow(true).then(this, [self] {
        if (self) self->load();
    });
}

void SyncCenterScreen::clearLogs() {
    // The filter is fixed when the question is asked. The logs deleted are then those the question
    // named, even if logFilter_ changes before the answer.
    const QString filter = logFilter_;
    QPointer<SyncCenterScreen> self(this);
    deps_.confirm(this, rules::clearLogsQuestion(filter), [self, filter] {
        // The answer may come after the screen has been destroyed, so the pointer is tested before
        // any member is used.
        if (!self || !self->deps_.offline) return;
        try {
            self->deps_.offline->clearSyncLogs(filter);
        } catch (const std::exception& e) {
            self->loadError_ = errorText(e);
        }
        // The page number counted rows that may be gone, so the list starts from its first page
        // again.
        self->logPage_ = 0;
        self->load();
    });
}

// Only starts the run. Its outcome arrives through the message signal connected in the
// constructor, which shows the text and loads the screen again.
void SyncCenterScreen::syncHost() {
    if (!hostSync_) return;
    if (!hostSync_->isHostClient()) {
        AppMessenger::showMessage(QStringLiteral("This terminal is not joined to a local host."));
        return;
    }
    hostSync_->sync(true);
}

QWidget* SyncCenterScreen::banner(QWidget* parent) {
    const bool online = deps_.sync && deps_.sync->isOnline();
    const QString status = deps_.sync ? deps_.sync->statusText() : QString();
    // The host's figures replace the backend's only if the terminal is joined and backend sync is
    // off. A joined terminal with backend sync on still gets the backend banner.
    const bool hostBanner = joined_ && !backendOn_;
    const bool hostSyncing = hostSync_ && hostSync_->isSyncing();
    const QString mode = hostBanner ? rules::hostBannerMode(link_, hostSyncing) : rules::bannerMode(summary_, online);
    // Any mode other than "online" and "syncing" is shown in the error tone.
    const TextTone tint = mode == QLatin1String("online")    ? TextTone::success
                          : mode == QLatin1String("syncing") ? TextTone::warning
                                                             : TextTone::error;
    auto* box = new QWidget(parent);
    // Beside the cards on wide layouts, above them on phones.
    auto* h = phone_ ? static_cast<QBoxLayout*>(new QVBoxLayout(box)) : new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(phone_ ? 8 : 16);
    auto* icon = new IconLabel("cloud-sync", 36, box);
    icon->setObjectName(QStringLiteral("syncBannerIcon"));
    setTextTone(icon, tint);
    h->addWidget(icon, 0, Qt::AlignTop | Qt::AlignLeft);
    QList<QWidget*> cards;
    int i = 0;
    // Mode, status, queue, failed, conflicts, last sync (a joined terminal:
    // mode, status, sales and shifts to send, refused, conflicts, last Sync
    // Host): the status and the time need room; on phones two cards share a
    // row, and the status and the time take a row each.
    static const QList<int> backendWidths = {150, 300, 150, 120, 120, 230};
    // Widths are matched to the values by position, so a card added to the values needs its width
    // at the same place here.
    static const QList<int> hostWidths = {150, 300, 130, 130, 110, 110, 250};
    const QList<int>& widths = hostBanner ? hostWidths : backendWidths;
    // With 6 widths the last card is number 5, with 7 it is number 6. It marks the time card as
    // wide, which holds while the values and widths have equal length.
    const int last = int(widths.size()) - 1;
    // The page padding, the gap between the two and room for the scroll bar.
    const int phoneWidth = std::max(120, (width() - 2 * 12 - 12 - 20) / 2);
    const auto values =
        hostBanner ? rules::hostBannerValues(link_, hostSyncing) : rules::bannerValues(summary_, online, status);
    for (const auto& [caption, value] : values) {
        const bool wide = i == 1 || i == last;
        // A wide card covers two cards and the gap between them: with 152 that is 2 * 152 + 12 =
        // 316.
        const int phoneCard = wide ? 2 * phoneWidth + 12 : phoneWidth;
        cards << parts::statusCard(caption, value, phone_ ? phoneCard : widths.value(i, 120), false,
                                   QStringLiteral("syncBanner%1").arg(i), nullptr);
        ++i;
    }
    h->addWidget(parts::cardStrip(cards, false, box), 1);
    return box;
}

// Builds up to four controls, depending on the link: "Sync Host" for a joined terminal, and the
// queue filter, "Sync Now" and "Retry Failed" wherever the backend plays a part.
QWidget* SyncCenterScreen::controls(QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* box = phone_ ? static_cast<QBoxLayout*>(new QVBoxLayout(row)) : new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(12);
    if (joined_ && hostSync_) {
        const rules::SyncButton state = rules::syncHostButton(hostSync_->isSyncing());
        auto* button = new AppButton(AppButton::Role::filled, QStringLiteral("syncHostButton"), state.text,
                                     state.busy ? "timer-sand" : "sync", row);
        button->setEnabled(state.enabled);
        connect(button, &QPushButton::clicked, this, [this] { later(&SyncCenterScreen::syncHost); });
        box->addWidget(button);
    }
    // With backend sync off there is no queue to filter or send, so the row ends after the host
    // button; the stretch keeps that button from filling it.
    if (joined_ && !backendOn_) {
        box->addStretch(1);
        return row;
    }
    auto* chips = new ChipRow(ChipRow::fromLabels(rules::queueFilterLabels()), QStringLiteral("syncQueueFilter"), row);
    // The chip index is used as an index into queueFilters(), so the labels and the filters must
    // keep the same order.
    chips->setSelectedIndex(int(rules::queueFilters().indexOf(queueFilter_)));
    connect(chips, &ChipRow::chipClicked, this, [this](int index) {
        queueFilter_ = rules::queueFilters().value(index);
        // A full load is needed here because the queue is read from the service by this filter,
        // not narrowed in memory.
        later(&SyncCenterScreen::load);
    });
    box->addWidget(chips, 1);
    const rules::SyncButton state = rules::syncButton(deps_.sync && deps_.sync->isSyncing());
    // On a joined terminal this button is only outlined, which leaves the filled style to "Sync
    // Host".
    auto* syncNow = new AppButton(joined_ ? AppButton::Role::outlined : AppButton::Role::filled,
                                  QStringLiteral("syncNowButton"), state.text,
                                  state.busy ? "timer-sand" : "sync", row);
    syncNow->setEnabled(state.enabled && deps_.sync);
    connect(syncNow, &QPushButton::clicked, this, [this] {
        QTimer::singleShot(0, this, [this] {
            // Tested again when the deferred step runs, as the button's enabled state reflects the
            // moment it was built.
            if (!deps_.sync) return;
            QPointer<SyncCenterScreen> self(this);
            deps_.sync->syncNow(true).then(this, [self] {
                if (!self || !self->deps_.sync) return;
                // A standalone terminal has nothing to send: said, not silent.
                const QString status = self->deps_.sync->statusText();
                // The notice depends on the status after the run; an empty notice means there is
                // nothing to tell and no message appears.
                const QString notice =
                    rules::syncNowNotice(status == QLatin1String(BackendSyncViewModel::kStandalone),
                                         status == QLatin1String(BackendSyncViewModel::kNoEndpoint));
                if (!notice.isEmpty()) AppMessenger::showMessage(notice);
            });
        });
    });
    box->addWidget(syncNow);
    auto* retry = new AppButton(AppButton::Role::outlined, QStringLiteral("syncRetryFailedButton"),
                                QStringLiteral("Retry Failed"), "refresh", row);
    // Judged by the summary of the last successful load, so it changes when the records are read
    // again.
    retry->setEnabled(rules::retryEnabled(summary_));
    connect(retry, &QPushButton::clicked, this, [this] { later(&SyncCenterScreen::retryAll); });
    box->addWidget(retry);
    return row;
}

// Shows one page of the logs already held in memory. Changing the page or its size therefore needs
// only a rebuild, while changing the filter needs a load, because logs_ contains just the filtered
// entries.
QWidget* SyncCenterScreen::logSection(QWidget* parent) {
    auto* content = new QWidget(parent);
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);

    auto* toolbar = new QWidget(content);
    auto* bar = phone_ ? static_cast<QBoxLayout*>(new QVBoxLayout(toolbar)) : new QHBoxLayout(toolbar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(12);
    auto* filter = new ChipRow(ChipRow::fromLabels(rules::logFilterLabels()), QStringLiteral("syncLogFilter"), toolbar);
    filter->setSelectedIndex(int(rules::logFilters().indexOf(logFilter_)));
    connect(filter, &ChipRow::chipClicked, this, [this](int index) {
        logFilter_ = rules::logFilters().value(index);
        // A page number from the old filter has no meaning in the new list, so it goes back to the
        // first page.
        logPage_ = 0;
        later(&SyncCenterScreen::load);
    });
    bar->addWidget(filter, 1);
    auto* size = new QComboBox(toolbar);
    size->setObjectName(QStringLiteral("syncLogPageSize"));
    for (int n : rules::pageSizes()) size->addItem(QString::number(n), n);
    size->setCurrentIndex(int(rules::pageSizes().indexOf(logPageSize_)));
    // activated is emitted for a choice by the user, not for setCurrentIndex, so restoring the
    // selection during a rebuild cannot start another rebuild.
    connect(size, &QComboBox::activated, this, [this, size](int index) {
        logPageSize_ = size->itemData(index).toInt();
        logPage_ = 0;
        later(&SyncCenterScreen::rebuild);
    });
    bar->addWidget(size);
    auto* clear = new AppButton(AppButton::Role::text, QStringLiteral("syncClearLogsButton"),
                                QStringLiteral("Clear Logs"), "delete", toolbar);
    // Follows the filtered list: when the chosen filter matches nothing the button is disabled,
    // even if other logs exist.
    clear->setEnabled(!logs_.isEmpty());
    connect(clear, &QPushButton::clicked, this, [this] { later(&SyncCenterScreen::clearLogs); });
    bar->addWidget(clear);
    v->addWidget(toolbar);

    // Returns before the pager is made, so an empty list has no page buttons, while the toolbar
    // stays and the filter can be changed back.
    if (logs_.isEmpty()) {
        auto* empty = new EmptyState(QStringLiteral("No sync logs yet"),
                                     QStringLiteral("Automatic and manual sync attempts will appear here."),
                                     "clipboard-check", nullptr, content);
        empty->setObjectName(QStringLiteral("syncLogsEmpty"));
        v->addWidget(empty);
        return content;
    }
    const int rows = int(logs_.size());
    // `shown` is a number of rows, not an end position: first 20 and shown 5 list the rows 20 to
    // 24.
    const auto [first, shown] = rules::visibleRange(logPage_, rows, logPageSize_);
    QList<rules::Tile> tiles;
    for (int i = first; i < first + shown; ++i) tiles << rules::logTile(logs_.at(i));
    v->addWidget(tileList(tiles, QStringLiteral("syncLogTile"), content));

    auto* pager = new QWidget(content);
    pager->setObjectName(QStringLiteral("syncLogPager"));
    auto* p = new QHBoxLayout(pager);
    p->setContentsMargins(0, 0, 0, 0);
    p->addStretch(1);
    auto* previous = new AppButton(AppButton::Role::text, QStringLiteral("syncLogPrevious"), QStringLiteral("Previous"),
                                   "chevron-left", pager);
    // The click lowers logPage_ without a check of its own, so the button has to be disabled on
    // the first page; "Next" depends on its enabled state in the same way at the other end.
    previous->setEnabled(rules::previousEnabled(logPage_));
    connect(previous, &QPushButton::clicked, this, [this] {
        --logPage_;
        later(&SyncCenterScreen::rebuild);
    });
    auto* text = themedLabel(rules::pagerText(logPage_, rows, logPageSize_), TextStyle::bodyMedium, 600, false, pager);
    text->setObjectName(QStringLiteral("syncLogPagerText"));
    auto* next = new AppButton(AppButton::Role::text, QStringLiteral("syncLogNext"), QStringLiteral("Next"),
                               "chevron-right", pager);
    next->setEnabled(rules::nextEnabled(logPage_, rows, logPageSize_));
    connect(next, &QPushButton::clicked, this, [this] {
        ++logPage_;
        later(&SyncCenterScreen::rebuild);
    });
    p->addWidget(previous);
    p->addWidget(text);
    p->addWidget(next);
    v->addWidget(pager);
    return content;
}

// Called by rebuild for a joined terminal only, the case in which load() fills link_.
QWidget* SyncCenterScreen::hostSection(QWidget* parent) {
    auto* text = themedLabel(rules::hostLinkText(link_), TextStyle::bodyMedium, 400, false, parent);
    text->setObjectName(QStringLiteral("syncHostLink"));
    text->setWordWrap(true);
    return text;
}

// Gives either an empty state or a tile list, under different object names, so the two cases can
// be told apart by name.
QWidget* SyncCenterScreen::waitingSection(QWidget* parent) {
    if (waiting_.isEmpty()) {
        auto* empty = new EmptyState(QStringLiteral("Everything is on the host"),
                                     QStringLiteral("This terminal's sales and shifts appear here until Sync Host "
                                                    "has taken them to the host."),
                                     "check-circle", nullptr, parent);
        empty->setObjectName(QStringLiteral("syncWaitingEmpty"));
        return empty;
    }
    QList<rules::Tile> tiles;
    for (const QVariantMap& row : waiting_) tiles << rules::waitingTile(row);
    QWidget* list = tileList(tiles, QStringLiteral("syncWaitingTile"), parent);
    list->setObjectName(QStringLiteral("syncWaitingList"));
    return list;
}

// Banner and controls are built in each state, so the user can still sync or change the filter
// while an error is shown. Below them loading goes before an error, and an error before the record
// sections.
void SyncCenterScreen::rebuild() {
    // Read before the content is replaced, so that a refresh in the background does not throw the
    // reader back to the top.
    const int keep = scroll_->verticalScrollBar()->value();
    // Has no parent until setWidget takes it over at the end; until then the old content stays in
    // place.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("syncCenterContent"));
    auto* v = new QVBoxLayout(content);
    const int pad = phone_ ? 12 : 24;
    v->setContentsMargins(pad, pad, pad, pad);
    v->setSpacing(16);
    v->addWidget(banner(content));
    v->addWidget(controls(content));

    if (loading_) {
        auto* loading = new LoadingView(QStringLiteral("Loading sync center..."), content);
        loading->setObjectName(QStringLiteral("syncCenterLoading"));
        v->addWidget(loading);
    } else if (!loadError_.isEmpty()) {
        // Made without a parent and passed to the EmptyState, which shows it under the message.
        auto* retry = new QPushButton(QStringLiteral("Retry"));
        retry->setObjectName(QStringLiteral("syncCenterRetryLoad"));
        connect(retry, &QPushButton::clicked, this, [this] { later(&SyncCenterScreen::load); });
        auto* error =
            new EmptyState(QStringLiteral("Sync center could not be loaded"), loadError_, "alert", retry, content);
        error->setObjectName(QStringLiteral("syncCenterError"));
        v->addWidget(error);
    } else {
        if (joined_) {
            v->addWidget(parts::panelCard(QStringLiteral("Local Host"), {}, nullptr, hostSection(content), content));
            v->addWidget(
                parts::panelCard(QStringLiteral("Waiting for the Host"), {}, nullptr, waitingSection(content), content));
        }
        QList<rules::Tile> queue;
        for (const QVariantMap& r : queue_) queue << rules::queueTile(r);
        QWidget* queueBody = queue.isEmpty() ? static_cast<QWidget*>(new EmptyState(
                                                   QStringLiteral("No queued records"),
                                                   QStringLiteral("Sales, payments, invoices, inventory, and audit "
                                                                  "records will appear here while waiting for sync."),
                                                   "cloud-upload", nullptr, content))
                                             : tileList(queue, QStringLiteral("syncQueueTile"), content);
        queueBody->setObjectName(queue.isEmpty() ? QStringLiteral("syncQueueEmpty") : QStringLiteral("syncQueueList"));
        // The body was created as a child of the content, so it must either go into a card or be
        // deleted; a child outside any layout would be drawn over the top left corner of the page.
        if (!joined_ || backendOn_)
            v->addWidget(parts::panelCard(QStringLiteral("Offline Queue"), {}, nullptr, queueBody, content));
        else
            delete queueBody;

        QList<rules::Tile> conflicts;
        for (const QVariantMap& r : conflicts_) conflicts << rules::conflictTile(r);
        QWidget* conflictBody =
            conflicts.isEmpty()
                ? static_cast<QWidget*>(
                      new EmptyState(QStringLiteral("No conflicts detected"),
                                     QStringLiteral("Duplicate invoices or corrupt local records will be listed here."),
                                     "alert", nullptr, content))
                : tileList(conflicts, QStringLiteral("syncConflictTile"), content);
        conflictBody->setObjectName(conflicts.isEmpty() ? QStringLiteral("syncConflictsEmpty")
                                                        : QStringLiteral("syncConflictList"));
        v->addWidget(parts::panelCard(QStringLiteral("Sync Conflicts"), {}, nullptr, conflictBody, content));
        v->addWidget(parts::panelCard(QStringLiteral("Sync Logs"), {}, nullptr, logSection(content), content));
    }
    // Keeps the sections at the top when they are shorter than the visible area.
    v->addStretch(1);
    scroll_->setWidget(content);  // deletes the previous content
    // setValue limits the number to the scroll bar's range, so a position beyond a shorter page
    // ends at its bottom.
    scroll_->verticalScrollBar()->setValue(keep);
}

}  // namespace qpos
