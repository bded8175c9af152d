#pragma once

#include <QLayout>
#include <QList>

namespace qpos {

// Lays its items out left to right and starts a new line when the next item
// does not fit, with fixed gaps between items and between lines.
class WrapLayout : public QLayout {
public:
    explicit WrapLayout(int spacing = 8, int lineSpacing = 8, QWidget* parent = nullptr);
    ~WrapLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;

    // Centres each item on the height of its line (default: top-aligned), so a
    // caption beside a button stands level with it.
    void setCentredLines(bool centred) { centredLines_ = centred; }

    // The number of lines the visible items take at the width.
    int lineCount(int width) const;

private:
    int place(const QRect& rect, bool apply, int* lines = nullptr) const;

    QList<QLayoutItem*> items_;
    int spacing_;
    int lineSpacing_;
    bool centredLines_ = false;
};

}  // namespace qpos
