/*
 * Runs the X- and Z-reading screen, where kind() picks the texts, the object names and the
 * questions asked. rebuild() makes a refusal page or the full page by the user's role, and load()
 * fills the history list. generate() leads through a shift dialog, where one is needed, to
 * runGenerate() and generateFinished(), which reloads the list and opens the new reading's
 * details; reprint and export start from there. generating_ guards this path from its start until
 * the details close. Callbacks that may come after the screen is gone check a QPointer to it
 * first.
 */
#include "presentation/screens/shifts/reading_screen.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/print_service.h"
#include "utils/log_categories.h"
#include "utils/worker.h"
#include "viewmodels/auth_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/surface.h"
#include "widgets/text_style.h"
#include "widgets/app_card.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/icons.h"
#include "widgets/modal_panel.h"
#include "widgets/page_scaffold.h"
#include "widgets/search_field.h"
#include "widgets/state_views.h"
#include "widgets/wrap_layout.h"

namespace qpos {

using shift_ui::label;

namespace {

constexpr int kMaxContentWidth = 1280;

AppButton* iconButton(const char* icon, const QString& tooltip, const QString& name, QWidget* parent) {
    auto* b = new AppButton(AppButton::Role::icon, name, tooltip, icon, parent);
    b->setMinimumSize(40, 40);
    return b;
}

}  // namespace

ReadingScreen::ReadingScreen(Dependencies deps, QWidget* parent) : QWidget(parent), deps_(std::move(deps)) {
    setObjectName(kind() == ReadingKind::x ? QStringLiteral("xReadingScreen") : QStringLiteral("zReadingScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Adds its page to layout(), so the outer layout has to be set before this call.
    rebuild();
    if (deps_.auth)
        connect(deps_.auth, &AuthViewModel::changed, this, [this] {
            // Only a change of admission rebuilds the page. Going from one admitted user to
            // another keeps the page with its search, range and list.
            const bool now = reading_rules::admits(user() ? user()->role : QString());
            if (now != admitted_) rebuild();
        });
}

ReadingScreen::~ReadingScreen() = default;

// Returns a copy, so the result stays usable after the view model's user changes. A missing view
// model and nobody signed in both give none.
std::optional<ReadingUser> ReadingScreen::user() const {
    if (!deps_.auth || !deps_.auth->currentUser()) return std::nullopt;
    const User& u = *deps_.auth->currentUser();
    return ReadingUser{u.id, u.name, u.role};
}

// There is one notice, so a newer message replaces the text and tone of the one before.
void ReadingScreen::message(const QString& text, bool error) {
    // Refusals and results stay on the screen until dismissed: a passing
    // bar is easily missed at the end of a day.
    if (!notice_) {
        // On the refusal page there is no notice, so the passing message is all that is left.
        AppMessenger::showMessage(text, error);
        return;
    }
    noticeText_->setText(text);
    notice_->setProperty("error", error);
    setSurface(notice_, Surface::tinted(error ? StatusTone::error : StatusTone::info));
    setTextTone(noticeText_, error ? TextTone::error : TextTone::onSurface);
    notice_->show();
}

void ReadingScreen::dismissNotice() {
    if (notice_) notice_->hide();
}

// isHidden() looks at the notice's own state, so its text is reported even while the screen around
// it is not showing; isVisible() would be false then.
QString ReadingScreen::noticeText() const { return notice_ && !notice_->isHidden() ? noticeText_->text() : QString(); }

// Replaces the whole page, and runs both at construction and when admission changes. The chosen
// date range is kept in members and so carries over to the new page.
void ReadingScreen::rebuild() {
    const ReadingTexts& texts = readingTexts(kind());
    // With nobody signed in the role passed on is an empty string. admitted_ is kept so that the
    // auth handler can tell a real change.
    admitted_ = reading_rules::admits(user() ? user()->role : QString());
    // Deletion waits for the event loop, so old widgets still on the call stack are not destroyed
    // under a running handler. The pointers below are cleared at once because other methods test
    // them to learn whether the full page exists.
    if (content_) content_->deleteLater();
    header_ = nullptr;
    notice_ = nullptr;
    noticeText_ = nullptr;
    headerGenerate_ = floatingGenerate_ = nullptr;
    area_ = nullptr;
    if (!admitted_) {
        // No list and no generate buttons are made here; load() and applyWidth() return early
        // while admitted_ is false.
        content_ = makeMessagePage(QStringLiteral("readingRefusal"), texts.refusalTitle, "shield-outline", QString(),
                                   texts.refusal, this);
        layout()->addWidget(content_);
        return;
    }
    auto* page = new PageScaffold(texts.appBarTitle, true, this);
    page->setObjectName(QStringLiteral("readingPage"));
    page->body()->setContentsMargins(16, 16, 16, 16);
    content_ = page;
    layout()->addWidget(page);
    auto* row = new QHBoxLayout;
    // The column has the only stretch factor, so it takes the width first. Past its maximum the
    // rest goes to the two empty sides and centres it: 1400 available leaves 60 on each side of
    // 1280.
    row->addStretch(0);
    auto* column = new QWidget(page);
    column->setMaximumWidth(kMaxContentWidth);
    auto* body = new QVBoxLayout(column);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(12);
    row->addWidget(column, 1);
    row->addStretch(0);
    page->body()->addLayout(row, 1);
    buildAdmitted(body);
    // A child of the screen and not of the page layout, so it can lie over the list. applyWidth()
    // gives it its place.
    floatingGenerate_ = new AppButton(AppButton::Role::filled, QStringLiteral("readingFloatingGenerateButton"),
                                      QStringLiteral("Generate"), nullptr, this);
    floatingGenerate_->setMinimumHeight(48);
    connect(floatingGenerate_, &QPushButton::clicked, this, &ReadingScreen::generate);
    // Needs both generate buttons and the search box, so it comes after they are made.
    applyWidth();
    // Carries a running generation over to the new buttons, which would otherwise start out
    // enabled.
    updateGenerateButtons();
    load();
}

// Fills the column from top to bottom: notice, header, filters, list. The list area alone has a
// stretch factor and so takes the height that is left.
void ReadingScreen::buildAdmitted(QVBoxLayout* body) {
    const ReadingTexts& texts = readingTexts(kind());
    notice_ = new QFrame;
    notice_->setObjectName(QStringLiteral("readingNotice"));
    auto* nh = new QHBoxLayout(notice_);
    nh->setContentsMargins(14, 8, 8, 8);
    noticeText_ = label(QString(), TextStyle::bodyMedium, 600, false, notice_);
    noticeText_->setObjectName(QStringLiteral("readingNoticeText"));
    noticeText_->setWordWrap(true);
    // Lets the number of a new reading be copied out of the notice.
    noticeText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    nh->addWidget(noticeText_, 1);
    auto* dismiss = new AppButton(AppButton::Role::text, QStringLiteral("readingNoticeDismissButton"),
                                  QStringLiteral("Dismiss"), nullptr, notice_);
    dismiss->setProperty("variant", QStringLiteral("text"));
    connect(dismiss, &QPushButton::clicked, this, &ReadingScreen::dismissNotice);
    nh->addWidget(dismiss, 0, Qt::AlignVCenter);
    notice_->hide();
    body->addWidget(notice_);
    auto* headerBox = new QWidget;
    auto* h = new QHBoxLayout(headerBox);
    h->setContentsMargins(0, 0, 0, 0);
    auto* description = new QVBoxLayout;
    auto* heading = label(texts.headingTitle, TextStyle::titleMedium, 800, false, headerBox);
    setTextStyle(heading, TextStyle::titleLarge, 800);
    description->addWidget(heading);
    description->addWidget(label(texts.headingText, TextStyle::bodyMedium, 400, true, headerBox));
    h->addLayout(description, 1);
    headerGenerate_ = new AppButton(AppButton::Role::filled, QStringLiteral("readingGenerateButton"),
                                    texts.generateLabel, nullptr, headerBox);
    connect(headerGenerate_, &QPushButton::clicked, this, &ReadingScreen::generate);
    h->addWidget(headerGenerate_, 0, Qt::AlignVCenter);
    auto* card = new AppCard(headerBox);
    card->setObjectName(QStringLiteral("readingHeaderCard"));
    header_ = card;
    body->addWidget(card);

    auto* filters = new QWidget;
    auto* wrap = new WrapLayout(8, 8, filters);
    wrap->setContentsMargins(0, 0, 0, 0);
    auto* searchBox = new QWidget(filters);
    auto* sh = new QHBoxLayout(searchBox);
    sh->setContentsMargins(0, 0, 0, 0);
    searchField_ = new SearchField(QStringLiteral("Search number, cashier, terminal, or branch"), searchBox);
    searchField_->setObjectName(QStringLiteral("readingSearchField"));
    sh->addWidget(searchField_, 1);
    auto* go = iconButton("arrow-right", QStringLiteral("Search"), QStringLiteral("readingSearchButton"), searchBox);
    sh->addWidget(go);
    searchBox_ = new shift_ui::FillBox(searchBox, filters);
    wrap->addWidget(searchBox_);
    connect(go, &QAbstractButton::clicked, this, &ReadingScreen::load);
    connect(searchField_, &QLineEdit::returnPressed, this, &ReadingScreen::load);
    rangeButton_ = new AppButton(AppButton::Role::text, QStringLiteral("readingDateRangeButton"),
                                 reading_rules::dateRangeLabel(rangeStart_, rangeEnd_), nullptr, filters);
    rangeButton_->setProperty("variant", QStringLiteral("outlined"));
    wrap->addWidget(rangeButton_);
    clearRange_ =
        iconButton("close", QStringLiteral("Clear date filter"), QStringLiteral("readingClearRangeButton"), filters);
    // The start alone tells whether a range is set, because setDateRange() drops an end that has
    // no start.
    clearRange_->setVisible(rangeStart_.has_value());
    wrap->addWidget(clearRange_);
    // Without a range the picker opens on today for both ends. Its limits run from 1 January 2024
    // to the last day of next year, worked out anew at each click.
    connect(rangeButton_, &QPushButton::clicked, this, [this] {
        const QDate today = QDate::currentDate();
        shift_ui::pickDateRange(this, rangeStart_.value_or(today), rangeEnd_.value_or(today), QDate(2024, 1, 1),
                                QDate(today.year() + 1, 12, 31),
                                [self = QPointer<ReadingScreen>(this)](QDate a, QDate b) {
                                    if (self) self->setDateRange(a, b);
                                });
    });
    connect(clearRange_, &QAbstractButton::clicked, this, [this] { setDateRange(std::nullopt, std::nullopt); });
    body->addWidget(filters);

    model_ = new QStandardItemModel(this);
    list_ = new MobileCardList;
    list_->setObjectName(QStringLiteral("readingHistoryList"));
    list_->setCardDelegate(new shift_ui::TextCardDelegate(list_));
    list_->setModel(model_);
    // The row is an index into entries_, which load() fills in the same order as the model. A row
    // outside it is ignored.
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.row() >= 0 && index.row() < entries_.size()) showDetails(entries_[index.row()]);
    });
    area_ = new shift_ui::RecordListArea(list_, QStringLiteral("Loading..."), texts.emptyTitle, texts.emptyMessage,
                                         "file-document");
    connect(area_, &shift_ui::RecordListArea::retryRequested, this, &ReadingScreen::load);
    body->addWidget(area_, 1);
}

void ReadingScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyWidth();
}

// Picks the header button from kWideWidth on and the floating one below it, so one of the two
// shows. It runs after each resize and each change of label, since both can move the floating
// button.
void ReadingScreen::applyWidth() {
    if (!admitted_ || !headerGenerate_) return;
    const bool wide = width() >= kWideWidth;
    headerGenerate_->setVisible(wide);
    floatingGenerate_->setVisible(!wide);
    searchBox_->setPreferredWidth(wide ? 520 + 48 : 0);
    // Sized to its present text first, because the position is counted back from the right and
    // bottom edges. A button of 120 by 48 on a screen of 390 by 800 lands at 250, 732.
    floatingGenerate_->adjustSize();
    floatingGenerate_->move(width() - floatingGenerate_->width() - 20, height() - floatingGenerate_->height() - 20);
    // Keeps the button above the page, which is its sibling and would otherwise be able to cover
    // it.
    floatingGenerate_->raise();
}

// Both buttons are set although one is hidden: a resize during a generation may swap them, and the
// other must then be busy too.
void ReadingScreen::updateGenerateButtons() {
    if (!headerGenerate_) return;
    const ReadingTexts& texts = readingTexts(kind());
    headerGenerate_->setText(generating_ ? texts.busyLabel : texts.generateLabel);
    headerGenerate_->setEnabled(!generating_);
    floatingGenerate_->setText(generating_ ? texts.busyLabel : QStringLiteral("Generate"));
    floatingGenerate_->setEnabled(!generating_);
    applyWidth();
}

