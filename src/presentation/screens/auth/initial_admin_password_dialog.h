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

    explicit InitialAdminPasswordDialog(Setter setter, QWidget* parent = nullptr);

    // Opens one dialog over `parent` (deleted when closed) and calls
    // `onClosed` once it closes, whether the password was set or not.
    static InitialAdminPasswordDialog* openOver(QWidget* parent, Setter setter, std::function<void()> onClosed = {});

    // Validates the input and calls the setter; shows the failure in the dialog.
    bool submit();
    QString message() const;

private:
    Setter setter_;
    QLineEdit* password_;
    QLineEdit* confirm_;
    QLabel* message_;
    QPushButton* save_;
};

}  // namespace qpos
