#include "widgets/modal_panel.h"

#include <QApplication>
#include <QBackingStore>
#include <QPaintEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <cstring>

#include "widgets/theme_context.h"

namespace qpos {

namespace {

constexpr int kSheetSideInset = 16;
constexpr int kSheetTopInset = 30;  // room for the drag handle
constexpr int kSheetBottomInset = 20;
constexpr int kDialogInset = 24;
constexpr int kDragCloseDistance = 80;
constexpr int kCornerRadius = 24;

// The rounded surface of the panel (a sheet also draws its drag handle).
class PanelFrame : public QWidget {
public:
    PanelFrame(bool sheet, QWidget* parent) : QWidget(parent), sheet_(sheet) {
        setObjectName(QStringLiteral("modalPanelFrame"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const ColorTokens& t = currentTokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(t.dialog);
        const QRectF r(rect());
        p.drawRoundedRect(r, kCornerRadius, kCornerRadius);
        if (sheet_) {
            // Square bottom corners: the sheet rests on the window's edge.
            p.drawRect(r.adjusted(0, kCornerRadius, 0, 0));
            p.setBrush(withOpacity(t.onSurfaceVariant, 0.4));
            p.drawRoundedRect(QRectF(r.center().x() - 16, 11, 32, 4), 2, 2);
        }
    }

private:
    bool sheet_;
};

// The height the content wants at the width, never below its minimum.
int heightFor(QWidget* w, int width) {
    int h = -1;
    if (w->hasHeightForWidth()) h = w->heightForWidth(width);
    if (h < 0) h = w->sizeHint().height();
    return qMax(h, w->minimumSizeHint().height());
}

}  // namespace

ModalPanel::ModalPanel(QWidget* host, QWidget* content, Placement placement)
    : QWidget(host ? host->window() : nullptr),
      window_(host ? host->window() : nullptr),
      content_(content),
      placement_(placement) {
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    // While shown it holds the keyboard: Tab never reaches the window below.
    setProperty("focusTrap", true);
    if (!window_) setWindowFlags(Qt::Dialog);
    hide();

    const bool sheet = placement_ == Placement::bottomSheet;
    frame_ = new PanelFrame(sheet, this);
    auto* v = new QVBoxLayout(frame_);
    if (sheet)
        v->setContentsMargins(kSheetSideInset, kSheetTopInset, kSheetSideInset, kSheetBottomInset);
    else
        v->setContentsMargins(kDialogInset, kDialogInset, kDialogInset, kDialogInset);
    auto* scroll = new QScrollArea(frame_);
    scroll->setObjectName(QStringLiteral("modalPanelScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    // The application sheet draws it by its name: no fill, thin muted scroll
    // bars. The scroll bars were polished while the area was being built,
    // before it had its name.
    for (QWidget* bar : {static_cast<QWidget*>(scroll->verticalScrollBar()),
                         static_cast<QWidget*>(scroll->horizontalScrollBar())}) {
        bar->style()->unpolish(bar);
        bar->style()->polish(bar);
    }
    scroll->viewport()->setAutoFillBackground(false);
    if (!content_) content_ = new QWidget;
    content_->setAutoFillBackground(false);
    scroll->setWidget(content_);
    v->addWidget(scroll);

    if (window_) window_->installEventFilter(this);
    // The content may grow once shown (a focused field's thicker border, a
    // list that fills in): the frame follows.
    content_->installEventFilter(this);
}

ModalPanel::~ModalPanel() = default;

QRect ModalPanel::panelRect() const { return frame_->geometry(); }

void ModalPanel::setSheetMaxWidth(int width) {
    sheetMaxWidth_ = width;
    if (isVisible()) layoutFrame();
}

void ModalPanel::setContentWidth(int width) {
    contentWidth_ = width;
    if (isVisible()) layoutFrame();
}

void ModalPanel::setMaxContentWidth(int width) {
    maxContentWidth_ = width;
    if (isVisible()) layoutFrame();
}

void ModalPanel::relayout() {
    if (QLayout* layout = content_->layout()) layout->invalidate();
    layoutFrame();
}

ModalPanel* ModalPanel::openCentred(QWidget* host, QWidget* content, const QString& name, int width) {
    auto* panel = new ModalPanel(host, content, Placement::centredDialog);
    panel->setObjectName(name);
    panel->setContentWidth(width);
    panel->open();
    return panel;
}

void ModalPanel::open() {
    if (closed_) return;
    previousFocus_ = QApplication::focusWidget();
    placeOverWindow();
    freezeBackdrop();
    show();
    raise();
    layoutFrame();
    // The first focusable widget of the content, else the panel itself.
    QWidget* first = nullptr;
    for (QWidget* w : content_->findChildren<QWidget*>()) {
        if (w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            first = w;
            break;
        }
    }
    if (first)
        first->setFocus(Qt::PopupFocusReason);
    else
        setFocus(Qt::PopupFocusReason);
}

void ModalPanel::reopen() {
    if (!closed_ || testAttribute(Qt::WA_DeleteOnClose)) return;
    closed_ = false;
    result_ = Rejected;
    dragStartY_ = -1;
    open();
}

void ModalPanel::freezeBackdrop() {
    thawBackdrop();
    if (!frozenBackdrop_ || !window_ || isVisible()) return;
    // What the window still has to paint goes into its frame first.
    QCoreApplication::sendPostedEvents(window_, QEvent::UpdateRequest);
    QBackingStore* store = window_->backingStore();
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image) return;
    const auto* frame = static_cast<const QImage*>(device);
    const qreal ratio = frame->devicePixelRatio();
    const QRect area(QPoint(0, 0), (QSizeF(window_->size()) * ratio).toSize());
    if (frame->isNull() || !frame->rect().contains(area)) return;
    // Copied into the image of the last opening where it fits: a new one of
    // the window's size would be zeroed page by page again on each opening.
    if (backdrop_.size() != area.size() || backdrop_.format() != frame->format())
        backdrop_ = QImage(area.size(), frame->format());
    const qsizetype lineBytes = qsizetype(area.width()) * frame->depth() / 8;
    for (int y = 0; y < area.height(); ++y) memcpy(backdrop_.scanLine(y), frame->constScanLine(y), lineBytes);
    backdrop_.setDevicePixelRatio(ratio);
    {
        QPainter p(&backdrop_);
        p.fillRect(QRectF(QPointF(0, 0), QSizeF(window_->size())), currentTokens().scrim);
    }
    frozen_ = true;
    setAttribute(Qt::WA_OpaquePaintEvent, true);
}

void ModalPanel::thawBackdrop() {
    if (!frozen_) return;
    frozen_ = false;
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    if (isVisible()) update();
}

void ModalPanel::done(int result) {
    if (closed_) return;
    closed_ = true;
    result_ = result;
    hide();
    thawBackdrop();
    if (previousFocus_ && previousFocus_->isVisible()) previousFocus_->setFocus(Qt::PopupFocusReason);
    emit finished(result);
    if (result == Accepted)
        emit accepted();
    else
        emit rejected();
    if (testAttribute(Qt::WA_DeleteOnClose)) deleteLater();
}

ModalPanel* ModalPanel::enclosing(QWidget* inside) {
    for (QWidget* w = inside; w; w = w->parentWidget())
        if (auto* panel = qobject_cast<ModalPanel*>(w)) return panel;
    return nullptr;
}

void ModalPanel::placeOverWindow() {
    if (window_) {
        setGeometry(window_->rect());
    } else {
        ensurePolished();
        content_->ensurePolished();
    }
}

void ModalPanel::layoutFrame() {
    content_->ensurePolished();
    if (!window_) {
        // A window of its own: as large as the frame wants.
        const int w = (contentWidth_ > 0 ? contentWidth_ : content_->sizeHint().width()) + 2 * kDialogInset;
        const int h = heightFor(content_, w - 2 * kDialogInset) + 2 * kDialogInset;
        resize(w, h);
        frame_->setGeometry(0, 0, w, h);
        return;
    }
    const int areaW = width(), areaH = height();
    if (placement_ == Placement::bottomSheet) {
        const int least = content_->minimumSizeHint().width() + 2 * kSheetSideInset;
        const int w = sheetMaxWidth_ > 0 ? qMin(areaW, qMax(sheetMaxWidth_, least)) : areaW;
        const int inner = w - 2 * kSheetSideInset;
        const int wanted = heightFor(content_, inner) + kSheetTopInset + kSheetBottomInset;
        const int h = qMin(wanted, qMax(120, areaH - qMax(48, areaH / 10)));
        const int x = sheetAlignment_ & Qt::AlignRight  ? areaW - w
                      : sheetAlignment_ & Qt::AlignLeft ? 0
                                                        : (areaW - w) / 2;
        frame_->setGeometry(x, areaH - h, w, h);
    } else {
        // Without a content width of its own, a dialog with a largest width
        // takes it, so that wrapping text gets the room it may have.
        int inner = contentWidth_ > 0      ? contentWidth_
                    : maxContentWidth_ > 0 ? maxContentWidth_
                                           : content_->sizeHint().width();
        if (maxContentWidth_ > 0) inner = qMin(inner, maxContentWidth_);
        // Never narrower than the content's least width (longer key labels,
        // a wider font): a narrower frame would cut its right edge off.
        inner = qMax(inner, content_->minimumSizeHint().width());
        const int w = qMin(inner + 2 * kDialogInset, qMax(200, areaW - 32));
        const int wanted = heightFor(content_, w - 2 * kDialogInset) + 2 * kDialogInset;
        const int h = qMin(wanted, qMax(120, areaH - 48));
        frame_->setGeometry((areaW - w) / 2, (areaH - h) / 2, w, h);
    }
}

bool ModalPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Resize && isVisible()) {
        thawBackdrop();  // the frame no longer fits: the live window is dimmed
        placeOverWindow();
        layoutFrame();
    }
    if (watched == content_ && event->type() == QEvent::LayoutRequest && isVisible() && dragStartY_ < 0)
        QMetaObject::invokeMethod(
            this, [this] { layoutFrame(); }, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

bool ModalPanel::focusNextPrevChild(bool next) {
    // Tab cycles through the panel's own widgets only.
    QList<QWidget*> chain;
    for (QWidget* w : content_->findChildren<QWidget*>())
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) chain.append(w);
    if (chain.isEmpty()) return true;
    // findChildren gives creation order; follow the focus chain instead.
    QList<QWidget*> ordered;
    QWidget* start = chain.first();
    QWidget* w = start;
    do {
        if (chain.contains(w) && !ordered.contains(w)) ordered.append(w);
        w = w->nextInFocusChain();
    } while (w && w != start && ordered.size() < chain.size());
    for (QWidget* c : chain)
        if (!ordered.contains(c)) ordered.append(c);
    const qsizetype at = ordered.indexOf(QApplication::focusWidget());
    const qsizetype n = ordered.size();
    const qsizetype to = at < 0 ? 0 : (at + (next ? 1 : n - 1)) % n;
    ordered[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void ModalPanel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        reject();
        return;
    }
    // Keys nobody inside handled stop here: the window below is not driven
    // while the panel is open.
    event->accept();
}

void ModalPanel::paintEvent(QPaintEvent* event) {
    if (!window_) return;
    QPainter p(this);
    if (frozen_) {
        p.setClipRegion(event->region());
        p.drawImage(QPointF(0, 0), backdrop_);
        return;
    }
    p.fillRect(rect(), currentTokens().scrim);
}

void ModalPanel::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    event->accept();
    if (!frame_->geometry().contains(pos)) {
        if (window_ && barrierDismisses_) reject();
        return;
    }
    if (placement_ == Placement::bottomSheet) dragStartY_ = pos.y();
}

void ModalPanel::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (dragStartY_ < 0) return;
    const int dy = qMax(0, event->position().toPoint().y() - dragStartY_);
    layoutFrame();
    frame_->move(frame_->x(), frame_->y() + dy);
}

void ModalPanel::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (dragStartY_ < 0) return;
    const int dy = event->position().toPoint().y() - dragStartY_;
    dragStartY_ = -1;
    if (dy >= kDragCloseDistance) {
        reject();
        return;
    }
    layoutFrame();
}

}  // namespace qpos
