/*
 * Prepares the texts of the inspection screen and runs its actions against the service. The rule
 * functions turn loosely typed maps into display strings, with a stand-by text for blank values.
 * Opening a session, starting training, generating demo data and exporting go through run(), which
 * holds the busy flag, reports the outcome and reloads the data; previewing a sample changes
 * nothing here and goes round it. Messages, the save dialog and the preview are callbacks that may
 * be left empty, so they are tested before being called.
 */
#include "viewmodels/inspection_mode_viewmodel.h"

#include <QSaveFile>

#include "utils/app_error.h"
#include "utils/shown_text.h"

namespace qpos {

namespace inspection_rules {

// An absent map key arrives as an invalid QVariant, whose text is empty, so it gives "-" as a
// blank does. Other text keeps its outer spaces.
QString fieldValue(const QVariant& value) {
    const QString text = value.toString();
    return text.trimmed().isEmpty() ? QStringLiteral("-") : text;
}

// Rows come out in the order given, and mid() copes with lists shorter than the limit: 3 rows give
// 3 views, 20 rows give the first 8.
QList<InspectionRowView> rows(const QList<QVariantMap>& list, const QString& titleColumn) {
    QList<InspectionRowView> out;
    for (const QVariantMap& row : list.mid(0, kRowLimit)) {
        QString title = row.value(titleColumn).toString();
        if (title.isEmpty()) title = row.value(QStringLiteral("id")).toString();
        if (title.isEmpty()) title = QStringLiteral("-");
        QString subtitle;
        // The first non-empty column wins. A row without created_at but with opened_at shows
        // opened_at, and started_at is not looked at.
        for (const char* key : {"created_at", "opened_at", "started_at"}) {
            subtitle = row.value(QString::fromLatin1(key)).toString();
            if (!subtitle.isEmpty()) break;
        }
        if (subtitle.trimmed().isEmpty()) subtitle = QString::fromLatin1(InspectionModeService::kSampleOnly);
        out << InspectionRowView{title, subtitle};
    }
    return out;
}

// The numbers go through toInt(), which gives 0 for an absent or unreadable value: a readiness of
// 85 shows as "85%", a missing one as "0%".
QList<QPair<QString, QString>> summaryCards(const QVariantMap& summary) {
    const QString status = summary.value(QStringLiteral("status")).toString();
    const QString last = summary.value(QStringLiteral("last_session")).toString().trimmed();
    return {{QStringLiteral("Inspection Status"), status.isEmpty() ? QStringLiteral("Ready") : status},
            {QStringLiteral("Compliance Readiness"),
             QString::number(summary.value(QStringLiteral("readiness"), 0).toInt()) + QLatin1Char('%')},
            {QStringLiteral("Warnings"), QString::number(summary.value(QStringLiteral("warnings"), 0).toInt())},
            {QStringLiteral("Last Demo Session"), last.isEmpty() ? QStringLiteral("-") : last}};
}

// The output order and labels come from the fixed key table, not from the input. All eight fields
// are listed even when the input lacks some, and those show "-". If a key occurs twice in the
// input, the later value replaces the earlier one in the map.
QList<QPair<QString, QString>> terminalFields(const QList<QPair<QString, QString>>& terminal) {
    QVariantMap t;
    for (const auto& [key, value] : terminal) t.insert(key, value);
    const QList<QPair<QString, QString>> keys{{"Branch", "branch"},
                                              {"Branch Code", "branch_code"},
                                              {"Terminal", "terminal"},
                                              {"Terminal Code", "terminal_code"},
                                              {"MIN", "min"},
                                              {"Serial Number", "serial_number"},
                                              {"Invoice Series", "invoice_series"},
                                              {"Version", "version"}};
    QList<QPair<QString, QString>> out;
    for (const auto& [label, key] : keys) out << qMakePair(label, fieldValue(t.value(key)));
    return out;
}

bool checklistComplete(const QString& state) { return state == QStringLiteral("Complete"); }

QString checklistChip(const QString& item, const QString& state) { return item + QStringLiteral(": ") + state; }

// The position in this list is the index previewSample() switches on, so reordering or inserting
// an entry here needs the same change there.
const QList<SampleButton>& sampleButtons() {
    static const QList<SampleButton> buttons{{"58mm Invoice", "58mm Sales Invoice Sample"},
                                             {"80mm Invoice", "80mm Sales Invoice Sample"},
                                             {"A4 Invoice", "A4 Sales Invoice Sample"},
                                             {"X Reading", "X Reading Sample"},
                                             {"Z Reading", "Z Reading Sample"},
                                             {"Void Sample", "Void Document Sample"},
                                             {"Refund Sample", "Refund Document Sample"}};
    return buttons;
}

}  // namespace inspection_rules

InspectionModeViewModel::InspectionModeViewModel(InspectionModeService& service, Effects effects, QObject* parent)
    : QObject(parent), service_(service), effects_(std::move(effects)) {}

void InspectionModeViewModel::say(const QString& text, bool error) {
    if (effects_.message) effects_.message(text, error);
}

void InspectionModeViewModel::selectTab(int tab) {
    // With six tabs the valid indexes are 0 to 5. Choosing the current tab again returns here too,
    // so no needless changed() goes out.
    if (tab < 0 || tab >= inspection_rules::kTabs.size() || tab == tab_) return;
    tab_ = tab;
    emit changed();
}

// Does not test busy_ itself, which lets run() call it while the flag is set. On failure data_
// keeps what the last good load stored.
void InspectionModeViewModel::load() {
    busy_ = true;
    emit changed();
    inspection_rules::InspectionLoad loaded = inspection_rules::loadInspection(service_.summaries());
    if (loaded.data)
        data_ = std::move(*loaded.data);
    else
        say(loaded.error, true);
    busy_ = false;
    emit changed();
}

// A call made while busy is dropped without a message. The success text goes out before the
// reload, so a reload that fails adds its own error from load() and does not bring up `failure`,
// which stands for the operation itself.
void InspectionModeViewModel::run(const std::function<void()>& op, const QString& success, const QString& failure) {
    if (busy_) return;
    busy_ = true;
    emit changed();
    try {
        op();
        say(success);
        load();
    } catch (const std::exception& e) {
        say(failure, true);
    }
    // After a success load() has already cleared the flag; this line is needed for the path where
    // op() threw.
    busy_ = false;
    emit changed();
}

void InspectionModeViewModel::openSession() {
    run([this] { service_.openInspectionSession(); }, QStringLiteral("Inspection Mode opened."),
        QStringLiteral("Unable to open inspection mode."));
}

void InspectionModeViewModel::startTraining() {
    run([this] { service_.startTrainingSession(); }, QStringLiteral("Training session started."),
        QStringLiteral("Unable to start training mode."));
}

void InspectionModeViewModel::generateDemoData() {
    run([this] { service_.generateDemoDataSet(); }, QStringLiteral("Demo data set generated."),
        QStringLiteral("Unable to generate demo data."));
}

void InspectionModeViewModel::exportPack() {
    run(
        [this] {
            // The pack is built before the user is asked for a path, so a failure to build it
            // shows no save dialog.
            const QByteArray pack = service_.exportDemoReportPack();
            const std::optional<QString> path =
                effects_.chooseSavePath ? effects_.chooseSavePath(QStringLiteral("Save Inspection Demo Report Pack"),
                                                                  QStringLiteral("inspection_demo_report_pack.txt"),
                                                                  QStringLiteral("Text (*.txt)"))
                                        : std::nullopt;
            // No path or an empty one means nothing is written to disk and no error is raised; the
            // pack has still been generated, which is what the success message says.
            if (path && !path->isEmpty()) {
                QSaveFile file(*path);
                // QSaveFile writes to a temporary file and replaces the target at commit(), so a
                // failed or short write leaves an existing file as it was. The error text thrown
                // here ends in run(), which shows its fixed failure message instead.
                if (!file.open(QIODevice::WriteOnly) || file.write(pack) != pack.size() || !file.commit())
                    throw AppError::state(file.errorString());
            }
        },
        QStringLiteral("Demo report pack generated."), QStringLiteral("Unable to export demo report pack."));
}

// Does not go through run(): it neither checks nor sets busy_, and no reload follows.
void InspectionModeViewModel::previewSample(int index) {
    const auto& buttons = inspection_rules::sampleButtons();
    if (index < 0 || index >= buttons.size()) return;
    try {
        QByteArray bytes;
        switch (index) {
        case 0: bytes = service_.sampleInvoice(QStringLiteral("58mm")); break;
        case 1: bytes = service_.sampleInvoice(QStringLiteral("80mm")); break;
        case 2: bytes = service_.sampleInvoice(QStringLiteral("A4")); break;
        case 3: bytes = service_.sampleXReading(); break;
        case 4: bytes = service_.sampleZReading(); break;
        case 5: bytes = service_.sampleVoidDocument(); break;
        // The range check above leaves only index 6, the refund sample, for this branch. A button
        // added to the list without its own case would land here as well.
        default: bytes = service_.sampleRefundDocument(); break;
        }
        if (effects_.preview) effects_.preview(buttons[index].dialogTitle, QString::fromUtf8(bytes));
    } catch (const std::exception&) {
        say(QStringLiteral("Unable to create sample preview."), true);
    }
}

}  // namespace qpos
