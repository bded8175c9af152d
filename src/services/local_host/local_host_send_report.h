#pragma once

#include <QString>

namespace qpos {

// What one bulk send of this terminal's sales or shifts to its local host
// did. A send the host refuses is counted and the run goes on with the next
// record; once the host stops answering (no connection, a time-out, another
// certificate) the run ends there, and the records it did not try count as
// failed too: each would only wait out its own time-out.
struct LocalHostSendReport {
    int sent = 0;
    int failed = 0;
    QString firstFailure;      // the message of the first failure; "" when none failed
    bool hostStopped = false;  // the run ended because the host stopped answering
    // The host no longer accepts this terminal's session (401): the run
    // ended there and only a new sign-in lets the records go up.
    bool sessionRefused = false;
    // Sales the host cannot take as they are (a number another terminal's
    // sale carries, a sale locked there): kept here as conflicts and not sent
    // again until resolved. Not failures; firstConflict says why.
    int conflicts = 0;
    QString firstConflict;

    bool complete() const { return failed == 0; }
};

}  // namespace qpos
