#pragma once

#include <QColor>
#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>
#include <QToolButton>
#include <functional>
#include <optional>

#include "utils/app_theme.h"

class QHBoxLayout;
class QVariantAnimation;
class QVBoxLayout;

namespace qpos {

class ElidedLabel;
class WindowWidthWatch;

enum class ShellConnectionState { online, offline, syncing };

// The icon (glyph name) and tone of a connection state: online a cloud with
// a tick (ready, green), syncing the sync arrows (info, sky blue), offline a
// crossed-out cloud (pending, amber).
struct ConnectionLook {
    const char* icon;
    StatusTone tone;
};
ConnectionLook connectionLook(ShellConnectionState state);

// A pill-shaped status chip: its tone's colour at 10 % as fill and 26 % as a
// one-pixel border, the icon (16) and the label in the tone's text colour
// (the same colour in the light theme, a lighter one in the dark); at most 170
// wide, the label cut with an ellipsis. The colour is the tone's in the theme
// in force, read when painted, so a theme switch recolours it.
class StatusBadge : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 170;

    StatusBadge(const char* icon, const QString& label, StatusTone tone = StatusTone::primary,
                QWidget* parent = nullptr);

    void setIcon(const char* icon);
    void setLabel(const QString& label);
    void setTone(StatusTone tone);
    StatusTone tone() const { return tone_; }
    QString label() const { return label_; }
    QString icon() const { return icon_; }
    // The tone's colour in the current theme (the fill and the border), and
    // the colour the icon and the label are drawn in (the tone's text colour).
    QColor color() const;
    QColor textColor() const;
    // The label as drawn at the current width ("" when compact).
    QString shownLabel() const;
    // Compact: only the icon, the label in the tooltip.
    void setCompact(bool compact);
    bool isCompact() const { return compact_; }
    // The width with the whole label, and with the icon alone.
    int fullWidth() const;
    static int compactWidth();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;
    QString icon_;
    QString label_;
    StatusTone tone_;
    bool compact_ = false;
};

// How the top bar's chips share the room they get, so no label is cut in the
// middle of a word except the store name: while the chips do not fit, the last
// chip that still shows its label becomes an icon (its label in the tooltip);
// the first chip (the store name) keeps its label, cut with an ellipsis, as
// long as at least storeMinimum is left for it, else it becomes an icon too.
// Answers, per chip, whether it is compact.
QList<bool> compactTopbarChips(int available, const QList<int>& fullWidths, int compactWidth, int spacing,
                               int storeMinimum);

// The connection icon button: the state's icon, the label as tooltip.
class SyncIndicator : public QToolButton {
    Q_OBJECT
public:
    SyncIndicator(ShellConnectionState state, const QString& label, std::function<void()> onPressed = {},
                  QWidget* parent = nullptr);
    void setState(ShellConnectionState state, const QString& label);
    ShellConnectionState state() const { return state_; }

private:
    ShellConnectionState state_;
};

// An outlined bell with the tooltip "Notifications".
class NotificationBell : public QToolButton {
    Q_OBJECT
public:
    explicit NotificationBell(std::function<void()> onPressed = {}, QWidget* parent = nullptr);
};

// What the top bar's status chips show.
struct TopbarStatus {
    QString storeName;
    QString terminalLabel;
    QString connectionLabel;
    ShellConnectionState connection = ShellConnectionState::offline;
    bool printerReady = false;
};

// The home shell's top bar: the title (20, 16 on phone widths, weight 900,
// one line), on desktop widths four status chips (store, terminal,
// connection, printer), then on non-phone widths a search button, then the
// given actions. 64 high, 56 on phone widths. The widths are those of the
// window that holds the bar.
class AppTopbar : public QFrame {
    Q_OBJECT
public:
    static constexpr int kHeight = 64;
    static constexpr int kMobileHeight = 56;

