/*
 * Turns the raw texts of an audit entry into label and value rows for display. A payload goes
 * through decodePayload(), which parses it with the local JSON reader and unwraps objects stored
 * as text. payloadRows() then flattens a map into labelled rows, or shows another value as a
 * single row. displayPayloadValue() decodes texts once more, because a text inside a payload can
 * itself hold JSON.
 */
#include "viewmodels/audit_entry_presentation.h"

#include <QLocale>
#include <QRegularExpression>
#include "utils/shown_text.h"

namespace qpos::audit_presentation {

bool PayloadValue::operator==(const PayloadValue& o) const {
    // Members compare in stored order, so the same pairs in another order are unequal. Numbers
    // compare by their text, so 1 and 1.0 differ.
    return kind == o.kind && flag == o.flag && text == o.text && items == o.items && members == o.members;
}

QString auditLabel(const QString& code) {
    QString t = code.trimmed();
    if (t.isEmpty()) return {};
    t.replace(QLatin1Char('_'), QLatin1Char(' ')).replace(QLatin1Char('-'), QLatin1Char(' '));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QStringList words;
    // Skipping empty parts absorbs leading and repeated separators: "__void" gives "Void", and a
    // lone "-" gives an empty label.
    for (const QString& w : t.split(blanks, Qt::SkipEmptyParts)) {
        // Digits pass this test too. "X_READ_id" becomes "X Read Id": X is short and in capitals,
        // READ is too long, and id is not in capitals.
        if (w.size() <= 3 && w == w.toUpper())
            words << w;
        else
            words << w.left(1).toUpper() + w.mid(1).toLower();
    }
    return words.join(QLatin1Char(' '));
}

QString joinClean(const QStringList& parts) {
    QStringList kept;
    for (const QString& p : parts)
        if (!p.trimmed().isEmpty()) kept << p.trimmed();
    return kept.join(QStringLiteral(" - "));
}

namespace {

// A small recursive-descent reader; QJsonDocument would sort object members.
class JsonReader {
public:
    explicit JsonReader(const QString& s) : s_(s) {}

