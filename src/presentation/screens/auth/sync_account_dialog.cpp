/*
 * Asks for a pairing code, passes it to a function supplied by the caller and shows the outcome
 * inside a modal panel. The dialog knows nothing of the backend: the supplied function returns a
 * future whose empty optional means success and whose text means failure. submit() checks the code
 * and locks the controls, and showAnswer() unlocks them and either closes the panel or shows the
 * error. open() ties dialog and panel together and calls the host back only after a successful
 * pairing.
 */
#include "presentation/screens/auth/sync_account_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "utils/app_error.h"
#include "viewmodels/sync_account_rules.h"
#include "widgets/app_button.h"
#include "widgets/icons.h"
#include "widgets/modal_panel.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace {
constexpr int kDialogWidth = 420;
}

SyncAccountDialog::SyncAccountDialog(Pair pair, Message message, QWidget* parent)
    : QWidget(parent), pair_(std::move(pair)), message_(std::move(message)) {
    setObjectName(QStringLiteral("syncAccountDialog"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 22, 24, 20);
    col->setSpacing(12);

    auto* title = themedLabel(QStringLiteral("Pair Terminal & Sync Account"), TextStyle::titleLarge, 700, false, this);
    title->setObjectName(QStringLiteral("syncAccountTitle"));
    col->addWidget(title);
    auto* text = themedLabel(QStringLiteral("Enter the 8-digit code from the backend admin. This pairs the terminal "
                                            "and downloads the account for offline login."),
                             TextStyle::bodyMedium, 400, true, this);
    text->setObjectName(QStringLiteral("syncAccountText"));
    text->setWordWrap(true);
    col->addWidget(text);

    code_ = new QLineEdit(this);
    code_->setObjectName(QStringLiteral("syncAccountCodeInput"));
    code_->setPlaceholderText(QStringLiteral("00000000"));
    code_->setAlignment(Qt::AlignCenter);
    code_->setInputMethodHints(Qt::ImhDigitsOnly);
    QFont big = code_->font();
    big.setPixelSize(26);
    big.setBold(true);
    big.setLetterSpacing(QFont::AbsoluteSpacing, 6);
    code_->setFont(big);
    // The key glyph sits inside the field, in front of the digits.
    auto* key = new IconLabel("key", 20, code_);
    key->setObjectName(QStringLiteral("syncAccountCodeIcon"));
    key->setFixedSize(20, 20);
    setTextTone(key, TextTone::muted);
    // The glyph lies on top of the input, so clicks on it have to fall through to the field to
    // place the cursor.
    key->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* inside = new QHBoxLayout(code_);
    inside->setContentsMargins(14, 0, 0, 0);
    inside->addWidget(key, 0, Qt::AlignLeft | Qt::AlignVCenter);
    inside->addStretch(1);
    // Room for the key on either side; the digits' line 38 high (with the
    // field's own margin of 1 above and below, in the font the sheet leaves it).
    code_->ensurePolished();
    // Whatever the font leaves of the 36 inner pixels is split above and below, the odd pixel
    // going below: a font height of 31 leaves 5, so 2 and 3. A font taller than 36 gives 0 instead
    // of a negative margin.
    const int room = std::max(0, 38 - 2 - code_->fontMetrics().height());
    code_->setTextMargins(28, room / 2, 28, room - room / 2);
    // Whatever is typed or pasted, the field keeps its digits, at most 8.
    connect(code_, &QLineEdit::textChanged, this, [this](const QString& typed) {
        const QString digits = SyncAccountRules::codeDigits(typed);
        // setText() sends textChanged again. The comparison ends that second round, because the
        // text then already equals its digits.
        if (digits != typed) code_->setText(digits);
    });
    connect(code_, &QLineEdit::returnPressed, this, [this] { submit(); });
    col->addWidget(code_);

    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("syncAccountError"));
    error_->setWordWrap(true);
    error_->setVisible(false);
    setTextStyle(error_, TextStyle::bodyMedium, 700, TextTone::error);
    col->addWidget(error_);

    cancel_ = new AppButton(AppButton::Role::text, QStringLiteral("syncAccountCancel"), QStringLiteral("Cancel"),
                            nullptr, this);
    confirm_ = new AppButton(AppButton::Role::filled, QStringLiteral("syncAccountPair"), QStringLiteral("Pair & Sync"),
                             "cloud-sync", this);
    // Cancelling is refused while a pairing runs, so the panel is not closed from here before the
    // answer has arrived.
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (busy_) return;
        if (ModalPanel* panel = ModalPanel::enclosing(this)) panel->reject();
    });
    connect(confirm_, &QPushButton::clicked, this, [this] { submit(); });
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(cancel_);
    row->addWidget(confirm_);
    col->addLayout(row);
}

