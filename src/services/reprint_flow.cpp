/*
 * Takes one reprint from its first check to its recorded result. The calling turn runs the checks
 * that need no input and opens the prompt; the answer leads to the PIN preparation, then to
 * authorisation, print and record in that order. Nothing is printed without an approval, and
 * nothing is recorded without a successful print. What the checks, the print or the record throw
 * becomes a PrintOutcome for `done`.
 */
#include "services/reprint_flow.h"

#include <QCoreApplication>

#include "utils/app_error.h"
#include "utils/log_categories.h"

namespace qpos {

namespace {
using Status = PrintOutcome::Status;
}  // namespace

PrintOutcome PrintOutcome::make(Status status, const QString& message, bool reprint, int reprintCount) {
    PrintOutcome o;
    o.status = status;
    o.message = message;
    o.reprint = reprint;
    o.reprintCount = reprintCount;
    return o;
}

namespace {

// A State error is a rule's answer, so its message goes to the user unchanged as a refusal and is
// not logged. Another exception is a fault: it is logged and reported as failed.
PrintOutcome failedAuthorisation(const std::exception& e) {
    if (const auto* app = dynamic_cast<const AppError*>(&e); app && app->kind() == AppError::Kind::State)
        return PrintOutcome::make(Status::refused, app->message(), true);
    qCWarning(lcPlatform).noquote() << QStringLiteral("Reprint authorisation failed: ") + errorText(e);
    return PrintOutcome::make(Status::failed, errorText(e), true);
}

// Authorises the answered reprint, prints it and records it.
PrintOutcome printAnswered(ReprintControlService& reprints, const ReprintSubject& subject,
                           const std::optional<User>& requester, const ReprintAuthorizationInput& input,
                           const std::function<bool()>& print, const QString& failureMessage) {
    // Declared outside the try block because record() needs the approval after the print.
    std::optional<ReprintApproval> approval;
    try {
        ReprintRequest request;
        request.documentType = subject.documentType;
        request.referenceNumber = subject.referenceNumber;
        request.branchId = subject.branchId;
        request.terminalId = subject.terminalId;
        request.reason = input.reason;
        request.approverId = input.approverId;
        request.managerPin = input.managerPin;
        request.requester = requester;
        approval = reprints.authorize(request);
    } catch (const std::exception& e) {
        return failedAuthorisation(e);
    }

    bool printed = false;
    try {
        // An empty `print` counts as not printed and so ends as cancelled.
        printed = print && print();
    } catch (const std::exception& e) {
        qCWarning(lcPlatform).noquote() << QStringLiteral("Reprint failed: ") + errorText(e);
        // The user gets the caller's message; the error text goes to the log alone.
        return PrintOutcome::make(Status::failed, failureMessage, true);
    }
    if (!printed) return PrintOutcome::make(Status::cancelled, {}, true);
    try {
        return PrintOutcome::make(Status::printed, {}, true, reprints.record(*approval));
    } catch (const std::exception& e) {
        // The paper is out; what failed is the trace of it, which the user must know.
        qCWarning(lcPlatform).noquote() << QStringLiteral("Printed reprint not recorded: ") + errorText(e);
        return PrintOutcome::make(Status::failed, QString::fromUtf8(kPrintedNotRecorded) + errorText(e), true);
    }
}

}  // namespace

void reprintDocument(ReprintControlService& reprints, ReprintAuthorizer* authorizer, const ReprintSubject& subject,
                     const std::optional<User>& requester, std::function<bool()> print, const QString& failureMessage,
                     std::function<void(const PrintOutcome&)> done) {
    // Holds its own copy of `done`, since the answer may arrive after this function has returned.
    const auto finish = [done](const PrintOutcome& out) {
        if (done) done(out);
    };
    std::optional<ReprintPrompt> prompt;
    try {
        // Runs before the prompt is built, so a refusal ends here and the user is asked nothing.
        reprints.precheck(subject.documentType, subject.referenceNumber, requester);
        prompt = ReprintPrompt{subject.documentType, subject.referenceNumber, reprints.dialogSettings(),
                               reprints.approverChoices(requester ? requester->id : QString())};
    } catch (const std::exception& e) {
        finish(failedAuthorisation(e));
        return;
    }
    if (!authorizer) {
        finish(PrintOutcome::make(Status::cancelled, {}, true));
        return;
    }
    // Everything is captured by value except `reprints`, which must outlive the prompt.
    authorizer->askForReprint(*prompt, [&reprints, subject, requester, print = std::move(print), failureMessage,
                                        finish](std::optional<ReprintAuthorizationInput> input) {
        if (!input) {
            finish(PrintOutcome::make(Status::cancelled, {}, true));
            return;
        }
        // The approver's PIN check derives on a worker; the event loop turns meanwhile.
        ReprintRequest checked;
        // Preparation gets just the approver, PIN and requester; printAnswered builds the full
        // request with document and reason.
        checked.approverId = input->approverId;
        checked.managerPin = input->managerPin;
        checked.requester = requester;
        reprints.whenApprovalPrepared(
            QCoreApplication::instance(), checked,
            [&reprints, subject, requester, print, failureMessage, finish, answer = *input] {
                finish(printAnswered(reprints, subject, requester, answer, print, failureMessage));
            });
    });
}

}  // namespace qpos
