#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "utils/app_theme.h"
#include "viewmodels/settings_navigation.h"
#include "widgets/app_button.h"
#include "widgets/app_card.h"

class QGridLayout;
class QLabel;
class QVBoxLayout;

namespace qpos {

class ElidedLabel;
class IconLabel;

// The building blocks every section of the settings screen is made of.

// A section of a settings category: an icon in a tinted square, the title
// and an optional trailing control over the content. On a phone the header
// is a button that opens and closes the card (the content stays built while
// closed); on wider windows the card is always open.
class SettingsSectionCard : public AppCard {
    Q_OBJECT
public:
    SettingsSectionCard(const char* icon, const QString& title, QWidget* content, QWidget* trailing = nullptr,
                        QWidget* parent = nullptr);

    QString title() const { return title_; }
    QWidget* content() const { return content_; }
    void setPhone(bool phone);
    bool isPhone() const { return phone_; }
    void setExpanded(bool expanded);
    // Open: always on a tablet or desktop, on a phone when expanded.
    bool isOpen() const { return !phone_ || expanded_; }

signals:
    // The phone header was pressed: the card is now open or closed.
    void toggled(const QString& title, bool expanded);

private:
    void apply();
    void applyColors();

    QString title_;
    QWidget* content_;
    bool phone_ = false;
    bool expanded_ = false;
    QPushButton* header_;
    IconTile* iconTile_;
    IconLabel* arrow_;
};

// Panels side by side in equal widths (12 apart, aligned at the top) when
// the grid is at least 920 wide, else stacked 12 apart.
class SettingsPanelGrid : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPanelGrid(const QList<QWidget*>& panels, QWidget* parent = nullptr);
    bool isSideBySide() const { return sideBySide_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place(bool sideBySide);
    QList<QWidget*> panels_;
    QGridLayout* grid_;
    bool sideBySide_ = false;
    bool placed_ = false;
};

// Fields side by side in equal widths while two columns are wanted (and
// there is more than one field), else stacked; `gap` apart either way.
class SettingsFieldRow : public QWidget {
    Q_OBJECT
public:
    SettingsFieldRow(const QList<QWidget*>& fields, int gap, QWidget* parent = nullptr);
    void setTwoColumns(bool on);
    bool isTwoColumns() const { return twoColumns_; }

private:
    QList<QWidget*> fields_;
    QGridLayout* grid_;
    bool twoColumns_ = false;
    bool placed_ = false;
};

// A compact tonal action: an icon and a bold small label, at least 36 high;
// disabled without an action.
AppButton* settingsActionChip(const QString& objectName, const char* icon, const QString& label,
                              std::function<void()> action, QWidget* parent);

// A full-width rounded tile with one collapsed row (an 18-pixel icon and
// the bold title); opening it shows the body text.
class SettingsInfoTile : public QWidget {
    Q_OBJECT
public:
    SettingsInfoTile(const char* icon, const QString& title, const QString& body, QWidget* parent = nullptr);
    bool isExpanded() const;

private:
    QPushButton* header_;
    QLabel* body_;
};

// The gate in front of the Advanced category's sections: a card with one
// collapsed row (a warning icon in the error colour, the title "Advanced
// Settings" and its subtitle); pressing the row or its arrow opens it and
// shows the content 12 inside. The content stays built while closed.
class AdvancedSettingsGate : public AppCard {
    Q_OBJECT
public:
    AdvancedSettingsGate(QWidget* content, QWidget* parent = nullptr);
    bool isExpanded() const { return expanded_; }
    void setExpanded(bool expanded);
    QWidget* content() const { return content_; }
    AppButton* toggle() const { return toggle_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* header_;
    AppButton* toggle_;
    QWidget* holder_;
    QWidget* content_;
    bool expanded_ = false;
};

// A small pill: "Local Device" or "Account / Cloud".
QLabel* settingsScopeBadge(settings_nav::Scope scope, QWidget* parent);
// A rounded pill with an icon and bold small text in the tone's colour on a
// light wash of it (the overview header's Online, theme and printer chips).
QWidget* settingsStatusChip(const QString& objectName, const char* icon, const QString& label, StatusTone tone,
                            QWidget* parent);

// A snake_case key as the PascalCase part of an object name
// ("payment_methods" → "PaymentMethods"), so tests find a key's widget.
QString settingsKeyName(const QString& key);

// The panel a section shows when its data could not be read: an outlined
// box (radius 14) in the error colour holding an error icon, the message
// and a "Retry" text button that runs `retry`.
QWidget* settingsLoadErrorPanel(const QString& objectName, const QString& message, std::function<void()> retry,
                                QWidget* parent);

// One card of the settings hub: icon, status badge (amber when it needs
// attention, else green; none when blank), title, up to three lines of
// description, scope badge and a forward arrow. At least 176 high.
class SettingsHubCard : public SurfaceFrame {
    Q_OBJECT
public:
    SettingsHubCard(const settings_nav::HubCard& card, QWidget* parent = nullptr);
    const settings_nav::HubCard& card() const { return card_; }
    void setStatus(const settings_nav::HubStatus& status);
    QString statusText() const;

signals:
    void activated();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    settings_nav::HubCard card_;
    QLabel* status_;
};

// The hub's cards in rows: 4 a row from 1180, 2 from 760, else 1, 12 apart.
// Filtering hides cards; nothing is built again.
class SettingsHubGrid : public QWidget {
    Q_OBJECT
public:
    explicit SettingsHubGrid(QWidget* parent = nullptr);
    void addCard(SettingsHubCard* card);
    const QList<SettingsHubCard*>& cards() const { return cards_; }
    // Shows the cards for which `keep` holds, in list order.
    void filter(const std::function<bool(const SettingsHubCard*)>& keep);
    int columns() const { return columns_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    QList<SettingsHubCard*> cards_;
    QGridLayout* grid_;
    int columns_ = 0;
};

// A part of a section that is made again from the form whenever it asks
// for it: rebuild() drops the widgets it holds and runs `fill` on an empty
// column. The old widgets are deleted later, so a click inside them may
// cause the rebuild.
class SettingsRebuildBox : public QWidget {
    Q_OBJECT
public:
    SettingsRebuildBox(const QString& objectName, std::function<void(QVBoxLayout*)> fill, int spacing = 10,
                       QWidget* parent = nullptr);
    void rebuild();
    int rebuilds() const { return rebuilds_; }

private:
    std::function<void(QVBoxLayout*)> fill_;
    QVBoxLayout* column_;
    QWidget* inner_ = nullptr;
    int spacing_;
    int rebuilds_ = 0;
};

}  // namespace qpos
