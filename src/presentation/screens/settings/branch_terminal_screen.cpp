/*
 * Lists branches and terminals on two tabs, with a panel for the current device, and lets the user
 * add, edit, register, repair and act on them. load() reads everything from the service into
 * member lists, and the rebuild methods turn those lists into fresh cards. Dialogs collect input,
 * call the service with the acting user and, on success, go back through load(), so the cards are
 * redrawn from the service's data rather than patched. Service failures arrive as AppError and end
 * as a message or as the error view. busy_ blocks a second registration or repair while one runs.
 */
#include "presentation/screens/settings/branch_terminal_screen.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "models/module_permissions.h"
#include "services/branch_terminal_service.h"
#include "utils/app_error.h"
#include "utils/app_theme.h"
#include "viewmodels/branch_terminal_rules.h"
#include "widgets/app_button.h"
#include "widgets/app_card.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/form_row.h"
#include "widgets/icons.h"
#include "widgets/info_chip.h"
#include "widgets/modal_panel.h"
#include "widgets/page_scaffold.h"
#include "widgets/state_views.h"
#include "widgets/status_pill.h"
#include "widgets/surface.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"
#include "widgets/wrap_layout.h"

namespace qpos {

namespace bt = branch_terminals;

namespace {

constexpr int kEditorWidth = 520;
constexpr int kNarrow = 600;

// A missing key gives an empty string, so the editors can read an empty row for a new record and
// start with blank fields.
QString cell(const QVariantMap& row, const char* key) { return row.value(QLatin1String(key)).toString(); }

// A safe object-name suffix from a stored code.
QString nameSuffix(const QString& code) {
    // Letters, digits and underscores stay and everything else is dropped: "BR-01 A" becomes
    // "BR01A".
    QString out;
    for (const QChar c : code)
        if (c.isLetterOrNumber() || c == QLatin1Char('_')) out += c;
    return out;
}

// Builds a drop-down that shows the labels and keeps the values as item data, which the save
// handlers read back. A selected value that isn't among the choices falls back to the first entry;
// an empty choice list leaves the index at -1.
QComboBox* combo(const QString& name, const QList<DropDownChoice>& choices, const QString& selected, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    for (const DropDownChoice& c : choices) box->addItem(c.label, c.value);
    const int at = box->findData(selected);
    box->setCurrentIndex(at >= 0 ? at : (choices.isEmpty() ? -1 : 0));
    return box;
}

// Refills an existing box by the same selection rule as combo(). Clearing comes first, so entries
// of the earlier list can't be picked any more.
void fill(QComboBox* box, const QList<DropDownChoice>& choices, const QString& selected) {
    box->clear();
    for (const DropDownChoice& c : choices) box->addItem(c.label, c.value);
    const int at = box->findData(selected);
    box->setCurrentIndex(at >= 0 ? at : (choices.isEmpty() ? -1 : 0));
}

AppTextField* textField(const QString& label, const QString& name, const QString& value, QWidget* parent) {
    AppTextFieldOptions options;
    options.name = name;
    auto* field = new AppTextField(label, options, parent);
    field->setText(value);
    return field;
}

// A dialog frame: title, scrolling body, Cancel and a confirm button.
struct DialogFrame {
    // Has no parent until openFrame() hands it to a modal panel.
    QWidget* content;
    // Callers add their fields here, between the title and the buttons.
    QVBoxLayout* body;
    QPushButton* cancel;
    // Neither dialogFrame() nor openFrame() connects this button; the caller decides what
    // confirming does and whether the dialog closes.
    QPushButton* confirm;
};

// Builds the frame without showing it. The prefix makes the object names: "terminalEditor" gives
// "terminalEditorTitle", "terminalEditorCancel" and "terminalEditorConfirm", and with scrolls set
// also "terminalEditorScroll". Title and buttons stay outside the scroll area, so they remain
// visible however long the form is.
DialogFrame dialogFrame(const QString& title, const QString& prefix, const QString& confirmText, bool scrolls) {
    DialogFrame f{};
    f.content = new QWidget;
    auto* outer = new QVBoxLayout(f.content);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(12);
    auto* heading = themedLabel(title, TextStyle::titleLarge, 800, false, f.content);
    heading->setObjectName(prefix + QStringLiteral("Title"));
    outer->addWidget(heading);
    QWidget* bodyWidget = new QWidget;
    f.body = new QVBoxLayout(bodyWidget);
    // The right margin of 8 keeps the fields clear of the vertical scroll bar.
    f.body->setContentsMargins(0, 0, scrolls ? 8 : 0, 0);
    f.body->setSpacing(10);
    if (scrolls) {
        auto* scroll = new QScrollArea(f.content);
        scroll->setObjectName(prefix + QStringLiteral("Scroll"));
        // The body follows the width of the area, which lets the horizontal scroll bar be switched
        // off without cutting the fields at a fixed width.
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The scroll area takes ownership of bodyWidget here. Its layout has to be set before this
        // call, as it is above, or the body would not become visible.
        scroll->setWidget(bodyWidget);
        scroll->setMinimumHeight(360);
        outer->addWidget(scroll, 1);
    } else {
        bodyWidget->setParent(f.content);
        outer->addWidget(bodyWidget);
    }
    f.cancel = new AppButton(AppButton::Role::text, prefix + QStringLiteral("Cancel"), QStringLiteral("Cancel"),
                             nullptr, f.content);
    f.confirm =
        new AppButton(AppButton::Role::filled, prefix + QStringLiteral("Confirm"), confirmText, nullptr, f.content);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(f.cancel);
    buttons->addWidget(f.confirm);
    outer->addLayout(buttons);
    return f;
}

// Opens the frame as a centred modal panel whose Cancel rejects it.
ModalPanel* openFrame(QWidget* window, const DialogFrame& f, const QString& name, int width) {
    ModalPanel* panel = ModalPanel::openCentred(window, f.content, name, width);
    // The QPointer turns null when the panel is destroyed, so the handler never calls into a
    // deleted panel.
    QPointer<ModalPanel> guard(panel);
    QObject::connect(f.cancel, &QPushButton::clicked, panel, [guard] {
        if (guard) guard->reject();
    });
    return panel;
}

}  // namespace

// Builds the fixed parts once and calls load() last, because load() switches states_, enables or
// disables addButton_ and fills both lists. deps.service must be set by then, since load() uses it
// without a check.
BranchTerminalScreen::BranchTerminalScreen(Dependencies deps, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("branchTerminalScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    page_ = new PageScaffold(QString::fromLatin1(bt::kTitle), true, this);
    outer->addWidget(page_);

    auto* header = new QWidget(page_);
    auto* hh = new QBoxLayout(QBoxLayout::LeftToRight, header);
    // Kept as a member so that resizeEvent() can turn the row into a column.
    header_ = hh;
    hh->setContentsMargins(16, 8, 16, 0);
    hh->setSpacing(8);
    tabs_ = new QTabBar(header);
    tabs_->setObjectName(QStringLiteral("branchTerminalTabs"));
    tabs_->addTab(QStringLiteral("Branches"));
    tabs_->addTab(QStringLiteral("Devices / Terminals"));
    tabs_->setExpanding(false);
    tabs_->setDrawBase(false);
    hh->addWidget(tabs_, 1, Qt::AlignBottom);
    addButton_ = new AppButton(AppButton::Role::filled, QStringLiteral("branchTerminalAddButton"),
                               bt::addButtonText(bt::Tab::branches), "plus", header);
    hh->addWidget(addButton_, 0, Qt::AlignBottom);
    page_->body()->addWidget(header);

    states_ = new QStackedWidget(page_);
    auto* loading = new LoadingView(QStringLiteral("Loading branches and terminals..."), states_);
    auto* retry = new AppButton(AppButton::Role::filled, QStringLiteral("branchTerminalRetry"), QStringLiteral("Retry"),
                                "refresh");
    error_ = new EmptyState(QString::fromLatin1(bt::kLoadFailed), QString(), "alert-circle-outline", retry, states_);
    error_->setObjectName(QStringLiteral("branchTerminalLoadError"));
    pages_ = new QStackedWidget(states_);
    // Index 0 is the branches page and index 1 the terminals page, the same order as the tabs. The
    // tab handler relies on this when it passes a tab index straight to pages_.
    for (int i = 0; i < 2; ++i) {
        auto* scroll = new QScrollArea(pages_);
        scroll->setObjectName(i == 0 ? QStringLiteral("branchesPage") : QStringLiteral("terminalsPage"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* inner = new QWidget(scroll);
        auto* list = new QVBoxLayout(inner);
        list->setContentsMargins(16, 16, 16, 16);
        list->setSpacing(12);
        // The trailing stretch pushes the cards to the top. It must stay the last item:
        // clearList() spares exactly that one, and the rebuild methods insert their widgets before
        // it.
        list->addStretch(1);
        scroll->setWidget(inner);
        pages_->addWidget(scroll);
        (i == 0 ? branchList_ : terminalList_) = list;
    }
    states_->addWidget(loading);
    states_->addWidget(error_);
    states_->addWidget(pages_);
    page_->body()->addWidget(states_, 1);

    // Runs for a click and for setCurrentTab() alike, so the page and the button text follow the
    // tab bar however the tab was changed.
    connect(tabs_, &QTabBar::currentChanged, this, [this](int tab) {
        pages_->setCurrentIndex(tab);
        addButton_->setText(addButtonText());
    });
    // One button serves both tabs; std::nullopt tells either editor to start a new record instead
    // of changing a stored one.
    connect(addButton_, &QPushButton::clicked, this, [this] {
        if (currentTab() == static_cast<int>(bt::Tab::branches))
            editBranch(std::nullopt);
        else
            editTerminal(std::nullopt);
    });
    connect(retry, &QPushButton::clicked, this, &BranchTerminalScreen::load);
    load();
}

int BranchTerminalScreen::currentTab() const { return tabs_->currentIndex(); }

void BranchTerminalScreen::setCurrentTab(int tab) { tabs_->setCurrentIndex(tab); }

QString BranchTerminalScreen::addButtonText() const {
    return bt::addButtonText(currentTab() == 0 ? bt::Tab::branches : bt::Tab::terminals);
}

// Fetches all data and redraws both tabs. It serves the first display, the Retry button and the
// refresh after a successful change, and it handles AppError itself, so callers need no handler
// around it for a failed read.
void BranchTerminalScreen::load() {
    try {
        // The results go into locals first. If invoiceSeries() throws after the other three calls
        // succeeded, the members still hold the previous set as a whole instead of a mix of new
        // branches and old series.
        QVariantMap registration = deps_.service->currentDeviceRegistration();
        QList<QVariantMap> branches = deps_.service->branches();
        QList<QVariantMap> terminals = deps_.service->terminals();
        QList<QVariantMap> series = deps_.service->invoiceSeries();
        registration_ = std::move(registration);
        branches_ = std::move(branches);
        terminals_ = std::move(terminals);
        series_ = std::move(series);
    } catch (const AppError& e) {
        error_->messageLabel()->setText(e.message());
        error_->messageLabel()->setVisible(true);
        // What was shown stays shown; only a first load that failed shows the error.
        if (state_ != State::shown) {
            state_ = State::failed;
            states_->setCurrentWidget(error_);
            // Without loaded branches and series the editors would have nothing to offer, so
            // adding stays off until a load succeeds.
            addButton_->setEnabled(false);
        } else {
            showFailure(e.message());
        }
        return;
    }
    // Reached only when all four reads succeeded. From here on a failing load() reports by message
    // and leaves the cards alone.
    state_ = State::shown;
    states_->setCurrentWidget(pages_);
    addButton_->setEnabled(true);
    rebuild();
}

void BranchTerminalScreen::rebuild() {
    rebuildBranches();
    rebuildTerminals();
}

namespace {

// Removes everything but the last item, the stretch: with three cards the count goes from 4 down
// to 1. takeAt() hands over the layout item, which is deleted here, while the widget it pointed to
// is a separate object and is dealt with on its own.
void clearList(QVBoxLayout* list) {
    while (list->count() > 1) {
        QLayoutItem* item = list->takeAt(0);
        // Detached at once, deleted later: the press that reloads may come from inside a card.
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
}

// The card starts without a child; callers build the body with the card as parent and attach it
// through setChild() once it is complete.
AppCard* cardWith(QWidget* parent, const QString& name) {
    auto* card = new AppCard(nullptr, parent);
    card->setObjectName(name);
    return card;
}

}  // namespace

void BranchTerminalScreen::rebuildBranches() {
    clearList(branchList_);
    QWidget* host = branchList_->parentWidget();
    // Counts up with each insertion, which keeps the cards in the order of branches_ and ahead of
    // the stretch.
    int at = 0;
    for (const QVariantMap& row : branches_) {
        const bt::BranchCard shown = bt::branchCard(row);
        AppCard* card = cardWith(host, QStringLiteral("branchCard_") + nameSuffix(cell(row, "code")));
        auto* body = new QWidget(card);
        auto* h = new QHBoxLayout(body);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(12);
        auto* icon = new IconLabel(shown.active ? "store" : "domain", 28, body);
        icon->setTone(shown.active ? TextTone::primary : TextTone::muted);
        h->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        auto* title = themedLabel(shown.title, TextStyle::titleMedium, 700, false, body);
        title->setObjectName(QStringLiteral("branchTitle"));
        title->setWordWrap(true);
        auto* text = themedLabel(shown.text, TextStyle::bodyMedium, 400, true, body);
        text->setObjectName(QStringLiteral("branchText"));
        text->setWordWrap(true);
        texts->addWidget(title);
        texts->addWidget(text);
        auto* chip = statusPill(shown.chip, shown.active ? StatusTone::success : StatusTone::neutral, body);
        chip->setObjectName(QStringLiteral("branchStatusChip"));
        texts->addWidget(chip, 0, Qt::AlignLeft);
        h->addLayout(texts, 1);
        auto* edit = new AppButton(AppButton::Role::icon, QStringLiteral("editBranch_") + nameSuffix(cell(row, "code")),
                                   QString(), "pencil", body);
        edit->setToolTip(QStringLiteral("Edit Branch"));
        // The button holds its own copy of the row, because branches_ is replaced by the next
        // successful load and the loop reference ends with this pass.
        const QVariantMap copy = row;
        connect(edit, &QPushButton::clicked, this, [this, copy] { editBranch(copy); });
        h->addWidget(edit, 0, Qt::AlignTop);
        card->setChild(body);
        branchList_->insertWidget(at++, card);
    }
}

// Builds the panel for the current device from registration_ and busy_. Nothing in it is updated
// in place: a change of either value shows only after rebuildTerminals() has made a new panel.
QWidget* BranchTerminalScreen::devicePanelWidget(QWidget* parent) {
    const bt::DevicePanel shown = bt::devicePanel(registration_);
    AppCard* card = cardWith(parent, QStringLiteral("thisDevicePanel"));
    auto* body = new QWidget(card);
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    auto* top = new QHBoxLayout;
    auto* icon = new IconLabel(shown.active ? "check-circle" : "alert", 30, body);
    icon->setObjectName(QStringLiteral("thisDeviceIcon"));
    icon->setTone(shown.active ? TextTone::success : TextTone::error);
    top->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    auto* headline = themedLabel(shown.headline, TextStyle::titleMedium, 800, false, body);
    headline->setObjectName(QStringLiteral("thisDeviceHeadline"));
    headline->setWordWrap(true);
    auto* detail = themedLabel(shown.detail, TextStyle::bodyMedium, 400, true, body);
    detail->setObjectName(QStringLiteral("thisDeviceDetail"));
    detail->setWordWrap(true);
    texts->addWidget(headline);
    texts->addWidget(detail);
    top->addLayout(texts, 1);
    v->addLayout(top);

    auto* buttons = new WrapLayout(8, 8);
    auto* repair = new AppButton(AppButton::Role::outlined, QStringLiteral("repairTerminalButton"), shown.repairText,
                                 "wrench", body);
    // Repair and Register share busy_, so while one of them runs neither can be pressed in a newly
    // built panel.
    repair->setEnabled(!busy_);
    connect(repair, &QPushButton::clicked, this, &BranchTerminalScreen::repairRegistration);
    buttons->addWidget(repair);
    // The rules decide from the registration whether registering is offered; otherwise the panel
    // has only the repair button.
    if (shown.offersRegister) {
        auto* reg = new AppButton(AppButton::Role::filled, QStringLiteral("registerDeviceButton"),
                                  bt::registerButtonText(busy_), busy_ ? nullptr : "cellphone-link", body);
        reg->setEnabled(!busy_);
        connect(reg, &QPushButton::clicked, this, [this] { registerThisDevice(); });
        buttons->addWidget(reg);
    }
    v->addLayout(buttons);
    auto* divider = new QFrame(body);
    divider->setProperty("divider", true);
    v->addWidget(divider);
    auto* values = new WrapLayout(8, 8);
    for (const auto& [key, value] : shown.values) {
        auto* box = new InfoChip(key + QStringLiteral(": ") + value, body);
        box->setObjectName(QStringLiteral("deviceValue_") + key);
        // Lets the user select a value with the mouse and copy it.
        box->setTextInteractionFlags(Qt::TextSelectableByMouse);
        values->addWidget(box);
    }
    v->addLayout(values);
    card->setChild(body);
    return card;
}

// Fills the second tab: the device panel first, then either the empty notice or one card per
// terminal. It is also called alone, without load(), when only busy_ has changed.
void BranchTerminalScreen::rebuildTerminals() {
    clearList(terminalList_);
    QWidget* host = terminalList_->parentWidget();
    int at = 0;
    terminalList_->insertWidget(at++, devicePanelWidget(host));
    // The device panel is shown even with no terminals, so the device can still be registered from
    // an empty list.
    if (terminals_.isEmpty()) {
        auto* none =
            new EmptyState(QString::fromLatin1(bt::kNoTerminals), QString(), "monitor-multiple", nullptr, host);
        none->setObjectName(QStringLiteral("noTerminalsCard"));
        none->messageLabel()->setVisible(false);
        terminalList_->insertWidget(at++, none);
    }
    for (const QVariantMap& row : terminals_) {
        const bt::TerminalCard shown = bt::terminalCard(row);
        const QString suffix = nameSuffix(cell(row, "code"));
        AppCard* card = cardWith(host, QStringLiteral("terminalCard_") + suffix);
        auto* body = new QWidget(card);
        auto* h = new QHBoxLayout(body);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(12);
        auto* icon = new IconLabel("monitor", 28, body);
        icon->setTone(TextTone::primary);
        h->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        auto* title = themedLabel(shown.title, TextStyle::titleMedium, 700, false, body);
        title->setObjectName(QStringLiteral("terminalTitle"));
        title->setWordWrap(true);
        texts->addWidget(title);
        for (int i = 0; i < shown.lines.size(); ++i) {
            auto* line = themedLabel(shown.lines.at(i), TextStyle::bodyMedium, 400, true, body);
            // Numbered from 1, so the first line of a card is "terminalLine1".
            line->setObjectName(QStringLiteral("terminalLine%1").arg(i + 1));
            line->setWordWrap(true);
            texts->addWidget(line);
        }
        h->addLayout(texts, 1);
        auto* menuButton = new QToolButton(body);
        menuButton->setObjectName(QStringLiteral("terminalActions_") + suffix);
        menuButton->setToolTip(QStringLiteral("Terminal Actions"));
        menuButton->setAutoRaise(true);
        menuButton->setFont(QFont(iconFontFamily(), 20));
        menuButton->setText(iconText("dots-vertical"));
        // The menu opens on the press itself; the button has no action of its own.
        menuButton->setPopupMode(QToolButton::InstantPopup);
        hideMenuIndicator(menuButton);
        auto* menu = new QMenu(menuButton);
        // The menu actions keep the id and not the row. runTerminalAction() looks the row up
        // again, so it works on the entry terminals_ holds at that moment.
        const QString id = cell(row, "id");
        for (const DropDownChoice& entry : bt::actionMenu()) {
            QAction* action = menu->addAction(entry.label);
            action->setObjectName(QStringLiteral("terminalAction_") + entry.value);
            const QString word = entry.value;
            connect(action, &QAction::triggered, this, [this, id, word] { runTerminalAction(id, word); });
            // The separator sets editing apart from the entries after it, which act on the
            // terminal directly or after a confirmation.
            if (entry.value == QLatin1String("edit")) menu->addSeparator();
        }
        menuButton->setMenu(menu);
        h->addWidget(menuButton, 0, Qt::AlignTop);
        card->setChild(body);
        terminalList_->insertWidget(at++, card);
    }
}

// Searches the loaded list, not the service. The result is a copy, so it stays valid when a later
// load() replaces terminals_.
std::optional<QVariantMap> BranchTerminalScreen::terminalById(const QString& id) const {
    for (const QVariantMap& row : terminals_)
        if (cell(row, "id") == id) return row;
    return std::nullopt;
}

void BranchTerminalScreen::showFailure(const QString& error) {
    AppMessenger::showMessage(bt::failureMessage(error), true);
}

// ---------------------------------------------------------------- this device

ModalPanel* BranchTerminalScreen::registerThisDevice() {
    // Opens the registration dialog and returns its panel, or null while a registration or repair
    // is under way.
    if (busy_) return nullptr;
    DialogFrame f = dialogFrame(QStringLiteral("Register This Device"), QStringLiteral("registerDevice"),
                                QStringLiteral("Activate Terminal"), false);
    const QList<DropDownChoice> branches = bt::registerBranchChoices(branches_);
    auto* branch =
        combo(QStringLiteral("registerBranchCombo"), branches, bt::registerPreselectedBranch(branches), f.content);
    f.body->addWidget(new FormRow(QStringLiteral("Branch"), branch, f.content));
    auto* name = textField(QStringLiteral("Terminal Name"), QStringLiteral("registerTerminalNameField"),
                           QStringLiteral("POS Device (001)"), f.content);
    auto* code = textField(QStringLiteral("Terminal Code"), QStringLiteral("registerTerminalCodeField"),
                           QStringLiteral("001"), f.content);
    auto* role = textField(QStringLiteral("Device Role"), QStringLiteral("registerDeviceRoleField"),
                           QStringLiteral("Cashier POS"), f.content);
    // Shown for information only: the role is fixed and isn't among the options passed to the
    // service.
    role->setReadOnly(true);
    f.body->addWidget(name);
    f.body->addWidget(code);
    f.body->addWidget(role);
    // The index is -1 when there is no branch to choose from, and then the dialog can't be
    // confirmed.
    f.confirm->setEnabled(branch->currentIndex() >= 0);
    connect(branch, &QComboBox::currentIndexChanged, f.confirm, [confirm = f.confirm, branch] {
        confirm->setEnabled(branch->currentIndex() >= 0 && !branch->currentData().toString().isEmpty());
    });
    // The handler below is bound to the panel, but the work belongs to the screen. Either may be
    // gone at a later point, so each has its own QPointer.
    ModalPanel* panel = openFrame(window(), f, QStringLiteral("registerDeviceDialog"), 420);
    QPointer<ModalPanel> guard(panel);
    QPointer<BranchTerminalScreen> self(this);
    connect(f.confirm, &QPushButton::clicked, panel, [self, guard, branch, name, code] {
        // Checked again here, because busy_ may have been set after the dialog was opened.
        if (!self || self->busy_) return;
        TerminalRegistrationOptions options;
        options.actor = self->actorNow();
        options.branchId = branch->currentData().toString();
        options.terminalName = name->text();
        options.terminalCode = code->text();
        // Set before the rebuild, since the new panel reads busy_ for its button text and enabled
        // state.
        self->busy_ = true;
        self->rebuildTerminals();
        try {
            self->deps_.service->registerCurrentDevice(options);
            // Cleared before load(), which builds the panel anew; the other way round its buttons
            // would stay disabled after a successful registration.
            self->busy_ = false;
            if (guard) guard->accept();
            self->load();
            AppMessenger::showSnackBar(QString::fromLatin1(bt::kActivated), SnackBarStyle::Normal, 4000);
        } catch (const AppError& e) {
            // On failure the dialog stays open with its input, so the user can correct the code or
            // name and confirm again. The panel is rebuilt to enable its buttons.
            self->busy_ = false;
            self->rebuildTerminals();
            self->showFailure(e.message());
        }
    });
    return panel;
}

// Runs without a dialog. It follows the same busy_ pattern as registering: set, rebuild, call the
// service, clear, then redraw.
void BranchTerminalScreen::repairRegistration() {
    if (busy_) return;
    busy_ = true;
    // This replaces the panel holding the very button whose click is being handled. That works
    // because clearList() only schedules the deletion, so the button lives until control is back
    // in the event loop.
    rebuildTerminals();
    QPointer<BranchTerminalScreen> self(this);
    try {
        deps_.service->repairTerminalRegistration(actorNow());
        busy_ = false;
        load();
        AppMessenger::showMessage(QString::fromLatin1(bt::kRepaired));
    } catch (const AppError& e) {
        if (!self) return;
        // load() isn't run on this path, so the panel has to be rebuilt here to make its buttons
        // usable again.
        busy_ = false;
        rebuildTerminals();
        showFailure(e.message());
    }
}

// ---------------------------------------------------------------- editors

ModalPanel* BranchTerminalScreen::editBranch(const std::optional<QVariantMap>& branch) {
    const QVariantMap row = branch.value_or(QVariantMap());
    DialogFrame f = dialogFrame(branch ? QStringLiteral("Edit Branch") : QStringLiteral("Add Branch"),
                                QStringLiteral("branchEditor"), QStringLiteral("Save"), false);
    auto* name =
        textField(QStringLiteral("Branch Name"), QStringLiteral("branchNameField"), cell(row, "name"), f.content);
    auto* code =
        textField(QStringLiteral("Branch Code"), QStringLiteral("branchCodeField"), cell(row, "code"), f.content);
    auto* address =
        textField(QStringLiteral("Address"), QStringLiteral("branchAddressField"), cell(row, "address"), f.content);
    auto* contact = textField(QStringLiteral("Contact Number"), QStringLiteral("branchContactField"),
                              cell(row, "contact_number"), f.content);
    auto* manager = textField(QStringLiteral("Manager"), QStringLiteral("branchManagerField"),
                              cell(row, "manager_name"), f.content);
    // A new branch starts as "active"; a stored one shows its own status.
    auto* status = combo(QStringLiteral("branchStatusCombo"), bt::branchStatusChoices(),
                         branch ? cell(row, "status") : QStringLiteral("active"), f.content);
    for (QWidget* w : {static_cast<QWidget*>(name), static_cast<QWidget*>(code), static_cast<QWidget*>(address),
                       static_cast<QWidget*>(contact), static_cast<QWidget*>(manager)})
        f.body->addWidget(w);
    f.body->addWidget(new FormRow(QStringLiteral("Status"), status, f.content));
    ModalPanel* panel = openFrame(window(), f, QStringLiteral("branchEditorDialog"), 420);
    QPointer<ModalPanel> guard(panel);
    QPointer<BranchTerminalScreen> self(this);
    // Empty for a new branch, which is how the input passed to saveBranch() differs from that of
    // an edit.
    const QString id = cell(row, "id");
    connect(f.confirm, &QPushButton::clicked, panel, [=] {
        if (!self) return;
        BranchInput input;
        input.id = id;
        input.name = name->text();
        input.code = code->text();
        input.address = address->text();
        input.contactNumber = contact->text();
        input.managerName = manager->text();
        input.status = status->currentData().toString();
        // The inner lambda may capture by reference, because saveThenReload() calls it before
        // returning and doesn't store it.
        self->saveThenReload(guard, [&] { self->deps_.service->saveBranch(self->actorNow(), input); });
    });
    return panel;
}

// Opens the terminal editor in the same way as editBranch(), but with a scrolling body for its
// longer form. Some choices depend on others: the invoice series follow the branch, and the status
// choices depend on the stored status.
ModalPanel* BranchTerminalScreen::editTerminal(const std::optional<QVariantMap>& terminal) {
    const QVariantMap row = terminal.value_or(QVariantMap());
    DialogFrame f = dialogFrame(terminal ? QStringLiteral("Edit Terminal") : QStringLiteral("Add Terminal"),
                                QStringLiteral("terminalEditor"), QStringLiteral("Save"), true);
    // The fields are parented to the widget inside the scroll area, not to the frame around it, so
    // that they scroll with the body.
    QWidget* host = f.body->parentWidget();
    auto* name =
        textField(QStringLiteral("Terminal Name"), QStringLiteral("terminalNameField"), cell(row, "name"), host);
    auto* code =
        textField(QStringLiteral("Terminal Code"), QStringLiteral("terminalCodeField"), cell(row, "code"), host);
    const QList<DropDownChoice> branchChoices = bt::branchChoices(branches_);
    // The starting branch is worked out before the boxes are made, since both the branch box and
    // the first set of series need it. A new terminal takes the first branch offered, or none if
    // there are no branches.
    const QString startBranch =
        terminal ? cell(row, "branch_id") : (branchChoices.isEmpty() ? QString() : branchChoices.first().value);
    auto* branch = combo(QStringLiteral("terminalBranchCombo"), branchChoices, startBranch, host);
    auto* type = combo(QStringLiteral("terminalTypeCombo"), bt::deviceTypeChoices(),
                       terminal ? cell(row, "device_type") : QStringLiteral("cashier_pos"), host);
    auto* machine = textField(QStringLiteral("Machine Identification Number"), QStringLiteral("terminalMachineIdField"),
                              cell(row, "machine_id"), host);
    auto* serial = textField(QStringLiteral("Serial Number"), QStringLiteral("terminalSerialField"),
                             cell(row, "serial_number"), host);
    auto* series = combo(QStringLiteral("terminalSeriesCombo"), bt::seriesChoices(series_, startBranch),
                         cell(row, "assigned_invoice_series_id"), host);
    // A new terminal starts as "inactive". The stored status also goes into statusChoices(), so
    // the entries offered can depend on it.
    const QString storedStatus = terminal ? cell(row, "status") : QStringLiteral("inactive");
    auto* status = combo(QStringLiteral("terminalStatusCombo"), bt::statusChoices(storedStatus), storedStatus, host);
    // The user source is optional; without it the cashier choices are built from an empty list.
    const QList<User> users = deps_.users ? deps_.users() : QList<User>();
    auto* cashier = combo(QStringLiteral("terminalCashierCombo"), bt::cashierChoices(users),
                          cell(row, "assigned_cashier_id"), host);
    auto* role = combo(QStringLiteral("terminalRoleCombo"), bt::roleChoices(), cell(row, "assigned_role"), host);
    f.body->addWidget(name);
    f.body->addWidget(code);
    f.body->addWidget(new FormRow(QStringLiteral("Branch Assignment"), branch, host));
    f.body->addWidget(new FormRow(QStringLiteral("Device Type"), type, host));
    f.body->addWidget(machine);
    f.body->addWidget(serial);
    f.body->addWidget(new FormRow(QStringLiteral("Assigned Invoice Series"), series, host));
    f.body->addWidget(new FormRow(QStringLiteral("Status"), status, host));
    f.body->addWidget(new FormRow(QStringLiteral("Assigned Cashier"), cashier, host));
    f.body->addWidget(new FormRow(QStringLiteral("Assigned Role"), role, host));
    f.body->addWidget(themedLabel(QStringLiteral("Assigned Modules (empty allows account modules)"),
                                  TextStyle::titleSmall, 800, false, host));
    // Shared by the chip handlers and the Save handler, which all run after this method has
    // returned. The shared pointer keeps the selection alive as long as one of those connections
    // exists.
    auto modules = std::make_shared<bt::ModuleSelection>(cell(row, "assigned_modules_json"));
    auto* chipsBox = new QWidget(host);
    chipsBox->setObjectName(QStringLiteral("terminalModuleChips"));
    auto* chips = new WrapLayout(6, 6);
    chipsBox->setLayout(chips);
    for (const QString& key : ModulePermissions::keys()) {
        auto* chip = new QPushButton(bt::label(key), chipsBox);
        chip->setObjectName(QStringLiteral("moduleChip_") + key);
        chip->setProperty("chip", true);
        chip->setCheckable(true);
        // The initial state is set before the handler is connected, and the handler listens to
        // clicked, which setChecked() doesn't emit. Otherwise showing a stored selection could
        // toggle it.
        chip->setChecked(modules->isSelected(key));
        connect(chip, &QPushButton::clicked, chipsBox, [modules, key] { modules->toggle(key); });
        chips->addWidget(chip);
    }
    f.body->addWidget(chipsBox);
    // Another branch: its own series only, starting from "Not assigned".
    connect(branch, &QComboBox::currentIndexChanged, series, [this, branch, series] {
        fill(series, bt::seriesChoices(series_, branch->currentData().toString()), QString());
    });

    ModalPanel* panel = openFrame(window(), f, QStringLiteral("terminalEditorDialog"), kEditorWidth);
    QPointer<ModalPanel> guard(panel);
    QPointer<BranchTerminalScreen> self(this);
    const QString id = cell(row, "id");
    connect(f.confirm, &QPushButton::clicked, panel, [=] {
        if (!self) return;
        TerminalInput input;
        input.id = id;
        input.name = name->text();
        input.code = code->text();
        input.branchId = branch->currentData().toString();
        input.deviceType = type->currentData().toString();
        input.machineId = machine->text();
        input.serialNumber = serial->text();
        input.status = status->currentData().toString();
        input.invoiceSeriesId = series->currentData().toString();
        input.assignedCashierId = cashier->currentData().toString();
        input.assignedRole = role->currentData().toString();
        // Read from the shared selection rather than from the chips, as each click has already
        // updated it.
        input.assignedModules = modules->keys();
        self->saveThenReload(guard, [&] { self->deps_.service->saveTerminal(self->actorNow(), input); });
    });
    return panel;
}

// ---------------------------------------------------------------- actions

ModalPanel* BranchTerminalScreen::runTerminalAction(const QString& terminalId, const QString& action) {
    const auto row = terminalById(terminalId);
    if (!row) return nullptr;
    if (action == QLatin1String("edit")) return editTerminal(*row);
    if (!bt::needsConfirmation(action)) {
        doAction(terminalId, action);
        return nullptr;
    }
    DialogFrame f = dialogFrame(bt::confirmationTitle(action), QStringLiteral("terminalActionConfirm"),
                                bt::confirmationTitle(action), false);
    auto* text = themedLabel(bt::confirmationText(action, bt::terminalCard(*row).title), TextStyle::bodyMedium, 400,
                             false, f.content);
    text->setObjectName(QStringLiteral("terminalActionConfirmText"));
    text->setWordWrap(true);
    f.body->addWidget(text);
    ModalPanel* panel = openFrame(window(), f, QStringLiteral("terminalActionConfirmDialog"), 400);
    QPointer<ModalPanel> guard(panel);
    // Confirming only accepts the panel. The action hangs on the accepted signal below, so Cancel,
    // which rejects, never starts it.
    connect(f.confirm, &QPushButton::clicked, panel, [guard] {
        if (guard) guard->accept();
    });
    QPointer<BranchTerminalScreen> self(this);
    // By the time this runs the dialog has been accepted, so a failing action is reported by
    // message on the screen and has to be started again from the menu.
    connect(panel, &ModalPanel::accepted, this, [self, terminalId, action] {
        if (self) self->doAction(terminalId, action);
    });
    return panel;
}

// Asked anew for each operation and not stored, so a change of user while a dialog is open is
// taken into account. With no actor source the service gets an empty optional.
std::optional<User> BranchTerminalScreen::actorNow() const { return deps_.actor ? deps_.actor() : std::nullopt; }

// Shared end of both editors. On AppError it returns with the dialog still open and the input
// kept; only after a successful save does it close the dialog and refresh the cards.
void BranchTerminalScreen::saveThenReload(const QPointer<ModalPanel>& dialog, const std::function<void()>& save) {
    try {
        save();
    } catch (const AppError& e) {
        showFailure(e.message());
        return;
    }
    // The pointer may have turned null in the meantime; the data has been saved all the same, so
    // the reload goes ahead.
    if (dialog) dialog->accept();
    load();
}

// Runs an action at once, whether or not it was confirmed before. After a failure the cards stay
// as they were, because load() is skipped.
void BranchTerminalScreen::doAction(const QString& terminalId, const QString& action) {
    try {
        deps_.service->terminalAction(terminalId, action, actorNow());
    } catch (const AppError& e) {
        showFailure(e.message());
        return;
    }
    load();
}

void BranchTerminalScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A width of 599 counts as narrow and gets margins of 12, while 600 gets the wide layout and
    // 20. These replace the 16 set in the constructor.
    const bool narrow = width() < kNarrow;
    const int margin = narrow ? 12 : 20;
    // On a phone the tabs take the whole row and the button goes under them.
    header_->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    tabs_->setExpanding(narrow);
    // An empty alignment lets the tabs fill the full row, which their expanding mode needs; in the
    // wide layout both parts rest on the bottom edge.
    header_->setAlignment(tabs_, narrow ? Qt::Alignment() : Qt::AlignBottom);
    header_->setAlignment(addButton_, narrow ? Qt::AlignRight : Qt::AlignBottom);
    for (QVBoxLayout* list : {branchList_, terminalList_}) list->setContentsMargins(margin, margin, margin, margin);
}

}  // namespace qpos
