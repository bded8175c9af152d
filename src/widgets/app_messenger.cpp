/*
 * Shows short messages as a bar at the bottom of an attached host widget, one bar at a time. Every
 * message ends in the showSnackBar overload that takes a widget: it takes over the content, drops
 * it when there is no host or the deduplicator refuses its text, and otherwise replaces the
 * current bar and starts its timer. The functions share one static MessengerState with the host,
 * the bar, the deduplicator and the default duration. attachHost has to come first, as messages
 * shown before it are discarded.
 */
#include "widgets/app_messenger.h"

#include "utils/app_error.h"
#include "utils/shown_text.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextLayout>
#include <QTimer>

#include "utils/clock.h"
#include "utils/message_deduplicator.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace {

constexpr int kMaxToastLines = 3;
constexpr int kFloatingMargin = 16;
constexpr int kFloatingMaxWidth = 640;

// A plain-text label that wraps and shows at most `maxLines` lines, the last
// one cut with an ellipsis. text() keeps the whole text.
class MaxLinesLabel : public QLabel {
public:
    MaxLinesLabel(const QString& text, int maxLines, QWidget* parent = nullptr)
        : QLabel(text, parent), maxLines_(maxLines) {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

    bool hasHeightForWidth() const override { return true; }
    // The height must agree with paintEvent, which breaks lines at the same width and steps by the
    // same line spacing. Text that wraps to 5 lines with a limit of 3 asks for 3 line spacings,
    // and there is always room for one.
    int heightForWidth(int width) const override {
        const int lines = qBound(1, lineCount(width), maxLines_);
        return lines * fontMetrics().lineSpacing();
    }
    // The width is that of the text on a single line, up to 480: a text 300 wide asks for 301, and
    // one 900 wide asks for 480 and the height of its wrapped lines.
    QSize sizeHint() const override {
        const int w = qMin(fontMetrics().horizontalAdvance(text()) + 1, 480);
        return {w, heightForWidth(w)};
    }
    QSize minimumSizeHint() const override {
        return {fontMetrics().averageCharWidth() * 4, fontMetrics().lineSpacing()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(foregroundRole()));
        const QFontMetrics fm = fontMetrics();
        const QString t = text();
        // The layout only finds where the lines break; the text is drawn by hand so that the last
        // line can be cut.
        QTextLayout layout(t, font());
        layout.beginLayout();
        int y = 0;
        for (int line = 0; line < maxLines_; ++line) {
            QTextLine tl = layout.createLine();
            if (!tl.isValid()) break;
            // The width has to be set before the line's length is read, since it decides where the
            // line ends.
            tl.setLineWidth(width());
            const bool last = line == maxLines_ - 1;
            const int end = tl.textStart() + tl.textLength();
            // When text is left over on the last allowed line, everything from that line's start
            // to the end of the text is elided to the width. Eliding only the line's own part
            // would show no ellipsis, as that part fits.
            if (last && end < t.size()) {
                const QString rest = t.mid(tl.textStart()).simplified();
                p.drawText(QPoint(0, y + fm.ascent()), fm.elidedText(rest, Qt::ElideRight, width()));
            } else {
                p.drawText(QPoint(0, y + fm.ascent()), t.mid(tl.textStart(), tl.textLength()).trimmed());
            }
            y += fm.lineSpacing();
        }
        layout.endLayout();
    }

private:
    int lineCount(int width) const {
        // Before the label has a width there is nothing to wrap against, so one line is assumed.
        if (width <= 0) return 1;
        QTextLayout layout(text(), font());
        layout.beginLayout();
        int n = 0;
        while (true) {
            QTextLine tl = layout.createLine();
            if (!tl.isValid()) break;
            tl.setLineWidth(width);
            ++n;
        }
        layout.endLayout();
        return n;
    }
    int maxLines_;
};

// The pixmap is made in device pixels and marked with the ratio, so drawing stays in logical
// units: size 22 at ratio 2 gives 44 by 44 pixels. The "i" is painted in the background colour on
// top of the disc and looks cut out only if `background` is the colour of the bar behind it.
QPixmap infoIcon(int size, const QColor& background) {
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    p.setPen(Qt::NoPen);
    p.setBrush(currentTokens().onSnack);
    p.drawEllipse(QRectF(s * 0.083, s * 0.083, s * 0.833, s * 0.833));
    p.setBrush(background);
    p.drawRect(QRectF(s * 0.455, s * 0.45, s * 0.09, s * 0.3));
    p.drawRect(QRectF(s * 0.455, s * 0.27, s * 0.09, s * 0.09));
    return pm;
}

class MessageBar : public QFrame {
public:
    MessageBar(QWidget* content, SnackBarStyle style, QWidget* host) : QFrame(host), style_(style) {
        setObjectName(QStringLiteral("appMessageBar"));
        setProperty("messageBar", true);
        setProperty("barStyle", style == SnackBarStyle::Error     ? QStringLiteral("error")
                                : style == SnackBarStyle::Toast   ? QStringLiteral("toast")
                                : style == SnackBarStyle::Success ? QStringLiteral("success")
                                                                  : QStringLiteral("normal"));
        const QPalette pal = QApplication::palette();
        const ColorTokens& t = currentTokens();
        background_ = style == SnackBarStyle::Error     ? t.snackError
                      : style == SnackBarStyle::Toast   ? t.toast
                      : style == SnackBarStyle::Success ? t.snackSuccess
                                                        : pal.color(QPalette::ToolTipBase);
        // The application sheet gives what the bar holds no fill and the
        // bar's text colour ("appMessageBar", "barStyle").
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(16, 14, 16, 14);
        // The layout makes the content a child of the bar, so deleting the bar deletes the content
        // too.
        layout->addWidget(content);
        setAttribute(Qt::WA_StyledBackground, false);
    }

