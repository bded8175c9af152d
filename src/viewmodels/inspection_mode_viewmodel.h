#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "services/inspection_mode_service.h"
#include "viewmodels/inspection_summary_rules.h"

namespace qpos {

struct InspectionRowView {
    QString title;
    QString subtitle;
};

namespace inspection_rules {

inline const QStringList kTabs{"Business Profile", "Samples", "Reports", "Terminal", "Checklist", "Training"};
inline constexpr int kRowLimit = 8;

// "-" for an absent or blank value.
QString fieldValue(const QVariant& value);
// At most the first 8 rows: the title column, else `id`, else "-"; the first
// of created_at, opened_at, started_at, else "SAMPLE ONLY".
QList<InspectionRowView> rows(const QList<QVariantMap>& list, const QString& titleColumn);
QList<QPair<QString, QString>> summaryCards(const QVariantMap& summary);
// The terminal panel's labels and values, from the summaries' terminal information.
QList<QPair<QString, QString>> terminalFields(const QList<QPair<QString, QString>>& terminal);
bool checklistComplete(const QString& state);
QString checklistChip(const QString& item, const QString& state);

// The sample buttons: button text, dialog title and the paper name ("" for
// the non-invoice documents, told apart by the title).
struct SampleButton {
    QString button;
    QString dialogTitle;
};
const QList<SampleButton>& sampleButtons();

}  // namespace inspection_rules

// The Inspection Mode screen's state and actions: the actions of the
// service, the seven reads of its summaries (all of them stored together, or
// none). The save dialog, the sample preview and the messages are effects the
// screen or a test gives.
class InspectionModeViewModel : public QObject {
    Q_OBJECT
public:
    struct Effects {
        std::function<std::optional<QString>(const QString&, const QString&, const QString&)> chooseSavePath;
        std::function<void(const QString& title, const QString& text)> preview;
        std::function<void(const QString&, bool)> message;
    };

    InspectionModeViewModel(InspectionModeService& service, Effects effects, QObject* parent = nullptr);

    void load();
    void openSession();
    void startTraining();
    void generateDemoData();
    void exportPack();
    void previewSample(int index);  // index into sampleButtons()
    void selectTab(int tab);

    bool busy() const { return busy_; }
    int tab() const { return tab_; }
    const inspection_rules::InspectionData& data() const { return data_; }
    InspectionModeService& service() { return service_; }

signals:
    void changed();

private:
    void run(const std::function<void()>& op, const QString& success, const QString& failure);
    void say(const QString& text, bool error = false);

    InspectionModeService& service_;
    Effects effects_;
    inspection_rules::InspectionData data_;
    bool busy_ = false;
    int tab_ = 0;
};

}  // namespace qpos