// Uses the label's own hidden flag, so the message can be read even if the panel is not on
// display, and an old text behind a hidden label is not reported.
QString SyncAccountDialog::errorMessage() const { return error_->isHidden() ? QString() : error_->text(); }

// The one place that changes busy_, so the flag, the locked controls and the button's text and
// glyph stay in step.
void SyncAccountDialog::setBusy(bool busy) {
    busy_ = busy;
    code_->setEnabled(!busy);
    cancel_->setEnabled(!busy);
    confirm_->setEnabled(!busy);
    confirm_->setLabel(busy ? QStringLiteral("Connecting...") : QStringLiteral("Pair & Sync"));
    confirm_->setGlyph(busy ? "timer-sand" : "cloud-sync");
}

// Both the Enter key and the button lead here, so the busy check stops a second request. A code
// that fails the rules is reported at once, without calling pair_; the panel is laid out anew
// because the error line takes up space.
void SyncAccountDialog::submit() {
    if (busy_) return;
    const QString digits = SyncAccountRules::codeDigits(code_->text());
    const QString problem = SyncAccountRules::codeProblem(digits);
    if (!problem.isEmpty()) {
        error_->setText(problem);
        error_->setVisible(true);
        if (ModalPanel* panel = ModalPanel::enclosing(this)) panel->relayout();
        return;
    }
    setBusy(true);
    error_->setVisible(false);
    QPointer<SyncAccountDialog> self(this);
    QFuture<std::optional<QString>> pending;
    try {
        // Without a pairing function the answer is a ready success. The call is foreign code that
        // may close the dialog, which is why self is checked both in the catch and after it.
        pending = pair_ ? pair_(digits) : QtFuture::makeReadyFuture(std::optional<QString>());
    } catch (...) {
        if (self) setBusy(false);
        throw;
    }
    if (!self) return;
    // A ready answer is handled at once instead of through a continuation.
    if (pending.isFinished()) {
        showAnswer(pending.result());
        return;
    }
    // Answered on this dialog's thread, and only while the dialog is open.
    pending.then(this, [this](QFuture<std::optional<QString>> done) {
        std::optional<QString> failure;
        try {
            failure = done.result();
        } catch (const std::exception& e) {
            failure = errorText(e);
        }
        showAnswer(failure);
    });
}

// paired() has to be emitted before accept(): open() records the success from that signal and
// reads it when the panel finishes. After a failure the code stays in the field and gets the
// focus, so it can be corrected and sent again.
void SyncAccountDialog::showAnswer(const std::optional<QString>& failure) {
    if (!failure) {
        setBusy(false);
        emit paired();
        if (ModalPanel* panel = ModalPanel::enclosing(this)) panel->accept();
        return;
    }
    setBusy(false);
    error_->setText(message_ ? message_(*failure) : *failure);
    error_->setVisible(true);
    if (ModalPanel* panel = ModalPanel::enclosing(this)) panel->relayout();
    code_->setFocus(Qt::OtherFocusReason);
}

ModalPanel* SyncAccountDialog::open(QWidget* host, Pair pair, Message message, std::function<void()> onPaired) {
    auto* dialog = new SyncAccountDialog(std::move(pair), std::move(message));
    // Shared by two callbacks, the one that notes the success and the one that runs when the panel
    // finishes, so it must live as long as either of them.
    auto done = std::make_shared<bool>(false);
    connect(dialog, &SyncAccountDialog::paired, dialog, [done] { *done = true; });
    ModalPanel* panel = ModalPanel::openCentred(host, dialog, QStringLiteral("syncAccountPanel"), kDialogWidth);
    panel->setBarrierDismisses(false);
    QPointer<QWidget> guard(host);
    connect(panel, &ModalPanel::finished, panel, [done, guard, onPaired = std::move(onPaired)](int) {
        if (!*done || !onPaired || !guard) return;
        // The callback waits for the next event loop turn, after the panel's own closing code has
        // returned. With the host as context it is dropped if the host is destroyed first.
        QTimer::singleShot(0, guard.data(), onPaired);
    });
    dialog->code_->setFocus(Qt::OtherFocusReason);
    return panel;
}

}  // namespace qpos
