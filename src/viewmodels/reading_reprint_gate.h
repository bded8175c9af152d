#pragma once

#include <QString>
#include <functional>

namespace qpos {

// One reprint of a stored reading, as the reprint control sees it.
struct ReadingReprintRequest {
    QString documentType;  // "x_reading" or "z_reading"
    QString readingId;
    QString number;
    QString branch;  // X: the reading's branch code; Z: its branch id
    QString terminalId;
    QString userId;
    QString userName;
};

// The reprint control in front of a reading reprint: asked before anything
// is printed (the decision arrives through `decided`, at once or once the
// user answered a prompt), told after a copy was printed.
class ReadingReprintGate {
public:
    struct Decision {
        bool allowed = true;
        // Why it was refused, shown as it is; blank with a refusal means the
        // user cancelled and nothing is shown.
        QString refusal;
    };
    virtual ~ReadingReprintGate() = default;
    using Decided = std::function<void(const Decision&)>;
    virtual void authorise(const ReadingReprintRequest& request, Decided decided) = 0;
    virtual void recordPrinted(const ReadingReprintRequest& request) = 0;
};

// Allows every reprint and records nothing.
class OpenReadingReprintGate : public ReadingReprintGate {
public:
    void authorise(const ReadingReprintRequest&, Decided decided) override {
        if (decided) decided({});
    }
    void recordPrinted(const ReadingReprintRequest&) override {}
};

}  // namespace qpos