// An end without a start is dropped, while a start without an end is kept. The list reloads in
// each case, also when the range is cleared.
void ReadingScreen::setDateRange(const std::optional<QDate>& start, const std::optional<QDate>& end) {
    rangeStart_ = start;
    rangeEnd_ = start ? end : std::nullopt;
    if (rangeButton_) rangeButton_->setText(reading_rules::dateRangeLabel(rangeStart_, rangeEnd_));
    if (clearRange_) clearRange_->setVisible(rangeStart_.has_value());
    load();
}

// Does nothing on the refusal page, which has no list area. The search text and the range are read
// when the load function runs, not when it is asked for.
void ReadingScreen::load() {
    if (!admitted_ || !area_) return;
    area_->startLoad(
        [this] {
            const auto bounds = reading_rules::historyBounds(rangeStart_, rangeEnd_);
            // The search text goes between the two bounds.
            entries_ = deps_.source->history(bounds.from, searchField_->text(), bounds.to);
            model_->clear();
            for (const ReadingEntry& e : entries_) {
                auto* item = new QStandardItem(e.number);
                item->setData(e.subtitle, shift_ui::TextCardDelegate::SubtitleRole);
                item->setEditable(false);
                model_->appendRow(item);
            }
            return entries_.isEmpty();
        },
        QString::fromLatin1(reading_rules::kLoadFailed));
}

