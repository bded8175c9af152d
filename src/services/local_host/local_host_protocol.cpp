/*
 * Turns the parts of a request into plain values and a reply into bytes, with no state but one
 * constant route table. On the way in, a body is read as an object, single values become text and
 * the session token is picked from two headers. On the way out, a reply starts with its success
 * member and is encoded once complete. The table only describes routes: the public check compares
 * its own literals, so a changed public path has to be changed in both.
 */
#include "services/local_host/local_host_protocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringDecoder>

#include "utils/app_error.h"
#include "utils/lenient.h"

namespace qpos::LocalHostProtocol {

const Ordered& routeList() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid; the language lets one thread build it while others wait.
    static const Ordered list = [] {
        const char* rows[][3] = {
            {"GET", "/kds/ping", "Host reachability check"},
            {"GET", "/local/ping", "Local host reachability check"},
            {"GET", "/local/auth/status", "Local host auth readiness"},
            {"POST", "/local/auth/login", "Host username/password or PIN validation"},
            {"POST", "/local/auth/heartbeat", "Keep active local host user session alive"},
            {"POST", "/local/auth/logout", "Release active local host user session"},
            {"GET", "/local/sessions/active", "List active or recent local host user sessions"},
            {"POST", "/local/sessions/force-logout", "Admin force logout for a stuck local host user session"},
            {"POST", "/local/devices/connect", "Register connected client device"},
            {"GET", "/local/devices", "List connected devices"},
            {"GET", "/local/catalog/bootstrap", "Read-only local product catalog bootstrap"},
            {"GET", "/local/products", "Read-only products list"},
            {"GET", "/local/categories", "Read-only categories list"},
            {"GET", "/local/brands", "Read-only brands list"},
            {"GET", "/local/media/product-image/{productId}", "Read-only product image file"},
            {"GET", "/local/media/product-variant-image/{productId}/{variantName}",
             "Read-only product variant image file"},
            {"GET", "/local/media/order-display-promotion/{mediaId}", "Read-only Order Display promotion media file"},
            {"GET", "/kds/orders", "Kitchen orders feed"},
            {"POST", "/kds/status", "Kitchen status update"},
            {"POST", "/local/transactions", "Submit local transaction to host"},
            {"GET", "/local/cashier-shifts", "Read cashier shift sessions"},
            {"POST", "/local/cashier-shifts", "Submit cashier shift session to host"},
            {"GET", "/local/routes", "Route map for local network diagnostics"},
        };
        Ordered out = Ordered::array();
        // Each inner pair starts with a string, so the JSON library makes an object of the three,
        // and ordered_json keeps them in the order written.
        for (const auto& r : rows) out.push_back(Ordered{{"method", r[0]}, {"path", r[1]}, {"purpose", r[2]}});
        return out;
    }();
    return list;
}

// The match is exact and case-sensitive: "/local/ping/" or a path with its query still attached is
// not public. The request gate also asks here when it picks a body limit, so adding a route
// changes that limit too.
bool isPublicRoute(const QString& method, const QString& path) {
    if (method == QLatin1String("GET"))
        return path == QLatin1String("/kds/ping") || path == QLatin1String("/local/ping") ||
               path == QLatin1String("/local/auth/status");
    if (method == QLatin1String("POST"))
        return path == QLatin1String("/local/auth/login") || path == QLatin1String("/local/auth/heartbeat") ||
               path == QLatin1String("/local/auth/logout") || path == QLatin1String("/local/devices/connect");
    return false;
}

QString requestSafe(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined: return QString(QLatin1String(""));
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        // A whole number in range as its digits; any other (1e300 too) as
        // its shortest exact text.
        const double d = value.toDouble();
        // The cast back keeps the short form to values the integer holds exactly: 12.0 gives "12",
        // while 2.5 goes on to the general format.
        if (const auto whole = wholeInt64Of(d); whole && static_cast<double>(*whole) == d)
            return QString::number(*whole);
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::String: return value.toString().trimmed();
    case QJsonValue::Array:
    case QJsonValue::Object: {
        const QJsonDocument doc = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
        return QString::fromUtf8(doc.toJson(QJsonDocument::Compact)).trimmed();
    }
    }
    return QString(QLatin1String(""));
}

QString sessionToken(const QByteArray& sessionHeader, const QByteArray& authorization) {
    const QString direct = QString::fromUtf8(sessionHeader).trimmed();
    if (!direct.isEmpty()) return direct;
    const QString auth = QString::fromUtf8(authorization);
    // The prefix is compared in lower case but the token is cut from the original text, so its own
    // letter case survives. Seven is the length of "bearer ": "BEARER aBc" gives "aBc".
    if (auth.toLower().startsWith(QLatin1String("bearer "))) return auth.mid(7).trimmed();
    return QString(QLatin1String(""));
}

QJsonObject readBody(const QByteArray& body) {
    // Stateless makes a character cut off at the end of the body an error, instead of the start of
    // a next piece.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Storing the result as a QString runs the decoding; hasError() has nothing to report before
    // that.
    const QString text = utf8.decode(body);
    if (utf8.hasError()) throw AppError::http(QStringLiteral("The request body is not UTF-8 text."), 400);
    if (text.trimmed().isEmpty()) return {};
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parse);
    if (parse.error == QJsonParseError::NoError) return doc.isObject() ? doc.object() : QJsonObject{};
    // Qt parses objects and arrays only: a lone value ("x", 123, null) is
    // JSON all the same and reads as the other non-objects do.
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + body + "]", &parse);
    // The size check keeps the added brackets from making bad input valid: 123 becomes [123] and
    // passes, but 1,2 becomes [1,2] with two elements and is refused.
    if (parse.error == QJsonParseError::NoError && wrapped.array().size() == 1) return {};
    throw AppError::http(QStringLiteral("The request body is not valid JSON."), 400);
}

Ordered reply(bool ok) { return Ordered{{"success", ok}}; }

// dump() throws when a string in the reply is not valid UTF-8, so routes must add UTF-8 text only.
QByteArray encode(const Ordered& reply) { return QByteArray::fromStdString(reply.dump()); }

}  // namespace qpos::LocalHostProtocol
