/*
 * Supplies the shared parts of the purchasing screens: a list of cards whose buttons are painted
 * instead of being widgets, the page frame with its loading, failed and content states, and
 * helpers for fields, dialogs and saving. One function works out the button rectangles for
 * measuring, painting and hit testing, so a card's height, its look and its clicks agree. A page
 * is built first, filled by its screen and then bound with follow, which redraws on changes and
 * starts the first load. The dialog helpers return a panel that is already open and pass on its
 * outcome through signals.
 */
#include "presentation/screens/purchasing/purchasing_widgets.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

#include "utils/app_error.h"
#include "utils/app_theme.h"
#include "viewmodels/purchasing_list_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/surface.h"
#include "widgets/app_card.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/icons.h"
#include "widgets/modal_panel.h"
#include "widgets/page_scaffold.h"
#include "widgets/state_views.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"
#include "widgets/wrap_layout.h"
#include "widgets/literal_text.h"

namespace qpos {

namespace {

// Pixel sizes of a card's parts. textTop and buttonWidth measure with them and paintContent draws
// with them, so a change here moves both together, while a number changed in only one of those
// places would make text and buttons overlap.
constexpr int kTitleLine = 24;
constexpr int kTextLine = 20;
constexpr int kLineGap = 4;
constexpr int kButtonGap = 8;
constexpr int kButtonPadding = 14;
constexpr int kIconGap = 6;

// Sizes are in pixels, not points, because the line heights they must fit into are fixed pixel
// counts.
QFont sized(QFont font, int px, int weight) {
    font.setPixelSize(px);
    font.setWeight(QFont::Weight(weight));
    return font;
}

// Used for measuring in buttonWidth and for drawing in paintContent; the two must stay the same or
// labels no longer fit their buttons. value(0) gives an empty name if there are no families, where
// at(0) would fail.
QFont buttonFont() { return sized(QFont(AppTheme::fontFamilies().value(0)), 13, 600); }

QFont glyphFont() {
    QFont f(iconFontFamily());
    f.setPixelSize(16);
    return f;
}

int buttonWidth(const CardButton& b) {
    // Measured once per label: a list of thousands of cards asks again on every layout.
    static QHash<QString, int> widths;
    // The separator keeps label and icon apart in the key, so that label "ab" with icon "c" and
    // label "a" with icon "bc" do not share an entry.
    const QString key = b.label + QLatin1Char('\x1f') + QLatin1String(b.icon);
    if (const auto it = widths.constFind(key); it != widths.constEnd()) return *it;
    // An icon must point to a string, since its first character is read; an empty string means no
    // glyph and takes no gap. A label 50 wide beside a glyph 16 wide gives 16 + 6 + 50 + 28 = 100.
    const int icon = *b.icon ? QFontMetrics(glyphFont()).horizontalAdvance(iconText(b.icon)) + kIconGap : 0;
    const int width = icon + QFontMetrics(buttonFont()).horizontalAdvance(b.label) + 2 * kButtonPadding;
    widths.insert(key, width);
    return width;
}

// Gives nullptr for a foreign model or a row outside the list, and callers must check for it. The
// pointer leads into the model's own list and must not be kept across setCards.
const RecordCard* cardAt(const QModelIndex& index) {
    const auto* model = qobject_cast<const RecordCardModel*>(index.model());
    if (!model || index.row() < 0 || index.row() >= model->cards().size()) return nullptr;
    return &model->cards().at(index.row());
}

// Height of the title and text lines, each with the gap after it: two lines give 24 + 4 + 2 * 24 =
// 76.
int textTop(const RecordCard& card) { return kTitleLine + kLineGap + int(card.lines.size()) * (kTextLine + kLineGap); }

}  // namespace

// The reset tells attached views to drop their indexes, as the new list may differ in length,
// order and content.
void RecordCardModel::setCards(QList<RecordCard> cards) {
    beginResetModel();
    cards_ = std::move(cards);
    endResetModel();
}

// The list is flat: a valid parent is a card, and cards have no children.
int RecordCardModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(cards_.size()); }

// Only the title is offered through roles, for display and for screen readers. The delegate takes
// the remaining card data straight from the model through cardAt.
QVariant RecordCardModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= cards_.size()) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return cards_.at(index.row()).title;
    return {};
}

RecordCardDelegate::RecordCardDelegate(QObject* parent) : CardDelegate(parent) {}