// Decides whether a shift has to be asked for and leaves the work to runGenerate(). A Z-Reading
// goes to the dialog every time, since it may need a cash count.
void ReadingScreen::generate() {
    if (generating_) return;
    const ReadingTexts& texts = readingTexts(kind());
    if (!user()) {
        message(texts.loginToGenerate, true);
        return;
    }
    QList<CashierShift> choices;
    try {
        // A failed lookup is logged and leaves the choices empty: an X-Reading then runs with no
        // shift named, and the Z dialog opens without a selector.
        choices = deps_.source->shiftChoices();
    } catch (const std::exception& e) {
        qCWarning(lcUi) << "shift choices failed:" << e.what();
    }
    // An X-Reading of the user's own open shift (or of none) needs no
    // question; any other shift is chosen first.
    if (kind() == ReadingKind::x) {
        const auto preferred = reading_rules::defaultShiftToClose(choices, user()->id);
        // With the user's own open shift as the only choice, the reading runs at once with no cash
        // and an empty shift id. With a second shift in the list, or one that is closed or another
        // cashier's, the dialog asks.
        const bool own = preferred && preferred->isOpen() && preferred->cashierUserId == user()->id;
        if (choices.isEmpty() || (own && choices.size() == 1)) {
            runGenerate(0, {});
            return;
        }
    }
    askShift(choices);
}

