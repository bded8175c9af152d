#pragma once

#include <QDate>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "presentation/screens/shifts/shift_ui.h"
#include "viewmodels/reading_reprint_gate.h"
#include "viewmodels/reading_screen_rules.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QStandardItemModel;
class QVBoxLayout;

namespace qpos {

class AuthViewModel;
class MobileCardList;
class ModalPanel;
class PrintService;
class SearchField;

// The X-Reading ("/x-reading") or Z-Reading ("/z-reading") screen: an owner
// or administrator generates a reading, browses and searches the stored
// ones, opens one's details, prints a reprint copy (through the reprint
// gate) and exports it as PDF or CSV. Other roles see only the refusal.
class ReadingScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideWidth = 760;

    struct Dependencies {
        std::unique_ptr<ReadingSource> source;
        AuthViewModel* auth = nullptr;
        // The store's printer paper setting ("58mm" when none is loaded).
        std::function<QString()> paperSetting;
        PrintService* print = nullptr;
        ReadingReprintGate* reprintGate = nullptr;  // none: every reprint allowed
        shift_ui::SaveFileChooser chooseSavePath;
        // Z only: the counted cash dialog opens prefilled (screenshots, tests).
        QString initialActualCash;
    };

    explicit ReadingScreen(Dependencies deps, QWidget* parent = nullptr);
    ~ReadingScreen() override;

    ReadingKind kind() const { return deps_.source->kind(); }
    bool isAdmitted() const { return admitted_; }
    bool isLoading() const { return area_ && area_->isLoading(); }
    bool isGenerating() const { return generating_; }
    const QList<ReadingEntry>& entries() const { return entries_; }
    shift_ui::RecordListArea* listArea() const { return area_; }

    void load();
    // Generates a reading: a Z-Reading (and an X-Reading of a shift other
    // than the user's own open one) asks for the shift first.
    void generate();
    // The refusal or result showing on the screen ("" when none): it stays
    // until dismissed.
    QString noticeText() const;
    void dismissNotice();
    void setDateRange(const std::optional<QDate>& start, const std::optional<QDate>& end);
    ModalPanel* showDetails(const ReadingEntry& entry);
    void printReprint(const ReadingEntry& entry);
    // The copy of an authorised reprint: printed, then recorded.
    void printAuthorisedReprint(ReadingReprintGate& gate, const ReadingReprintRequest& request,
                                const ReadingEntry& entry, const ReadingUser& user);
    void exportReading(const ReadingEntry& entry, bool pdf);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void buildAdmitted(QVBoxLayout* body);
    void applyWidth();
    void updateGenerateButtons();
    void runGenerate(double actualCash, const QString& shiftId);
    struct GenerateOutcome {
        std::optional<ReadingEntry> made;
        QString failure;  // the text shown when nothing was made
    };
    void generateFinished(GenerateOutcome outcome);
    void askShift(const QList<CashierShift>& choices);
    std::optional<ReadingUser> user() const;
    void message(const QString& text, bool error = false);

    Dependencies deps_;
    bool admitted_ = false;
    bool generating_ = false;
    std::optional<QDate> rangeStart_, rangeEnd_;
    QString search_;
    QList<ReadingEntry> entries_;
    QWidget* content_ = nullptr;
    QWidget* header_ = nullptr;
    QFrame* notice_ = nullptr;
    QLabel* noticeText_ = nullptr;
    QPushButton* headerGenerate_ = nullptr;
    QPushButton* floatingGenerate_ = nullptr;
    SearchField* searchField_ = nullptr;
    shift_ui::FillBox* searchBox_ = nullptr;
    QPushButton* rangeButton_ = nullptr;
    QPushButton* clearRange_ = nullptr;
    QStandardItemModel* model_ = nullptr;
    MobileCardList* list_ = nullptr;
    shift_ui::RecordListArea* area_ = nullptr;
};

}  // namespace qpos