// Lays the buttons out from left to right and wraps by width. In a content 200 wide, three buttons
// of 90 start at 0, 98 and, since 196 + 90 is over 200, at 0 again on the next row. Only the left,
// top and width of the content are used, so the height may be 0. The result has one rectangle per
// button, in the same order.
QList<QRect> RecordCardDelegate::buttonRects(const RecordCard& card, const QRect& content) {
    QList<QRect> out;
    int x = content.left();
    int y = content.top() + textTop(card) + kLineGap;
    for (const CardButton& b : card.buttons) {
        // A button wider than the card is cut to the card's width, and the x test below keeps it
        // from wrapping when it is already first in its row, which would leave an empty row above
        // it.
        const int w = qMin(buttonWidth(b), content.width());
        // QRect::right() is one less than left plus width, hence the + 1; a button that ends
        // exactly at the edge still fits.
        if (x > content.left() && x + w > content.right() + 1) {
            x = content.left();
            y += kButtonHeight + kButtonGap;
        }
        out << QRect(x, y, w, kButtonHeight);
        x += w + kButtonGap;
    }
    return out;
}

int RecordCardDelegate::contentHeight(const QModelIndex& index, int width) const {
    const RecordCard* card = cardAt(index);
    if (!card) return 0;
    if (card->buttons.isEmpty()) return textTop(*card);
    const QList<QRect> rects = buttonRects(*card, QRect(0, 0, width, 0));
    // The rectangles start from top 0 and the last button lies in the lowest row, so its bottom
    // edge is the full height; bottom() is the last pixel inside, hence the + 1.
    return rects.last().bottom() + 1;
}

// Draws from top to bottom with the same steps that textTop adds up: the title line, the text
// lines and then the buttons from buttonRects.
void RecordCardDelegate::paintContent(QPainter* p, const QRect& content, const QModelIndex& index, const ColorTokens& t,
                                      bool) const {
    const RecordCard* card = cardAt(index);
    if (!card) return;
    p->setRenderHint(QPainter::Antialiasing);
    const QFont titleFont = sized(p->font(), 16, 800);
    const QFont chipFont = sized(p->font(), 12, 700);
    const QFont bodyFont = sized(p->font(), 14, 400);
    const QFontMetrics tm(titleFont);
    const QFontMetrics cm(chipFont);
    const int chipWidth = card->chip.isEmpty() ? 0 : cm.horizontalAdvance(card->chip) + 20;
    QRect line(content.left(), content.top(), content.width(), kTitleLine);
    // The title gives way to the chip. With a content of 300 and a chip of 80 it gets at most 210,
    // so that the chip, 10 after it, ends at 300 at the latest. The minimum of 40 keeps part of
    // the title on very narrow cards.
    const QString title = tm.elidedText(card->title, Qt::ElideRight, qMax(40, content.width() - chipWidth - 10));
    p->setFont(titleFont);
    p->setPen(t.onSurface);
    p->drawText(line, Qt::AlignLeft | Qt::AlignVCenter, title);
    if (chipWidth > 0) {
        const QRect chip(line.left() + tm.horizontalAdvance(title) + 10, line.top() + 1, chipWidth, kTitleLine - 2);
        p->setPen(Qt::NoPen);
        p->setBrush(withOpacity(t.primary, t.dark ? 0.24 : 0.12));
        p->drawRoundedRect(chip, 11, 11);
        p->setFont(chipFont);
        p->setPen(t.dark ? t.onSurface : t.primary);
        p->drawText(chip, Qt::AlignCenter, card->chip);
    }
    p->setFont(bodyFont);
    p->setPen(mutedText(t));
    line.translate(0, kTitleLine + kLineGap);
    line.setHeight(kTextLine);
    for (const QString& text : card->lines) {
        p->drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(bodyFont).elidedText(text, Qt::ElideRight, line.width()));
        line.translate(0, kTextLine + kLineGap);
    }
    const QList<QRect> rects = buttonRects(*card, content);
    for (int i = 0; i < rects.size(); ++i) {
        const CardButton& b = card->buttons.at(i);
        const QRect r = rects.at(i);
        const QColor ink = b.enabled ? t.primary : t.buttonDisabledText;
        // The chip left its fill in the painter, and without this reset the outlined buttons would
        // be filled with it.
        p->setBrush(Qt::NoBrush);
        p->setPen(QPen(b.enabled ? withOpacity(t.primary, 0.55) : cardOutline(t), 1));
        // A pen one pixel wide is centred on its path; moving the path in by half a pixel puts the
        // line on whole pixels inside the button.
        p->drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        p->setPen(ink);
        int x = r.left() + kButtonPadding;
        if (*b.icon) {
            p->setFont(glyphFont());
            const QString glyph = iconText(b.icon);
            p->drawText(QRect(x, r.top(), r.width(), r.height()), Qt::AlignLeft | Qt::AlignVCenter, glyph);
            x += QFontMetrics(glyphFont()).horizontalAdvance(glyph) + kIconGap;
        }
        p->setFont(buttonFont());
        p->drawText(QRect(x, r.top(), r.right() - x, r.height()), Qt::AlignLeft | Qt::AlignVCenter, b.label);
    }
}

