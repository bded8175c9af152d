#pragma once

#include <QObject>
#include <QPointF>

class QApplication;
class QComboBox;
class QWidget;

namespace qpos {

// The application's rules for drop-downs and number fields, installed once
// on the application object so every screen follows them:
//   Wheel    a drop-down (QComboBox) or a number field (QAbstractSpinBox)
//            changes by the mouse wheel only while it holds the focus (after
//            a click or Tab); otherwise the turn goes to what holds it, so a
//            scrolling dialog or page scrolls past it. The wheel itself never
//            gives them the focus.
//   Rows     a drop-down's list draws its rows through the theme's style
//            sheet (the item rules of "QComboBox QAbstractItemView").
//   Width    inside a modal panel a drop-down's list opens as wide as the
//            drop-down, never past the panel's edge: a longer row is cut with
//            an ellipsis and shows whole as its tooltip.
//   Text     a drop-down too narrow for its current text shows it cut with
//            an ellipsis (the toolkit would clip it mid-letter), and whole
//            as its tooltip when it has none of its own.
class FieldInputPolicy : public QObject {
public:
    // Installs the policy on `app` (once; later calls do nothing).
    static void install(QApplication* app);
    static bool installed();

    // Whether a wheel turn over `field` would change it now.
    static bool takesWheel(const QWidget* field);

    // Whether `box` is too narrow for its current text.
    static bool textIsCut(QComboBox* box);
    // Paints `box` with its current text cut to fit and an ellipsis, and
    // returns true; returns false, painting nothing, when the text fits (or
    // the box is editable or shows its placeholder). For a drop-down class
    // that paints more of its own (GlyphComboBox).
    static bool paintCutText(QComboBox* box);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FieldInputPolicy(QObject* parent) : QObject(parent) {}

    struct Turn {
        quint64 timestamp = ~quint64(0);  // none yet
        QPointF at;
    };
    Turn lastTurn_;  // the last wheel turn the window system delivered
};

}  // namespace qpos
