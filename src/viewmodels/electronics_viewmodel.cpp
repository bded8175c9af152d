#include "viewmodels/electronics_viewmodel.h"

#include <QPointer>
#include <QTimer>

#include "platform/print_service.h"
#include "repositories/electronics_repository.h"
#include "repositories/permission_checker.h"
#include "services/electronics_document_pdf_service.h"
#include "utils/app_error.h"
#include "utils/log_categories.h"
#include "utils/shown_text.h"

namespace qpos {

ElectronicsViewModel::Dependencies ElectronicsViewModel::over(ElectronicsRepository& r) {
    Dependencies d;
    d.load = [&r] { return r.load(); };
    d.saveSerialItem = [&r](const ElectronicsSerialItem& x) { return r.saveSerialItem(x); };
    d.saveWarrantyClaim = [&r](const ElectronicsWarrantyClaim& x) { return r.saveWarrantyClaim(x); };
    d.saveRepairJob = [&r](const ElectronicsRepairJob& x) { return r.saveRepairJob(x); };
    d.saveTradeIn = [&r](const ElectronicsTradeIn& x) { return r.saveTradeIn(x); };
    d.savePrintTemplate = [&r](const ElectronicsPrintTemplate& x) { return r.savePrintTemplate(x); };
    d.printTemplate = [&r](const QString& key) { return r.printTemplate(key); };
    return d;
}

ElectronicsViewModel::ElectronicsViewModel(Dependencies deps, QObject* parent)
    : QObject(parent), deps_(std::move(deps)) {}

void ElectronicsViewModel::refresh() {
    const int generation = ++generation_;
    state_ = State::loading;
    emit changed();
    QTimer::singleShot(0, this, [this, generation] { runLoad(generation); });
}

void ElectronicsViewModel::runLoad(int generation) {
    if (generation != generation_) return;  // a newer refresh took its place
    ElectronicsSnapshot loaded;
    QString error;
    try {
        if (const QString refusal = accessRefusal(); !refusal.isEmpty()) throw AppError::state(refusal);
        if (deps_.load) loaded = deps_.load();
    } catch (const std::exception& e) {
        error = errorText(e);
        qCWarning(lcUi).noquote() << "Electronics load failed:" << error;
    }
    if (generation != generation_) return;
    if (error.isEmpty()) {
        snapshot_ = std::move(loaded);
        state_ = State::ready;
        loadError_.clear();
    } else {
        snapshot_ = {};
        state_ = State::failed;
        loadError_ = error;
    }
    summary_ = electronics_rules::summarize(snapshot_);
    emit changed();
}

void ElectronicsViewModel::setQuery(const QString& text) {
    const QString q = electronics_rules::normalizedQuery(text);
    if (q == query_) return;
    query_ = q;
    emit changed();
}

QList<ElectronicsSerialItem> ElectronicsViewModel::serialItems() const {
    return electronics_rules::filtered(snapshot_.serialItems, query_);
}
QList<ElectronicsWarrantyClaim> ElectronicsViewModel::warrantyClaims() const {
    return electronics_rules::filtered(snapshot_.warrantyClaims, query_);
}
QList<ElectronicsRepairJob> ElectronicsViewModel::repairJobs() const {
    return electronics_rules::filtered(snapshot_.repairJobs, query_);
}
QList<ElectronicsTradeIn> ElectronicsViewModel::tradeIns() const {
    return electronics_rules::filtered(snapshot_.tradeIns, query_);
}

QString ElectronicsViewModel::accessRefusal() const {
    const bool signedIn = deps_.user && deps_.user->isSignedIn();
    if (!signedIn || !deps_.moduleEnabled || !deps_.moduleEnabled()) return kAccessRefused;
    return {};
}

template <typename Record, typename Save>
QString ElectronicsViewModel::save(const Record& record, const Save& store) {
    if (const QString refusal = accessRefusal(); !refusal.isEmpty()) return refusal;
    if (!store) return kAccessRefused;
    try {
        store(record);
    } catch (const std::exception& e) {
        const QString message = shownErrorText(e);
        qCWarning(lcUi).noquote() << "Electronics save failed:" << message;
        return message.isEmpty() ? QStringLiteral("The record could not be saved.") : message;
    }
    refresh();
    return {};
}

QString ElectronicsViewModel::saveSerialItem(const ElectronicsSerialItem& item) {
    return save(item, deps_.saveSerialItem);
}
QString ElectronicsViewModel::saveWarrantyClaim(const ElectronicsWarrantyClaim& claim) {
    return save(claim, deps_.saveWarrantyClaim);
}
QString ElectronicsViewModel::saveRepairJob(const ElectronicsRepairJob& job) { return save(job, deps_.saveRepairJob); }
QString ElectronicsViewModel::saveTradeIn(const ElectronicsTradeIn& tradeIn) {
    return save(tradeIn, deps_.saveTradeIn);
}
QString ElectronicsViewModel::savePrintTemplate(const ElectronicsPrintTemplate& printTemplate) {
    return save(printTemplate, deps_.savePrintTemplate);
}

std::optional<ElectronicsPrintTemplate> ElectronicsViewModel::firstTemplate() const {
    if (snapshot_.printTemplates.isEmpty()) return std::nullopt;
    return snapshot_.printTemplates.first();
}

template <typename Record, typename Build>
QString ElectronicsViewModel::print(const QString& key, const QString& name, const Record& record, Build build) {
    if (const QString refusal = accessRefusal(); !refusal.isEmpty()) return refusal;
    const std::optional<StoreSettings> settings = deps_.storeSettings ? deps_.storeSettings() : std::nullopt;
    if (!settings) return kSettingsNotLoaded;
    if (!deps_.print) return QStringLiteral("No printing service is available.");
    try {
        const std::optional<ElectronicsPrintTemplate> printTemplate =
            deps_.printTemplate ? deps_.printTemplate(key) : std::nullopt;
        deps_.print->printDocument(
            name, [record, settings, printTemplate, build] { return build(record, *settings, printTemplate); });
    } catch (const std::exception& e) {
        const QString message = errorText(e);
        qCWarning(lcUi).noquote() << "Electronics print failed:" << message;
        return message;
    }
    return {};
}

QString ElectronicsViewModel::printWarrantyCertificate(const ElectronicsSerialItem& item) {
    return print(ElectronicsPrintTemplate::kWarrantyCertificate, electronics_rules::warrantyDocumentName(item), item,
                 &ElectronicsDocumentPdfService::warrantyCertificate);
}

QString ElectronicsViewModel::printWarrantyClaim(const ElectronicsWarrantyClaim& claim) {
    return print(ElectronicsPrintTemplate::kClaimReleaseForm, electronics_rules::claimDocumentName(claim), claim,
                 &ElectronicsDocumentPdfService::warrantyClaim);
}

QString ElectronicsViewModel::printRepairJob(const ElectronicsRepairJob& job) {
    return print(ElectronicsPrintTemplate::kRepairJobOrder, electronics_rules::repairDocumentName(job), job,
                 &ElectronicsDocumentPdfService::repairJobOrder);
}

}  // namespace qpos
