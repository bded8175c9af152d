/*
 * Checks the rules a local host and its terminals follow when they read typed addresses, settings
 * rows, tokens and JSON bodies, and when they keep login sessions and show certificates. Most of
 * the tests run a table of inputs through functions that keep no state. The session tests share a
 * book built on a fake clock, which they move forward themselves, so an eight-hour expiry takes no
 * time. Each of them starts with an empty book, and most log Ana in on device "dev-a" before they
 * try other devices, names and tokens on her session.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QRegularExpression>
#include <chrono>
#include <functional>

#include "models/store_settings.h"
#include "services/local_host/local_host_address.h"
#include "services/local_host/local_host_certificate.h"
#include "services/local_host/local_host_protocol.h"
#include "services/local_host/local_session_book.h"
#include "services/local_host_control.h"
#include "utils/app_error.h"
#include "utils/clock.h"
#include "utils/iso_time.h"

namespace qpos {
namespace {

using namespace std::chrono_literals;

// Spaces, scheme, path and port are all dropped. The path goes before the port is looked for: in
// "host.local/x:1" the ":1" belongs to the path. Blank input gives an empty host, not an error.
TEST(LocalHostAddressRules, TypedHostsReduceToTheBareHost) {
    const struct {
        const char* typed;
        const char* host;
    } cases[] = {
        {"192.168.1.25", "192.168.1.25"},
        {"  192.168.1.25  ", "192.168.1.25"},
        {"192.168.1.25:9000", "192.168.1.25"},
        {"http://192.168.1.25:9000/kds/ping", "192.168.1.25"},
        {"https://192.168.1.25/", "192.168.1.25"},
        {"host.local/x:1", "host.local"},
        {"", ""},
        {"   ", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocalHostAddress::normalizeHostInput(QString::fromUtf8(c.typed)), QString::fromUtf8(c.host))
            << c.typed;
}

// Two readers with one fallback: parsePortField takes what was typed, readPort a stored value that
// may be missing, a number or text.
TEST(LocalHostAddressRules, PortsFallBackTo8456) {
    EXPECT_EQ(LocalHostAddress::parsePortField(QStringLiteral(" 9000 ")), 9000);
    EXPECT_EQ(LocalHostAddress::parsePortField(QStringLiteral("abc")), 8456);
    EXPECT_EQ(LocalHostAddress::parsePortField(QString()), 8456);
    EXPECT_EQ(LocalHostAddress::readPort(QVariant(QStringLiteral("abc"))), 8456);
    EXPECT_EQ(LocalHostAddress::readPort(QVariant()), 8456);
    EXPECT_EQ(LocalHostAddress::readPort(QVariant(9000)), 9000);
    // The fraction is cut off, not rounded to 9001.
    EXPECT_EQ(LocalHostAddress::readPort(QVariant(9000.7)), 9000);
    EXPECT_EQ(LocalHostAddress::readPort(QVariant(QStringLiteral("9001"))), 9001);
}

TEST(LocalHostAddressRules, OnlyAJoinedTerminalIsAClient) {
    // A settings row as the database gives it, where a switch may be a number or text.
    auto row = [](const QVariant& mode, const QVariant& hostSwitch, const QVariant& ip, const QVariant& port) {
        return QVariantMap{{QStringLiteral("kds_connection_mode"), mode},
                           {QStringLiteral("kds_local_host_enabled"), hostSwitch},
                           {QStringLiteral("kds_host_ip"), ip},
                           {QStringLiteral("kds_port"), port}};
    };
    const QString net = QStringLiteral("local_network");
    const QString ip = QStringLiteral("192.168.1.25");
    // An unreadable port does not stop a terminal from joining; it takes 8456.
    EXPECT_EQ(LocalHostAddress::clientTarget(row(net, 0, ip, QStringLiteral("abc"))), (LocalHostTarget{ip, 8456}));
    EXPECT_EQ(LocalHostAddress::clientTarget(row(net, QStringLiteral("false"), ip, 9000)), (LocalHostTarget{ip, 9000}));
    EXPECT_FALSE(LocalHostAddress::clientTarget(row(net, 1, ip, 8456)));  // the host itself
    // The switch is read in any case, as text or as a number. When it is on, this device is the
    // host and has no target, even with an address in its row.
    EXPECT_FALSE(LocalHostAddress::clientTarget(row(net, QStringLiteral("TRUE"), ip, 8456)));
    EXPECT_FALSE(LocalHostAddress::clientTarget(row(QStringLiteral("backend"), 0, ip, 8456)));
    // The word "null" stored as text counts as no address, as blanks do.
    EXPECT_FALSE(LocalHostAddress::clientTarget(row(net, 0, QStringLiteral("null"), 8456)));
    EXPECT_FALSE(LocalHostAddress::clientTarget(row(net, 0, QStringLiteral("  "), 8456)));
}

TEST(LocalHostAddressRules, TheHostRunsOnlyWhenAllThreeSettingsAskForIt) {
    StoreSettings s;
    s.enableKitchenDisplay = true;
    s.kdsConnectionMode = QStringLiteral("local_network");
    s.kdsLocalHostEnabled = true;
    EXPECT_TRUE(localHostWanted(s));
    s.enableKitchenDisplay = false;
    EXPECT_FALSE(localHostWanted(s));
    // Turned on again first, so that the next refusal can only come from the connection mode.
    s.enableKitchenDisplay = true;
    s.kdsConnectionMode = QStringLiteral("backend");
    EXPECT_FALSE(localHostWanted(s));
}

// The session header wins unless it is blank: "  " with "Bearer xyz" gives "xyz". The word Bearer
// may be in any case but needs a space after it, so "Bearerxyz" is no token, and other schemes
// give none.
TEST(LocalHostProtocolRules, SessionTokensComeFromHeadersOnly) {
    const struct {
        const char* session;
        const char* authorization;
        const char* token;
    } cases[] = {
        {"abc", "Bearer other", "abc"}, {"  ", "Bearer xyz", "xyz"}, {"", "BEARER  xyz ", "xyz"},
        {"", "Bearerxyz", ""},          {"", "Basic xyz", ""},       {"", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocalHostProtocol::sessionToken(c.session, c.authorization), QString::fromUtf8(c.token))
            << c.session << "|" << c.authorization;
}

// Inputs found by fuzzing the routes that need no session: one rule for a
// body that is JSON but no object (an empty object) and one refusal, a 400
// with plain words, for everything that is not JSON.
TEST(LocalHostProtocolRules, BodiesTheRoutesReadOrRefuse) {
    for (const char* body : {"\"x\"", "123", "null", "true", " [ ] "})
        EXPECT_TRUE(LocalHostProtocol::readBody(body).isEmpty()) << body;
    // Broken in different ways: cut short, a value missing, text after the end, a bad escape, and
    // a byte that is not UTF-8.
    for (const char* body : {"not json", "{", "{\"a\":}", "\"x\" 1", "[1]]", "nul", "{\"\\u12\":1}", "\xff"}) {
        try {
            // Only the throw matters: reaching the next line means the body was accepted. An
            // exception of another type is not caught below and fails the test by itself.
            LocalHostProtocol::readBody(body);
            ADD_FAILURE() << body;
        } catch (const AppError& e) {
            EXPECT_EQ(e.httpStatus(), 400) << body;
            // The message is for the person at the terminal, so no exception's name may show in
            // it.
            EXPECT_FALSE(e.message().contains(QLatin1String("Exception"))) << body;
        }
    }
}

// Numbers no integer holds are read as their text, never cast.
TEST(LocalHostProtocolRules, NumbersOfAnySizeReadAsText) {
    // 9223372036854775808 is 2^63, one more than a signed 64-bit integer holds, so it is written
    // as a floating-point number with 17 digits. Its negative is the smallest such integer and is
    // written whole, as is 1e18.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {42, "42"},
        {-7, "-7"},
        {1.5, "1.5"},
        {1e300, "1.0000000000000001e+300"},
        {-1e300, "-1.0000000000000001e+300"},
        {9223372036854775808.0, "9.2233720368547758e+18"},
        {-9223372036854775808.0, "-9223372036854775808"},
        {1e18, "1000000000000000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocalHostProtocol::requestSafe(QJsonValue(c.value)), QString::fromLatin1(c.text)) << c.text;
}

TEST(LocalHostProtocolRules, BodiesAndValues) {
    // No body at all reads as an empty object, so a route that needs no fields can be called
    // without one.
    EXPECT_TRUE(LocalHostProtocol::readBody("").isEmpty());
    EXPECT_TRUE(LocalHostProtocol::readBody("[1,2]").isEmpty());
    EXPECT_EQ(LocalHostProtocol::readBody(R"({"a":1})").value(QStringLiteral("a")).toInt(), 1);
    EXPECT_ANY_THROW(LocalHostProtocol::readBody("not json"));
    EXPECT_ANY_THROW(LocalHostProtocol::readBody("{\"a\":\"\xff\"}"));
    EXPECT_EQ(LocalHostProtocol::requestSafe(QJsonValue(42)), QStringLiteral("42"));
    // A JSON null becomes an empty text, not the word "null".
    EXPECT_EQ(LocalHostProtocol::requestSafe(QJsonValue(QJsonValue::Null)), QString());
    EXPECT_EQ(LocalHostProtocol::requestSafe(QJsonValue(QStringLiteral("  Till 2 "))), QStringLiteral("Till 2"));
    // Pins the number of routes: adding or removing one has to change this line too.
    EXPECT_EQ(LocalHostProtocol::routeList().size(), 23u);
    EXPECT_EQ(LocalHostProtocol::encode(LocalHostProtocol::reply(true)), QByteArray(R"({"success":true})"));
}

class LocalSessionBookTest : public ::testing::Test {
protected:
    // Declared before the book, which is built on it.
    FakeClock clock;
    LocalSessionBook book{clock};

    // Logs Ana in on "dev-a". Called a second time, it is a new login on the same device and no
    // conflict.
    QString openOnA() {
        const auto opened = book.open(QStringLiteral("Ana"), QStringLiteral("u1"), QStringLiteral("cashier"),
                                      QStringLiteral("dev-a"), QStringLiteral("Till A"));
        EXPECT_FALSE(opened.conflict);
        return opened.token;
    }
};

// A login elsewhere is refused while the first session is live, and the eight hours count from
// when that session was last seen, not from its login.
TEST_F(LocalSessionBookTest, ALiveSessionOnAnotherDeviceRefusesTheLoginUntilItExpires) {
    const QString tokenA = openOnA();
    clock.advance(7h + 59min);
    const auto refused = book.open(QStringLiteral("ana"), QStringLiteral("u1"), QStringLiteral("cashier"),
                                   QStringLiteral("dev-b"), QStringLiteral("Till B"));
    EXPECT_TRUE(refused.conflict);
    EXPECT_EQ(refused.message,
              QStringLiteral("This account is already logged in on another device. Logged in on: Till A"));
    EXPECT_TRUE(book.authorize(QStringLiteral("dev-a"), tokenA));  // A is still live, and now seen again

    // The authorize above renewed the session at 7 h 59 min, so the limit now lies at 15 h 59 min.
    // This step reaches 16 h, one minute past it.
    clock.advance(8h + 1min);
    const auto accepted = book.open(QStringLiteral("ana"), QStringLiteral("u1"), QStringLiteral("cashier"),
                                    QStringLiteral("dev-b"), QStringLiteral("Till B"));
    EXPECT_FALSE(accepted.conflict);
    // The new login leaves nothing of the old session: neither its token nor its heartbeat works
    // again.
    EXPECT_FALSE(book.authorize(QStringLiteral("dev-a"), tokenA));
    EXPECT_FALSE(book.heartbeat(QStringLiteral("ana"), QStringLiteral("dev-a"), tokenA));
    EXPECT_TRUE(book.authorize(QStringLiteral("dev-b"), accepted.token));
}

TEST_F(LocalSessionBookTest, AnExpiredSessionStaysDead) {
    const QString token = openOnA();
    clock.advance(8h);
    EXPECT_TRUE(book.authorize(QStringLiteral("dev-a"), token));  // exactly 8 hours is not yet expired
    // The check above counted as a sign of life, so the eight hours start again there; one second
    // more than that ends the session.
    clock.advance(8h + 1s);
    EXPECT_FALSE(book.authorize(QStringLiteral("dev-a"), token));
    // A heartbeat must not bring an expired session back. It stays in the list, marked as expired.
    EXPECT_FALSE(book.heartbeat(QStringLiteral("Ana"), QStringLiteral("dev-a"), token));
    EXPECT_EQ(book.sessions().first().status, QStringLiteral("expired"));
}

TEST_F(LocalSessionBookTest, TokensAreFreshBase64UrlOf32Bytes) {
    // 32 bytes are 256 bits, and at 6 bits a character that takes 43 characters, with no "=" to
    // fill up the end.
    const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    QSet<QString> seen;
    for (int i = 0; i < 20; ++i) {
        const QString t = LocalSessionBook::newToken();
        EXPECT_TRUE(form.match(t).hasMatch()) << t.toStdString();
        seen.insert(t);
    }
    // A set drops repeats, so 20 entries mean that no two tokens were alike.
    EXPECT_EQ(seen.size(), 20);
}

TEST_F(LocalSessionBookTest, WrongTokensChangeNothing) {
    const QString token = openOnA();
    EXPECT_FALSE(book.heartbeat(QStringLiteral("ana"), QStringLiteral("dev-a"), QStringLiteral("wrong")));
    // A logout with a wrong token raises no error and leaves the session active.
    book.logout(QStringLiteral("ana"), QStringLiteral("dev-a"), QStringLiteral("wrong"));
    EXPECT_EQ(book.sessions().first().status, QStringLiteral("active"));
    // Names are compared without regard to case or spaces around them: "ANA " is the "Ana" who
    // logged in.
    EXPECT_TRUE(book.heartbeat(QStringLiteral("ANA "), QStringLiteral("dev-a"), token));
    EXPECT_FALSE(book.forceLogout(QStringLiteral("dev-other"), QStringLiteral("ana")));
    book.logout(QStringLiteral("ana"), QStringLiteral("dev-a"), token);
    EXPECT_EQ(book.sessions().first().status, QStringLiteral("logged_out"));
    EXPECT_FALSE(book.authorize(QStringLiteral("dev-a"), token));
    EXPECT_FALSE(book.heartbeat(QStringLiteral("ana"), QStringLiteral("dev-a"), token));
}

TEST_F(LocalSessionBookTest, ASecondLoginOnTheSameDeviceReplacesTheToken) {
    const QString first = openOnA();
    const QString second = openOnA();
    EXPECT_NE(first, second);
    EXPECT_FALSE(book.authorize(QStringLiteral("dev-a"), first));
    EXPECT_TRUE(book.authorize(QStringLiteral("dev-a"), second));
    // The second login takes the place of the first, so a device does not gather entries.
    EXPECT_EQ(book.sessions().size(), 1);
    const auto views = book.publicSessions();
    ASSERT_EQ(views.size(), 1u);
    // The list is made to be shown, so it must not carry the token that would let its reader act
    // as the user.
    EXPECT_FALSE(views[0].contains("session_token"));
    // The keys keep the order they were written in; sorted by name, "source" would come before
    // "username".
    EXPECT_EQ(views[0].begin().key(), "username");
    EXPECT_EQ(views[0]["source"], "Local Host");
}

TEST(LocalHostCertificateRules, FingerprintsAreShownAsTheirFirst16HexDigits) {
    // Sixteen digits in four groups, in capitals; the last four of the twenty are left out.
    EXPECT_EQ(LocalHostCertificate::shortFingerprint(QStringLiteral("3f2a9c01deadbeef0123")),
              QStringLiteral("3F2A 9C01 DEAD BEEF"));
    const auto pem = LocalHostCertificate::makeSelfSignedPem(QStringLiteral("Test"));
    ASSERT_TRUE(pem);
    const QString fp = LocalHostCertificate::fingerprint(QSslCertificate(pem->first, QSsl::Pem));
    // The full fingerprint is 64 hex digits, or 32 bytes. Pins have to use this one, as the short
    // form shows only the first 8 bytes.
    EXPECT_EQ(fp.size(), 64);
    // Two certificates made for the same name differ, so a certificate made anew no longer matches
    // a stored pin.
    EXPECT_NE(fp, LocalHostCertificate::fingerprint(
                      QSslCertificate(LocalHostCertificate::makeSelfSignedPem(QStringLiteral("Test"))->first)));
}


// Forcing a logout succeeds on sessions that have already ended too, and stamps them with the new
// time and status.
TEST_F(LocalSessionBookTest, AForcedLogoutMarksTheSessionWhateverItsStatus) {
    // Each case brings Ana's session to a status, then forces her out.
    struct Case {
        const char* before;
        std::function<void(LocalSessionBook&, const QString& token, FakeClock&)> reach;
    };
    const Case cases[] = {
        {"active", [](LocalSessionBook&, const QString&, FakeClock&) {}},
        {"logged_out",
         [](LocalSessionBook& b, const QString& token, FakeClock&) {
             b.logout(QStringLiteral("ana"), QStringLiteral("dev-a"), token);
         }},
        {"expired",
         [](LocalSessionBook& b, const QString&, FakeClock& c) {
             c.advance(8h + 1s);
             // The status changes when the book looks for stale sessions, not by time passing
             // alone, so the case calls for it.
             b.expireStale();
         }},
        {"force_logged_out",
         [](LocalSessionBook& b, const QString&, FakeClock&) {
             // An empty device id matches the user's session on whichever device it is.
             b.forceLogout(QString(), QStringLiteral("ana"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        // A clock and a book for each case, so that no status or time carries over from the one
        // before.
        FakeClock caseClock;
        LocalSessionBook caseBook{caseClock};
        const QString token = caseBook
                                  .open(QStringLiteral("Ana"), QStringLiteral("u1"), QStringLiteral("cashier"),
                                        QStringLiteral("dev-a"), QStringLiteral("Till A"))
                                  .token;
        c.reach(caseBook, token, caseClock);
        // Stops the test when a case did not reach its status, since the checks below would then
        // prove nothing about it.
        ASSERT_EQ(caseBook.sessions().first().status, QString::fromLatin1(c.before));
        // Sets the coming logout apart from the earlier one: a stamp left over from the case's own
        // logout would be a minute too old.
        caseClock.advance(1min);
        // Another device, or a user without a session, matches nothing.
        EXPECT_FALSE(caseBook.forceLogout(QStringLiteral("dev-b"), QStringLiteral("ana")));
        EXPECT_FALSE(caseBook.forceLogout(QString(), QStringLiteral("nobody")));
        EXPECT_EQ(caseBook.sessions().first().status, QString::fromLatin1(c.before));

        EXPECT_TRUE(caseBook.forceLogout(QStringLiteral(" dev-a "), QStringLiteral("ANA")));
        const LocalSession forced = caseBook.sessions().first();
        EXPECT_EQ(forced.status, QStringLiteral("force_logged_out"));
        EXPECT_EQ(forced.logoutAt, isoTimestamp(caseClock.nowDateTime()));
        // Both times are set together, so the session was last seen when it was forced out.
        EXPECT_EQ(forced.lastSeenAt, forced.logoutAt);
        // A live session ends at once: its token and its heartbeat are refused.
        EXPECT_FALSE(caseBook.authorize(QStringLiteral("dev-a"), token));
        EXPECT_FALSE(caseBook.heartbeat(QStringLiteral("ana"), QStringLiteral("dev-a"), token));
        // The public list must show the same status as the book itself.
        EXPECT_EQ(caseBook.publicSessions()[0]["status"], "force_logged_out");
    }
}

}  // namespace
}  // namespace qpos