// The buttons are only painted, so a click is found by comparing the mouse position with the
// rectangles paintContent uses.
bool RecordCardDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) {
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const RecordCard* card = cardAt(index);
        if (card && mouse->button() == Qt::LeftButton) {
            // This must be the content rectangle that painting gets, with the padding on each side
            // and the gap below the card taken off, or the clickable areas drift away from the
            // drawn buttons.
            const QRect content = option.rect.adjusted(kPadding, kPadding, -kPadding, -kPadding - kGap);
            const QList<QRect> rects = buttonRects(*card, content);
            for (int i = 0; i < rects.size(); ++i) {
                if (!rects.at(i).contains(mouse->position().toPoint())) continue;
                // A click on a disabled button emits nothing but still counts as handled, so it
                // does not go on to the base class as a click on the card.
                if (card->buttons.at(i).enabled) emit buttonClicked(index.row(), card->buttons.at(i).id);
                return true;
            }
        }
    }
    return CardDelegate::editorEvent(event, model, option, index);
}

RecordCardList::RecordCardList(const QString& objectName, QWidget* parent) : MobileCardList(parent), model_(this) {
    setObjectName(objectName);
    auto* delegate = new RecordCardDelegate(this);
    setCardDelegate(delegate);
    setModel(&model_);
    setFitToContents(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setResizeMode(QListView::Adjust);
    connect(delegate, &RecordCardDelegate::buttonClicked, this, &RecordCardList::buttonClicked);
}

// The old width is compared because a change in height alone leaves the wrapping as it was and
// needs no new measuring.
void RecordCardList::resizeEvent(QResizeEvent* event) {
    const int oldWidth = event->oldSize().width();
    MobileCardList::resizeEvent(event);
    // The buttons wrap by width: a new width gives the cards new heights.
    if (oldWidth != width()) setFitToContents(true);
}

// Builds the three pages of the stack in the order showState relies on: loading 0, failed 1,
// content 2. The refresh button and both retry buttons emit the same signal, which loads nothing
// until follow connects it.
PurchasingPage::PurchasingPage(const QString& title, const QString& objectName, QWidget* parent) : QWidget(parent) {
    setObjectName(objectName);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page = new PageScaffold(title, true, this);
    outer->addWidget(page);
    refresh_ = new QPushButton(iconText("refresh"), page->appBar());
    refresh_->setObjectName(objectName + QStringLiteral("Refresh"));
    refresh_->setToolTip(QStringLiteral("Refresh"));
    refresh_->setFont(glyphFont());
    refresh_->setProperty("variant", QStringLiteral("text"));
    refresh_->setAutoDefault(false);
    page->appBar()->actions()->addWidget(refresh_);
    connect(refresh_, &QPushButton::clicked, this, &PurchasingPage::refreshRequested);

    stack_ = new QStackedWidget(page);
    page->body()->addWidget(stack_, 1);
    stack_->addWidget(new LoadingView(QStringLiteral("Loading..."), stack_));

    auto* failed = new QWidget(stack_);
    auto* fv = new QVBoxLayout(failed);
    fv->addStretch(1);
    failure_ = new QLabel(failed);
    failure_->setObjectName(objectName + QStringLiteral("LoadError"));
    failure_->setWordWrap(true);
    failure_->setAlignment(Qt::AlignCenter);
    fv->addWidget(failure_);
    retry_ = new AppButton(AppButton::Role::filled, objectName + QStringLiteral("Retry"), QStringLiteral("Retry"),
                           "refresh", failed);
    fv->addWidget(retry_, 0, Qt::AlignHCenter);
    fv->addStretch(1);
    stack_->addWidget(failed);
    connect(retry_, &QPushButton::clicked, this, &PurchasingPage::refreshRequested);

    auto* scroll = new QScrollArea(stack_);
    scroll->setObjectName(objectName + QStringLiteral("Scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The cards take their heights from the width: a scroll bar that came
    // and went with the content's height would resize them back and forth
    // without end when the content is about as tall as the page.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Always there, so drawn by the theme rather than as the platform's track.
    setThinScrollBars(scroll);
    auto* body = new QWidget(scroll);
    content_ = new QVBoxLayout(body);
    content_->setSpacing(14);
    banner_ = new QFrame(body);
    banner_->setObjectName(objectName + QStringLiteral("FailureBanner"));
    auto* bh = new QHBoxLayout(banner_);
    bh->setContentsMargins(14, 8, 8, 8);
    bannerText_ = new QLabel(banner_);
    bannerText_->setWordWrap(true);
    bh->addWidget(bannerText_, 1);
    QPushButton* bannerRetry = new AppButton(AppButton::Role::outlined, objectName + QStringLiteral("BannerRetry"),
                                             QStringLiteral("Retry"), "refresh", banner_);
    bh->addWidget(bannerRetry);
    connect(bannerRetry, &QPushButton::clicked, this, &PurchasingPage::refreshRequested);
    banner_->hide();
    // The banner is the first item of the content, so whatever a screen adds later stands below
    // it.
    content_->addWidget(banner_);
    scroll->setWidget(body);
    stack_->addWidget(scroll);
    // A page that is never bound to a view model shows its content, not the loading view.
    stack_->setCurrentIndex(2);
}

// The button is a child of the page and in no layout, so it floats over the scrolling content;
// placeFloating has to position it here and again on each resize.
QPushButton* PurchasingPage::addFloatingButton(const QString& objectName, const QString& text, const char* icon) {
    floating_ = new AppButton(AppButton::Role::filled, objectName, text, icon, this);
    floating_->setMinimumHeight(48);
    floating_->setMinimumWidth(floating_->sizeHint().width() + 24);
    floating_->raise();
    placeFloating();
    return floating_;
}

void PurchasingPage::showState(State state, const QString& failure) {
    state_ = state;
    const ColorTokens& t = currentTokens();
    setTextStyle(failure_, TextStyle::bodyLarge, 500, TextTone::error);
    failure_->setText(failure);
    stack_->setCurrentIndex(state == State::loading ? 0 : state == State::failed ? 1 : 2);
}

// Binds the page to a view model. Until the first successful load it shows the loading or the
// failed page; after that a failed load keeps the content and only adds the banner. fill runs only
// when data has loaded, but that can be during this call, so the screen must have built its
// widgets first.
void PurchasingPage::follow(PurchasingListViewModel* viewModel, std::function<void()> fill) {
    connect(this, &PurchasingPage::refreshRequested, viewModel, &PurchasingListViewModel::load);
    auto update = [this, viewModel, fill = std::move(fill)] {
        if (!viewModel->hasLoaded()) {
            const bool failed = !viewModel->loadError().isEmpty();
            showState(failed ? State::failed : State::loading, viewModel->loadError());
            return;
        }
        showState(State::content);
        showFailureBanner(viewModel->loadError());
        fill();
    };
    connect(viewModel, &PurchasingListViewModel::changed, this, update);
    update();
    QPointer<PurchasingListViewModel> vm(viewModel);
    // The load starts from the event loop, after the caller has finished building. The page as
    // context drops the timer if the page is gone, and the QPointer guards the view model.
    QTimer::singleShot(0, this, [vm] {
        if (vm) vm->load();
    });
}

// An empty text hides the banner, so a load that succeeds clears an earlier failure.
void PurchasingPage::showFailureBanner(const QString& failure) {
    setSurface(banner_, Surface::tinted(StatusTone::error));
    setTextTone(bannerText_, TextTone::error);
    bannerText_->setText(failure);
    banner_->setVisible(!failure.isEmpty());
}

void PurchasingPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeFloating();
}

void PurchasingPage::placeFloating() {
    if (!floating_) return;
    // The size hint alone may be smaller than the minimums set in addFloatingButton. On a page of
    // 400 by 700 a button of 130 by 48 lands at 250, 632, which leaves 20 at the right and below.
    const QSize s = floating_->sizeHint().expandedTo(floating_->minimumSize());
    floating_->setGeometry(width() - s.width() - 20, height() - s.height() - 20, s.width(), s.height());
    floating_->raise();
}

namespace {
// Shares its width among the cards so that each line is filled, and wraps them when they would get
// narrower than the minimum. The cards become children of the row.
class MetricRow : public QWidget {
public:
    static constexpr int kGap = 12;
    MetricRow(const QList<KpiCard*>& cards, int minWidth, QWidget* parent)
        : QWidget(parent), cards_(cards), minWidth_(minWidth) {
        auto* wrap = new WrapLayout(kGap, kGap, this);
        wrap->setContentsMargins(0, 0, 0, 0);
        for (KpiCard* card : cards) {
            card->setParent(this);
            card->setFixedWidth(minWidth);
            wrap->addWidget(card);
        }
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        const int n = int(cards_.size());
        // Besides having nothing to lay out, an empty row would give qBound an upper limit below
        // its lower one.
        if (n == 0) return;
        // A line of n cards has n - 1 gaps, so one gap is added to the width before dividing. With
        // 600 and a minimum of 140, 612 / 152 gives 4 cards, each (600 - 36) / 4 = 141 wide. At
        // 120 the division gives 0, which is raised to one card of 120.
        const int perLine = qBound(1, (width() + kGap) / (minWidth_ + kGap), n);
        const int w = qMax(minWidth_ / 2, (width() - kGap * (perLine - 1)) / perLine);
        for (KpiCard* card : cards_)
            if (card->width() != w) card->setFixedWidth(w);
    }

private:
    QList<KpiCard*> cards_;
    int minWidth_;
};
}  // namespace

QWidget* metricRow(const QList<KpiCard*>& cards, int minCardWidth, QWidget* parent) {
    return new MetricRow(cards, minCardWidth, parent);
}

QLabel* headingLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    setTextStyle(label, TextStyle::titleMedium, 800);
    return label;
}

QLabel* mutedLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    setTextStyle(label, TextStyle::bodyMedium, 400, TextTone::muted);
    return label;
}

