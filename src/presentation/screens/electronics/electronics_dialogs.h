#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include "models/electronics_records.h"
#include "widgets/app_text_field.h"

class QComboBox;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace qpos {

class AppButton;
class ModalPanel;

// Stores what a dialog gives back; answers the message that refused it
// (the dialog then stays open with its input) or empty (the dialog closes).
template <typename Record>
using SaveRecord = std::function<QString(const Record&)>;

// The frame of the electronics dialogs: the title, the fields stacked with a
// gap of 10 in a scrolling area, and "Cancel" / the save button. The save
// action answers whether the dialog may close; a refusal shows its own
// message.
class ElectronicsFormDialog : public QWidget {
    Q_OBJECT
public:
    ElectronicsFormDialog(const QString& objectName, const QString& title, const QString& saveLabel = {},
                          QWidget* parent = nullptr);
    QVBoxLayout* fields() const { return fields_; }
    void setSaveAction(std::function<bool()> action) { saveAction_ = std::move(action); }
    AppButton* saveButton() const { return save_; }
    AppButton* cancelButton() const { return cancel_; }
    QString title() const;
    // Runs the save action; closes the dialog when it answers true.
    bool save();

private:
    QLabel* title_;
    QVBoxLayout* fields_;
    AppButton* cancel_;
    AppButton* save_;
    std::function<bool()> saveAction_;
};

// The shared form parts.
AppTextField* electronicsTextField(QWidget* parent, const QString& label, KeyboardType keyboard = KeyboardType::text,
                                   int lines = 1);
// A labelled drop-down of stored values shown with spaces for "_"; it shows
// `current` when that is one of them, else no entry.
QComboBox* electronicsDropdown(QWidget* parent, QVBoxLayout* into, const QString& objectName, const QString& label,
                               const QStringList& values, const QString& current);
// The chosen value, or `kept` while no entry is chosen.
QString dropdownValue(const QComboBox* box, const QString& kept);
// Two fields side by side from 560 of width, else stacked.
QWidget* electronicsPairRow(QWidget* parent, QWidget* first, QWidget* second);
// Shows a form's message in the window's message bar.
void showElectronicsFormError(const QString& message);
// Opens the dialog as a centred panel over the host's window, sized by the
// width rule of the electronics dialogs (at most maxWidth).
ModalPanel* openElectronicsDialog(QWidget* host, ElectronicsFormDialog* dialog, int maxWidth);

// The five record dialogs. A new record is given as none.
ModalPanel* openSerialDialog(QWidget* host, const std::optional<ElectronicsSerialItem>& item,
                             SaveRecord<ElectronicsSerialItem> save);
ModalPanel* openWarrantyDialog(QWidget* host, const std::optional<ElectronicsWarrantyClaim>& claim,
                               SaveRecord<ElectronicsWarrantyClaim> save);
ModalPanel* openRepairDialog(QWidget* host, const std::optional<ElectronicsRepairJob>& job,
                             SaveRecord<ElectronicsRepairJob> save);
ModalPanel* openTradeInDialog(QWidget* host, const std::optional<ElectronicsTradeIn>& tradeIn,
                              SaveRecord<ElectronicsTradeIn> save);
ModalPanel* openPrintTemplateDialog(QWidget* host, const ElectronicsPrintTemplate& printTemplate,
                                    SaveRecord<ElectronicsPrintTemplate> save);

}  // namespace qpos
