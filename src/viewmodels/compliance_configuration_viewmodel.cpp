/*
 * Keeps one loaded configuration and answers feature and visibility questions from it. Loading and
 * saving follow the same path: busy is raised and announced, the service is called, its result
 * replaces the held configuration, then busy is cleared and announced again.
 */
#include "viewmodels/compliance_configuration_viewmodel.h"

#include "services/app_refresh_controller.h"
#include "services/compliance_configuration_service.h"

namespace qpos {

ComplianceConfigurationViewModel::ComplianceConfigurationViewModel(ComplianceConfigurationService& service,
                                                                   QObject* parent)
    : QObject(parent), service_(service) {}

void ComplianceConfigurationViewModel::load() {
    // Returns without a notification, since the call already running will send the closing one.
    if (busy_) return;
    busy_ = true;
    emit changed();
    try {
        configuration_ = service_.getConfiguration();
    } catch (...) {
        // Cleared before rethrowing; a busy flag left set would make load() return at its guard
        // from then on.
        busy_ = false;
        emit changed();
        throw;
    }
    busy_ = false;
    emit changed();
}

void ComplianceConfigurationViewModel::save(const ComplianceConfiguration& configuration, const QString& ownerPin) {
    // No busy guard here, because saveWhenChecked() calls this with busy already raised.
    busy_ = true;
    emit changed();
    try {
        configuration_ = service_.save(configuration, ownerPin);
    } catch (...) {
        busy_ = false;
        emit changed();
        throw;
    }
    busy_ = false;
    emit changed();
}

void ComplianceConfigurationViewModel::saveWhenChecked(const ComplianceConfiguration& configuration,
                                                       const QString& ownerPin,
                                                       std::function<void(std::exception_ptr)> done) {
    busy_ = true;
    emit changed();
    // The configuration and PIN are captured by copy, as the caller's references may be gone when
    // the worker answers.
    service_.whenOwnerPinPrepared(this, configuration, ownerPin, [this, configuration, ownerPin, done] {
        std::exception_ptr failure;
        try {
            // save() clears busy on both outcomes, so nothing is left to reset before `done` runs.
            save(configuration, ownerPin);
        } catch (...) {
            failure = std::current_exception();
        }
        if (done) done(failure);
    });
}

bool ComplianceConfigurationViewModel::featureEnabled(const QString& key) const {
    return configuration_ ? configuration_->featureEnabled(key) : false;
}

bool ComplianceConfigurationViewModel::visible(const QString& key) const {
    return configuration_ ? configuration_->visible(key) : false;
}

}  // namespace qpos