// Serves both kinds: a Z-Reading adds the cash field and a note. The selector appears only for two
// or more choices; a single shift is shown as plain text. Confirming passes the cash and the shift
// id to runGenerate().
void ReadingScreen::askShift(const QList<CashierShift>& choices) {
    const bool z = kind() == ReadingKind::z;
    auto* root = new QWidget;
    root->setObjectName(z ? QStringLiteral("actualCashDialog") : QStringLiteral("xShiftDialog"));
    auto* v = new QVBoxLayout(root);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    v->addWidget(label(z ? QStringLiteral("Generate Z-Reading") : QStringLiteral("Generate X-Reading"),
                       TextStyle::titleLarge, 800, false, root));
    QComboBox* shiftChoice = nullptr;
    const auto preferred = reading_rules::defaultShiftToClose(choices, user() ? user()->id : QString());
    if (choices.size() > 1) {
        v->addWidget(label(z ? QStringLiteral("Shift to close") : QStringLiteral("Shift"), TextStyle::bodySmall, 600,
                           true, root));
        shiftChoice = new QComboBox(root);
        shiftChoice->setObjectName(QStringLiteral("actualCashShiftChoice"));
        // A long shift label must not widen the dialog past its buttons.
        shiftChoice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        shiftChoice->setMinimumContentsLength(16);
        shiftChoice->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        for (const CashierShift& s : choices) shiftChoice->addItem(reading_rules::shiftChoiceLabel(s), s.id);
        // Starts on the default shift and not on the first of the list. An id that is not found
        // gives -1, which selects nothing.
        if (preferred) shiftChoice->setCurrentIndex(shiftChoice->findData(preferred->id));
        v->addWidget(shiftChoice);
    } else if (preferred) {
        v->addWidget(label(reading_rules::shiftChoiceLabel(*preferred), TextStyle::bodySmall, 500, true, root));
    }
    AppTextField* field = nullptr;
    QLabel* note = nullptr;
    if (z) {
        AppTextFieldOptions o;
        o.keyboard = KeyboardType::decimal;
        o.name = QStringLiteral("actualCashField");
        o.hint = QStringLiteral("0.00");
        o.validator = [](const QString& text) {
            return reading_rules::parseActualCash(text)
                       ? QString()
                       : QStringLiteral("Enter the actual cash counted in the drawer.");
        };
        field = new AppTextField(QStringLiteral("Actual Cash in Drawer"), o, root);
        v->addWidget(field);
        note = label(QStringLiteral("This closes the active shift and locks paid sales."), TextStyle::bodySmall, 400,
                     true, root);
        note->setObjectName(QStringLiteral("actualCashNote"));
        v->addWidget(note);
        QLineEdit* edit = field->lineEdit();
        // textEdited fires for typing but not for setText(), so the correction does not call this
        // handler again. Unchanged text is left alone because setText() would move the cursor to
        // the end.
        connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
            const QString kept = reading_rules::filterAmountInput(text);
            if (kept != text) edit->setText(kept);
        });
        // setText() does not fire textEdited, so the preset amount is put through the filter by
        // hand.
        field->setText(reading_rules::filterAmountInput(deps_.initialActualCash));
    }
    // A closed shift was counted when it closed: no count is asked for it.
    const auto shiftOf = [choices, shiftChoice, preferred]() -> std::optional<CashierShift> {
        const QString id = shiftChoice ? shiftChoice->currentData().toString() : QString();
        for (const CashierShift& s : choices)
            if (s.id == id) return s;
        return preferred;
    };
    // Fits the cash field and the note to the selected shift. An X-Reading has no field, so
    // nothing happens. With no shift at all the count is still asked for and the general note
    // stays.
    const auto follow = [field, note, shiftOf] {
        if (!field) return;
        const auto shift = shiftOf();
        const bool counting = !shift || shift->isOpen();
        field->setVisible(counting);
        if (shift) note->setText(reading_rules::zShiftNote(*shift));
    };
    // Run once by hand for the preselected shift, since the signal connected below comes only with
    // later changes.
    follow();
    if (shiftChoice) connect(shiftChoice, &QComboBox::currentIndexChanged, root, follow);
    const auto [cancel, confirm] = shift_ui::addConfirmButtons(
        v, root, z ? QStringLiteral("actualCashCancelButton") : QStringLiteral("xShiftCancelButton"),
        QStringLiteral("Generate"),
        z ? QStringLiteral("actualCashGenerateButton") : QStringLiteral("xShiftGenerateButton"));
    ModalPanel* panel =
        shift_ui::openDialog(this, root, z ? QStringLiteral("actualCashPanel") : QStringLiteral("xShiftPanel"),
                             width() >= kWideWidth ? 420 : 320);
    // Asked after the dialog is opened, because a widget inside a window not yet shown does not
    // count as visible. With the cash field hidden for a closed shift, the focus goes to the
    // selector, or else to the confirm button.
    if (field && field->isVisible())
        field->lineEdit()->setFocus();
    else if (shiftChoice)
        shiftChoice->setFocus();
    else
        confirm->setFocus();
    connect(cancel, &QPushButton::clicked, panel, &ModalPanel::reject);
    // Looks the shift up again, as the selection may have changed since the dialog opened. A
    // closed shift skips the validation and is passed on with a cash of 0.
    auto submit = [this, panel, field, shiftOf] {
        const auto shift = shiftOf();
        const bool counting = field && (!shift || shift->isOpen());
        double cash = 0;
        if (counting) {
            if (!field->validate()) return;  // the message stays under the field
            // validate() has just accepted this text by the same parser, so the result can be
            // dereferenced.
            cash = *reading_rules::parseActualCash(field->text());
        }
        const QString shiftId = shift ? shift->id : QString();
        // Cash and shift id are read before the panel closes, so nothing below needs its widgets.
        panel->accept();
        runGenerate(cash, shiftId);
    };
    connect(confirm, &QPushButton::clicked, panel, submit);
    // Enter in the cash field confirms like the button does, including the validation.
    if (field) connect(field->lineEdit(), &QLineEdit::returnPressed, panel, submit);
}

