#pragma once

#include <QFuture>
#include <QVariant>

#include "widgets/modal_panel.h"

namespace qpos {

// Presents content as a bottom sheet in a narrow window (below 768) and as a
// dialog at most 560 wide otherwise. The future completes with the value the
// panel is closed with (an invalid QVariant when it is dismissed).
struct SmartPanel {
    enum class Presentation { bottomSheet, dialog };
    static constexpr int kDialogMaxWidth = 560;

    static Presentation presentationFor(int windowWidth);
    // Takes over `child`; the panel overlays the context's window.
    static QFuture<QVariant> show(QWidget* context, QWidget* child);
    // Closes the panel that holds `inside` with `value`. False when `inside`
    // is in no panel.
    static bool close(QWidget* inside, const QVariant& value = {});
};

// The panel behind SmartPanel: a window-wide sheet on the bottom edge of the
// window, with a drag handle, or a centred dialog, both drawn inside the
// window (ModalPanel).
class SmartPanelDialog : public ModalPanel {
    Q_OBJECT
public:
    SmartPanelDialog(QWidget* window, QWidget* child, SmartPanel::Presentation presentation);

    SmartPanel::Presentation presentation() const { return presentation_; }
    void finishWith(const QVariant& value);
    QVariant value() const { return value_; }
    void done(int result) override;

signals:
    void closedWith(const QVariant& value);

private:
    SmartPanel::Presentation presentation_;
    QVariant value_;
};

}  // namespace qpos
