#pragma once

#include <QColor>
#include <QFrame>
#include <QString>
#include <QWidget>

#include "viewmodels/customer_activity_summary.h"
#include "widgets/text_style.h"

class QLabel;
class QPainter;
class QPushButton;
class QVBoxLayout;

namespace qpos {

struct ColorTokens;

namespace customer_ui {

// The meaning colours of the customer screens.
QColor danger(const ColorTokens& t);
QColor warning(const ColorTokens& t);
QColor success(const ColorTokens& t);
// The tone an overview figure's icon takes: danger the error tone, warning
// the caution one, the rest primary.
TextTone emphasisTone(customer_directory::OverviewTile::Emphasis e);

// Paints the round avatar letter centred in `rect`.
void paintAvatar(QPainter& p, const QRectF& rect, const QString& name, const ColorTokens& t);

}  // namespace customer_ui

// The round letter of a customer's name.
class CustomerAvatar : public QWidget {
    Q_OBJECT
public:
    CustomerAvatar(const QString& name, int radius, QWidget* parent = nullptr);
    void setName(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
};

// A figure tile 176 wide: an icon in the emphasis colour, the label and the
// value in bold on one line.
class CustomerFigureTile : public QFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 176;
    static constexpr int kMinWidth = 150;
    CustomerFigureTile(const customer_directory::OverviewTile& tile, QWidget* parent = nullptr);
    QString value() const;
    QSize sizeHint() const override;

private:
    QLabel* value_;
};

// A bold title over label and value rows (labels 92 wide); rows whose value
// is blank are left out.
class CustomerInfoCard : public QFrame {
    Q_OBJECT
public:
    explicit CustomerInfoCard(const QString& title, QWidget* parent = nullptr);
    void addRow(const QString& label, const QString& value);

private:
    QVBoxLayout* layout_;
};

}  // namespace qpos
