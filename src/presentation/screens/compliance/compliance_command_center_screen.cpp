/*
 * Shows one compliance snapshot as a page of panels and keeps it fresh. A load fetches a snapshot
 * through a worker, manually or from the timer; a successful answer replaces snapshot_, and
 * rebuild() then throws away the panels and makes new ones from it. The search text, the user's
 * role and the window width also feed rebuild(), so a change of search or layout class redraws
 * from the held snapshot without a new fetch. Printing and exporting work on that same held
 * snapshot. The free functions at the top build the shared pieces: pills, record lines, panels and
 * detail tiles.
 */
#include "presentation/screens/compliance/compliance_command_center_screen.h"

#include <optional>

#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>

#include "presentation/screens/compliance/app_bar_icon_button.h"
#include "utils/app_error.h"
#include "utils/app_formatters.h"
#include "utils/responsive.h"
#include "utils/shown_text.h"
#include "utils/worker.h"
#include "viewmodels/command_center_rules.h"
#include "viewmodels/route_catalog.h"
#include "widgets/app_card.h"
#include "widgets/app_messenger.h"
#include "widgets/icons.h"
#include "widgets/page_scaffold.h"
#include "widgets/search_field.h"
#include "widgets/status_pill.h"
#include "widgets/surface.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace cc = command_center_rules;

