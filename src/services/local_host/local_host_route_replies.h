#pragma once

// The replies the local host's data routes write (local_host_data_routes.cpp
// and local_host_sale_routes.cpp): a failure's body, a reply of a status and
// body, and a list of records.

#include <QList>
#include <QString>
#include <QVariantMap>
#include <string>

#include "services/local_host/local_host_data_routes.h"
#include "services/local_host/local_host_protocol.h"
#include "utils/compact_json.h"

namespace qpos::local_host_replies {

inline std::string s(const QString& text) { return text.toStdString(); }

inline LocalHostProtocol::Ordered failure(const QString& message) {
    LocalHostProtocol::Ordered o = LocalHostProtocol::reply(false);
    o["message"] = s(message);
    return o;
}

inline LocalHostRouteReply json(int status, LocalHostProtocol::Ordered body) {
    LocalHostRouteReply r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

// {"success":true,"<key>":[records]}, written straight from the records as
// Qt writes them: these lists and the kitchen feed are asked for often.
inline LocalHostRouteReply recordsReply(const char* key, const QList<QVariantMap>& records) {
    LocalHostRouteReply r;
    r.json.reserve(16 * 1024);
    r.json += "{\"success\":true,\"";
    r.json += key;
    r.json += "\":[";
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (i) r.json += ',';
        appendCompactJson(r.json, records.at(i));
    }
    r.json += "]}";
    return r;
}

}  // namespace qpos::local_host_replies