// Moves the field into a new box under its caption, so the box owns it from then on. Pass caption
// to get the label back for later changes of its text; it may be null.
QWidget* labelledField(const QString& label, QWidget* field, QWidget* parent, QLabel** caption) {
    auto* box = new QWidget(parent);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    QLabel* text = mutedLabel(label, box);
    v->addWidget(text);
    field->setParent(box);
    v->addWidget(field);
    if (caption) *caption = text;
    return box;
}

QLineEdit* numberField(const QString& objectName, const QString& text, int width, QWidget* parent, bool numeric) {
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(objectName);
    e->setFixedWidth(width);
    // The hint only suggests a keyboard to on-screen input; it does not restrict what can be
    // typed.
    if (numeric) e->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    return e;
}

namespace {
// Gives a field a preferred width that a layout may still reduce. A width of 260 is asked for as
// 260 but may shrink to 160, while one of 120 has 120 as its minimum too.
class PreferredWidthBox : public QWidget {
public:
    PreferredWidthBox(QWidget* field, int width, QWidget* parent) : QWidget(parent), width_(width) {
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        field->setParent(this);
        l->addWidget(field);
    }
    QSize sizeHint() const override { return {width_, QWidget::sizeHint().height()}; }
    QSize minimumSizeHint() const override { return {qMin(width_, 160), QWidget::minimumSizeHint().height()}; }

private:
    int width_;
};
}  // namespace

