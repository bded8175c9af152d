/*
 * Walks a plan of serial-tracked cart lines and asks for one unit at a time, each in its own modal
 * panel. run builds the plan and starts the walk; next picks the line and position and either ends
 * or calls showDialog, whose finished signal leads back to next. Nothing here waits for the
 * cashier: the state sits in one Run shared by the signal handlers, and the result reaches the
 * caller through done. Serials accepted so far are kept in used, so that later dialogs can check
 * against them.
 */
#include "presentation/screens/pos/serial_capture_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "presentation/screens/pos/pos_dialog_parts.h"
#include "widgets/app_button.h"
#include "widgets/app_text_field.h"

namespace qpos {

namespace {

// Progress of one capture. The handlers of the open dialog hold it by shared_ptr, so it outlives
// the call to run. lineAt counts lines from 0, while position counts units within the line from 1.
struct Run {
    QPointer<QWidget> host;
    QList<CartItem> cart;
    SerialCapture::Dependencies deps;
    SerialCapture::Done done;
    serial_capture::Plan plan;
    serial_capture::Used used;
    QList<ElectronicsSoldSerialInput> captured;
    int lineAt = 0;
    int position = 1;
    QList<ElectronicsSerialItem> available;
};

// Moves the callback out before calling it, so a second finish on the same run does nothing.
void finish(const std::shared_ptr<Run>& run, std::optional<QList<ElectronicsSoldSerialInput>> result) {
    auto done = std::move(run->done);
    run->done = nullptr;
    if (done) done(std::move(result));
}

void next(const std::shared_ptr<Run>& run);

void showDialog(const std::shared_ptr<Run>& run) {
    const serial_capture::Line& line = run->plan.lines.at(run->lineAt);
    const CartItem& item = line.item;
    const QList<ElectronicsSerialItem> offered = serial_capture::offeredUnits(run->available, run->used);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("serialCaptureDialog"));
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    v->addWidget(pos_ui::text(serial_capture::dialogTitle(run->position, line.count), TextStyle::titleLarge, 800, false,
                              content));
    v->addWidget(pos_ui::text(item.product.name, TextStyle::bodyLarge, 700, false, content));
    if (!line.partOf.isEmpty()) {
        auto* bundle = pos_ui::text(QStringLiteral("Part of ") + line.partOf, TextStyle::bodySmall, 500, true, content);
        bundle->setObjectName(QStringLiteral("serialCaptureBundle"));
        v->addWidget(bundle);
    }
    QComboBox* pick = nullptr;
    if (!offered.isEmpty()) {
        v->addWidget(pos_ui::text(QStringLiteral("Select Existing Serial"), TextStyle::bodyMedium, 600, true, content));
        pick = new QComboBox(content);
        pick->setObjectName(QStringLiteral("serialCapturePick"));
        pick->addItem(QString(), QString());
        for (const ElectronicsSerialItem& u : offered) pick->addItem(serial_capture::unitLabel(u), u.id);
        v->addWidget(pick);
    }
    auto* serial = new AppTextField(QStringLiteral("Serial Number"),
                                    {.name = QStringLiteral("serialCaptureSerialField")}, content);
    auto* imei = new AppTextField(QStringLiteral("IMEI / Secondary Serial (Optional)"),
                                  {.name = QStringLiteral("serialCaptureImeiField")}, content);
    // Setting the text fires textChanged again; the comparison ends that loop, because upper-case
    // text is left alone.
    for (AppTextField* f : {serial, imei})
        QObject::connect(f, &AppTextField::textChanged, f, [f](const QString& t) {
            if (t != t.toUpper()) f->setText(t.toUpper());
        });
    v->addWidget(serial);
    v->addWidget(pos_ui::text(QStringLiteral("Required for warranty and item tracing."), TextStyle::bodySmall, 400,
                              true, content));
    v->addWidget(imei);
    auto* problem = pos_ui::label(QString(), TextStyle::bodyMedium, 600, TextTone::error, content);
    problem->setObjectName(QStringLiteral("serialCaptureProblem"));
    problem->hide();
    v->addWidget(problem);
    auto* row = new QHBoxLayout;
    auto* cancel = new AppButton(AppButton::Role::text, QStringLiteral("serialCaptureCancel"), QStringLiteral("Cancel"),
                                 nullptr, content);
    auto* use = new AppButton(AppButton::Role::filled, QStringLiteral("serialCaptureUse"), QStringLiteral("Use Serial"),
                              nullptr, content);
    row->addStretch(1);
    row->addWidget(cancel);
    row->addWidget(use);
    v->addLayout(row);

