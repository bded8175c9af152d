/*
 * Answers HTTPS requests on the loopback address with whatever the test's handler returns, and
 * keeps a record of each request. The constructor does the whole setup: fallback handler,
 * certificate and its fingerprint, request callback, then listening. Requests pass through that
 * one callback, which appends to the list before it calls the handler. If no certificate could be
 * made, the port stays 0 and isListening() is false.
 */
#include "support/tls_local_host.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QSslCertificate>
#include <QSslKey>

#include "services/local_host/local_host_certificate.h"

namespace qpos::test {

QJsonObject TlsLocalHost::Request::json() const { return QJsonDocument::fromJson(body).object(); }

TlsLocalHost::TlsLocalHost() {
    handler_ = [](const Request&) { return Reply{404, R"({"success":false,"message":"Not found"})"}; };
    const auto pem = LocalHostCertificate::makeSelfSignedPem(QStringLiteral("Fake Local Host"));
    if (!pem) return;
    const QSslCertificate certificate(pem->first, QSsl::Pem);
    server_.sslSetup(certificate, QSslKey(pem->second, QSsl::Ec, QSsl::Pem, QSsl::PrivateKey));
    fingerprint_ = LocalHostCertificate::fingerprint(certificate);
    // No routes are registered, so requests for all paths end up in the missing handler.
    server_.setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
        // The recorded method has two values only: anything that is not a POST is noted as GET.
        Request r{request.method() == QHttpServerRequest::Method::Post ? QByteArray("POST") : QByteArray("GET"),
                  request.url().path(), request.body(), request.value("X-Quorvel-Device-Id"),
                  request.value("X-Quorvel-Local-Session")};
        requests_ << r;
        // The member is read at each request, so a handler set later with setHandler() answers the
        // requests that follow.
        const Reply reply = handler_(r);
        responder.write(reply.body, "application/json; charset=utf-8",
                        static_cast<QHttpServerResponder::StatusCode>(reply.status));
    });
    // Port 0 lets the system pick a free port, which keeps parallel test runs from colliding.
    port_ = server_.listen(QHostAddress(QHostAddress::LocalHost), 0);
}

}  // namespace qpos::test