    explicit AppTopbar(const QString& title = {}, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const { return title_; }
    void setStatus(const TopbarStatus& status);
    TopbarStatus status() const { return status_; }
    void setStoreName(const QString& name);
    void setTerminalLabel(const QString& label);
    void setConnection(ShellConnectionState state, const QString& label);
    void setPrinterReady(bool ready);

    void setOnSearch(std::function<void()> onSearch);
    // The action components after the search button, in order (the bar takes
    // ownership; the previous ones are deleted later).
    void setActions(const QList<QWidget*>& actions);
    void addActionWidget(QWidget* action);
    QList<QWidget*> actionWidgets() const { return actions_; }

    // The leading menu button that opens the shell's drawer (hidden until
    // shown; AppShell shows it when it has a drawer).
    void setMenuButtonVisible(bool visible);
    QToolButton* menuButton() const { return menu_; }
    QToolButton* searchButton() const { return search_; }
    QList<StatusBadge*> statusChips() const { return chips_; }
    bool chipsShown() const;
    bool searchShown() const;
    ElidedLabel* titleLabel() const { return titleLabel_; }

    // The chip texts for blank names.
    static QString storeChipText(const QString& storeName);
    static QString terminalChipText(const QString& terminalLabel);

    QSize sizeHint() const override;

signals:
    void menuRequested();
    void searchRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateForWidth();
    void applyColors();
    void applyStatus();
    void fitChips();
    void updateTitleWidth();
    static constexpr int kStoreChipMinimum = 96;
    bool eventFilter(QObject* watched, QEvent* event) override;

    QString title_;
    TopbarStatus status_;
    std::function<void()> onSearch_;
    bool dark_ = false;
    bool menuVisible_ = false;
    int windowWidth_ = -1;
    QHBoxLayout* row_;
    QHBoxLayout* actionsRow_;
    QToolButton* menu_;
    ElidedLabel* titleLabel_;
    QWidget* chipBox_;
    QList<StatusBadge*> chips_;
    QToolButton* search_;
    QList<QWidget*> actions_;
    WindowWidthWatch* watch_ = nullptr;
};

// The page frame of the home shell: a top bar slot, the body, a bottom
// navigation slot and a drawer that slides over everything from the left
// (opened by the top bar's menu button or openDrawer(), closed by a tap
// outside it, Escape or closeDrawer()). Absent parts leave their slot empty.
class AppShell : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDrawerWidth = 304;
    static constexpr int kDrawerAnimationMs = 250;

    explicit AppShell(QWidget* body = nullptr, QWidget* parent = nullptr);

    // Each setter takes ownership; the part it replaces leaves the frame at
    // once and is deleted later.
    void setBody(QWidget* body);
    void setTopBar(QWidget* topBar);
    void setDrawer(QWidget* drawer);
    void setBottomNavigation(QWidget* bottomNavigation);
    QWidget* body() const { return body_; }
    QWidget* topBar() const { return topBar_; }
    QWidget* drawer() const { return drawer_; }
    QWidget* bottomNavigation() const { return bottom_; }

    void openDrawer();
    void closeDrawer();
    // True from openDrawer() until closeDrawer() (also while sliding).
    bool isDrawerOpen() const { return drawerOpen_; }
    // The width the drawer panel gets: 304, at most the shell's width less 56.
    int drawerPanelWidth() const;

signals:
    void drawerOpenChanged(bool open);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void replace(QPointer<QWidget>& slot, QWidget* widget, int index);
    void placeOverlay();
    void connectMenuButton();

    QVBoxLayout* layout_;
    QPointer<QWidget> topBar_;
    QPointer<QWidget> body_;
    QPointer<QWidget> bottom_;
    QPointer<QWidget> drawer_;
    QWidget* scrim_;
    QWidget* panel_;
    QVariantAnimation* slide_;
    qreal slideValue_ = 0;  // 0 closed, 1 open
    bool drawerOpen_ = false;
};

}  // namespace qpos
