#pragma once

#include <QFrame>
#include <QString>

#include "utils/app_theme.h"
#include "widgets/text_style.h"

class QHBoxLayout;
class QLabel;

namespace qpos {

// One figure of a board: the value large in its tone's colour above a short
// muted label, on a wash of the tone, drawn by the application sheet from the
// "metricTone" property. Children: objectName + "Value", objectName + "Label".
class MetricTile : public QFrame {
    Q_OBJECT
public:
    MetricTile(const QString& objectName, const QString& label, const QString& value, StatusTone tone,
               QWidget* parent = nullptr);

    void setValue(const QString& value);
    QString value() const;
    void setTone(StatusTone tone);
    StatusTone tone() const { return tone_; }
    QLabel* valueLabel() const { return value_; }
    QLabel* labelLabel() const { return label_; }

private:
    StatusTone tone_;
    QLabel* value_;
    QLabel* label_;
};

// One line of an IconMetricTile: its text and object name, its size and
// weight in pixels (0: the sheet's), tone, and how many lines it may take
// before it ends with an ellipsis.
struct MetricLine {
    QString text;
    QString objectName;
    int px = 0;
    int weight = 0;
    TextTone tone = TextTone::onSurface;
    int maxLines = 1;
};

class ElidedLabel;

// A figure beside its icon: the icon, `iconGap` before a column of two lines
// 2 apart (a label over its value, or a title over its subtitle) that takes
// the width left. Without margins or a surface of its own: a board puts it on
// its card or frame, and a list row may add a trailing widget to row().
class IconMetricTile : public QWidget {
    Q_OBJECT
public:
    IconMetricTile(QWidget* icon, const MetricLine& top, const MetricLine& bottom, int iconGap,
                   Qt::Alignment iconAlignment = {}, QWidget* parent = nullptr);

    ElidedLabel* topLine() const { return top_; }
    ElidedLabel* bottomLine() const { return bottom_; }
    QHBoxLayout* row() const { return row_; }

private:
    QHBoxLayout* row_;
    ElidedLabel* top_;
    ElidedLabel* bottom_;
};

}  // namespace qpos
