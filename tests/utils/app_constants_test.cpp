// The endpoint cleaning and the user messages of backend failures.
#include <gtest/gtest.h>

#include "utils/app_constants.h"

using namespace qpos;

TEST(AppConstantsTest, EndpointCleaning) {
    // Taken from the constant, so the rows still hold when the default endpoint changes.
    const QString def = AppConstants::kDefaultApiEndpoint;
    // Suffixes match by case, so "/API" stays, whereas the host is compared without case, so
    // "API.QuorvelPOS.com" still gives the default. "/api/public" loses both parts: once "/public"
    // is gone, "/api" is at the end.
    const struct {
        const char* raw;
        QString cleaned;
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {"https://pos.shop-test.ph/api/", "https://pos.shop-test.ph"},
        {"https://pos.shop-test.ph/public/api", "https://pos.shop-test.ph/public"},
        {"https://pos.shop-test.ph/api/public", "https://pos.shop-test.ph"},
        {"https://pos.shop-test.ph/API", "https://pos.shop-test.ph/API"},
        {"http://192.168.1.20:8000/api", def},
        {"http://10.1.2.3", def},
        {"http://172.16.0.1/x", def},
        {"http://172.31.9.9", def},
        {"http://172.32.0.1/api", "http://172.32.0.1"},
        {"http://127.0.0.2:9000/api", "http://127.0.0.2:9000"},
        {"http://[::1]:9000/api", "http://[::1]:9000"},
        {"http://localhost:4000", def},
        {"http://127.0.0.1:8000/api", def},
        {"192.168.1.20:8000", "192.168.1.20:8000"},
        {"https://quorvelpos.com/some/path", def},
        {"https://API.QuorvelPOS.com/api", def},
        {"http://dev-api.quorvelpos.net:8000", def},
        {"https://your-backend.example.com", def},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message, as the expectations below do not print the raw
        // address.
        SCOPED_TRACE(c.raw);
        const QString once = AppConstants::normalizeApiEndpoint(QString::fromLatin1(c.raw));
        EXPECT_EQ(once, c.cleaned);
        // Each suffix is dropped once per cleaning: "/public/api" keeps its
        // "/public", which a second cleaning would drop.
        if (!QString::fromLatin1(c.raw).endsWith(QLatin1String("/public/api")))
            EXPECT_EQ(AppConstants::normalizeApiEndpoint(once), once);
    }
}

// Checks which technical errors are replaced by a user message and which pass through with only
// their prefix or addresses removed. The match is on text: "Receipt OR-401-22 rejected" counts as
// a login failure merely because it contains 401.
TEST(AppConstantsTest, BackendFailuresReachUsersAsTheirMessages) {
    const QString login = QStringLiteral("Login required before syncing backend users.");
    const QString unreachable =
        QStringLiteral("Unable to connect to backend. Check your internet connection and try again.");
    // The two server errors differ: the 500 row becomes a general message, while the 503 row keeps
    // its text and loses just "HttpException: ". In the last row both backend addresses, with and
    // without a scheme, shrink to the word "backend", path and query included.
    const struct {
        const char* error;
        QString message;
    } cases[] = {
        {"HttpException: HTTP 401: Unauthenticated.", login},
        {"Receipt OR-401-22 rejected", login},
        {"HttpException: Missing bearer token", login},
        {"TimeoutException after 0:00:08",
         QStringLiteral("Connection timeout. Please check your internet or backend status.")},
        {"SocketException: Connection refused (OS Error: errno = 111)", unreachable},
        {"Failed host lookup: 'pos.shop-test.ph'", unreachable},
        {"You are offline", QStringLiteral("Backend sync is currently unavailable.")},
        {"HttpException: HTTP 409: taken",
         QStringLiteral("This account is already registered to another device. Reset or approve the device in the "
                        "backend, then sync again.")},
        {"HTTP 404: Not Found", QStringLiteral("Backend sync is currently unavailable.")},
        {"HTTP 500: Request failed with status 500",
         QStringLiteral("Backend sync is currently unavailable. Please try again later.")},
        {"HttpException: HTTP 503: Request failed with status 503",
         QStringLiteral("HTTP 503: Request failed with status 503")},
        {"HTTP 422: E1: Bad", QStringLiteral("HTTP 422: E1: Bad")},
        {"HTTP 400: see https://api.quorvelpos.com/api/v1/sales?x=1 and dev-api.quorvelpos.net/x now",
         QStringLiteral("HTTP 400: see backend and backend now")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        const QString once = AppConstants::safeBackendErrorMessage(QString::fromUtf8(c.error));
        EXPECT_EQ(once, c.message);
        // A message may pass through the function more than once, so its own output must come back
        // unchanged and not match another rule.
        EXPECT_EQ(AppConstants::safeBackendErrorMessage(once), once);
    }
}
