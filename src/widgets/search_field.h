#pragma once

#include <QLineEdit>

namespace qpos {

class IconLabel;

// The one search field of the interface: a one-line field with a search
// icon inside its left padding, muted at rest and in the focus colour while
// the field has the focus. Dense fields are 40 high (the drawer's).
class SearchField : public QLineEdit {
    Q_OBJECT
public:
    explicit SearchField(const QString& hint = {}, QWidget* parent = nullptr);

    void setDense(bool dense);
    // Shows the clear button while the field holds text, with this tooltip.
    void setClearButton(const QString& tooltip);
    // The clear button's action (none until setClearButton).
    QAction* clearAction() const;
    IconLabel* icon() const { return icon_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColors();
    void placeIcon();

    IconLabel* icon_;
};

}  // namespace qpos
