#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace qpos {

class IconLabel;

// The one look of a placeholder or refusal: an icon in the primary colour
// above a title (role "title") and a short muted message, centred, the column
// at most 420 wide. It offers no action of its own; addAction() puts one
// (a way out of a refusal) under the message. Route pages (makeMessagePage) and the
// home shell's body both use it. A null icon or an empty title is left out.
// Children: "messageIcon", "messageTitle", "messageText".
class NoticePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIconSize = 56;

    NoticePanel(const char* icon, const QString& title, const QString& message, QWidget* parent = nullptr);

    QString title() const;
    QString message() const;
    // Places `action` centred under the message; the panel takes it over.
    void addAction(QWidget* action);

private:
    void applyTextStyles();
    IconLabel* icon_ = nullptr;
    QLabel* title_;
    QLabel* message_;
    QVBoxLayout* column_ = nullptr;
};

}  // namespace qpos
