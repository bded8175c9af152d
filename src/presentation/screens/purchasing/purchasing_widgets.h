#pragma once
#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include "widgets/responsive_data_view.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace qpos {

class AppTextField;
class EmptyState;
class KpiCard;
class LoadingView;
class ModalPanel;
class PurchasingListViewModel;

// One button of a record card.
struct CardButton {
    int id = 0;
    QString label;
    const char* icon = "";
    bool enabled = true;
};

// What a record card shows: a bold title with a status chip, muted lines
// under it, and a wrapping row of buttons.
struct RecordCard {
    QString title;
    QString chip;
    QStringList lines;
    QList<CardButton> buttons;
};

class RecordCardModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setCards(QList<RecordCard> cards);
    const QList<RecordCard>& cards() const { return cards_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<RecordCard> cards_;
};

// Paints record cards (no widget per record) and turns a click on an enabled
// button into buttonClicked(row, button id).
class RecordCardDelegate : public CardDelegate {
    Q_OBJECT
public:
    static constexpr int kButtonHeight = 34;
    explicit RecordCardDelegate(QObject* parent = nullptr);

    // Where the buttons of a card sit inside its content rectangle.
    static QList<QRect> buttonRects(const RecordCard& card, const QRect& content);

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

signals:
    void buttonClicked(int row, int buttonId);

protected:
    void paintContent(QPainter* painter, const QRect& content, const QModelIndex& index, const ColorTokens& tokens,
                      bool selected) const override;
    int contentHeight(const QModelIndex& index, int width) const override;
};

// A card list of records that grows with its cards inside a scrolling page.
class RecordCardList : public MobileCardList {
    Q_OBJECT
public:
    explicit RecordCardList(const QString& objectName, QWidget* parent = nullptr);
    RecordCardModel& model() { return model_; }
    void setCards(QList<RecordCard> cards) { model_.setCards(std::move(cards)); }

signals:
    void buttonClicked(int row, int buttonId);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    RecordCardModel model_;
};

// The page of the purchasing screens: an app bar titled `title` with a
// refresh button, and a scrolling body that shows the loading view (while
// the first load runs), the load failure with "Retry", or the content.
class PurchasingPage : public QWidget {
    Q_OBJECT
public:
    PurchasingPage(const QString& title, const QString& objectName, QWidget* parent = nullptr);

    QVBoxLayout* content() const { return content_; }
    QPushButton* refreshButton() const { return refresh_; }
    QPushButton* retryButton() const { return retry_; }
    // A floating button resting on the page's bottom-right corner.
    QPushButton* addFloatingButton(const QString& objectName, const QString& text, const char* icon);

    // Follows the view model: its load on refresh and retry, the loading
    // view until a first load succeeded, a failed first load with its
    // message; `fill` rebuilds the content after every other change. The
    // first load starts once the screen is on view.
    void follow(PurchasingListViewModel* viewModel, std::function<void()> fill);

    enum class State { loading, failed, content };
    void showState(State state, const QString& failure = {});
    State state() const { return state_; }
    QLabel* failureLabel() const { return failure_; }
    // Over the content: a later load that failed, with "Retry" (hidden while
    // the last load succeeded).
    QWidget* failureBanner() const { return banner_; }
    void showFailureBanner(const QString& failure);

signals:
    void refreshRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeFloating();
    QStackedWidget* stack_;
    QVBoxLayout* content_;
    QPushButton* refresh_;
    QPushButton* retry_;
    QLabel* failure_;
    QWidget* banner_;
    QLabel* bannerText_;
    QPushButton* floating_ = nullptr;
    State state_ = State::content;
};

// A wrapping row of metric cards sharing its width: as many on a line as
// fit at `minCardWidth` or more, all of a line equally wide.
QWidget* metricRow(const QList<KpiCard*>& cards, int minCardWidth, QWidget* parent);
// A bold heading line.
QLabel* headingLabel(const QString& text, QWidget* parent);
QLabel* mutedLabel(const QString& text, QWidget* parent);
// A small caption over the field; the caption label is handed out when asked.
QWidget* labelledField(const QString& label, QWidget* field, QWidget* parent, QLabel** caption = nullptr);
// A one-line field for a number (or, with `numeric` false, a text), `width` wide.
QLineEdit* numberField(const QString& objectName, const QString& text, int width, QWidget* parent, bool numeric = true);
// Holds `field` at `width` where there is room for it, narrower (down to
// 160) where there is not, so that a wide field never widens a phone's sheet.
QWidget* preferredWidth(QWidget* field, int width, QWidget* parent);
// A labelled text field of `lines` lines.
AppTextField* notesField(const QString& label, const QString& objectName, int lines, QWidget* parent);
// Shows the icon before the text (a blank icon: the text alone).
void setGlyphText(QPushButton* button, const QString& text, const char* icon);
// A centred dialog with the text selectable in a monospaced font, scrolling,
// and one "Close" button.
ModalPanel* showTextPreview(QWidget* host, const QString& objectName, const QString& title, const QString& text,
                            int maxWidth);
// A centred question with a no and a yes button; `onYes` runs only on yes
// (any other way of closing is a no).
ModalPanel* askConfirmation(QWidget* host, const QString& objectName, const QString& title, const QString& text,
                            const QString& noLabel, const QString& yesLabel, std::function<void()> onYes);
// A bottom sheet over the host's window, at most `maxWidth` wide.
ModalPanel* openSheet(QWidget* host, QWidget* content, const QString& objectName, int maxWidth);

// Who acts on the purchasing screens: the signed-in user's name ("System"
// when nobody is signed in), role and rights, read at the moment of use.
struct PurchasingUser {
    std::function<QString()> name;
    std::function<QString()> role;
    std::function<bool(const QString&)> can;

    QString nameOrSystem() const;
    bool holds(const QString& key) const { return can && can(key); }
};

// A sheet's save: `setSaving` disables its controls while `write` runs. A
// failure shows its message (or `failureMessage` when given) and keeps the
// sheet open; success shows `done` for 4 seconds and closes the sheet.
// Nothing is shown once the sheet is gone. True when the write succeeded.
bool saveFromSheet(QWidget* sheet, const std::function<void(bool)>& setSaving, const std::function<void()>& write,
                   const QString& done, const QString& failureMessage = {});

// The text of a failed action for the message bar.
QString failureText(const std::exception& error);

}  // namespace qpos
