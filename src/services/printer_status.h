#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <optional>

namespace qpos {

// The last real outcome of reaching the thermal printer: a connection
// attempt or a job sent, from whichever screen made it. The status chips show
// it instead of guessing from the settings; before any attempt there is no
// outcome and they fall back to whether a printer is configured.
class PrinterStatus : public QObject {
    Q_OBJECT
public:
    struct Outcome {
        bool ok = false;
        QString error;  // the printer service's reason when not ok
        QDateTime at;
    };

    using QObject::QObject;

    const std::optional<Outcome>& last() const { return last_; }
    std::optional<bool> lastOk() const { return last_ ? std::optional<bool>(last_->ok) : std::nullopt; }

    // Emits changed() when the outcome differs from the last one in ok or error.
    void record(bool ok, const QString& error = {});

signals:
    void changed();

private:
    std::optional<Outcome> last_;
};

}  // namespace qpos
