#pragma once

#include <QImage>
#include <QList>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace qpos {

class EmptyState;
class PageScaffold;
class ReceiptPreviewViewModel;
struct PrintOutcome;

// "/receipt-preview": one stored sale's receipt as it will print (the
// store's paper and template; marked as a reprint once the sale was
// printed), with Print Receipt, Preview Sales Invoice, Print KOT (kitchen
// tickets on paper), Export PDF and Back to Dashboard. Every print goes through the one
// print path, which decides on its own whether it is a reprint. At tablet
// widths the actions are buttons under the receipt; elsewhere icon buttons
// in the top bar. Beside the receipt stand the notes the picture cannot
// carry: why the logo the settings ask for is not drawn, and the partner
// markup with its rate.
class ReceiptPreviewScreen : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        ReceiptPreviewViewModel* preview = nullptr;  // taken over
        std::function<void()> backToDashboard{};
        // The save-file dialog: the chosen path for the suggested file name,
        // empty when cancelled. Without it there is no export.
        std::function<QString(const QString& suggestedName)> chooseSavePath{};
    };
    explicit ReceiptPreviewScreen(Dependencies deps, QWidget* parent = nullptr);

    void printReceipt();
    void previewSalesInvoice();
    void printKot();
    void exportPdf();

    ReceiptPreviewViewModel& preview() { return *deps_.preview; }
    QWidget* notes() const { return notes_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void placeActions();
    void scalePages();
    void report(const PrintOutcome& outcome);
    // Reports an outcome while this screen still exists.
    std::function<void(const PrintOutcome&)> reporter();

    Dependencies deps_;
    PageScaffold* page_;
    QStackedWidget* states_;
    EmptyState* empty_;
    QScrollArea* scroll_;
    QLabel* chip_;
    QVBoxLayout* pagesLayout_;
    // Beside the pages: what the receipt card says that the picture cannot.
    QWidget* notes_;
    QLabel* logoNotice_;
    QWidget* markupRow_;
    QLabel* markup_;
    QList<QLabel*> pageLabels_;
    QList<QImage> pages_;
    QWidget* buttons_;
    QPushButton* printButton_;
    QPushButton* invoiceButton_;
    QPushButton* kotButton_;
    QPushButton* exportButton_;
    QPushButton* printAction_;
    QPushButton* invoiceAction_;
    QPushButton* kotAction_;
    QPushButton* exportAction_;
};

}  // namespace qpos