// Takes one of two ways: a job on a worker when the source offers one, or else a direct call on
// this thread. Both end in generateFinished(). The guard and the user are checked again because a
// dialog may have stood open since generate() checked them.
void ReadingScreen::runGenerate(double actualCash, const QString& shiftId) {
    if (generating_) return;
    const std::optional<ReadingUser> u = user();
    if (!u) return;
    generating_ = true;
    updateGenerateButtons();
    // A reading made by a job runs on a worker (it sums and locks a shift's
    // sales): the screen stays busy and responsive meanwhile.
    if (auto job = deps_.source->generateJob(*u, actualCash, shiftId)) {
        // Read here so that the worker function holds the job and the kind alone and does not
        // touch the screen.
        const ReadingKind readingKind = kind();
        runOnWorker(
            this, QStringLiteral("reading generate"),
            [job = std::move(job), readingKind] {
                GenerateOutcome outcome;
                // Caught inside the worker function, where the exception can still be turned into
                // a fitting text. The last callback below has only the general failure text to
                // offer.
                try {
                    outcome.made = job();
                } catch (const std::exception& e) {
                    qCWarning(lcUi) << "reading generate failed:" << e.what();
                    outcome.failure = reading_rules::generateFailureText(readingKind, e);
                }
                return outcome;
            },
            [this](GenerateOutcome outcome) {
                // Called for a reading that was made and not for a failure, and before
                // generateFinished() reloads the list.
                if (outcome.made) deps_.source->generated();
                generateFinished(std::move(outcome));
            },
            [this](const QString&) {
                generateFinished({std::nullopt, readingTexts(kind()).generateFailure});
            });
        return;
    }
    QPointer<ReadingScreen> self(this);
    // Gives the event loop a turn first, so that the busy label can be painted before generate()
    // holds up this thread.
    QTimer::singleShot(0, this, [self, u, actualCash, shiftId] {
        if (!self) return;
        GenerateOutcome outcome;
        try {
            outcome.made = self->deps_.source->generate(*u, actualCash, shiftId);
        } catch (const std::exception& e) {
            qCWarning(lcUi) << "reading generate failed:" << e.what();
            outcome.failure = reading_rules::generateFailureText(self->kind(), e);
        }
        self->generateFinished(std::move(outcome));
    });
}

