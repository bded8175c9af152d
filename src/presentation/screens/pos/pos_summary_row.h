#pragma once

#include <QLabel>
#include <QWidget>

namespace qpos {

// A one-line value, right-aligned and scaled down until it fits its width.
class FitValueLabel : public QLabel {
    Q_OBJECT
public:
    explicit FitValueLabel(const QString& text = {}, QWidget* parent = nullptr);
    QSize minimumSizeHint() const override { return {16, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// One label and value row of the cart summary and the checkout dialog: the
// label takes four parts of the width on one line (elided), the value five
// parts, right-aligned and fitted. An emphasised row uses the larger title
// style in the heaviest weight and the accent colour.
class SummaryRow : public QWidget {
    Q_OBJECT
public:
    SummaryRow(const QString& label, const QString& value, bool emphasize = false, QWidget* parent = nullptr);
    void setValue(const QString& value) { value_->setText(value); }
    QLabel* labelLabel() const { return label_; }
    FitValueLabel* valueLabel() const { return value_; }

private:
    QLabel* label_;
    FitValueLabel* value_;
};

}  // namespace qpos
