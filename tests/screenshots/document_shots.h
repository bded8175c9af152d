#pragma once

#include <QString>

// Renders every printed document (receipts, kitchen ticket, temporary bill,
// test page, sales invoice, correction documents, labels) to PNG files
// named "doc-<document>-p<page>.png".
void renderDocumentShots(const QString& folder);