// On a failure the buttons are released at once. On success generating_ stays set until the
// details panel closes, so no second reading can be started behind it.
void ReadingScreen::generateFinished(GenerateOutcome outcome) {
    if (!outcome.made) {
        message(outcome.failure, true);
        generating_ = false;
        updateGenerateButtons();
        return;
    }
    // The search and the date range still apply, so the new reading may be missing from the list
    // although its details open.
    load();
    message(outcome.made->number + readingTexts(kind()).successSuffix);
    ModalPanel* sheet = showDetails(*outcome.made);
    QPointer<ReadingScreen> self(this);
    // This is where generating_ is cleared after a success; without it the buttons would stay
    // disabled.
    connect(sheet, &ModalPanel::finished, this, [self] {
        if (!self) return;
        self->generating_ = false;
        self->updateGenerateButtons();
    });
}

// Returns the panel so that generateFinished() can wait for it to close; the list click ignores
// it. The buttons capture the entry by value, because a reprint reloads entries_ while the panel
// is still open.
ModalPanel* ReadingScreen::showDetails(const ReadingEntry& entry) {
    const ReadingTexts& texts = readingTexts(kind());
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("readingDetailSheet"));
    auto* v = new QVBoxLayout(root);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    auto* head = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->addWidget(label(entry.number, TextStyle::titleLarge, 800, false, root));
    titles->addWidget(label(texts.detailSubtitle, TextStyle::bodyMedium, 400, true, root));
    head->addLayout(titles, 1);
    auto* close = iconButton("close", QStringLiteral("Close"), QStringLiteral("readingDetailCloseButton"), root);
    head->addWidget(close, 0, Qt::AlignTop);
    v->addLayout(head);
    auto* scroll = new QScrollArea(root);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* rows = new QWidget(scroll);
    auto* rv = new QVBoxLayout(rows);
    rv->setContentsMargins(0, 0, 8, 0);
    rv->setSpacing(0);
    for (const auto& [labelText, value] : entry.details) rv->addWidget(shift_ui::summaryRow(labelText, value, rows));
    rv->addStretch(1);
    scroll->setWidget(rows);
    // Asks for 28 per row up to a limit of 460, beyond which the rows scroll: 10 rows ask for 280,
    // while 17 would ask for 476 and get 460.
    scroll->setMinimumHeight(qMin(entry.details.size() * 28, 460));
    v->addWidget(scroll, 1);
    auto* csv = new AppButton(AppButton::Role::text, QStringLiteral("readingExportCsvButton"),
                              QStringLiteral("Export CSV"), nullptr, root);
    auto* pdf = new AppButton(AppButton::Role::text, QStringLiteral("readingExportPdfButton"),
                              QStringLiteral("Export PDF"), nullptr, root);
    auto* print = new AppButton(AppButton::Role::filled, QStringLiteral("readingPrintButton"),
                                QStringLiteral("Print Reprint Copy"), nullptr, root);
    // The wide bar ends with the print button at the right edge; the wrapped one begins with it,
    // so it keeps the first line.
    if (width() >= kWideWidth) {
        auto* bar = new QHBoxLayout;
        bar->addStretch(1);
        for (QPushButton* b : {csv, pdf, print}) bar->addWidget(b);
        v->addLayout(bar);
    } else {
        // A phone: the three wrap onto as many lines as they need.
        auto* bar = new QWidget(root);
        auto* wrap = new WrapLayout(8, 8, bar);
        wrap->setContentsMargins(0, 0, 0, 0);
        for (QPushButton* b : {print, csv, pdf}) wrap->addWidget(b);
        v->addWidget(bar);
    }
    ModalPanel* panel = shift_ui::openDialog(this, root, QStringLiteral("readingDetailPanel"), 720);
    connect(close, &QAbstractButton::clicked, panel, &ModalPanel::reject);
    connect(csv, &QPushButton::clicked, panel, [this, entry] { exportReading(entry, false); });
    connect(pdf, &QPushButton::clicked, panel, [this, entry] { exportReading(entry, true); });
    connect(print, &QPushButton::clicked, panel, [this, entry] { printReprint(entry); });
    return panel;
}