QWidget* preferredWidth(QWidget* field, int width, QWidget* parent) {
    return new PreferredWidthBox(field, width, parent);
}

AppTextField* notesField(const QString& label, const QString& objectName, int lines, QWidget* parent) {
    AppTextFieldOptions o;
    o.name = objectName;
    o.maxLines = lines;
    o.keyboard = KeyboardType::multiline;
    return new AppTextField(label, o, parent);
}

// An empty icon string removes the glyph, and icon itself must not be null when the button is an
// AppButton. Other buttons get the text only.
void setGlyphText(QPushButton* button, const QString& text, const char* icon) {
    setLiteralText(button, text);
    if (auto* b = qobject_cast<AppButton*>(button)) b->setGlyph(*icon ? icon : nullptr);
}

ModalPanel* showTextPreview(QWidget* host, const QString& objectName, const QString& title, const QString& text,
                            int maxWidth) {
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(headingLabel(title, content));
    auto* body = new QPlainTextEdit(content);
    body->setObjectName(objectName + QStringLiteral("Text"));
    body->setReadOnly(true);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A fixed-pitch font keeps the columns of the plain text aligned.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(13);
    body->setFont(mono);
    body->setPlainText(text);
    const int hostHeight = host && host->window() ? host->window()->height() : 768;
    // Leaves 260 pixels of the window for the rest of the dialog, within limits: a window 700 high
    // gives 440, one of 1000 gives 560 and one of 400 gives 160.
    body->setFixedHeight(qBound(160, hostHeight - 260, 560));
    v->addWidget(body, 1);
    auto* close = new AppButton(AppButton::Role::outlined, objectName + QStringLiteral("Close"),
                                QStringLiteral("Close"), nullptr, content);
    v->addWidget(close, 0, Qt::AlignRight);
    auto* panel = new ModalPanel(host, content, ModalPanel::Placement::centredDialog);
    panel->setObjectName(objectName);
    panel->setContentWidth(maxWidth);
    panel->setMaxContentWidth(maxWidth);
    QObject::connect(close, &QPushButton::clicked, panel, &ModalPanel::reject);
    panel->open();
    return panel;
}

