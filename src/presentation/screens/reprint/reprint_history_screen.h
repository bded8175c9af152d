#pragma once

#include <QWidget>

#include "widgets/responsive_data_view.h"

class QBoxLayout;
class QComboBox;
class QStackedWidget;
class QToolButton;

namespace qpos {

class EmptyState;
class LoadingView;
class PageScaffold;
class ReprintHistoryViewModel;
class SearchField;

// A reprint card: a round receipt avatar, the bold title, the detail lines
// wrapped side by side and the count chip at the end.
class ReprintCardDelegate : public CardDelegate {
    Q_OBJECT
public:
    using CardDelegate::CardDelegate;

protected:
    void paintContent(QPainter* painter, const QRect& content, const QModelIndex& index, const ColorTokens& tokens,
                      bool selected) const override;
    int contentHeight(const QModelIndex& index, int width) const override;
};

// "/reprint-history": the recorded reprints, newest first, with a document
// filter and a search over reference, user and reason. Reads only.
class ReprintHistoryScreen : public QWidget {
    Q_OBJECT
public:
    explicit ReprintHistoryScreen(ReprintHistoryViewModel& history, QWidget* parent = nullptr);

    void load();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    void placeFilters();

    ReprintHistoryViewModel& history_;
    PageScaffold* page_;
    QBoxLayout* filters_;
    SearchField* search_;
    QToolButton* searchButton_;
    QComboBox* documents_;
    QStackedWidget* states_;
    LoadingView* loading_;
    EmptyState* empty_;
    MobileCardList* list_;
};

}  // namespace qpos
