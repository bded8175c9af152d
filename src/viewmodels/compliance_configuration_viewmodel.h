#pragma once

#include <QObject>
#include <exception>
#include <functional>
#include <optional>

#include "models/compliance_configuration.h"
#include "viewmodels/revision_follower.h"

namespace qpos {

class AppRefreshController;
class ComplianceConfigurationService;

// The application-wide holder of the loaded compliance configuration. Until a
// configuration is loaded every feature counts as disabled and hidden, so no
// compliance gate opens by accident; gates re-decide when it notifies.
class ComplianceConfigurationViewModel : public QObject {
    Q_OBJECT
public:
    explicit ComplianceConfigurationViewModel(ComplianceConfigurationService& service, QObject* parent = nullptr);

    const std::optional<ComplianceConfiguration>& configuration() const { return configuration_; }
    bool isBusy() const { return busy_; }
    QString storeType() const { return configuration_ ? configuration_->storeType : QString(); }

    bool isLoaded() const { return configuration_.has_value(); }

    // A load is skipped while a load or save runs. A failure clears busy, keeps the
    // configuration held before and reaches the caller.
    void load();
    // The service checks who may save and asks for the owner PIN when the
    // change switches compliance controls off.
    void save(const ComplianceConfiguration& configuration, const QString& ownerPin = {});
    // save() with the owner PIN check's derivations worked out on a worker
    // first (busy meanwhile); `done` gets what the save threw (null when it
    // stored), and is dropped once this object is gone.
    void saveWhenChecked(const ComplianceConfiguration& configuration, const QString& ownerPin,
                         std::function<void(std::exception_ptr)> done);
    // The refresh revision this view model follows (RevisionFollower's rules).
    RevisionFollower& revisions() { return revisions_; }

    bool featureEnabled(const QString& key) const;
    bool visible(const QString& key) const;

signals:
    void changed();

private:
    ComplianceConfigurationService& service_;
    std::optional<ComplianceConfiguration> configuration_;
    bool busy_ = false;
    RevisionFollower revisions_{[this] {
        if (!busy_) load();
    }};
};

}  // namespace qpos