    // Blanks may follow the value, but other leftovers fail the whole parse, so "12 abc" is no
    // value rather than 12.
    std::optional<PayloadValue> document() {
        auto v = value();
        skip();
        if (!v || i_ != s_.size()) return std::nullopt;
        return v;
    }

private:
    void skip() {
        while (i_ < s_.size() && (s_[i_] == u' ' || s_[i_] == u'\t' || s_[i_] == u'\n' || s_[i_] == u'\r')) ++i_;
    }
    // Moves on only after a full match, so the caller can try the next word from the same place.
    // "trueX" matches "true" here and fails later on the leftover X.
    bool literal(const char* word) {
        const QString w = QString::fromLatin1(word);
        if (s_.mid(i_, w.size()) != w) return false;
        i_ += w.size();
        return true;
    }
    // Reads one value and leaves i_ just past it. The first character picks the branch, and what
    // fits no other branch is tried as a number. An empty result means a syntax error and is
    // passed up through every level, while a JSON null is a real value of kind null.
    std::optional<PayloadValue> value() {
        // Each nested value is a recursive call, so this bounds the stack: 200 nested lists parse,
        // 201 do not.
        if (++depth_ > 200) return std::nullopt;
        // Gives the level back on each return below, so depth_ counts nesting and not the number
        // of values read.
        struct Down {
            int& d;
            ~Down() { --d; }
        } down{depth_};
        skip();
        if (i_ >= s_.size()) return std::nullopt;
        PayloadValue v;
        const QChar c = s_[i_];
        if (c == u'{') {
            v.kind = PayloadValue::Kind::map;
            ++i_;
            skip();
            // The empty object is handled before the loop because the loop insists on a key. That
            // also makes a trailing comma, as in {"a":1,}, an error.
            if (i_ < s_.size() && s_[i_] == u'}') {
                ++i_;
                return v;
            }
            while (true) {
                skip();
                auto key = string();
                if (!key) return std::nullopt;
                skip();
                if (i_ >= s_.size() || s_[i_] != u':') return std::nullopt;
                ++i_;
                auto member = value();
                if (!member) return std::nullopt;
                // Appended without a search for the key, so duplicate keys are all kept, in their
                // order.
                v.members.emplace_back(*key, std::move(*member));
                skip();
                if (i_ < s_.size() && s_[i_] == u',') {
                    ++i_;
                    continue;
                }
                if (i_ < s_.size() && s_[i_] == u'}') {
                    ++i_;
                    return v;
                }
                return std::nullopt;
            }
        }
        if (c == u'[') {
            v.kind = PayloadValue::Kind::list;
            ++i_;
            skip();
            if (i_ < s_.size() && s_[i_] == u']') {
                ++i_;
                return v;
            }
            while (true) {
                auto item = value();
                if (!item) return std::nullopt;
                v.items.push_back(std::move(*item));
                skip();
                if (i_ < s_.size() && s_[i_] == u',') {
                    ++i_;
                    continue;
                }
                if (i_ < s_.size() && s_[i_] == u']') {
                    ++i_;
                    return v;
                }
                return std::nullopt;
            }
        }
        if (c == u'"') {
            auto t = string();
            if (!t) return std::nullopt;
            v.kind = PayloadValue::Kind::text;
            v.text = *t;
            return v;
        }
        if (literal("true")) {
            v.kind = PayloadValue::Kind::flag;
            v.flag = true;
            return v;
        }
        if (literal("false")) {
            v.kind = PayloadValue::Kind::flag;
            return v;
        }
        // v still has its default kind, which is null.
        if (literal("null")) return v;
        return number();
    }
    std::optional<PayloadValue> number() {
        static const QRegularExpression re(QStringLiteral("-?(0|[1-9][0-9]*)(\\.[0-9]+)?([eE][+-]?[0-9]+)?"));
        // Anchored at i_, since an ordinary search would skip ahead to a number further on. "01"
        // matches only its 0 and then fails on the leftover 1.
        const auto m = re.match(s_, i_, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
        if (!m.hasMatch() || m.capturedLength() == 0) return std::nullopt;
        i_ += m.capturedLength();
        PayloadValue v;
        v.kind = PayloadValue::Kind::number;
        // Groups 2 and 3 are the fraction and the exponent. With neither, the digits are kept as
        // written, so a long integer loses none by passing through a double.
        if (m.capturedLength(2) == 0 && m.capturedLength(3) == 0) {
            v.text = m.captured(0);
        } else {
            // A real number: its shortest exact text, with at least one decimal.
            QString t = QString::number(m.captured(0).toDouble(), 'g', QLocale::FloatingPointShortest);
            // 1500.00 shortens to "1500" and becomes "1500.0"; a result in exponent form is left
            // alone.
            if (!t.contains(QLatin1Char('.')) && !t.contains(QLatin1Char('e'))) t += QStringLiteral(".0");
            v.text = t;
        }
        return v;
    }
    // Reads a quoted text, for keys and values alike, and resolves its escapes. A raw control
    // character, an unknown escape or a missing closing quote fails it.
    std::optional<QString> string() {
        if (i_ >= s_.size() || s_[i_] != u'"') return std::nullopt;
        ++i_;
        QString out;
        while (i_ < s_.size()) {
            const QChar c = s_[i_++];
            if (c == u'"') return out;
            if (c.unicode() < 0x20) return std::nullopt;
            if (c != u'\\') {
                out += c;
                continue;
            }
            if (i_ >= s_.size()) return std::nullopt;
            const QChar e = s_[i_++];
            switch (e.unicode()) {
            case '"': out += u'"'; break;
            case '\\': out += u'\\'; break;
            case '/': out += u'/'; break;
            case 'b': out += u'\b'; break;
            case 'f': out += u'\f'; break;
            case 'n': out += u'\n'; break;
            case 'r': out += u'\r'; break;
            case 't': out += u'\t'; break;
            case 'u': {
                bool ok = false;
                const ushort code = s_.mid(i_, 4).toUShort(&ok, 16);
                if (!ok || s_.mid(i_, 4).size() != 4) return std::nullopt;
                // One escape is one UTF-16 unit. A character beyond U+FFFF comes as two escapes,
                // whose units form its surrogate pair once appended side by side.
                out += QChar(code);
                i_ += 4;
                break;
            }
            default: return std::nullopt;
            }
        }
        return std::nullopt;
    }

    // A reference, not a copy: the text must outlive the reader, as it does in parseJson().
    const QString& s_;
    qsizetype i_ = 0;
    int depth_ = 0;
};

}  // namespace

std::optional<PayloadValue> parseJson(const QString& text) { return JsonReader(text).document(); }

std::optional<PayloadValue> decodePayload(const QString& text) {
    QString t = text.trimmed();
    // Each round takes off one layer of quoting: a JSON text holding {"a":1} parses to text in the
    // first round and to a map in the second. After 32 rounds the result is none.
    for (int depth = 0; depth < 32; ++depth) {
        if (t.isEmpty() || t == QLatin1String("-")) return std::nullopt;
        auto parsed = parseJson(t);
        if (!parsed) {
            PayloadValue raw;
            raw.kind = PayloadValue::Kind::text;
            raw.text = t;
            return raw;
        }
        if (parsed->kind == PayloadValue::Kind::null) return std::nullopt;
        // Only a text that starts like an object is unwrapped here. Other texts are returned as
        // they are, and displayPayloadValue() decodes them when they are shown.
        if (parsed->kind == PayloadValue::Kind::text && parsed->text.trimmed().startsWith(QLatin1Char('{'))) {
            t = parsed->text.trimmed();
            continue;
        }
        return parsed;
    }
    return std::nullopt;
}

QString displayPayloadValue(const std::optional<PayloadValue>& value) {
    if (!value) return {};
    const PayloadValue& v = *value;
    switch (v.kind) {
    case PayloadValue::Kind::null: return {};
    case PayloadValue::Kind::flag: return v.flag ? QStringLiteral("Yes") : QStringLiteral("No");
    case PayloadValue::Kind::number: return v.text;
    case PayloadValue::Kind::list: {
        if (v.items.empty()) return QStringLiteral("0 item(s)");
        QStringList shown;
        // At most four items are shown and the rest are counted: six items end in ", +2 more". A
        // blank item among the first four is left out of the text.
        for (size_t i = 0; i < v.items.size() && i < 4; ++i) {
            const QString t = displayPayloadValue(v.items[i]);
            if (!t.trimmed().isEmpty()) shown << t;
        }
        QString out = shown.join(QStringLiteral(", "));
        if (v.items.size() >= 5) out += QStringLiteral(", +%1 more").arg(v.items.size() - 4);
        return out;
    }
    case PayloadValue::Kind::map: {
        QStringList shown;
        // Also cut after four, but without a count of the rest. A member with a blank value keeps
        // its label.
        for (size_t i = 0; i < v.members.size() && i < 4; ++i)
            shown << auditLabel(v.members[i].first) + QStringLiteral(": ") + displayPayloadValue(v.members[i].second);
        return shown.join(QStringLiteral(", "));
    }
    case PayloadValue::Kind::text: {
        const QString t = v.text.trimmed();
        // Decoding again lets a text "[1,2]" show as "1, 2" and a text "true" as "Yes". A plain
        // text decodes to itself, and the comparison below stops there; without it the recursion
        // would never end.
        const auto decoded = decodePayload(t);
        if (decoded && !(decoded->kind == PayloadValue::Kind::text && decoded->text == t))
            return displayPayloadValue(decoded);
        // The text was empty, "-" or "null", so it shows as blank.
        if (!decoded) return {};
        return t;
    }
    }
    return {};
}

// Nested maps become rows whose label is the path: {"item":{"unit_price":5}} gives "Item / Unit
// Price" with "5".
std::vector<PayloadRow> flattenPayloadMap(const PayloadValue& map, const QString& prefix) {
    std::vector<PayloadRow> rows;
    for (const auto& [rawKey, rawValue] : map.members) {
        const QString key = rawKey.trimmed();
        // A blank key drops the member together with everything below it.
        if (key.isEmpty()) continue;
        const QString label = prefix.isEmpty() ? auditLabel(key) : prefix + QStringLiteral(" / ") + auditLabel(key);
        std::optional<PayloadValue> value = rawValue;
        // Decoding comes before the map test, so an object stored as text is flattened like a real
        // one.
        if (rawValue.kind == PayloadValue::Kind::text) value = decodePayload(rawValue.text);
        if (value && value->kind == PayloadValue::Kind::map) {
            const auto inner = flattenPayloadMap(*value, label);
            rows.insert(rows.end(), inner.begin(), inner.end());
            continue;
        }
        const QString shown = displayPayloadValue(value);
        // Nulls and blank texts get no row, but an empty list does, as "0 item(s)".
        if (!shown.trimmed().isEmpty()) rows.emplace_back(label, shown);
    }
    return rows;
}

std::vector<PayloadRow> payloadRows(const QString& payloadText) {
    const auto decoded = decodePayload(payloadText);
    if (!decoded) return {};
    if (decoded->kind == PayloadValue::Kind::map) return flattenPayloadMap(*decoded);
    return {PayloadRow(QStringLiteral("Value"), displayPayloadValue(decoded))};
}

BadgeTone statusTone(const QString& status) {
    const QString s = status.trimmed().toLower();
    if (s == QLatin1String("success") || s == QLatin1String("completed") || s == QLatin1String("approved"))
        return BadgeTone::success;
    if (s == QLatin1String("failed") || s == QLatin1String("denied") || s == QLatin1String("error"))
        return BadgeTone::error;
    // Every other status lands here, a blank one included.
    return BadgeTone::warning;
}

QString statusBadgeText(const QString& status) {
    const QString label = auditLabel(status);
    // A status made only of separators, such as "-", also has an empty label.
    return label.isEmpty() ? QStringLiteral("Unknown") : label;
}

std::vector<PayloadRow> infoTiles(const AuditLog& e) {
    // The order here is the order of the tiles. joinClean() lets a user without a role show as the
    // name alone.
    const PayloadRow all[] = {
        {QStringLiteral("Audit ID"), e.auditId},
        {QStringLiteral("Timestamp"), shownTimestamp(e.createdAt)},
        {QStringLiteral("User"), joinClean({e.userName, e.role})},
        {QStringLiteral("Module"), auditLabel(e.module)},
        {QStringLiteral("Reference"), e.referenceNumber},
        {QStringLiteral("Status"), auditLabel(e.status)},
        {QStringLiteral("Reason"), e.reason},
        {QStringLiteral("Branch"), e.branchId},
        {QStringLiteral("Terminal"), e.terminalId},
        {QStringLiteral("Device"), e.deviceId},
    };
    std::vector<PayloadRow> out;
    for (const auto& tile : all)
        if (!tile.second.trimmed().isEmpty()) out.push_back(tile);
    return out;
}

}  // namespace qpos::audit_presentation
