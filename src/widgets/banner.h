#pragma once

#include <QFrame>
#include <QString>

class QHBoxLayout;
class QLabel;

namespace qpos {

class IconLabel;

// A line of news across a screen: a glyph and a wrapped message on a wash of
// the kind's colour (info: primary, warning, error), drawn by the application
// sheet from the "banner" property; both themes and a switch follow.
// Children: "bannerIcon", "bannerText".
class Banner : public QFrame {
    Q_OBJECT
public:
    enum class Kind { info, warning, error };

    Banner(Kind kind, const QString& text, QWidget* parent = nullptr);

    void setKind(Kind kind);
    Kind kind() const { return kind_; }
    void setText(const QString& text);
    QString text() const;
    QLabel* textLabel() const { return text_; }
    // A control after the message (a retry button), centred on the line.
    void addTrailing(QWidget* widget);
    static const char* kindName(Kind kind);

private:
    Kind kind_;
    QHBoxLayout* row_;
    IconLabel* icon_;
    QLabel* text_;
};

}  // namespace qpos
