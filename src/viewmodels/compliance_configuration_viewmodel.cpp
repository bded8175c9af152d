#include "viewmodels/compliance_configuration_viewmodel.h"

#include "services/app_refresh_controller.h"
#include "services/compliance_configuration_service.h"

namespace qpos {

ComplianceConfigurationViewModel::ComplianceConfigurationViewModel(ComplianceConfigurationService& service,
                                                                   QObject* parent)
    : QObject(parent), service_(service) {}

void ComplianceConfigurationViewModel::load() {
    if (busy_) return;
    busy_ = true;
    emit changed();
    configuration_ = service_.getConfiguration();
    busy_ = false;
    emit changed();
}

void ComplianceConfigurationViewModel::save(const ComplianceConfiguration& configuration) {
    busy_ = true;
    emit changed();
    configuration_ = service_.save(configuration);
    busy_ = false;
    emit changed();
}

void ComplianceConfigurationViewModel::refreshFromRevision(const AppRefreshController& controller) {
    if (controller.revision() == lastRevision_) return;
    lastRevision_ = controller.revision();
    load();
}

bool ComplianceConfigurationViewModel::featureEnabled(const QString& key) const {
    return configuration_ ? configuration_->featureEnabled(key) : true;
}

bool ComplianceConfigurationViewModel::visible(const QString& key) const {
    return configuration_ ? configuration_->visible(key) : true;
}

}  // namespace qpos