// onYes runs only when the panel is accepted; the other button rejects it and nothing is called.
// The function returns the open panel and not the answer, so work that depends on a yes belongs in
// onYes.
ModalPanel* askConfirmation(QWidget* host, const QString& objectName, const QString& title, const QString& text,
                            const QString& noLabel, const QString& yesLabel, std::function<void()> onYes) {
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    v->addWidget(headingLabel(title, content));
    v->addWidget(mutedLabel(text, content));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* no = new AppButton(AppButton::Role::outlined, objectName + QStringLiteral("No"), noLabel, nullptr, content);
    auto* yes = new AppButton(AppButton::Role::filled, objectName + QStringLiteral("Yes"), yesLabel, nullptr, content);
    row->addWidget(no);
    row->addWidget(yes);
    v->addLayout(row);
    auto* panel = new ModalPanel(host, content, ModalPanel::Placement::centredDialog);
    panel->setObjectName(objectName);
    panel->setContentWidth(400);
    QObject::connect(no, &QPushButton::clicked, panel, &ModalPanel::reject);
    QObject::connect(yes, &QPushButton::clicked, panel, &ModalPanel::accept);
    QObject::connect(panel, &ModalPanel::accepted, panel, [onYes = std::move(onYes)] {
        if (onYes) onYes();
    });
    panel->open();
    return panel;
}

ModalPanel* openSheet(QWidget* host, QWidget* content, const QString& objectName, int maxWidth) {
    auto* panel = new ModalPanel(host, content, ModalPanel::Placement::bottomSheet);
    panel->setObjectName(objectName);
    panel->setSheetMaxWidth(maxWidth);
    panel->open();
    return panel;
}

// Falls back to "System" when there is no name callback and when the name is empty or only spaces.
QString PurchasingUser::nameOrSystem() const {
    const QString n = name ? name().trimmed() : QString();
    return n.isEmpty() ? QStringLiteral("System") : n;
}

// Runs a write with the sheet marked as saving and returns whether it succeeded. On failure the
// sheet stays open with its input; on success the enclosing panel, if there is one, is accepted.
// An empty failureMessage means that the error's own text is shown.
bool saveFromSheet(QWidget* sheet, const std::function<void(bool)>& setSaving, const std::function<void()>& write,
                   const QString& done, const QString& failureMessage) {
    constexpr int kDoneMsecs = 4000;
    setSaving(true);
    QPointer<QWidget> alive(sheet);
    QString failure;
    try {
        write();
    } catch (const std::exception& e) {
        failure = failureMessage.isEmpty() ? failureText(e) : failureMessage;
    }
    // The sheet may have been destroyed during the write. setSaving belongs to it and must not be
    // called then, but the caller still learns the result.
    if (!alive) return failure.isEmpty();
    // Saving is switched off before either message, so after a failure the sheet can be used
    // again.
    setSaving(false);
    if (!failure.isEmpty()) {
        AppMessenger::showSnackBar(failure, SnackBarStyle::Error);
        return false;
    }
    AppMessenger::showSnackBar(done, SnackBarStyle::Normal, kDoneMsecs);
    if (auto* panel = ModalPanel::enclosing(sheet)) panel->accept();
    return true;
}

// An AppError carries its text as a QString; for other exceptions what() is decoded in the
// system's local encoding.
QString failureText(const std::exception& error) {
    if (const auto* app = dynamic_cast<const AppError*>(&error)) return app->message();
    return QString::fromLocal8Bit(error.what());
}

}  // namespace qpos
