#pragma once

#include <QDialog>
#include <functional>

#include "utils/result.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace qpos {

// First start of a terminal without an administrator password: asks for the
// built-in administrator's initial password (twice) and hands it to the
// setter, which stores only its credential hash. Stays open until it succeeds.
class InitialAdminPasswordDialog : public QDialog {
    Q_OBJECT
public:
    using Setter = std::function<Result<void>(const QString& password)>;
    // A setter whose credential is derived elsewhere: it answers `answered`
    // on `guard`'s thread while the guard (the dialog) lives, or at once.
    using Answered = std::function<void(const Result<void>&)>;
    using AsyncSetter = std::function<void(QObject* guard, const QString& password, Answered answered)>;

    explicit InitialAdminPasswordDialog(Setter setter, QWidget* parent = nullptr);
    explicit InitialAdminPasswordDialog(AsyncSetter setter, QWidget* parent = nullptr);

    // Opens one dialog over `parent` (deleted when closed) and calls
    // `onClosed` once it closes, whether the password was set or not.
    static InitialAdminPasswordDialog* openOver(QWidget* parent, AsyncSetter setter,
                                                std::function<void()> onClosed = {});

    // Validates the input and hands it to the setter; shows the failure in
    // the dialog. "Save Password" takes no second press until the setter
    // answers. True when the password was set by the time this returns.
    bool submit();
    QString message() const;

private:
    AsyncSetter setter_;
    bool saving_ = false;
    QLineEdit* password_;
    QLineEdit* confirm_;
    QLabel* message_;
    QPushButton* save_;
};

}  // namespace qpos
