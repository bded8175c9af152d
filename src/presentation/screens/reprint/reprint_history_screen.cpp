/*
 * Shows the recorded reprints as cards under a search field and a document filter, and draws those
 * cards. The screen hands the search text and filter to the view model, whose changed signal leads
 * back to follow(), which picks the loading, empty or list view of a stack. The card delegate
 * works in two passes, measuring in contentHeight() and drawing in paintContent(). Both take
 * fonts, chip width and text width from the same helpers, so a change made in one pass alone would
 * let texts overlap or be cut.
 */
#include "presentation/screens/reprint/reprint_history_screen.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QToolButton>

#include "utils/app_theme.h"
#include "utils/responsive.h"
#include "viewmodels/reprint_history_viewmodel.h"
#include "widgets/icons.h"
#include "widgets/page_scaffold.h"
#include "widgets/search_field.h"
#include "widgets/state_views.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace {

constexpr int kAvatar = 40;
constexpr int kGapAfterAvatar = 12;
constexpr int kChipGap = 10;
const QString kSeparator = QStringLiteral("   ·   ");

// Measuring and painting both take the title font from here, so a new size reaches the card height
// as well.
QFont titleFont() {
    QFont f;
    f.setPixelSize(15);
    f.setWeight(QFont::Bold);
    return f;
}

QFont detailFont() {
    QFont f;
    f.setPixelSize(13);
    return f;
}

QFont chipFont() {
    QFont f;
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    return f;
}

// The detail line: "Label: value" parts that break only between parts or inside values.
QString detailLine(const QModelIndex& index) {
    // A no-break space replaces the blank after each colon, so "User: Ana" cannot wrap between
    // label and value. The separator keeps ordinary blanks, which is where a long line may break.
    // A ": " inside a value is replaced too.
    QStringList parts = index.data(ReprintHistoryListModel::DetailsRole).toStringList();
    for (QString& part : parts) part.replace(QStringLiteral(": "), QStringLiteral(":") + QChar(0x00A0));
    return parts.join(kSeparator);
}

// The extra 20 pixels are 10 on either side, as the chip text is drawn centred.
int chipWidth(const QString& chip) { return QFontMetrics(chipFont()).horizontalAdvance(chip) + 20; }

// The width left for the texts between the avatar and the chip.
int textWidth(int width, const QString& chip) {
    // A card 360 wide with a 60 wide chip leaves 360 - 40 - 12 - 10 - 60 = 238 for the texts. The
    // floor of 40 keeps wrapping possible on very narrow cards, where the texts may then reach the
    // chip.
    return std::max(40, width - kAvatar - kGapAfterAvatar - kChipGap - chipWidth(chip));
}

}  // namespace

// Wraps title and details at the width paintContent() uses and adds up their heights. Any change
// to the gaps or fonts there has to be repeated here.
int ReprintCardDelegate::contentHeight(const QModelIndex& index, int width) const {
    const QString title = index.data(ReprintHistoryListModel::TitleRole).toString();
    const QString details = detailLine(index);
    const int w = textWidth(width, index.data(ReprintHistoryListModel::ChipRole).toString());
    // The height of 10000 is only a generous bound; the width decides where the text wraps, and
    // the returned rectangle tells how tall it became.
    const int titleH = QFontMetrics(titleFont()).boundingRect(QRect(0, 0, w, 10000), Qt::TextWordWrap, title).height();
    const int detailH =
        QFontMetrics(detailFont()).boundingRect(QRect(0, 0, w, 10000), Qt::TextWordWrap, details).height();
    // The avatar sets the least height: a title of 18 and a detail line of 16 give 18 + 4 + 16 =
    // 38, so the card takes 40.
    return std::max(kAvatar, titleH + 4 + detailH);
}

