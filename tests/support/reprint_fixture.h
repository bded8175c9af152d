#pragma once

// A fresh database with users, a stored sale and the reprint control service
// built over them, its compliance switches and permissions under the test's
// control.

#include <QSet>
#include <QString>
#include <memory>

#include "services/compliance_configuration_service.h"
#include "services/failed_attempt_throttle.h"
#include "services/reprint_control_service.h"
#include "support/auth_fixture.h"
#include "utils/clock.h"

namespace qpos::test {

// The compliance configuration a test sets directly.
class SettableCompliance : public ComplianceConfigurationService {
public:
    using ComplianceConfigurationService::ComplianceConfigurationService;
    ComplianceConfiguration getConfiguration() override { return configuration; }
    ComplianceConfiguration configuration;
};

struct ReprintFixture {
    ReprintFixture();

    AuthFixture auth;
    AppDatabase& db;
    SettableCompliance compliance;
    FakeClock clock;
    FailedAttemptThrottle throttle;
    // Permission keys the requester is refused (everything else is granted).
    QSet<QString> refusedKeys;
    std::unique_ptr<ReprintControlService> service;

    User cashier;  // the requester
    User manager;  // PIN "4321"
    User owner;    // PIN "9999"

    // Stores a completed sale; answers its id.
    QString addSale(const QString& id, const QString& invoiceNumber);
    // Writes the policy straight into its row.
    void setPolicy(const ReprintControlSettings& settings);
    ReprintRequest request(const QString& type, const QString& reference, const QString& reason = QStringLiteral("Customer Lost Copy"));
    QVariantMap saleRow(const QString& id);
    int rows(const QString& table, const QString& where = {}, const QVariantList& args = {});
};

// The message of the AppError fn throws; empty when it throws nothing.
QString refusalOf(const std::function<void()>& fn);

}  // namespace qpos::test
