#pragma once

#include <QWidget>

class QVBoxLayout;

namespace qpos {

// A page body whose padding follows the window width (12 on phones, 18 on
// tablets, 24 on desktops), re-evaluated whenever the page or window resizes.
class ResponsivePage : public QWidget {
    Q_OBJECT
public:
    explicit ResponsivePage(QWidget* parent = nullptr);
    QVBoxLayout* body() const { return body_; }
    int padding() const { return padding_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void updatePadding();
    QVBoxLayout* body_;
    int padding_ = -1;
};

}  // namespace qpos