    bool floating() const { return style_ == SnackBarStyle::Toast; }
    QColor background() const { return background_; }

    // A toast floats and is centred: a host 1000 wide gives width 640 at x 180, one 400 wide gives
    // 368 at x 16, and one under 32 gives 0. Other bars span the host and sit on its bottom edge.
    void place() {
        QWidget* host = parentWidget();
        if (!host) return;
        int width = host->width();
        int x = 0;
        int bottomGap = 0;
        if (floating()) {
            width = qMin(host->width() - 2 * kFloatingMargin, kFloatingMaxWidth);
            width = qMax(width, 0);
            x = (host->width() - width) / 2;
            bottomGap = kFloatingMargin;
        }
        // Wrapped text makes the height depend on the width, so the width is settled first; the
        // height then gives the top edge, as the bar is anchored at the bottom.
        const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
        setGeometry(x, host->height() - height - bottomGap, width, height);
        raise();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(background_);
        if (floating())
            p.drawRoundedRect(QRectF(rect()), 8, 8);
        else
            p.drawRect(rect());
    }

private:
    SnackBarStyle style_;
    QColor background_;
};

// Keeps the bar placed while the host window changes size.
class HostWatcher : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

struct MessengerState {
    // The host may be destroyed elsewhere and takes the bar, its child, with it; these pointers
    // then turn null instead of dangling.
    QPointer<QWidget> host;
    QPointer<MessageBar> bar;
    MessageDeduplicator dedup{Clock::system()};
    int displayMsecs = AppMessenger::kDisplayMsecs;
    HostWatcher watcher;
};

MessengerState& state() {
    static MessengerState s;
    return s;
}

// Returning false lets the host go on to handle its own resize. The host already has its new size
// when the event arrives, so place() can read it.
bool HostWatcher::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && state().bar && watched == state().host) state().bar->place();
    return false;
}

// The bar disappears at once but is deleted from the event loop. state().bar is cleared straight
// away so that a resize in between does not place a bar on its way out.
void hideCurrent() {
    if (MessageBar* bar = state().bar) {
        bar->hide();
        bar->deleteLater();
    }
    state().bar = nullptr;
}

// Adds the texts in layout order, going down into nested layouts. Spacers, widgets that are not
// labels and labels with an empty barText add nothing.
void collectRowText(const QLayout* layout, QStringList& parts) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (!item) continue;
        if (const QLayout* nested = item->layout()) {
            collectRowText(nested, parts);
        } else if (const auto* label = qobject_cast<const QLabel*>(item->widget())) {
            const QString t = AppMessenger::barText(label);
            if (!t.isEmpty()) parts << t;
        }
    }
}

}  // namespace

void AppMessenger::attachHost(QWidget* window) {
    MessengerState& s = state();
    if (s.host == window) return;
    // The bar is a child of the old host, so it goes before the host changes. Attaching null
    // detaches, and later messages are dropped.
    hideCurrent();
    if (s.host) s.host->removeEventFilter(&s.watcher);
    s.host = window;
    if (window) window->installEventFilter(&s.watcher);
}

