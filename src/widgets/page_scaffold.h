#pragma once

#include <QFrame>
#include <QWidget>

class QLabel;
class QHBoxLayout;
class QVBoxLayout;

namespace qpos {

// The top bar of a page: optional back button, title, and room for actions.
class AppBar : public QFrame {
    Q_OBJECT
public:
    explicit AppBar(const QString& title, bool showBack, QWidget* parent = nullptr);
    QHBoxLayout* actions() const { return actions_; }
    void setTitle(const QString& title);

signals:
    void backRequested();

private:
    QLabel* title_;
    QHBoxLayout* actions_;
};

// A page: an optional app bar over a body area with the theme's background.
class PageScaffold : public QWidget {
    Q_OBJECT
public:
    explicit PageScaffold(const QString& title = {}, bool withAppBar = true, QWidget* parent = nullptr);
    AppBar* appBar() const { return appBar_; }
    QVBoxLayout* body() const { return body_; }

private:
    AppBar* appBar_ = nullptr;
    QVBoxLayout* body_;
};

// A centred message page (refusals, screens not available yet): a NoticePanel
// under an app bar titled appBarTitle (none when it is a null string).
QWidget* makeMessagePage(const QString& objectName, const QString& appBarTitle, const char* icon, const QString& title,
                         const QString& message, QWidget* parent = nullptr);

}  // namespace qpos