namespace {

// Maps the rule module's tones to the widget tones. The switch has no default, so a compiler that
// checks enum switches can point out a newly added tone; muted leaves the switch and becomes
// neutral.
StatusTone statusTone(cc::Tone tone) {
    switch (tone) {
    case cc::Tone::green: return StatusTone::success;
    case cc::Tone::amber: return StatusTone::caution;
    case cc::Tone::red: return StatusTone::error;
    case cc::Tone::muted: break;
    }
    return StatusTone::neutral;
}

// Reads one column as text for display. A missing key, a null and a text of blanks give the
// fallback, while other values come back untrimmed. Calls can be nested to try a second column:
// field(r, "terminal_name", field(r, "terminal_id")) shows the name, else the id, else "-".
QString field(const QVariantMap& row, const char* key, const QString& fallback = QStringLiteral("-")) {
    const QVariant v = row.value(QLatin1String(key));
    return v.isNull() || !v.isValid() || v.toString().trimmed().isEmpty() ? fallback : v.toString();
}

QString money(const QVariant& v) { return AppFormatters::currency(v.toDouble()); }

// The object name is set before setSurface() is applied; keep that order when adding a new kind of
// card.
QFrame* card(QWidget* parent, const QString& name) {
    auto* f = new QFrame(parent);
    f->setObjectName(name);
    setSurface(f, Surface::card);
    return f;
}

// The status goes through shownValue() for its text, but the tone is the caller's choice. A pill
// may be created without a parent when it is handed to recordLine(), which adopts it.
QLabel* pill(const QString& status, StatusTone tone, QWidget* parent) {
    QLabel* l = statusPill(cc::shownValue(status), tone, parent);
    // Pills fill their grid cell (the alerts) up to the widest a status needs.
    l->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // This cap suits short status words. The alert chips carry whole messages and lift it again
    // after calling pill().
    l->setMaximumWidth(112);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// Overload for the rule module's tones, so callers can pass the result of cc::statusTone()
// directly; the StatusTone version is needed for tones such as primary that cc::Tone does not
// have.
QLabel* pill(const QString& status, cc::Tone tone, QWidget* parent) { return pill(status, statusTone(tone), parent); }

// A record line: icon badge, title over a two-line subtitle, a trailing widget.
QWidget* recordLine(const char* icon, const QString& title, const QString& subtitle, QWidget* trailing,
                    QWidget* parent) {
    // The row owns what it shows: badge and labels are created as its children, and a trailing
    // widget is taken over further down. Deleting the row therefore deletes its parts too.
    auto* row = new QFrame(parent);
    row->setObjectName(QStringLiteral("complianceRow"));
    setSurface(row, Surface::outlined);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(10, 8, 10, 8);
    auto* badge = new IconTile(icon, 36, 18, 18, row);
    badge->setTone(StatusTone::primary, 0.16);
    h->addWidget(badge, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(themedLabel(title, TextStyle::bodyLarge, 700, false, row));
    if (!subtitle.isEmpty()) {
        auto* sub = themedLabel(subtitle, TextStyle::bodySmall, 400, true, row);
        // Caps the subtitle at two text lines plus 2 pixels of slack: a line spacing of 15 gives
        // 32. Several callers put a newline in the subtitle to use both lines, so a third line, or
        // a first line that wraps, does not fit.
        sub->setMaximumHeight(sub->fontMetrics().lineSpacing() * 2 + 2);
        texts->addWidget(sub);
    }
    // The text column takes the spare width, which pushes the trailing widget to the right edge
    // and lines the widgets up from row to row.
    h->addLayout(texts, 1);
    if (trailing) {
        // Callers create the trailing widget without a parent because the row does not exist yet.
        // Adopting it here gives it an owner and keeps it from being a window of its own.
        trailing->setParent(row);
        h->addWidget(trailing, 0, Qt::AlignVCenter);
    }
    return row;
}

// An empty list is drawn as an ordinary record line, so a panel without rows keeps the same look
// and spacing as one with rows.
QWidget* emptyLine(const QString& title, const QString& subtitle, QWidget* parent) {
    return recordLine("inbox", title, subtitle, nullptr, parent);
}

// A full-width panel: icon and bold title above its content.
QFrame* panel(const char* icon, const QString& title, QWidget* parent, QVBoxLayout** content) {
    // The counter is shared by all screens in the process and is not reset, so the names are
    // unique but change with each rebuild. Don't look a panel up by a remembered number.
    static int serial = 0;
    auto* p = card(parent, QStringLiteral("compliancePanel%1").arg(++serial));
    auto* v = new QVBoxLayout(p);
    v->setContentsMargins(14, 12, 14, 12);
    // Keeps the content at the top when the panel is stretched, for example beside a taller
    // neighbour in a desktop row.
    v->setAlignment(Qt::AlignTop);
    auto* head = new QHBoxLayout;
    auto* i = new QLabel(iconText(icon), p);
    i->setFont(iconFont(20));
    head->addWidget(i);
    head->addWidget(themedLabel(title, TextStyle::titleMedium, 700, false, p), 1);
    v->addLayout(head);
    *content = v;
    return p;
}

// Each item is a label, its text and an optional tone; an item without a tone keeps the label's
// normal colour. The text passes through shownValue() here, so callers hand over the raw value.
QWidget* detailGrid(const QList<QPair<QString, QPair<QString, std::optional<StatusTone>>>>& items, bool twoPerRow,
                    QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* g = new QGridLayout(w);
    g->setContentsMargins(0, 0, 0, 0);
    g->setSpacing(8);
    int i = 0;
    for (const auto& [label, value] : items) {
        auto* tile = card(w, QStringLiteral("detailTile"));
        auto* v = new QVBoxLayout(tile);
        v->setContentsMargins(10, 8, 10, 8);
        v->addWidget(themedLabel(label, TextStyle::bodySmall, 700, true, tile));
        auto* val = themedLabel(cc::shownValue(value.first), TextStyle::bodyMedium, 700, false, tile);
        if (value.second) setTextTone(val, textTone(*value.second));
        v->addWidget(val);
        // With two per row, item 5 lands in row 2, column 1 (5 / 2 and 5 % 2). With one per row
        // the index itself is the row, so item 5 is in row 5, column 0.
        g->addWidget(tile, twoPerRow ? i / 2 : i, twoPerRow ? i % 2 : 0);
        ++i;
    }
    return w;
}

// Returns a layout without an owner. The caller must add it to sectionsLayout_, which takes it
// over; panels placed in it already have sections_ as their parent.
QBoxLayout* sideBySide(bool desktop) {
    return new QBoxLayout(desktop ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

}  // namespace

// Builds the frame that stays for the screen's lifetime: title bar actions, progress line, header
// controls and advisory. The data panels live under sections_ and are remade by rebuild(). The
// signal connections and the three calls at the end rely on widgets created before them, so new
// controls that rebuild() or load() touch must be made before those calls.
ComplianceCommandCenterScreen::ComplianceCommandCenterScreen(Dependencies deps, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)), timer_(new QTimer(this)) {
    setObjectName(QStringLiteral("complianceCommandCenterScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page = new PageScaffold(QStringLiteral("Compliance Center"), true, this);
    outer->addWidget(page);
    // Makes a title bar action and hands back the button. It captures the local page pointer by
    // reference, so it must not be kept beyond the constructor.
    auto tool = [&](const char* icon, const QString& tip, const char* name) {
        auto* b = appBarIconButton(icon, tip, QString::fromLatin1(name), page);
        page->appBar()->actions()->addWidget(b);
        return b;
    };
    // A long title gives way to the actions on a phone instead of widening the page.
    if (auto* title = page->appBar()->findChild<QLabel*>(QStringLiteral("appBarTitle"))) title->setMinimumWidth(1);
    refresh_ = tool("refresh", QStringLiteral("Refresh"), "complianceRefreshButton");
    connect(refresh_, &QAbstractButton::clicked, this, [this] { load(false); });
    print_ = tool("printer", QStringLiteral("Print Summary"), "compliancePrintButton");
    connect(print_, &QAbstractButton::clicked, this, [this] {
        // Nothing happens before a snapshot with content has arrived or when no print callback was
        // supplied. rebuild() disables the button for the empty case as well.
        if (snapshot_.isEmpty() || !deps_.print) return;
        deps_.print(snapshot_);
    });
    auto* exportButton = tool("export", QStringLiteral("Export"), "complianceExportButton");
    auto* menu = new QMenu(exportButton);
    menu->setObjectName(QStringLiteral("complianceExportMenu"));
    menu->addAction(QStringLiteral("Export PDF"), this, [this] { exportAs(CommandCenterExportFormat::pdf); });
    menu->addAction(QStringLiteral("Export Excel"), this, [this] { exportAs(CommandCenterExportFormat::excel); });
    menu->addAction(QStringLiteral("Export CSV"), this, [this] { exportAs(CommandCenterExportFormat::csv); });
    exportButton->setMenu(menu);

    progress_ = new QProgressBar(page);
    progress_->setObjectName(QStringLiteral("complianceProgress"));
    // An equal minimum and maximum turn the bar into Qt's busy indicator, since a load reports no
    // percentage.
    progress_->setRange(0, 0);
    progress_->setFixedHeight(3);
    progress_->setTextVisible(false);
    page->body()->addWidget(progress_);

    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // With no sideways scrolling, content wider than the viewport would be cut off. That is why
    // widgets below get small minimum widths and the column counts follow the width.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* v = new QVBoxLayout(content);
    v->setSpacing(14);
    scroll->setWidget(content);
    page->body()->addWidget(scroll, 1);

    // Header with its three controls.
    auto* hero = card(content, QStringLiteral("complianceHero"));
    auto* hv = new QVBoxLayout(hero);
    hv->setContentsMargins(16, 14, 16, 14);
    hv->addWidget(themedLabel(QStringLiteral("Compliance Command Center"), TextStyle::titleLarge, 800, false, hero));
    hv->addWidget(
        themedLabel(QStringLiteral("BIR-Ready Mode workspace for profile readiness, invoice series, readings, "
                                   "audit trail, terminals, backup, and sync health."),
                    TextStyle::bodyMedium, 400, true, hero));
    auto* controls = new QHBoxLayout;
    autoChip_ = new QPushButton(QStringLiteral("Auto Refresh"), hero);
    autoChip_->setObjectName(QStringLiteral("complianceAutoRefreshChip"));
    autoChip_->setCheckable(true);
    // Checked before the signal is connected: the slot uses interval_, which is not created until
    // a few lines further on.
    autoChip_->setChecked(true);
    connect(autoChip_, &QPushButton::toggled, this, &ComplianceCommandCenterScreen::setAutoRefresh);
    interval_ = new QComboBox(hero);
    interval_->setObjectName(QStringLiteral("complianceIntervalBox"));
    for (const auto& [label, seconds] : cc::intervals()) interval_->addItem(label, seconds);
    // Preselects the second entry. The box is connected to activated, which Qt sends for a user's
    // choice and not for setCurrentIndex(), so this line does not change intervalSeconds_. The
    // member's starting value has to match this entry.
    interval_->setCurrentIndex(1);
    connect(interval_, &QComboBox::activated, this,
            [this](int i) { setIntervalSeconds(interval_->itemData(i).toInt()); });
    search_ = new SearchField(QStringLiteral("Search invoice, audit, terminal"), hero);
    search_->setObjectName(QStringLiteral("complianceSearchField"));
    // Typing filters the snapshot already held and fetches nothing, but each change of the text
    // remakes the panels.
    connect(search_, &QLineEdit::textChanged, this, [this] { rebuild(); });
    controls->addWidget(autoChip_);
    controls->addWidget(interval_);
    controls->addStretch(1);
    hv->addLayout(controls);
    search_->setMinimumWidth(0);
    hv->addWidget(search_);
    v->addWidget(hero);

    auto* advisory =
        themedLabel(iconText("information-outline") +
                        QStringLiteral("  This feature helps prepare POS records and reports for compliance "
                                       "workflows. Please verify requirements with your accountant or "
                                       "authorized compliance adviser."),
                    TextStyle::bodySmall, 500, true, content);
    advisory->setObjectName(QStringLiteral("complianceAdvisory"));
    v->addWidget(advisory);

    sections_ = new QWidget(content);
    sectionsLayout_ = new QVBoxLayout(sections_);
    sectionsLayout_->setContentsMargins(0, 0, 0, 0);
    sectionsLayout_->setSpacing(14);
    v->addWidget(sections_);
    v->addStretch(1);

    // Timer loads are silent: no progress line and no disabled refresh button, so the page does
    // not flicker at each interval.
    connect(timer_, &QTimer::timeout, this, [this] { load(true); });
    // The first rebuild runs on the still empty snapshot, so the page shows its empty lines until
    // the first answer arrives. It also sets the print button's state and records the width that
    // resizeEvent() compares against.
    rebuild();
    load(false);
    schedule();
}

// The timer is a child and is destroyed with the screen anyway, but that happens after this body;
// stopping it first means no further load starts while the screen is being torn down.
ComplianceCommandCenterScreen::~ComplianceCommandCenterScreen() { timer_->stop(); }

// schedule() is the one place that starts the timer, so this is true while auto refresh is on.
bool ComplianceCommandCenterScreen::isRefreshTimerActive() const { return timer_->isActive(); }

// Brings the timer in line with autoRefresh_ and intervalSeconds_; call it after changing either.
// Stopping first covers the switched-off case, and a restart begins a full new interval: 30
// seconds becomes start(30000).
void ComplianceCommandCenterScreen::schedule() {
    timer_->stop();
    if (autoRefresh_) timer_->start(intervalSeconds_ * 1000);
}

// Serves both the chip's toggled signal and calls from code. From code the chip may still show the
// old state; setChecked() then enters this method a second time, where the states agree, so the
// recursion ends after one step.
void ComplianceCommandCenterScreen::setAutoRefresh(bool on) {
    autoRefresh_ = on;
    interval_->setEnabled(on);
    if (autoChip_->isChecked() != on) autoChip_->setChecked(on);
    schedule();
}

// Setting the index does not send activated, so this does not call itself. A number of seconds
// that is not in the list still drives the timer; findData() returns -1 and the box keeps its
// entry.
void ComplianceCommandCenterScreen::setIntervalSeconds(int seconds) {
    intervalSeconds_ = seconds;
    const int i = interval_->findData(seconds);
    if (i >= 0) interval_->setCurrentIndex(i);
    schedule();
}

// Starts a fetch without waiting for it. A silent load leaves the busy state as it is, so one that
// begins during a manual refresh does not hide that refresh's progress line.
void ComplianceCommandCenterScreen::load(bool silent) {
    if (!silent) {
        loading_ = true;
        refresh_->setEnabled(false);
        progress_->setVisible(true);
    }
    // Loads can overlap, and the tickets decide which answer counts. If a manual refresh holds
    // ticket 1 and the timer then asks with ticket 2, the first answer is dropped even when it
    // arrives last, and the second one ends the busy state.
    const quint64 ticket = answers_.ask();
    runOnWorker(
        this, QStringLiteral("command center snapshot"), deps_.snapshot,
        [this, ticket](CommandCenterSnapshot snapshot) {
            if (answers_.isNewest(ticket)) loaded(std::move(snapshot));
        },
        [this, ticket](const QString&) {
            if (answers_.isNewest(ticket)) loaded(std::nullopt);
        });
}

// Common end of a successful and a failed load; an empty optional means failure. The old snapshot
// and panels then stay on screen, and the message appears for silent loads too.
void ComplianceCommandCenterScreen::loaded(std::optional<CommandCenterSnapshot> snapshot) {
    if (snapshot) {
        snapshot_ = std::move(*snapshot);
        rebuild();
    } else {
        AppMessenger::showMessage(cc::kLoadFailed, true);
    }
    // Reset for silent loads as well, because a silent load may have replaced the manual one that
    // set the busy state, whose own answer is then ignored.
    loading_ = false;
    refresh_->setEnabled(true);
    progress_->setVisible(false);
}

// Puts a ready snapshot on the page without the worker and leaves the same state as a successful
// load. The rebuild must follow the assignment, since the panels and the print button reflect
// snapshot_ as it was when they were built.
void ComplianceCommandCenterScreen::showSnapshot(const CommandCenterSnapshot& snapshot) {
    snapshot_ = snapshot;
    loading_ = false;
    refresh_->setEnabled(true);
    progress_->setVisible(false);
    rebuild();
}

// Asks for a path first and then writes on the calling thread. An empty snapshot, a missing path
// chooser or an empty path ends the call without a message.
void ComplianceCommandCenterScreen::exportAs(CommandCenterExportFormat format) {
    if (snapshot_.isEmpty() || !deps_.chooseSavePath) return;
    const QString path = deps_.chooseSavePath(cc::exportFileName(format));
    if (path.isEmpty()) return;
    try {
        // Producing the content and writing it share one try block, so a standard exception from
        // either gives the failure message, and success is reported after both have returned.
        deps_.writeFile(path, ComplianceCommandCenterService::exportSnapshot(snapshot_, format));
        AppMessenger::showMessage(cc::kExported);
    } catch (const std::exception&) {
        AppMessenger::showMessage(cc::kExportFailed, true);
    }
}

void ComplianceCommandCenterScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Remaking the panels is costly, so it is done when the width moves to another device class or
    // crosses 520, not for each pixel. Going from 510 to 530 rebuilds; 530 to 540 does so only if
    // the device class changes.
    const int w = width();
    const auto kind = [](int x) { return int(Responsive::deviceType(x)); };
    if (builtForWidth_ < 0 || kind(builtForWidth_) != kind(w) || (builtForWidth_ >= 520) != (w >= 520)) rebuild();
}

// Replaces the data panels with ones built from snapshot_, the search text, the role and the
// current width. Nothing is updated in place, so whatever alters one of these has to call this
// again to become visible. The order of the blocks is the order on the page.
void ComplianceCommandCenterScreen::rebuild() {
    builtForWidth_ = width();
    // The button's state is refreshed here and nowhere else, which is one more reason to rebuild
    // after each change of snapshot_.
    print_->setEnabled(!snapshot_.isEmpty());
    // Empties the layout before refilling it. Taking an item out of a layout does not delete its
    // widget, so widgets are released separately; deleteLater() waits for the event loop, because
    // a rebuild may be running inside an event.
    while (QLayoutItem* item = sectionsLayout_->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        if (item->layout()) {
            // The side-by-side rows and the records grid are nested layouts whose panels belong to
            // sections_, not to the layout, so deleting the layout alone would leave them behind.
            // One level is enough: deeper layouts sit inside a panel and go with it.
            while (QLayoutItem* inner = item->layout()->takeAt(0)) {
                if (inner->widget()) inner->widget()->deleteLater();
                delete inner;
            }
        }
        delete item;
    }
    const int w = width();
    const bool desktop = Responsive::deviceType(w) == DeviceType::desktop;
    // Key figures per row: six on desktop, two on mobile and three in between.
    const int columns = desktop ? 6 : (Responsive::isMobile(w) ? 2 : 3);
    // Asked anew on each rebuild, so a changed role takes effect with the next one. Without a
    // callback the rules get an empty role.
    const QString role = deps_.role ? deps_.role() : QString();
    const bool restricted = cc::isRestricted(role);
    const QString search = search_->text();
    const CommandCenterSnapshot& s = snapshot_;
    QWidget* host = sections_;

    // Key figures.
    auto* kpiBox = new QWidget(host);
    auto* kg = new QGridLayout(kpiBox);
    kg->setContentsMargins(0, 0, 0, 0);
    kg->setSpacing(10);
    int k = 0;
    for (const cc::Kpi& kpi : cc::kpis(s)) {
        auto* c = card(kpiBox, QStringLiteral("kpiCard"));
        auto* cv = new QVBoxLayout(c);
        cv->setContentsMargins(12, 12, 12, 12);
        auto* icon = new IconTile(kpi.icon.toLatin1().constData(), 34, 9, 19, c);
        // A muted figure gets the primary colour here, where statusTone() would have made its icon
        // neutral.
        icon->setTone(kpi.tone == cc::Tone::muted ? StatusTone::primary : statusTone(kpi.tone), 0.14);
        cv->addWidget(icon);
        auto* value = themedLabel(kpi.value, TextStyle::titleLarge, 800, false, c);
        // Wrapping on mobile, together with the zero minimum width, lets a long amount break
        // instead of forcing its column wider than the screen allows.
        value->setWordWrap(Responsive::isMobile(w));
        value->setMinimumWidth(0);
        cv->addWidget(value);
        cv->addWidget(themedLabel(kpi.label, TextStyle::bodySmall, 500, true, c));
        // Fills row by row: index 7 goes to row 1, column 1 with six columns, and to row 3, column
        // 1 with two.
        kg->addWidget(c, k / columns, k % columns);
        ++k;
    }
    sectionsLayout_->addWidget(kpiBox);

    // Alerts.
    {
        QVBoxLayout* v = nullptr;
        auto* p = panel("alert", QStringLiteral("Compliance Alerts"), host, &v);
        p->setAccessibleName(QStringLiteral("Compliance Alerts"));
        if (s.alerts.isEmpty()) {
            v->addWidget(recordLine("check-circle", QStringLiteral("No compliance alerts"),
                                    QStringLiteral("Profile, series, terminal, backup, and sync checks are clear."),
                                    nullptr, p));
        } else {
            auto* wrap = new QWidget(p);
            auto* g = new QGridLayout(wrap);
            g->setContentsMargins(0, 0, 0, 0);
            // Alerts per row, fewer than for the key figures because each chip holds a whole
            // message. Index 5 on desktop is placed in row 1, column 1.
            const int per = desktop ? 4 : (Responsive::isMobile(w) ? 1 : 2);
            for (int i = 0; i < s.alerts.size(); ++i) {
                auto* chip = pill(iconText("alert") + QLatin1Char(' ') + s.alerts[i], cc::Tone::red, wrap);
                // Lifts the width cap set by pill(), so the chip can fill its grid cell.
                chip->setMaximumWidth(QWIDGETSIZE_MAX);
                g->addWidget(chip, i / per, i % per);
            }
            v->addWidget(wrap);
        }
        sectionsLayout_->addWidget(p);
    }

    // Profile and series.
    {
        // On desktop the profile and the invoice series share the width equally; otherwise they
        // are stacked.
        auto* row = sideBySide(desktop);
        row->setSpacing(14);
        QVBoxLayout* v = nullptr;
        auto* p = panel("account-card-details", QStringLiteral("BIR-Ready Mode Profile"), host, &v);
        // Two tiles per row need enough room inside the panel, not just in the window. Beside
        // another panel on desktop it has about half the width, so the limit is 1040; stacked it
        // has the full width, and 520 will do.
        const bool two = w >= 1040 || (!desktop && w >= 520);
        auto* edit =
            new QPushButton(s.profile.isEmpty() ? QStringLiteral("Edit Profile") : QStringLiteral("View Details"), p);
        edit->setObjectName(QStringLiteral("complianceProfileButton"));
        connect(edit, &QPushButton::clicked, this, [this] {
            if (deps_.open) deps_.open(routes::settings, {});
        });
        if (s.profile.isEmpty()) {
            v->addWidget(emptyLine(
                QStringLiteral("Profile not set"),
                QStringLiteral("Complete registered business, branch, and terminal details in Settings."), p));
        } else {
            auto val = [&](const char* key) { return orderedValue(s.profile, QString::fromLatin1(key)).toString(); };
            const QVariant lock = orderedValue(s.profile, QStringLiteral("compliance_lock_enabled"));
            // Compared as text, so the number 1, a boolean true and the strings "1" and "true" all
            // count as enabled. Other values, a missing one included, show as "Disabled" in amber.
            const bool locked = lock.toString() == QLatin1String("1") || lock.toString() == QLatin1String("true");
            v->addWidget(detailGrid({{QStringLiteral("Business"), {val("registered_business_name"), {}}},
                                     {QStringLiteral("Trade Name"), {val("trade_name"), {}}},
                                     {QStringLiteral("TIN"), {val("tin"), {}}},
                                     {QStringLiteral("RDO"), {val("rdo_code"), {}}},
                                     {QStringLiteral("Branch"), {val("branch_code"), {}}},
                                     {QStringLiteral("Terminal"), {val("terminal_serial_number"), {}}},
                                     {QStringLiteral("Machine ID"), {val("machine_identification_number"), {}}},
                                     {QStringLiteral("Lock"),
                                      {locked ? QStringLiteral("Enabled") : QStringLiteral("Disabled"),
                                       statusTone(locked ? cc::Tone::green : cc::Tone::amber)}}},
                                    two, p));
        }
        v->addWidget(edit, 0, Qt::AlignLeft);
        row->addWidget(p, 1);
        QVBoxLayout* sv = nullptr;
        auto* series = panel("receipt", QStringLiteral("Invoice Series"), host, &sv);
        // The search text is applied before the empty check, so the empty line stands both for a
        // snapshot without series and for a search without a match. The other searched lists work
        // the same way.
        const auto rows = cc::filteredRows(s.invoiceSeriesRows, search);
        if (rows.isEmpty())
            sv->addWidget(emptyLine(QStringLiteral("No active invoice series"),
                                    QStringLiteral("Create or activate a series before issuing sales invoices."),
                                    series));
        for (const QVariantMap& r : rows) {
            // Builds a title such as "SI-1-2" for branch 1 and terminal 2. "SI" stands in when the
            // row has no prefix, and a missing id shows as "-".
            const QString title = field(r, "prefix", QStringLiteral("SI")) + QLatin1Char('-') + field(r, "branch_id") +
                                  QLatin1Char('-') + field(r, "terminal_id");
            const QString sub = QStringLiteral("Current ") + field(r, "current_number", QStringLiteral("0")) +
                                QStringLiteral(" - Starting ") + field(r, "starting_number", QStringLiteral("1")) +
                                QStringLiteral(" - Padding ") + field(r, "number_padding");
            const QString st = field(r, "status");
            // The pill is created without a parent; recordLine() takes it over. The same pattern
            // is used for the trailing widgets in the lists below.
            sv->addWidget(recordLine("receipt", title, sub, pill(st, cc::statusTone(st), nullptr), series));
        }
        row->addWidget(series, 1);
        sectionsLayout_->addLayout(row);
    }

    // Health and shortcuts.
    {
        auto* row = sideBySide(desktop);
        row->setSpacing(14);
        QVBoxLayout* v = nullptr;
        auto* p = panel("certificate", QStringLiteral("Compliance Health & Checklist"), host, &v);
        for (const cc::HealthItem& item : cc::healthItems(s)) {
            // The state is matched by its exact text. Whatever is neither "Healthy" nor "Warning"
            // turns red, so a new or misspelled state stands out instead of passing as fine.
            const cc::Tone tone = item.state == QLatin1String("Healthy")   ? cc::Tone::green
                                  : item.state == QLatin1String("Warning") ? cc::Tone::amber
                                                                           : cc::Tone::red;
            const char* icon = tone == cc::Tone::green   ? "check-circle"
                               : tone == cc::Tone::amber ? "alert"
                                                         : "alert-circle";
            v->addWidget(recordLine(icon, item.label, QString(), pill(item.state, tone, nullptr), p));
        }
        row->addWidget(p, 6);
        QVBoxLayout* qv = nullptr;
        auto* q = panel("apps", QStringLiteral("Quick Access"), host, &qv);
        auto* grid = new QGridLayout;
        grid->setSpacing(8);
        int i = 0;
        for (const cc::QuickAction& a : cc::quickActions(role)) {
            auto* b = new QPushButton(iconText(a.icon.toLatin1().constData()) + QStringLiteral("  ") + a.label, q);
            // Derives a stable object name from the label: "Audit Trail" would give
            // "complianceQuickAuditTrail". The label is copied first because remove() edits the
            // string in place. Renaming a label also renames the button.
            b->setObjectName(QStringLiteral("complianceQuick") + QString(a.label).remove(QLatin1Char(' ')));
            b->setMinimumHeight(44);
            // Copied for the click handler, because the action belongs to a list that is gone once
            // this loop ends.
            const QString route = a.route;
            // An empty argument is passed on as an invalid QVariant, the same as the {} used when
            // opening settings, so the receiver sees one form of "no argument".
            const QVariant argument = a.argument.isEmpty() ? QVariant() : QVariant(a.argument);
            connect(b, &QPushButton::clicked, this, [this, route, argument] {
                if (deps_.open) deps_.open(route, argument);
            });
            grid->addWidget(b, i / 2, i % 2);
            ++i;
        }
        qv->addLayout(grid);
        qv->addStretch(1);
        row->addWidget(q, 5);
        sectionsLayout_->addLayout(row);
    }

    // Readings.
    if (cc::showsReadingCenter(role)) {
        QVBoxLayout* v = nullptr;
        auto* p = panel("file-document", QStringLiteral("X / Z Reading Center"), host, &v);
        p->setAccessibleName(QStringLiteral("X / Z Reading Center"));
        // Adds a heading and its rows to the panel's layout; called once for the X and once for
        // the Z readings. A cashier and a date that are missing reach the line as "-".
        auto list = [&](const QString& name, const QList<QVariantMap>& rows) {
            v->addWidget(themedLabel(name, TextStyle::bodyLarge, 700, false, p));
            if (rows.isEmpty()) v->addWidget(emptyLine(name, QStringLiteral("No readings found."), p));
            for (const QVariantMap& r : rows) {
                const QString terminal = field(r, "terminal_name", field(r, "terminal_id"));
                const QString sub = QStringLiteral("Terminal: ") + terminal + QStringLiteral(" | Cashier: ") +
                                    field(r, "cashier") + QLatin1Char('\n') + shownTimestamp(field(r, "date"));
                v->addWidget(recordLine(
                    "file-document", field(r, "number"), sub,
                    themedLabel(money(r.value(QStringLiteral("net_sales"))), TextStyle::bodyMedium, 700, false), p));
            }
        };
        list(QStringLiteral("Latest X Readings"), cc::filteredRows(s.recentXReadings, search));
        list(QStringLiteral("Latest Z Readings"), cc::filteredRows(s.recentZReadings, search));
        sectionsLayout_->addWidget(p);
    }
    // Restricted roles get nothing from here on: no register, terminals, records, configuration or
    // timeline. A section they should see has to be added above this line, and one they must not
    // see below it.
    if (restricted) return;

    // Register and terminals.
    {
        auto* row = sideBySide(desktop);
        row->setSpacing(14);
        QVBoxLayout* v = nullptr;
        auto* p = panel("format-list-bulleted", QStringLiteral("Invoice Register"), host, &v);
        const auto invoices = cc::filteredRows(s.recentInvoices, search);
        if (invoices.isEmpty())
            v->addWidget(emptyLine(QStringLiteral("Invoice Register"), QStringLiteral("No invoices found."), p));
        // Lists all matching invoices; unlike the records grid further down, this panel sets no
        // limit on the number of rows.
        for (const QVariantMap& r : invoices) {
            const QString sub = field(r, "customer_name", QStringLiteral("Walk-in")) + QStringLiteral(" | ") +
                                field(r, "cashier_name") + QLatin1Char('\n') + shownTimestamp(field(r, "created_at"));
            // Amount and status share one right-aligned label on two lines, matching the two lines
            // of the subtitle beside it.
            auto* end =
                themedLabel(money(r.value(QStringLiteral("grand_total"))) + QLatin1Char('\n') + field(r, "status"),
                            TextStyle::bodySmall, 700, false);
            end->setAlignment(Qt::AlignRight);
            v->addWidget(recordLine("receipt", field(r, "invoice_number"), sub, end, p));
        }
        row->addWidget(p, 1);
        QVBoxLayout* tv = nullptr;
        auto* t = panel("monitor", QStringLiteral("Terminal Management"), host, &tv);
        const auto terminals = cc::filteredRows(s.terminalRows, search);
        if (terminals.isEmpty())
            tv->addWidget(
                emptyLine(QStringLiteral("Terminal Management"), QStringLiteral("No terminals registered."), t));
        for (const QVariantMap& r : terminals) {
            const QString st = field(r, "status");
            // The last sync falls back to the time the terminal was last seen, and to "-" when
            // neither is recorded.
            const QString sub = field(r, "branch_name") + QStringLiteral(" | ") + field(r, "device_type") +
                                QStringLiteral("\nSeries: ") + field(r, "series_prefix") +
                                QStringLiteral(" | Last sync: ") +
                                shownTimestamp(field(r, "last_sync_at", field(r, "last_seen_at")));
            tv->addWidget(recordLine("monitor",
                                     field(r, "name") + QStringLiteral(" (") + field(r, "code") + QLatin1Char(')'), sub,
                                     pill(st, cc::statusTone(st), nullptr), t));
        }
        row->addWidget(t, 1);
        sectionsLayout_->addLayout(row);
    }

    // Records.
    {
        auto* grid = new QGridLayout;
        grid->setSpacing(14);
        int n = 0;
        // Places the next panel and counts it. On desktop the fifth panel (n = 4) goes to row 2,
        // column 0; otherwise n is the row in a single column. The order of the calls is thus the
        // order on the page.
        auto add = [&](QWidget* p) {
            if (desktop)
                grid->addWidget(p, n / 2, n % 2);
            else
                grid->addWidget(p, n, 0);
            ++n;
        };
        // Builds one searched list panel and adds it to the grid. The caller's line function turns
        // a row into a widget with the panel as its parent, so the lists differ in wording and
        // pills but share the empty line and the row limit.
        auto records = [&](const char* icon, const QString& title, const QList<QVariantMap>& rows,
                           const QString& emptyText,
                           const std::function<QWidget*(const QVariantMap&, QWidget*)>& line) {
            QVBoxLayout* v = nullptr;
            auto* p = panel(icon, title, host, &v);
            if (rows.isEmpty()) v->addWidget(emptyLine(title, emptyText, p));
            // Shows at most five rows. The limit comes after the search, so with 40 rows a match
            // in the last one can still appear.
            for (int i = 0; i < rows.size() && i < 5; ++i) v->addWidget(line(rows[i], p));
            // Takes up the spare height when the panel beside it in the grid is taller, so the
            // rows stay together at the top.
            v->addStretch(1);
            add(p);
        };
        records("format-list-bulleted", QStringLiteral("Invoice Number Logs"),
                cc::filteredRows(s.invoiceNumberLogs, search), QStringLiteral("No invoice number logs found."),
                [](const QVariantMap& r, QWidget* p) {
                    const QString st = field(r, "status");
                    return recordLine("receipt", field(r, "invoice_number"),
                                      QStringLiteral("Terminal ") + field(r, "terminal_id") +
                                          QStringLiteral(" - User ") + field(r, "user_name") + QLatin1Char('\n') +
                                          field(r, "log_date"),
                                      pill(st, cc::statusTone(st), nullptr), p);
                });
        records("undo", QStringLiteral("Void / Refund Records"), cc::filteredRows(s.correctionRows, search),
                QStringLiteral("No corrections recorded."), [](const QVariantMap& r, QWidget* p) {
                    const QString type = field(r, "type");
                    // The exact text "Void" selects the close icon and a red pill; other types get
                    // the undo icon and amber.
                    const bool isVoid = type == QLatin1String("Void");
                    return recordLine(isVoid ? "close" : "undo", field(r, "invoice_number"),
                                      type + QStringLiteral(" - ") + money(r.value(QStringLiteral("amount"))) +
                                          QLatin1Char('\n') + field(r, "reason") + QStringLiteral(" - ") +
                                          shownTimestamp(field(r, "date")),
                                      pill(type, isVoid ? cc::Tone::red : cc::Tone::amber, nullptr), p);
                });
        records("printer", QStringLiteral("Reprint Control"), cc::filteredRows(s.reprintRows, search),
                QStringLiteral("No reprint records found."), [](const QVariantMap& r, QWidget* p) {
                    return recordLine("printer", field(r, "reference_number"),
                                      cc::titleCase(field(r, "document_type", QStringLiteral("document"))) +
                                          QStringLiteral(" - ") + field(r, "reason") + QStringLiteral("\nUser ") +
                                          field(r, "user_name") + QStringLiteral(" - ") +
                                          shownTimestamp(field(r, "created_at")),
                                      pill(field(r, "reprint_count", QStringLiteral("0")) + QStringLiteral(" prints"),
                                           StatusTone::primary, nullptr),
                                      p);
                });
        records("export", QStringLiteral("Compliance Exports"), cc::filteredRows(s.exportRows, search),
                QStringLiteral("No compliance exports queued."), [](const QVariantMap& r, QWidget* p) {
                    const QString st = field(r, "status");
                    return recordLine("export",
                                      field(r, "export_type") + QStringLiteral(" - ") + field(r, "invoice_number"),
                                      field(r, "file_name", field(r, "error_message")) + QLatin1Char('\n') +
                                          shownTimestamp(field(r, "created_at")),
                                      pill(st, cc::statusTone(st), nullptr), p);
                });
        QVBoxLayout* v = nullptr;
        auto* conf = panel("settings", QStringLiteral("Configuration"), host, &v);
        if (s.configuration.isEmpty()) {
            v->addWidget(emptyLine(QStringLiteral("Compliance Configuration"),
                                   QStringLiteral("No configuration record found."), conf));
        } else {
            // Configuration values are turned into title case before display; the profile values
            // above are shown without that step because they are names and codes.
            auto val = [&](const char* key) {
                return cc::titleCase(orderedValue(s.configuration, QString::fromLatin1(key)).toString());
            };
            v->addWidget(detailGrid({{QStringLiteral("Mode"), {val("compliance_mode"), {}}},
                                     {QStringLiteral("Invoice"), {val("invoice_mode"), {}}},
                                     {QStringLiteral("Audit"), {val("audit_mode"), {}}},
                                     {QStringLiteral("X Reading"), {val("x_reading_mode"), {}}},
                                     {QStringLiteral("Z Reading"), {val("z_reading_mode"), {}}},
                                     {QStringLiteral("Reprint"), {val("reprint_mode"), {}}}},
                                    w >= 1040 || (!desktop && w >= 520), conf));
            // Added when a configuration exists; with none, the panel holds just the empty line.
            auto* open = new QPushButton(QStringLiteral("Open Settings"), conf);
            open->setObjectName(QStringLiteral("complianceOpenSettings"));
            connect(open, &QPushButton::clicked, this, [this] {
                if (deps_.open) deps_.open(routes::settings, {});
            });
            v->addWidget(open, 0, Qt::AlignLeft);
        }
        add(conf);
        sectionsLayout_->addLayout(grid);
    }

    // Timeline.
    {
        QVBoxLayout* v = nullptr;
        auto* p = panel("history", QStringLiteral("Audit Trail Timeline"), host, &v);
        const auto rows = cc::filteredRows(s.recentAudit, search);
        if (rows.isEmpty())
            v->addWidget(emptyLine(QStringLiteral("Audit Trail"), QStringLiteral("No audit events found."), p));
        for (const QVariantMap& r : rows) {
            const QString st = field(r, "status");
            auto* end = themedLabel(QStringLiteral("● ") + st, TextStyle::bodySmall, 700, false);
            // The status is written as a dot with coloured text instead of a pill, using the same
            // tone rule as the pills so a status has one colour across the page.
            setTextTone(end, textTone(statusTone(cc::statusTone(st))));
            v->addWidget(recordLine("history", field(r, "action"),
                                    field(r, "user_name") + QStringLiteral(" | ") + field(r, "module") +
                                        QStringLiteral(" | Ref: ") + field(r, "reference_number") + QLatin1Char('\n') +
                                        shownTimestamp(field(r, "created_at")),
                                    end, p));
        }
        sectionsLayout_->addWidget(p);
    }
}

}  // namespace qpos
