#pragma once

#include <QByteArray>
#include <optional>

#include "models/electronics_records.h"
#include "models/store_settings.h"
#include "utils/doc_layout/doc_layout.h"

namespace qpos {

// The electronics module's printed documents, always A4 portrait
// (595.28 x 841.89 pt, 36 pt margins) whatever page the print dialog
// offers: the repair job order, the warranty claim form and the warranty
// certificate of a sold unit. Each is the store's header (logo, name or
// "Quorvel POS", address, contact, the title), the record's sections and
// paragraphs, the terms box, a QR code of the record's reference (54 pt,
// error-correction level L) unless the template turns it off, and two
// signature places. A missing template prints the document's default terms,
// the QR code and "Authorized Staff"; the template's paper and active flag
// change nothing. The logo is read only from inside the application-data
// folder; a missing or unreadable one is left out. Stateless.
class ElectronicsDocumentPdfService {
public:
    using Template = std::optional<ElectronicsPrintTemplate>;

    static doc::Document repairJobOrder(const ElectronicsRepairJob& job, const StoreSettings& settings,
                                        const Template& printTemplate);
    static doc::Document warrantyClaim(const ElectronicsWarrantyClaim& claim, const StoreSettings& settings,
                                       const Template& printTemplate);
    static doc::Document warrantyCertificate(const ElectronicsSerialItem& unit, const StoreSettings& settings,
                                             const Template& printTemplate);

    static QByteArray buildRepairJobOrder(const ElectronicsRepairJob& job, const StoreSettings& settings,
                                          const Template& printTemplate);
    static QByteArray buildWarrantyClaim(const ElectronicsWarrantyClaim& claim, const StoreSettings& settings,
                                         const Template& printTemplate);
    static QByteArray buildWarrantyCertificate(const ElectronicsSerialItem& unit, const StoreSettings& settings,
                                               const Template& printTemplate);

    // A status as printed: capitals, "_" as a space; "-" when blank.
    static QString statusLabel(const QString& status);
    // The QR code's text of each document, trimmed.
    static QString repairReference(const ElectronicsRepairJob& job);
    static QString claimReference(const ElectronicsWarrantyClaim& claim);
    static QString certificateReference(const ElectronicsSerialItem& unit);
};

}  // namespace qpos
