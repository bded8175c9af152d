/*
 * Checks that failures from different sources end up as one AppError form, with a transport kind,
 * an HTTP status and a message. The sources are Qt's error codes, plain failure texts, exceptions,
 * and replies from real connections on the local host. A failure has either a transport kind or a
 * status here, and a text that fits neither keeps both unset. The real requests need a running
 * event loop, which fetchFailure supplies while it waits.
 */
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>
#include <stdexcept>

#include "utils/transport_error.h"

using namespace qpos;
using T = AppError::Transport;

namespace {

// Runs a GET to url and answers the failure the one classifier makes of it.
std::optional<AppError> fetchFailure(const QUrl& url) {
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    // A request that hangs is aborted after 5 s. The abort also emits finished, so the loop below
    // ends in that case too.
    request.setTransferTimeout(5000);
    // The manager is the reply's parent, so the reply must be declared after it and destroyed
    // first. In the other order the manager would delete the reply and the unique_ptr would delete
    // it again.
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished will not emit the signal again, and exec() would then wait
    // forever.
    if (!reply->isFinished()) loop.exec();
    // Without an HTTP response the status attribute is unset and reads as 0.
    return networkFailure(
        *reply, QStringLiteral("HTTP %1").arg(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()));
}

}  // namespace

TEST(TransportError, NetworkFailuresBecomeKindAndStatus) {
    struct Case {
        const char* name;
        QNetworkReply::NetworkError error;
        int status;
        bool fails;
        T transport;
        int expectedStatus;
    };
    // A status of 0 stands for no HTTP response. An abort by the transfer time-out arrives as
    // OperationCanceledError and so must count as a time-out. With a response, as for 404 or 500,
    // the transport stays None and the status tells the failure.
    const Case cases[] = {
        {"success", QNetworkReply::NoError, 200, false, T::None, 0},
        {"not found", QNetworkReply::ContentNotFoundError, 404, true, T::None, 404},
        {"server error", QNetworkReply::InternalServerError, 500, true, T::None, 500},
        {"time-out", QNetworkReply::TimeoutError, 0, true, T::Timeout, 0},
        {"transfer time-out", QNetworkReply::OperationCanceledError, 0, true, T::Timeout, 0},
        {"unknown host", QNetworkReply::HostNotFoundError, 0, true, T::HostLookup, 0},
        {"refused", QNetworkReply::ConnectionRefusedError, 0, true, T::ConnectionRefused, 0},
        {"closed", QNetworkReply::RemoteHostClosedError, 0, true, T::ConnectionClosed, 0},
        {"no network", QNetworkReply::TemporaryNetworkFailureError, 0, true, T::NetworkUnreachable, 0},
        {"handshake", QNetworkReply::SslHandshakeFailedError, 0, true, T::Socket, 0},
    };
    for (const auto& c : cases) {
        const auto failure = networkFailure(c.error, c.status, QStringLiteral("HTTP %1: body").arg(c.status));
        ASSERT_EQ(failure.has_value(), c.fails) << c.name;
        if (!failure) continue;
        EXPECT_EQ(failure->kind(), AppError::Kind::Http) << c.name;
        EXPECT_EQ(failure->transportFailure(), c.transport) << c.name;
        EXPECT_EQ(failure->httpStatus(), c.expectedStatus) << c.name;
        EXPECT_TRUE(failure->isClassified()) << c.name;
    }
    // Transport failures carry the system's own words; HTTP errors the caller's message.
    EXPECT_EQ(networkFailure(QNetworkReply::TimeoutError, 0, "x")->message(), TransportText::kTimeout);
    // The caller's "x" is dropped in favour of the fixed text here, while the 404 below keeps what
    // the caller passed.
    EXPECT_EQ(networkFailure(QNetworkReply::HostNotFoundError, 0, "x")->message(), TransportText::kUnreachable);
    EXPECT_EQ(networkFailure(QNetworkReply::ContentNotFoundError, 404, "HTTP 404: gone")->message(), "HTTP 404: gone");
}

TEST(TransportError, TextOnlyFailuresAreClassifiedInOnePlace) {
    struct Case {
        const char* text;
        T transport;
        int status;
    };
    // Several rows hold more than one clue. "SocketException: Connection closed" is Socket, not
    // ConnectionClosed, but "HttpException" does not hide the failed host lookup. A route that
    // "could not be found" yields 404 although no number is written in it.
    const Case cases[] = {
        {"HttpException: Failed host lookup: 'api'", T::HostLookup, 0},
        {"Connection refused", T::ConnectionRefused, 0},
        {"Connection timed out", T::Timeout, 0},
        {"SocketException: Connection closed", T::Socket, 0},
        {"Connection terminated during handshake", T::ConnectionClosed, 0},
        {"Network is unreachable", T::NetworkUnreachable, 0},
        {"Backend is not configured.", T::NotConfigured, 0},
        {"HTTP 404: Not Found", T::None, 404},
        {"The route api/x could not be found.", T::None, 404},
        {"Invalid username or password.", T::None, 0},
    };
    for (const auto& c : cases) {
        const AppError e = classifyFailureText(c.text);
        EXPECT_EQ(e.transportFailure(), c.transport) << c.text;
        EXPECT_EQ(e.httpStatus(), c.status) << c.text;
        // Classifying only adds to the error; the text itself must come through unchanged.
        EXPECT_EQ(e.message(), c.text);
    }
    // An error that already carries its status is not re-read from its words.
    const AppError server = classifyFailure(AppError::http("HTTP 500: timeout", 500));
    // The word "timeout" in the message would give Timeout if the text were read again.
    EXPECT_EQ(server.transportFailure(), T::None);
    EXPECT_EQ(server.httpStatus(), 500);
    // Any exception type is read; its kind stays.
    EXPECT_EQ(classifyFailure(std::runtime_error("connection refused")).transportFailure(), T::ConnectionRefused);
    EXPECT_EQ(classifyFailure(AppError::state("Timeout")).kind(), AppError::Kind::State);
}

TEST(TransportError, RealRepliesAreClassified) {
    // A port that nothing listens on any more.
    quint16 closedPort = 0;
    {
        // Listening without a port number lets the system choose a free one. The probe closes at
        // the end of this block, which leaves the port number without a listener for the request
        // below.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    const auto refused = fetchFailure(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort)));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->transportFailure(), T::ConnectionRefused);

    // A server that answers 404.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    // Server and client share this thread: the event loop inside fetchFailure also delivers these
    // signals, so no second thread is needed.
    QObject::connect(&server, &QTcpServer::newConnection, [&server] {
        QTcpSocket* socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            // The empty line ends the headers, and a length of 0 completes the reply without a
            // body. disconnectFromHost closes the connection only after the pending bytes are
            // written.
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
        });
    });
    const auto missing = fetchFailure(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(server.serverPort())));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->transportFailure(), T::None);
    EXPECT_EQ(missing->httpStatus(), 404);
    EXPECT_EQ(missing->message(), "HTTP 404");
}
