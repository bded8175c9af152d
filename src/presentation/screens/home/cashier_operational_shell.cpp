/*
 * Chooses one of three bodies from the POS and laundry switches, and runs the one-time question
 * about retail or wholesale pricing. Constructor and setFlags both go through buildBody, which
 * replaces the body only when its kind changes. The price question starts at the first show event,
 * or at a later change of switches, and passes through zero-delay and short timers until nothing
 * else holds the screen. handled_ and shownOnce_ are the shared state that keeps the question from
 * being scheduled twice. The answer comes back through a callback and ends in the POS view model.
 */
#include "presentation/screens/home/cashier_operational_shell.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "presentation/screens/home/home_shell_panels.h"
#include "utils/responsive.h"
#include "viewmodels/cashier_shift_viewmodel.h"
#include "viewmodels/pos_viewmodel.h"
#include "widgets/app_card.h"
#include "widgets/icons.h"
#include "widgets/smart_panel.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace {

// About one drawn frame: how long the prompt waits before it looks again.
constexpr int kFrameMsecs = 16;

// One tappable choice card: icon in a filled circle of radius 22, bold
// title, description, chevron. Sized by its content.
class PriceModeCard : public QAbstractButton {
public:
    explicit PriceModeCard(QWidget* parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        // Hover tracking makes Qt repaint the card when the pointer enters or leaves, which the
        // border colour in paintEvent depends on.
        setAttribute(Qt::WA_Hover);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QAbstractButton::sizeHint(); }
    QSize minimumSizeHint() const override {
        return layout() ? layout()->minimumSize() : QAbstractButton::minimumSizeHint();
    }
    // The description wraps, so a narrower card needs more height; the layout works that out, and
    // -1 below means no preference.
    bool hasHeightForWidth() const override { return layout() && layout()->hasHeightForWidth(); }
    int heightForWidth(int w) const override { return layout() ? layout()->totalHeightForWidth(w) : -1; }

protected:
    void paintEvent(QPaintEvent*) override {
        const ColorTokens& t = currentTokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(underMouse() || hasFocus() ? t.primary : cardOutline(t), 1));
        p.setBrush(t.card);
        // A 1 px pen is centred on its path, so the half-pixel inset keeps the whole outline
        // inside the widget instead of clipping its outer half.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
};

// Builds the card with its child widgets and runs onTap on each click. The card owns its layout
// and children through Qt parenting.
QAbstractButton* priceModeOption(QWidget* parent, const char* icon, const QString& title, const QString& description,
                                 std::function<void()> onTap) {
    auto* card = new PriceModeCard(parent);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    auto* circle = new IconTile(icon, 44, 22, 22, card);
    auto colourCircle = [circle](bool dark) {
        const ColorTokens& tokens = AppTheme::tokens(dark);
        circle->setFill(tokens.primaryContainer);
        circle->setIconColor(tokens.onPrimaryContainer);
    };
    // Coloured once now for the current theme; the same function is then registered to run again
    // when the theme changes.
    colourCircle(isDarkTheme());
    onThemeChanged(circle, colourCircle);
    row->addWidget(circle, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLabel = new QLabel(title, card);
    setTextStyle(titleLabel, TextStyle::titleSmall, 800);
    auto* descriptionLabel = new QLabel(description, card);
    descriptionLabel->setWordWrap(true);
    setTextStyle(descriptionLabel, TextStyle::bodySmall, 400, TextTone::muted);
    texts->addWidget(titleLabel);
    texts->addWidget(descriptionLabel);
    row->addLayout(texts, 1);
    auto* chevron = new IconLabel("chevron-right", 22, card);
    setTextTone(chevron, TextTone::muted);
    row->addWidget(chevron, 0, Qt::AlignVCenter);
    // The children let mouse events through, so a press anywhere on the card, text and icon
    // included, lands on the button itself.
    for (QWidget* w : {static_cast<QWidget*>(circle), static_cast<QWidget*>(titleLabel),
                       static_cast<QWidget*>(descriptionLabel), static_cast<QWidget*>(chevron)})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    QObject::connect(card, &QAbstractButton::clicked, card, std::move(onTap));
    return card;
}

}  // namespace

