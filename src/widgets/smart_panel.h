#pragma once

#include <QDialog>
#include <QFuture>
#include <QVariant>

namespace qpos {

// Presents content as a bottom sheet in a narrow window (below 768) and as a
// dialog at most 560 wide otherwise. The future completes with the value the
// panel is closed with (an invalid QVariant when it is dismissed).
struct SmartPanel {
    enum class Presentation { bottomSheet, dialog };
    static constexpr int kDialogMaxWidth = 560;

    static Presentation presentationFor(int windowWidth);
    // Takes over `child`; the panel is parented to the context's window.
    static QFuture<QVariant> show(QWidget* context, QWidget* child);
    // Closes the panel that holds `inside` with `value`. False when `inside`
    // is in no panel.
    static bool close(QWidget* inside, const QVariant& value = {});
};

// The dialog behind SmartPanel: a window-wide sheet anchored to the bottom of
// the window, with a drag handle, or a centred dialog.
class SmartPanelDialog : public QDialog {
    Q_OBJECT
public:
    SmartPanelDialog(QWidget* window, QWidget* child, SmartPanel::Presentation presentation);

    SmartPanel::Presentation presentation() const { return presentation_; }
    void finishWith(const QVariant& value);
    QVariant value() const { return value_; }

signals:
    void closedWith(const QVariant& value);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void done(int result) override;

private:
    void placeSheet();

    SmartPanel::Presentation presentation_;
    QWidget* anchor_;
    QVariant value_;
    bool reported_ = false;
};

}  // namespace qpos
