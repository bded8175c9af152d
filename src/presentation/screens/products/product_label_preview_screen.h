#pragma once

#include <QImage>
#include <QList>
#include <QWidget>
#include <functional>

#include "utils/doc_layout/doc_layout.h"
#include "viewmodels/product_label_preview_rules.h"

class QLabel;
class QPushButton;
class QScrollArea;

namespace qpos {

class PageScaffold;
class PrintService;

// "Product Label Preview": the labels of the chosen products as they will
// print (one label per page on a thermal label printer, or A4 sticker
// sheets), under a strip with the label count and the paper, with Print
// (the print dialog) and Save PDF. The document is built once, when the
// screen opens; the page size is the labels' own and cannot be changed here.
class ProductLabelPreviewScreen : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        LabelPreviewRequest request;
        PrintService* printer = nullptr;
        // The save dialog: the chosen path for the suggested name, empty when cancelled.
        std::function<QString(const QString& title, const QString& suggestedName)> chooseSavePath{};
        std::function<void()> back{};
        // Milliseconds since the epoch when the screen opened (names the file).
        qint64 openedMsecs = 0;
    };
    explicit ProductLabelPreviewScreen(Dependencies deps, QWidget* parent = nullptr);

    void print();
    void savePdf();

    const QString& fileName() const { return fileName_; }
    int shownPages() const { return static_cast<int>(images_.size()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scalePages();

    Dependencies deps_;
    QString fileName_;
    doc::Document document_;
    PageScaffold* page_;
    QScrollArea* scroll_;
    QList<QImage> images_;
    QList<QLabel*> pageLabels_;
    QPushButton* printButton_;
    QPushButton* saveButton_;
};

}  // namespace qpos