QWidget* AppMessenger::host() { return state().host; }

QWidget* AppMessenger::currentBar() { return state().bar; }

void AppMessenger::showMessage(const QString& message, bool isError) {
    // The text is checked after the prefixes and outer spaces are gone, so a message with nothing
    // else in it shows no bar.
    const QString text = withoutErrorPrefixes(message).trimmed();
    if (text.isEmpty()) return;
    showSnackBar(text, isError ? SnackBarStyle::Error : SnackBarStyle::Normal);
}

// The icon label has no text, so barText gives a toast the same key as a snack bar with the same
// words: "Saved" in either form is "Saved" to the deduplicator.
void AppMessenger::showToast(const QString& message) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("appToastContent"));
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("appMessageIcon"));
    icon->setFixedSize(22, 22);
    icon->setPixmap(infoIcon(22, currentTokens().toast));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* label = new MaxLinesLabel(withoutErrorPrefixes(message).trimmed(), kMaxToastLines);
    label->setObjectName(QStringLiteral("appMessageText"));
    row->addWidget(label, 1);
    showSnackBar(content, SnackBarStyle::Toast);
}

void AppMessenger::showSnackBar(const QString& text, SnackBarStyle style, int displayMsecs) {
    // A bar is read by people: an error's kind prefix never shows.
    auto* label = new QLabel(withoutErrorPrefixes(text));
    label->setObjectName(QStringLiteral("appMessageText"));
    // Plain text shows markup as typed, and also lets barText return the words, where a label with
    // rich text would give an empty string.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    showSnackBar(label, style, displayMsecs);
}

// The content belongs to this function from the call on: it ends up inside a bar or is deleted, so
// callers must not use it after a refusal.
void AppMessenger::showSnackBar(QWidget* content, SnackBarStyle style, int displayMsecs) {
    MessengerState& s = state();
    if (!content) return;
    if (!s.host) {
        delete content;
        return;
    }
    // A refused message returns before hideCurrent, so the bar on screen stays and its timer runs
    // on unchanged.
    if (!s.dedup.accept(barText(content))) {
        delete content;
        return;
    }
    hideCurrent();
    auto* bar = new MessageBar(content, style, s.host);
    // A positive duration from the caller wins; zero or less takes the shared default, which
    // setDisplayDuration can change.
    const int msecs = displayMsecs > 0 ? displayMsecs : s.displayMsecs;
    bar->setProperty("displayMsecs", msecs);
    s.bar = bar;
    bar->place();
    bar->show();
    QPointer<MessageBar> guard(bar);
    // With the bar as the timer's context, deleting the bar cancels the timer. It can still fire
    // for a replaced bar that waits for deletion, so state().bar is cleared only if it is this
    // bar; otherwise the newer one would be lost from the state.
    QTimer::singleShot(msecs, bar, [guard] {
        if (!guard) return;
        if (state().bar == guard) state().bar = nullptr;
        guard->hide();
        guard->deleteLater();
    });
}

// Gives the text by which a bar is compared with earlier ones. A row with the labels "Saved" and
// "3 items" gives "Saved 3 items", and a rich-text label gives an empty string. Content that is
// neither a label nor a horizontal box gives its class name, so two such widgets of one class
// count as the same message.
QString AppMessenger::barText(const QWidget* content) {
    if (!content) return {};
    if (const auto* label = qobject_cast<const QLabel*>(content)) {
        const bool rich = label->textFormat() == Qt::RichText ||
                          (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
        return rich ? QString() : label->text();
    }
    if (const auto* box = qobject_cast<const QBoxLayout*>(content->layout());
        box && (box->direction() == QBoxLayout::LeftToRight || box->direction() == QBoxLayout::RightToLeft)) {
        QStringList parts;
        collectRowText(box, parts);
        return parts.join(QLatin1Char(' ')).trimmed();
    }
    return QString::fromLatin1(content->metaObject()->className());
}

void AppMessenger::setClock(const Clock& clock) { state().dedup.setClock(clock); }

// Only bars shown later use the new duration; the timer of the current bar was started with its
// own.
void AppMessenger::setDisplayDuration(int msecs) { state().displayMsecs = msecs; }

// Brings back the starting state except for the host, which stays attached with its event filter.
void AppMessenger::reset() {
    hideCurrent();
    state().dedup.reset();
    state().dedup.setClock(Clock::system());
    state().displayMsecs = kDisplayMsecs;
}

}  // namespace qpos
