#pragma once

#include <QFrame>
#include <QString>

#include "utils/app_theme.h"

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

}  // namespace qpos
