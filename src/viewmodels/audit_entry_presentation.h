#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "models/audit_log.h"

namespace qpos::audit_presentation {

// A JSON value read with its object members in their stored order and its
// numbers as written (an integer stays "3", a real reads back as "1500.0").
struct PayloadValue {
    enum class Kind { null, flag, number, text, list, map };
    Kind kind = Kind::null;
    bool flag = false;
    QString text;  // the text, or the number's display text
    std::vector<PayloadValue> items;
    std::vector<std::pair<QString, PayloadValue>> members;

    bool operator==(const PayloadValue& other) const;
};

// One shown payload line: label and value.
using PayloadRow = QPair<QString, QString>;

// Codes as words: "_" and "-" become blanks, words of up to three capitals
// stay ("BIR", "VAT"), every other word is capitalised ("VOID_TRANSACTION"
// reads "Void Transaction").
QString auditLabel(const QString& code);

// The trimmed texts that are not empty, joined by " - ".
QString joinClean(const QStringList& parts);

// Strict JSON (one value, nothing after it); none when the text is not JSON.
std::optional<PayloadValue> parseJson(const QString& text);

// A stored before/after text as a value: none for "", "-" or the JSON null;
// a JSON text holding an object is unwrapped at any depth; a text that is not
// JSON is itself the value.
std::optional<PayloadValue> decodePayload(const QString& text);
QString displayPayloadValue(const std::optional<PayloadValue>& value);
std::vector<PayloadRow> flattenPayloadMap(const PayloadValue& map, const QString& prefix = {});
std::vector<PayloadRow> payloadRows(const QString& payloadText);

// How a status badge is tinted.
enum class BadgeTone { success, error, warning };
BadgeTone statusTone(const QString& status);
// The badge text: the status label, "Unknown" for a blank status.
QString statusBadgeText(const QString& status);

// The information tiles of an entry's details, blank values left out.
std::vector<PayloadRow> infoTiles(const AuditLog& entry);

}  // namespace qpos::audit_presentation