// Asks the gate before any document is made, and prints only from its answer. A signed-in user is
// required because the request names who reprints.
void ReadingScreen::printReprint(const ReadingEntry& entry) {
    const ReadingTexts& texts = readingTexts(kind());
    const std::optional<ReadingUser> u = user();
    if (!u) {
        message(texts.loginToReprint, true);
        return;
    }
    // Filled by position, so the values must keep the order of the struct's fields.
    const ReadingReprintRequest request{texts.documentType, entry.id, entry.number, entry.branch,
                                        entry.terminalId,   u->id,    u->name};
    // Used when no gate is supplied. It is static so that it still exists if the answer comes
    // after this method has returned.
    static OpenReadingReprintGate open;
    ReadingReprintGate* gate = deps_.reprintGate ? deps_.reprintGate : &open;
    QPointer<ReadingScreen> self(this);
    // Shared by both catch blocks below. The inner one is needed because the answer may come after
    // the outer try has been left.
    const auto failed = [self](const std::exception& e) {
        qCWarning(lcUi) << "reading reprint failed:" << e.what();
        if (self) self->message(QString::fromLatin1(reading_rules::kPrintFailed), true);
    };
    try {
        gate->authorise(request, [self, gate, request, entry, user = *u,
                                  failed](const ReadingReprintGate::Decision& decision) {
            if (!self) return;
            if (!decision.allowed) {
                // A refusal without a text ends the reprint with no message.
                if (!decision.refusal.isEmpty()) self->message(decision.refusal, true);
                return;
            }
            try {
                self->printAuthorisedReprint(*gate, request, entry, user);
            } catch (const std::exception& e) {
                failed(e);
            }
        });
    } catch (const std::exception& e) {
        failed(e);
    }
}

// Throws on failure and leaves the reporting to printReprint().
void ReadingScreen::printAuthorisedReprint(ReadingReprintGate& gate, const ReadingReprintRequest& request,
                                           const ReadingEntry& entry, const ReadingUser& u) {
    const QString setting = deps_.paperSetting ? deps_.paperSetting() : QString();
    // An empty setting, or none supplied, counts as 58mm.
    const InvoicePaperSize paper =
        InvoiceTemplateManager::paperSizeFromPrinterSetting(setting.isEmpty() ? QStringLiteral("58mm") : setting);
    if (!deps_.print) throw std::runtime_error("no print service");
    ReadingSource* source = deps_.source.get();
    // The print dialog waits in a loop of its own; this screen may be gone after it.
    QPointer<ReadingScreen> self(this);
    const bool printed =
        deps_.print->printDocument(entry.number + QStringLiteral("_reprint.pdf"),
                                   [source, entry, paper] { return source->document(entry, paper, true); });
    // Without a finished print nothing is recorded, neither with the source nor with the gate.
    if (!printed) return;
    source->recordOutput(QStringLiteral("reprint"), entry, u);
    gate.recordPrinted(request);
    // Comes after the reprint is recorded, so the list is read with that record in place.
    if (self) load();
}

void ReadingScreen::exportReading(const ReadingEntry& entry, bool pdf) {
    const ReadingTexts& texts = readingTexts(kind());
    const std::optional<ReadingUser> u = user();
    try {
        // A PDF export is laid out on A4 whatever the printer's paper setting. The bytes are made
        // before a path is asked for, so a reading that cannot be rendered fails before the save
        // dialog opens.
        const QByteArray bytes = pdf ? deps_.source->document(entry, InvoicePaperSize::a4, false).toPdf(entry.number)
                                     : deps_.source->csv(entry);
        const QString ext = pdf ? QStringLiteral("pdf") : QStringLiteral("csv");
        if (!deps_.chooseSavePath) throw std::runtime_error("no save dialog");
        const auto path = deps_.chooseSavePath(texts.exportTitle, entry.number + QLatin1Char('.') + ext, ext);
        // Cancelling the dialog is not a failure: it ends with no message and no record.
        if (!path) return;
        if (!shift_ui::writeFile(*path, bytes)) throw std::runtime_error("write failed");
        // Recorded only after the file has been written, so a failed write leaves no trace of an
        // export.
        if (u) deps_.source->recordOutput(pdf ? QStringLiteral("export_pdf") : QStringLiteral("export_csv"), entry, *u);
        message(texts.exported);
    } catch (const std::exception& e) {
        qCWarning(lcUi) << "reading export failed:" << e.what();
        message(texts.exportFailure, true);
    }
}

}  // namespace qpos
