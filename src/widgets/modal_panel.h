#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

namespace qpos {

// A modal panel drawn as an overlay inside the host's window: a dimmed
// barrier over the whole window and, on it, either a sheet resting on the
// window's bottom edge (rounded top corners, a drag handle) or a centred
// dialog. It is a child widget, never a window of its own, so it needs no
// compositor (a translucent top-level window renders black without one).
//
// While open it takes the keyboard focus and keeps Tab inside itself; the
// barrier takes every click meant for the window below. A tap on the
// barrier, Escape or a downward drag of a sheet rejects it. It deletes
// itself once closed. Message bars (AppMessenger) are raised above it, so a
// notice raised from inside it stays visible.
class ModalPanel : public QWidget {
    Q_OBJECT
public:
    enum class Placement { bottomSheet, centredDialog };
    enum Result { Rejected = 0, Accepted = 1 };

    // Takes over `content`. Without a host the panel is a plain window of
    // its own holding the frame (no barrier).
    ModalPanel(QWidget* host, QWidget* content, Placement placement);
    ~ModalPanel() override;

    Placement placement() const { return placement_; }
    QWidget* content() const { return content_; }
    // The frame's rectangle in this widget's coordinates (the rest is barrier).
    QRect panelRect() const;

    // A sheet's largest width (default: the whole window).
    void setSheetMaxWidth(int width);
    // Where a narrower sheet sits along the bottom edge: centred (default), or
    // at the right or left edge.
    void setSheetAlignment(Qt::Alignment alignment) { sheetAlignment_ = alignment; }
    // A centred dialog's content width (default: the content's size hint)
    // and its largest content width; both are narrowed to fit the window,
    // and widened to the content's least width while the window has room
    // (a sheet's largest width too), so the frame never cuts its content.
    void setContentWidth(int width);
    void setMaxContentWidth(int width);
    // Whether a tap on the barrier rejects the panel (the default); a panel
    // whose work must not be lost by a stray tap turns it off.
    void setBarrierDismisses(bool dismisses) { barrierDismisses_ = dismisses; }
    // The window under the barrier as it was when the panel opened: the
    // window's last frame, dimmed once, instead of the window's widgets
    // painted again under the scrim. Opening then repaints the panel alone,
    // for a panel opened many times a day over a window full of widgets (the
    // counter's checkout); what changes below stays unseen until it closes.
    // Where the window keeps no frame to copy, or once it is resized, the
    // barrier dims the live window as by default. A kept panel keeps the
    // image's memory while closed and fills it again when it reopens.
    void setFrozenBackdrop(bool frozen) { frozenBackdrop_ = frozen; }
    bool hasFrozenBackdrop() const { return frozen_; }
    // Re-fits the frame to its content (after the content changed).
    void relayout();

    void open();
    // Opens a closed panel again, as open() opened it first. Only for a
    // panel kept after closing (Qt::WA_DeleteOnClose turned off): a content
    // built once and shown again costs no rebuilding. An open panel stays as
    // it is.
    void reopen();
    // A centred dialog named `name`, `width` wide, opened over the host's window.
    static ModalPanel* openCentred(QWidget* host, QWidget* content, const QString& name, int width);
    void accept() { done(Accepted); }
    void reject() { done(Rejected); }
    virtual void done(int result);
    int result() const { return result_; }
    bool isClosed() const { return closed_; }

    // The panel that holds `inside`, or null.
    static ModalPanel* enclosing(QWidget* inside);

signals:
    void finished(int result);
    void accepted();
    void rejected();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void placeOverWindow();
    void layoutFrame();
    // Takes the window's last frame, dimmed, as the backdrop (frozen panels only).
    void freezeBackdrop();
    void thawBackdrop();

    QPointer<QWidget> window_;
    QWidget* frame_;
    QWidget* content_;
    Placement placement_;
    QPointer<QWidget> previousFocus_;
    int sheetMaxWidth_ = 0;
    Qt::Alignment sheetAlignment_ = Qt::AlignHCenter;
    int contentWidth_ = 0;
    int maxContentWidth_ = 0;
    int dragStartY_ = -1;
    int result_ = Rejected;
    bool closed_ = false;
    bool barrierDismisses_ = true;
    bool frozenBackdrop_ = false;
    bool frozen_ = false;  // backdrop_ holds the frame of this opening
    QImage backdrop_;
};

}  // namespace qpos