// Draws avatar, chip, title and details in that order, setting pen and font before each text. The
// save and restore pair keeps these settings from leaking into whatever the painter draws next.
void ReprintCardDelegate::paintContent(QPainter* p, const QRect& content, const QModelIndex& index,
                                       const ColorTokens& t, bool) const {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QString chip = index.data(ReprintHistoryListModel::ChipRole).toString();

    const QRect avatar(content.left(), content.top(), kAvatar, kAvatar);
    p->setPen(Qt::NoPen);
    p->setBrush(t.primaryContainer);
    p->drawEllipse(avatar);
    p->setPen(t.onPrimaryContainer);
    p->setFont(iconFont(22));
    p->drawText(avatar, Qt::AlignCenter, iconText("receipt"));

    const int cw = chipWidth(chip);
    // QRect::right() is the last pixel inside, hence the + 1: content from 0 to 299 with a 60 wide
    // chip starts it at 240. The vertical offset (40 - 24) / 2 = 8 centres the chip on the avatar.
    const QRect chipRect(content.right() - cw + 1, content.top() + (kAvatar - 24) / 2, cw, 24);
    QPainterPath pill;
    pill.addRoundedRect(chipRect, 12, 12);
    p->fillPath(pill, t.secondaryContainer);
    p->setPen(t.onSecondaryContainer);
    p->setFont(chipFont());
    p->drawText(chipRect, Qt::AlignCenter, chip);

    const int left = avatar.right() + 1 + kGapAfterAvatar;
    const int w = textWidth(content.width(), chip);
    const QString title = index.data(ReprintHistoryListModel::TitleRole).toString();
    p->setFont(titleFont());
    p->setPen(t.onSurface);
    // Wrapped with the same font and width as in contentHeight(), so the details below start
    // exactly where that measure put them.
    QRect titleRect =
        QFontMetrics(titleFont()).boundingRect(QRect(left, content.top(), w, 10000), Qt::TextWordWrap, title);
    p->drawText(QRect(left, content.top(), w, titleRect.height()), Qt::TextWordWrap, title);
    p->setFont(detailFont());
    p->setPen(t.onSurfaceVariant);
    const QString details = detailLine(index);
    p->drawText(QRect(left, content.top() + titleRect.height() + 4, w, content.height()), Qt::TextWordWrap, details);
    p->restore();
}

