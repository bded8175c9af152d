/*
 * Photographs the queueing screen over one seeded queue at three window sizes. A fresh screen is
 * built for each size, but the queue view model is shared, so its TV mode has to be put back
 * before the next round. Sheets are opened, grabbed and rejected one at a time, with the event
 * queue settled in between.
 */
#include "queueing_shots.h"

#include <QCoreApplication>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>

#include "presentation/screens/queueing/queueing_system_screen.h"
#include "shot_support.h"
#include "support/queueing_fixture.h"
#include "widgets/modal_panel.h"

using namespace qpos;

namespace {

// Handling one event can post further ones, such as a layout followed by a repaint, so several
// passes are made after the queued calls.
void settleQueue() {
    test::drainQueuedCalls();
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

void saveQueue(QWidget& w, const QString& folder, const QString& name) {
    settleQueue();
    w.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

}  // namespace

void renderQueueingShots(const QString& folder, const QString& suffix) {
    test::QueueingFixture f;
    f.seedMorning();
    f.queue.load();
    for (QSize size : {QSize(1366, 768), QSize(1024, 768), QSize(390, 844)}) {
        f.queue.setTvMode(false);
        QueueingSystemScreen screen({&f.queue, {}});
        screen.resize(size);
        screen.show();
        saveQueue(screen, folder, shots::sized("queueing", size, suffix));
        // The cast gives null if the command centre is not a scroll area; the sections picture is
        // then skipped.
        auto* scroll = qobject_cast<QScrollArea*>(screen.commandCentre());
        if (scroll && scroll->widget()) {
            if (QWidget* sections = scroll->widget()->findChild<QWidget*>(QStringLiteral("queueSections"))) {
                scroll->ensureWidgetVisible(sections, 0, 0);
                saveQueue(screen, folder, shots::sized("queueing-sections", size, suffix));
            }
            // Back to the top, so the sheets below are grabbed over the same view as the first
            // picture.
            scroll->verticalScrollBar()->setValue(0);
        }
        if (ModalPanel* sheet = screen.openTicketSheet()) {
            saveQueue(screen, folder, shots::sized("queueing-ticket-sheet", size, suffix));
            sheet->reject();
        }
        settleQueue();
        // first() needs at least one ticket, which the seeded morning has to supply.
        if (ModalPanel* sheet = screen.openTransferSheet(f.queue.tickets().first())) {
            saveQueue(screen, folder, shots::sized("queueing-transfer-sheet", size, suffix));
            sheet->reject();
        }
        settleQueue();
        if (ModalPanel* sheet = screen.openServiceSetup()) {
            saveQueue(screen, folder, shots::sized("queueing-service-setup", size, suffix));
            sheet->reject();
        }
        settleQueue();
        f.queue.setTvMode(true);
        saveQueue(screen, folder, shots::sized("queueing-tv", size, suffix));
        f.queue.setTvMode(false);
        settleQueue();
    }
}