CashierOperationalShell::CashierOperationalShell(Flags flags, PosViewModel* pos, CashierShiftViewModel* shifts,
                                                 HomeShellBodies bodies, QWidget* parent)
    : QWidget(parent), flags_(flags), pos_(pos), shifts_(shifts), bodies_(std::move(bodies)) {
    setObjectName(QStringLiteral("cashierOperationalShell"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    // Must come last: buildBody adds to layout_ and reads the flags and body factories.
    buildBody();
}

// POS wins over laundry when both are on. With POS on, switching laundry on or off leaves the kind
// at pos, so the early return keeps the running body and whatever state it holds.
void CashierOperationalShell::buildBody() {
    const BodyKind kind = flags_.posOn ? BodyKind::pos : flags_.laundryOn ? BodyKind::laundry : BodyKind::unavailable;
    if (kind == kind_ && body_) return;
    if (body_) {
        // Hidden and unparented at once so it leaves the layout before the new body goes in;
        // deletion waits for the event loop, so code of the old body still on the call stack can
        // finish.
        body_->hide();
        body_->setParent(nullptr);
        body_->deleteLater();
    }
    kind_ = kind;
    QWidget* w = nullptr;
    switch (kind) {
    case BodyKind::pos:
        // Both an empty factory and one that returns null end in the notice panel.
        if (bodies_.pos) w = bodies_.pos();
        if (!w) w = makeNotAvailableYetPanel(QStringLiteral("POS"));
        break;
    case BodyKind::laundry:
        if (bodies_.laundry) w = bodies_.laundry();
        if (!w) w = makeNotAvailableYetPanel(QStringLiteral("Laundry"));
        break;
    case BodyKind::unavailable:
    case BodyKind::none: w = makeModuleUnavailablePanel(); break;
    }
    w->setParent(this);
    body_ = w;
    layout_->addWidget(w);
    // A child added to a parent that is already visible stays hidden until it is shown explicitly,
    // which is the case after setFlags.
    w->show();
}

void CashierOperationalShell::setFlags(Flags flags) {
    if (flags == flags_) return;
    flags_ = flags;
    buildBody();
    // Before the first show nothing is asked here; showEvent does it then, with the newest flags.
    if (shownOnce_) maybeHandlePriceModePrompt();
}

void CashierOperationalShell::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events repeat, for instance when the widget is hidden and shown again; only the first
    // one starts the price question.
    if (shownOnce_) return;
    shownOnce_ = true;
    maybeHandlePriceModePrompt();
}

void CashierOperationalShell::maybeHandlePriceModePrompt() {
    if (!flags_.posOn || !flags_.wholesaleOn) {
        // Without POS or wholesale there is nothing to choose, so a wholesale mode left on is
        // reset and the question counts as settled.
        if (pos_ && pos_->wholesaleMode()) pos_->setWholesaleMode(false);
        handled_ = true;
        return;
    }
    if (handled_) return;
    // Set before the timer fires, so another call in the meantime returns above instead of
    // scheduling a second prompt.
    handled_ = true;
    QPointer<CashierOperationalShell> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->runWhenPriceModeDue();
    });
}

// Waits by polling: while the open-shift flag is set or shifts load, it goes back through
// maybeHandlePriceModePrompt every 16 ms or so. Each round therefore checks the switches again,
// and wholesale turned off meanwhile ends the wait. An active shift is not required.
void CashierOperationalShell::runWhenPriceModeDue() {
    if (OpenShiftPromptFlag::isSet() || (shifts_ && shifts_->isLoading())) {
        // Reopens the guard; otherwise the next round would return early and the prompt would
        // never appear.
        handled_ = false;
        QPointer<CashierOperationalShell> self(this);
        QTimer::singleShot(kFrameMsecs, this, [self] {
            if (self) self->maybeHandlePriceModePrompt();
        });
        return;
    }
    QPointer<CashierOperationalShell> self(this);
    showPriceModePicker(this, [self](std::optional<bool> wholesale) {
        if (!self || !self->pos_) return;
        // Closing the prompt without a choice counts as retail.
        self->pos_->setWholesaleMode(wholesale.value_or(false));
    });
}

void CashierOperationalShell::showPriceModePicker(QWidget* context, std::function<void(std::optional<bool>)> done) {
    QWidget* window = context ? context->window() : nullptr;
    // Without a window the desktop width stands in for the missing measurement.
    const int width = window ? window->width() : Responsive::kDesktopWidth;
    const bool sheet = Responsive::isMobile(width) || Responsive::isTablet(width);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("priceModeContent"));
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    if (!sheet) {
        auto* title = new QLabel(QStringLiteral("Select Price Mode"), content);
        title->setObjectName(QStringLiteral("priceModeTitle"));
        setTextStyle(title, TextStyle::titleLarge, 800);
        v->addWidget(title);
    }
    auto* line = new QLabel(QStringLiteral("Choose how this cashier will price items for this session."), content);
    line->setObjectName(QStringLiteral("priceModeLine"));
    line->setWordWrap(true);
    setTextStyle(line, TextStyle::bodyMedium, 400, TextTone::muted);
    v->addWidget(line);
    auto* dialog = new SmartPanelDialog(
        window, content, sheet ? SmartPanel::Presentation::bottomSheet : SmartPanel::Presentation::dialog);
    dialog->setObjectName(QStringLiteral("priceModePrompt"));
    dialog->setWindowTitle(QStringLiteral("Select Price Mode"));
    // The dialog is created before the cards because their tap handlers capture this guard, which
    // turns null if the dialog is destroyed first.
    QPointer<SmartPanelDialog> guard(dialog);
    QAbstractButton* retail = priceModeOption(content, "store", QStringLiteral("Retail"),
                                              QStringLiteral("Use standard selling prices."), [guard] {
                                                  if (guard) guard->finishWith(false);
                                              });
    retail->setObjectName(QStringLiteral("priceModeRetail"));
    QAbstractButton* wholesale = priceModeOption(content, "package-variant-closed", QStringLiteral("Wholesale"),
                                                 QStringLiteral("Use wholesale pricing where available."), [guard] {
                                                     if (guard) guard->finishWith(true);
                                                 });
    wholesale->setObjectName(QStringLiteral("priceModeWholesale"));
    v->addWidget(retail);
    v->addWidget(wholesale);
    if (!sheet) {
        // Content and dialog get the same width, 420 - 48 = 372; a sheet is left without a fixed
        // width.
        content->setFixedWidth(kDialogWidth - 48);
        dialog->setContentWidth(kDialogWidth - 48);
    }
    // An invalid value means closed without a choice and becomes an empty optional; a valid false
    // is retail, so the two stay distinct for the caller.
    QObject::connect(dialog, &SmartPanelDialog::closedWith, dialog, [done = std::move(done)](const QVariant& value) {
        if (done) done(value.isValid() ? std::optional<bool>(value.toBool()) : std::nullopt);
    });
    dialog->open();
}

}  // namespace qpos