// Builds the widgets first and loads last, because follow() needs the stack and its three views,
// and the load's changes can be followed only once the signal is connected.
ReprintHistoryScreen::ReprintHistoryScreen(ReprintHistoryViewModel& history, QWidget* parent)
    : QWidget(parent), history_(history) {
    setObjectName(QStringLiteral("reprintHistoryScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    page_ = new PageScaffold(QStringLiteral("Reprint History"), true, this);
    outer->addWidget(page_);

    auto* refresh = new QToolButton(page_);
    refresh->setObjectName(QStringLiteral("reprintHistoryRefreshButton"));
    refresh->setProperty("iconFont", true);
    refresh->setText(iconText("refresh"));
    refresh->setToolTip(QStringLiteral("Refresh"));
    refresh->setAutoRaise(true);
    refresh->setFixedSize(42, 42);
    connect(refresh, &QToolButton::clicked, this, &ReprintHistoryScreen::load);
    page_->appBar()->actions()->addWidget(refresh);

    auto* body = page_->body();
    filters_ = new QBoxLayout(QBoxLayout::TopToBottom);
    filters_->setSpacing(10);
    search_ = new SearchField(QStringLiteral("Search reference, user, or reason"), page_);
    search_->setObjectName(QStringLiteral("reprintHistorySearch"));
    search_->setAccessibleName(QStringLiteral("Search reference, user, or reason"));
    searchButton_ = new QToolButton(search_);
    searchButton_->setObjectName(QStringLiteral("reprintHistorySearchButton"));
    searchButton_->setProperty("iconFont", true);
    searchButton_->setText(iconText("arrow-right"));
    searchButton_->setToolTip(QStringLiteral("Search"));
    searchButton_->setAutoRaise(true);
    searchButton_->setCursor(Qt::PointingHandCursor);
    // The button lies inside the field and belongs to no layout. The right margin of 40 keeps
    // typed text from running under it, and eventFilter() places it whenever the field is resized.
    QMargins margins = search_->textMargins();
    margins.setRight(40);
    search_->setTextMargins(margins);
    search_->installEventFilter(this);
    connect(searchButton_, &QToolButton::clicked, this, &ReprintHistoryScreen::load);
    connect(search_, &QLineEdit::returnPressed, this, &ReprintHistoryScreen::load);

    documents_ = new QComboBox(page_);
    documents_->setObjectName(QStringLiteral("reprintHistoryDocumentBox"));
    documents_->setAccessibleName(QStringLiteral("Document"));
    documents_->setToolTip(QStringLiteral("Document"));
    documents_->setMinimumHeight(44);
    // Filled before the signal is connected: the first item added to an empty combo box becomes
    // current, which would otherwise count as a filter choice.
    for (const auto& [label, value] : reprint_rules::documentFilters()) documents_->addItem(label, value);
    // The text goes over before the filter, so a term typed but not yet confirmed with Return
    // counts too. An index below 0, meaning no choice, becomes an empty filter.
    connect(documents_, &QComboBox::currentIndexChanged, this, [this](int i) {
        history_.setSearchText(search_->text());
        history_.setDocumentFilter(i < 0 ? QString() : documents_->itemData(i).toString());
    });
    filters_->addWidget(search_);
    filters_->addWidget(documents_);
    body->addLayout(filters_);
    body->addSpacing(12);

    states_ = new QStackedWidget(page_);
    loading_ = new LoadingView(QStringLiteral("Loading reprint history..."), states_);
    empty_ = new EmptyState(QStringLiteral("No reprint history yet"),
                            QStringLiteral("Reprinted invoices, receipts, and reports appear here."), "inbox", nullptr,
                            states_);
    empty_->setObjectName(QStringLiteral("reprintHistoryEmpty"));
    list_ = new MobileCardList(states_);
    list_->setObjectName(QStringLiteral("reprintHistoryList"));
    list_->setCardDelegate(new ReprintCardDelegate(list_));
    // Cards wrap their detail line, so their heights differ and follow the width.
    list_->setUniformItemSizes(false);
    list_->setResizeMode(QListView::Adjust);
    list_->setModel(history_.model());
    states_->addWidget(loading_);
    states_->addWidget(empty_);
    states_->addWidget(list_);
    body->addWidget(states_, 1);

    connect(&history_, &ReprintHistoryViewModel::changed, this, &ReprintHistoryScreen::follow);
    placeFilters();
    follow();
    load();
}

// Copies the field's text first, so the button, Return, F5 and the refresh action all search for
// what is visible in the field.
void ReprintHistoryScreen::load() {
    history_.setSearchText(search_->text());
    history_.load();
}

// Loading is tested first, so rows left from an earlier search stay hidden while a new one is
// being read.
void ReprintHistoryScreen::follow() {
    if (history_.isLoading())
        states_->setCurrentWidget(loading_);
    else if (history_.rows().isEmpty())
        states_->setCurrentWidget(empty_);
    else
        states_->setCurrentWidget(list_);
}

void ReprintHistoryScreen::placeFilters() {
    const bool tablet = Responsive::isTablet(width());
    filters_->setDirection(tablet ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    if (tablet) {
        search_->setFixedWidth(360);
        documents_->setFixedWidth(260);
        filters_->setAlignment(Qt::AlignLeft);
    } else {
        // setFixedWidth() set both the minimum and the maximum, so both are released here.
        // Otherwise the field would stay 360 wide after the window shrinks.
        search_->setMinimumWidth(0);
        search_->setMaximumWidth(QWIDGETSIZE_MAX);
        documents_->setMinimumWidth(0);
        documents_->setMaximumWidth(QWIDGETSIZE_MAX);
    }
}

// For a field 360 by 44 the 36 pixel button goes to x 320, y 4. The event is passed on in any
// case, so the field still handles its own resize.
bool ReprintHistoryScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == search_ && event->type() == QEvent::Resize)
        searchButton_->setGeometry(search_->width() - 40, (search_->height() - 36) / 2, 36, 36);
    return QWidget::eventFilter(watched, event);
}

void ReprintHistoryScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeFilters();
}

// F5 ends here; other keys go to the base class, which lets them travel on to the parent.
void ReprintHistoryScreen::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F5) {
        load();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace qpos
