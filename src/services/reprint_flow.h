#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "models/reprint_control_settings.h"
#include "models/user.h"
#include "services/reprint_control_service.h"

namespace qpos {

// What the user entered to authorise a reprint.
struct ReprintAuthorizationInput {
    QString reason;      // trimmed
    QString managerPin;  // trimmed; empty when no PIN was asked for
    QString approverId;  // the chosen approver; empty when no PIN was asked for
};

// What a reprint prompt offers.
struct ReprintPrompt {
    QString documentType;  // "receipt", "invoice", "x_reading", …
    QString referenceNumber;
    ReprintControlSettings settings;  // requireManagerPin already resolved
    QList<ReprintApproverChoice> approvers;
};

// Asks the user for a reprint's reason (and approver and PIN where the
// policy asks). The answer arrives through `answered`, called once, later
// (the dialog is open meanwhile and nothing waits) or at once; nothing when
// the user cancelled. The interface implements it with the reprint
// authorisation dialog; tests with a fake.
class ReprintAuthorizer {
public:
    using Answered = std::function<void(std::optional<ReprintAuthorizationInput>)>;
    virtual ~ReprintAuthorizer() = default;
    virtual void askForReprint(const ReprintPrompt& prompt, Answered answered) = 0;
};

struct PrintOutcome {
    enum class Status {
        printed,    // sent to the printer (and stamped or recorded)
        cancelled,  // the user cancelled the authorisation or the print dialog; nothing recorded
        refused,    // a rule said no; message says why; nothing printed
        failed,     // rendering or printing failed; message says so
    };
    Status status = Status::failed;
    QString message;
    bool reprint = false;
    int reprintCount = 0;  // the count recorded for a reprint

    bool printed() const { return status == Status::printed; }
    static PrintOutcome make(Status status, const QString& message = {}, bool reprint = false, int reprintCount = 0);
};

// The start of the message when the document was printed but its record
// (first-print stamp or reprint record) failed; the error text follows.
inline constexpr const char* kPrintedNotRecorded = "The document was printed but could not be recorded: ";

// The document a reprint is of.
struct ReprintSubject {
    QString documentType;     // "receipt", "invoice", "x_reading", "z_reading", …
    QString referenceNumber;  // the invoice or reading number
    QString branchId;
    QString terminalId;
};

// Prints a document again under reprint control, for any kind of document:
// the checks that need no input (a refusal asks nothing), then the
// authoriser's prompt, then authorisation (reason, maximum, approver's PIN),
// then `print` (true when printed; what it throws becomes `failureMessage`),
// and only after a successful print the record. A cancelled prompt or print
// records nothing. The outcome reaches `done` once the user answered and the
// approver's PIN was checked (on a worker, so on a later turn of the event
// loop; at once for a refusal that asks nothing); `reprints` and what `print`
// captures must still exist then.
//
// E.g. an X reading's reprint:
//     reprintDocument(reprints, authorizer,
//         {"x_reading", reading.number, branchId, terminalId}, currentUser,
//         [=] { return printService.printDocument(jobName, build); },
//         QStringLiteral("Unable to print the reading."),
//         [](const PrintOutcome& out) { ... });
void reprintDocument(ReprintControlService& reprints, ReprintAuthorizer* authorizer, const ReprintSubject& subject,
                     const std::optional<User>& requester, std::function<bool()> print, const QString& failureMessage,
                     std::function<void(const PrintOutcome&)> done);

}  // namespace qpos