    auto unitId = std::make_shared<QString>();
    if (pick) {
        // Entry 0 is the blank one, so entry 2 stands for offered.at(1). Index 0 and -1 (no
        // selection) leave the fields as they are.
        QObject::connect(pick, &QComboBox::currentIndexChanged, content, [=](int index) {
            if (index <= 0) return;
            const ElectronicsSerialItem& u = offered.at(index - 1);
            *unitId = u.id;
            serial->setText(u.serialNumber.toUpper());
            imei->setText(u.imeiNumber.toUpper());
        });
    }
    ModalPanel* panel = pos_ui::openPanel(run->host, content, QStringLiteral("serialCapturePanel"), 440, false);
    if (QLineEdit* edit = serial->lineEdit()) edit->setFocus(Qt::PopupFocusReason);
    QPointer<ModalPanel> guard(panel);
    // Tells a used serial from a cancel when the panel finishes, and keeps a second Enter or click
    // from recording the unit twice.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(cancel, &QPushButton::clicked, content, [guard] {
        if (guard) guard->reject();
    });
    auto useSerial = [=] {
        if (*answered) return;
        const QString s = serial->text().trimmed();
        const QString m = imei->text().trimmed();
        // The entry is first checked against the units of this run; the isSold lookup runs only if
        // that passes. A refusal leaves the dialog open with the text still in it.
        std::optional<QString> refusal = serial_capture::entryRefusal(s, m, run->used);
        if (!refusal && run->deps.isSold && run->deps.isSold(s, m)) refusal = serial_capture::kAlreadySold;
        if (refusal) {
            problem->setText(*refusal);
            problem->show();
            if (run->deps.showMessage) run->deps.showMessage(*refusal);
            return;
        }
        *answered = true;
        run->used.add(s, m);
        run->captured << serial_capture::soldInputFor(item, *unitId, s, m);
        if (guard) guard->accept();
    };
    QObject::connect(use, &QPushButton::clicked, content, useSerial);
    // A scanner types the serial and ends with Enter.
    for (AppTextField* f : {serial, imei}) QObject::connect(f, &AppTextField::submitted, content, useSerial);
    // Closing without an accepted serial ends the whole capture with nothing, dropping units
    // captured in earlier dialogs too.
    QObject::connect(panel, &ModalPanel::finished, panel, [run, answered](int) {
        if (!*answered) {
            finish(run, std::nullopt);
            return;
        }
        ++run->position;
        next(run);
    });
}

void next(const std::shared_ptr<Run>& run) {
    if (!run->host) return finish(run, std::nullopt);
    while (run->lineAt < run->plan.lines.size() && run->position > run->plan.lines.at(run->lineAt).count) {
        ++run->lineAt;
        run->position = 1;
        run->available.clear();
        if (run->lineAt < run->plan.lines.size() && run->deps.available)
            run->available = run->deps.available(run->plan.lines.at(run->lineAt).item);
    }
    if (run->lineAt >= run->plan.lines.size()) return finish(run, run->captured);
    showDialog(run);
}

}  // namespace

void SerialCapture::run(QWidget* host, const QList<CartItem>& cart, Dependencies deps, Done done) {
    auto run = std::make_shared<Run>();
    run->host = host;
    run->cart = cart;
    run->deps = std::move(deps);
    run->done = std::move(done);
    run->plan = serial_capture::planFor(cart, run->deps.product);
    if (!run->plan.refusal.isEmpty()) {
        if (run->deps.showMessage) run->deps.showMessage(run->plan.refusal);
        return finish(run, std::nullopt);
    }
    // Nothing to capture is a success: an empty list, unlike the nullopt of a cancel or refusal,
    // so the caller can go on.
    if (run->plan.lines.isEmpty()) return finish(run, QList<ElectronicsSoldSerialInput>{});
    // next loads stock only when it moves to another line, so the first line's units are loaded
    // here.
    if (run->deps.available) run->available = run->deps.available(run->plan.lines.first().item);
    next(run);
}

}  // namespace qpos
