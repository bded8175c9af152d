/*
 * Checks the settings rules for backend and sync, kitchen display, sessions, promotions and
 * account actions. Several tests follow one round trip: stored settings become a SettingsForm
 * through fromSettings, rule functions read or change the form, and commonSaveRecord or
 * snapshotRecord turns it back into a record. Stored and shown values may differ on that way, so
 * both ends are compared. Functions that depend on time are given it as an argument, which lets
 * the tests use fixed dates.
 */
#include <gtest/gtest.h>

#include <QDateTime>

#include "utils/app_constants.h"
#include "utils/iso_time.h"
#include "viewmodels/settings_actions_rules.h"
#include "viewmodels/settings_form.h"
#include "viewmodels/settings_kitchen_rules.h"
#include "viewmodels/settings_promotion_rules.h"
#include "viewmodels/settings_sessions_rules.h"
#include "viewmodels/settings_sync_rules.h"

using namespace qpos;
namespace sf = settings_form;
namespace ssync = settings_sync;
namespace sk = settings_kitchen;
namespace ss = settings_sessions;
namespace sp = settings_promotions;
namespace sa = settings_actions;

namespace {

// Sets only what the ordering and editing tests need; the other fields keep their defaults. The
// path is derived from the id, so different ids never share a file.
OrderDisplayMediaItem media(const char* id, int sortOrder, const char* type = "image") {
    OrderDisplayMediaItem m;
    m.id = QString::fromLatin1(id);
    m.filePath = QStringLiteral("/media/") + m.id;
    m.mediaType = QString::fromLatin1(type);
    m.sortOrder = sortOrder;
    return m;
}

// Writes each item as id@sortOrder, for example "b@1", so one comparison checks the sequence and
// the numbering together.
QStringList ids(const sp::Media& list) {
    QStringList out;
    for (const auto& m : list) out << m.id + QLatin1Char('@') + QString::number(m.sortOrder);
    return out;
}

}  // namespace

// ---- backend and sync ---------------------------------------------------------

TEST(SettingsSyncRules, TheFormReadsTheBackendModeAndShowsItsEndpoint) {
    // Taken from the rules themselves, so the expected values follow if these addresses change.
    const QString cloud = ssync::cloudEndpoint();
    const QString dev = ssync::localDevelopmentEndpoint();
    struct Case {
        // The last value is the endpoint written on saving. It can differ from the one shown:
        // local mode shows the development address but stores the default one.
        QString mode, endpoint, expectedMode, expectedEndpoint, saved;
    } cases[] = {
        {QStringLiteral(" LIVE"), QStringLiteral("https://shop.example.ph/api"), "live", cloud,
         AppConstants::kDefaultApiEndpoint},
        {"", "", "live", cloud, AppConstants::kDefaultApiEndpoint},
        {"", QStringLiteral("https://pos.mystore.ph/"), "custom", "https://pos.mystore.ph/", "https://pos.mystore.ph"},
        {"custom", "  ", "custom", cloud, AppConstants::kDefaultApiEndpoint},
        {"local", "", "local", dev, AppConstants::kDefaultApiEndpoint},
        {"", dev, "local", dev, AppConstants::kDefaultApiEndpoint},
        {"", AppConstants::kDefaultApiEndpoint, "live", cloud, AppConstants::kDefaultApiEndpoint},
        {"weird", "https://pos.mystore.ph/api", "custom", "https://pos.mystore.ph/api", "https://pos.mystore.ph"},
    };
    for (const Case& c : cases) {
        // A mode is trimmed and lower-cased. When it is blank the endpoint decides: the store's
        // own address means custom, the development address local, and an empty or default one
        // live. The unknown mode "weird" with an own address also ends as custom. Custom without
        // an address keeps its mode but shows the cloud endpoint.
        StoreSettings stored;
        stored.backendMode = c.mode;
        stored.apiEndpoint = c.endpoint;
        const sf::SettingsForm form = sf::SettingsForm::fromSettings(stored);
        EXPECT_EQ(form.backendMode, c.expectedMode) << c.mode.toStdString() << "|" << c.endpoint.toStdString();
        EXPECT_EQ(form.apiEndpoint, c.expectedEndpoint) << c.endpoint.toStdString();
        // Nothing is edited between reading and saving, so any difference comes from the clean-up
        // alone: a trailing slash or "/api" is dropped from the stored address.
        const StoreSettings saved = sf::commonSaveRecord(stored, form, QStringLiteral("cashier"));
        EXPECT_EQ(saved.apiEndpoint, c.saved) << c.endpoint.toStdString();
        EXPECT_EQ(saved.backendMode, c.expectedMode);
    }
}

TEST(SettingsSyncRules, ANoteSaysWhenTheStoredBackendAddressIsReplaced) {
    const struct {
        const char* endpoint;
        bool replaced;
    } cases[] = {
        {"http://127.0.0.1:8000/api", true},
        {" http://localhost:4000 ", true},
        {"http://192.168.1.10:8000/api", true},
        {"http://172.20.0.5", true},
        {"http://127.0.0.2:9000/api", false},
        {"http://[::1]:9000", false},
        {"https://pos.shop-test.ph/api", false},
        {"https://api.quorvelpos.com/api", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.endpoint);
        const QString raw = QString::fromLatin1(c.endpoint);
        const QString note = ssync::replacedEndpointNote(raw);
        EXPECT_EQ(!note.isEmpty(), c.replaced);
        // The note matches what the client does with the address.
        const QString cleaned = AppConstants::normalizeApiEndpoint(raw);
        // Only the replaced rows are tied to the default endpoint; the others are checked for the
        // missing note alone.
        if (c.replaced) EXPECT_EQ(cleaned, AppConstants::kDefaultApiEndpoint);
        // The note must quote the address as the user knows it, without the surrounding spaces.
        if (c.replaced) EXPECT_TRUE(note.contains(raw.trimmed())) << note.toStdString();
    }
}

TEST(SettingsSyncRules, StatusCardFollowsTheFirstMatchingState) {
    struct Case {
        // The syncing flag outranks the text, so "Offline" still shows as Syncing in the first
        // row. A login problem in turn outranks the online flag, because "Online - login required"
        // also contains the word for a working connection.
        bool syncing, online;
        const char* text;
        const char* label;
        StatusTone tone;
    } cases[] = {
        {true, false, "Offline", "Syncing", StatusTone::primary},
        {false, false, "Syncing sales", "Syncing", StatusTone::primary},
        {false, true, "Online - login required", "Login Required", StatusTone::warning},
        {false, true, "Token expired", "Login Required", StatusTone::warning},
        {false, false, "Unauthorized", "Login Required", StatusTone::warning},
        {false, true, "Online", "Connected", StatusTone::success},
        {false, true, "Synced", "Connected", StatusTone::success},
        {false, false, "Standalone Mode", "Standalone", StatusTone::neutral},
        {false, false, "No API endpoint set", "Offline", StatusTone::warning},
        {false, false, "Connection refused", "Offline", StatusTone::warning},
    };
    for (const Case& c : cases) {
        const ssync::SyncStatusView view = ssync::syncStatus(c.syncing, c.online, QString::fromLatin1(c.text));
        EXPECT_EQ(view.label, c.label) << c.text;
        EXPECT_EQ(view.tone, c.tone) << c.text;
    }
}

// Success needs both the online flag and a clean text. "Synced" while offline is reported as
// stale, and so is "Push failed" while online.
TEST(SettingsSyncRules, RefreshAccessReportsAStaleAccessUnlessOnlineAndClean) {
    struct Case {
        const char* text;
        bool online;
        bool error;
    } cases[] = {
        {"Synced", true, false},
        {"Online", true, false},
        {"Synced", false, true},
        {"No API endpoint set", false, true},
        {"Unable to sync account. Using last saved access.", true, true},
        {"Push failed", true, true},
        {"Online - login required", true, true},
    };
    for (const Case& c : cases) {
        const auto o = ssync::refreshAccessOutcome(QString::fromLatin1(c.text), c.online);
        EXPECT_EQ(o.isError, c.error) << c.text;
        EXPECT_EQ(o.message, c.error ? ssync::kAccessStale : ssync::kAccessUpdated) << c.text;
    }
}

TEST(SettingsSyncRules, SalesSyncControlsFollowBackendSyncAndAutoSync) {
    struct Case {
        // The first two values go in, the last two are expected. The auto-sync switch can be used
        // whenever backend sync is on, but the interval and the triggers need auto-sync as well.
        bool backend, autoSync, switchOn, rest;
    } cases[] = {{false, true, false, false},
                 {false, false, false, false},
                 {true, false, true, false},
                 {true, true, true, true}};
    for (const Case& c : cases) {
        const auto controls = ssync::salesSyncControls(c.backend, c.autoSync);
        EXPECT_EQ(controls.autoSyncEnabled, c.switchOn);
        EXPECT_EQ(controls.intervalEnabled, c.rest);
        EXPECT_EQ(controls.triggersEnabled, c.rest);
        // Comparing the two booleans checks both directions: the offline wording must appear
        // without backend sync and must be absent with it.
        EXPECT_EQ(controls.autoSyncSubtitle.startsWith(QStringLiteral("Offline Only is active.")), !c.backend);
    }
}

TEST(SettingsSyncRules, IntervalTakesOneTo1440Minutes) {
    // Both ends are tried from outside: 0 and 1441 fail, while 1 and 1440, a full day, pass.
    // Fractions, words and an empty text are refused, but spaces around a number are allowed.
    for (const char* bad : {"0", "1441", "ten", "", "-5", "2.5"})
        EXPECT_EQ(ssync::intervalError(QString::fromLatin1(bad)), ssync::kIntervalError) << bad;
    for (const char* good : {"1", "1440", " 15 "})
        EXPECT_FALSE(ssync::intervalError(QString::fromLatin1(good))) << good;
    sf::SettingsForm form;
    form.syncIntervalMinutes = QStringLiteral("0");
    // Only the fields named in the list are checked. The same form passes below with an empty
    // list, although its interval is still 0.
    const auto errors = sf::validate(form, {sf::Field::syncInterval});
    // Has to hold before first() is used, which needs a list with at least one element.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.first().second, "Use 1 to 1440 minutes.");
    EXPECT_TRUE(sf::validate(form, {}).isEmpty());
}

TEST(SettingsSyncRules, LastSyncReadsAsMonthDayAndTime) {
    EXPECT_EQ(ssync::lastSyncLine(QDateTime(QDate(2025, 12, 13), QTime(21, 5))), "Last sync: Dec 13, 9:05 PM");
    // A default-constructed QDateTime is invalid and gives an empty line instead of a made-up
    // date.
    EXPECT_EQ(ssync::lastSyncLine(QDateTime()), "");
}

// ---- kitchen display -------------------------------------------------------------

TEST(SettingsKitchenRules, TheSectionShowsWhatTheModeAndHostAskFor) {
    // The parts depend on each other: no options without the display, and no network part unless
    // the mode is local_network. Within that part the device shows either the host box or the
    // field for the host's address, never both.
    struct Case {
        bool display;
        const char* mode;
        bool host;
        bool options, network, hostBox, address;
    } cases[] = {
        {false, "local_network", true, false, false, false, false},
        {true, "backend", true, true, false, false, false},
        {true, "local_network", true, true, true, true, false},
        {true, "local_network", false, true, true, false, true},
    };
    for (const Case& c : cases) {
        sf::SettingsForm form;
        form.enableKitchenDisplay = c.display;
        form.kdsConnectionMode = QString::fromLatin1(c.mode);
        form.kdsLocalHostEnabled = c.host;
        const sk::Layout l = sk::layoutFor(form);
        EXPECT_EQ(l.options, c.options);
        EXPECT_EQ(l.localNetwork, c.network);
        EXPECT_EQ(l.hostBox, c.hostBox);
        EXPECT_EQ(l.hostAddress, c.address);
    }
    EXPECT_EQ(sk::hostIpLine(""), "Host IP: Detect after saving");
    EXPECT_EQ(sk::hostIpLine("192.168.1.5"), "Host IP: 192.168.1.5");
    // A blank port is shown as 8456, the same number the connection test falls back to.
    EXPECT_EQ(sk::portLine(" "), "Port: 8456");
    EXPECT_EQ(sk::portLine("9000"), "Port: 9000");
}

// The two checks treat words differently. Seconds must be a number above 0, while a port is
// refused only when it is a number outside 1 to 65535; "" and "abc" pass.
TEST(SettingsKitchenRules, ReadySecondsAndPortChecks) {
    for (const char* bad : {"0", "-5", "soon", ""})
        EXPECT_EQ(sk::readySecondsError(QString::fromLatin1(bad)), sk::kSecondsError) << bad;
    for (const char* good : {"1", "300"}) EXPECT_FALSE(sk::readySecondsError(QString::fromLatin1(good))) << good;
    for (const char* bad : {"0", "65536", "-1", "99999"})
        EXPECT_EQ(sk::portError(QString::fromLatin1(bad)), sk::kPortError) << bad;
    for (const char* good : {"1", "8456", "65535", "", "abc"})
        EXPECT_FALSE(sk::portError(QString::fromLatin1(good))) << good;
    sf::SettingsForm form;
    form.kdsReadyAutoCompleteSeconds = QStringLiteral("-5");
    form.kdsPort = QStringLiteral("70000");
    // The messages are read by position below: the seconds first, then the port, as in this list.
    const auto errors = sf::validate(form, {sf::Field::kdsReadySeconds, sf::Field::kdsPort});
    ASSERT_EQ(errors.size(), 2);
    EXPECT_EQ(errors[0].second, "Enter a valid number of seconds");
    EXPECT_EQ(errors[1].second, "Use a port from 1 to 65535.");
}

TEST(SettingsKitchenRules, TheConnectionTestNeedsAnAddressAndAUsablePort) {
    // An empty refusal means the test may run. The port is filled in either way: "abc" quietly
    // becomes 8456, and 70000 gives 8456 together with a refusal.
    struct Case {
        const char* host;
        const char* port;
        const char* refusal;
        int usedPort;
    } cases[] = {
        {"", "8456", "Enter the Host Device IP first.", 8456},
        {"  ", "9000", "Enter the Host Device IP first.", 9000},
        {"192.168.1.5", "abc", "", 8456},
        {" 192.168.1.5 ", "9000", "", 9000},
        {"192.168.1.5", "70000", "Use a port from 1 to 65535.", 8456},
    };
    for (const Case& c : cases) {
        const sk::TestPlan p = sk::testPlan(QString::fromLatin1(c.host), QString::fromLatin1(c.port));
        EXPECT_EQ(p.refusal, c.refusal) << c.host << c.port;
        EXPECT_EQ(p.port, c.usedPort) << c.port;
        // The host is compared only where a connection would be made, and it must have lost its
        // surrounding spaces.
        if (p.refusal.isEmpty()) EXPECT_EQ(p.host, "192.168.1.5");
    }
}

// With the kitchen display off a save stores no local network host.
TEST(SettingsKitchenRules, ADisplayThatIsOffSavesNoHost) {
    // Restaurant features are on, so the switched-off display is what clears the values below.
    StoreSettings stored;
    stored.enableRestaurantFeatures = true;
    sf::SettingsForm form = sf::SettingsForm::fromSettings(stored);
    form.enableKitchenDisplay = false;
    // The form is filled with a complete local network setup first. The cleared values in the
    // record therefore come from the save and not from defaults.
    form.kdsConnectionMode = QStringLiteral("local_network");
    form.kdsHostIp = QStringLiteral("10.0.0.4");
    form.kdsLocalHostEnabled = true;
    const StoreSettings saved = sf::commonSaveRecord(stored, form, QStringLiteral("owner"));
    EXPECT_EQ(saved.kdsConnectionMode, "backend");
    EXPECT_EQ(saved.kdsHostIp, "");
    EXPECT_FALSE(saved.kdsLocalHostEnabled);
}

// ---- active sessions -------------------------------------------------------------

TEST(SettingsSessionsRules, DisplayStatusAgesWithTheLastHeartbeat) {
    // A fixed noon keeps the limits exact: below 5 minutes a session is online, from 5 to below 60
    // minutes idle, and from 60 minutes offline.
    const QDateTime now(QDate(2025, 2, 3), QTime(12, 0));
    struct Case {
        const char* status;
        qint64 secondsAgo;  // negative: in the future
        const char* shown;
        const char* label;
        // Forcing a logout is offered only while the shown status is active or idle.
        bool force;
        StatusTone tone;
    } cases[] = {
        {"active", 4 * 60 + 59, "active", "Online", true, StatusTone::success},
        {"active", 5 * 60, "idle", "Idle", true, StatusTone::pending},
        {"active", 59 * 60, "idle", "Idle", true, StatusTone::pending},
        {"active", 60 * 60, "offline", "Offline", false, StatusTone::neutral},
        {"", 30, "active", "Online", true, StatusTone::success},
        {"active", -600, "active", "Online", true, StatusTone::success},
        {"logged_out", 10, "logged_out", "Logged Out", false, StatusTone::neutral},
        {"force_logged_out", 10, "force_logged_out", "Force Logged Out", false, StatusTone::warning},
        {"expired", 10, "expired", "Expired", false, StatusTone::error},
        {"paused", 10, "paused", "paused", false, StatusTone::primary},
    };
    for (const Case& c : cases) {
        ss::SessionRow r;
        r.status = QString::fromLatin1(c.status);
        // The age is subtracted from now: 300 seconds give 11:55, and -600 gives 12:10. A
        // heartbeat ahead of this clock still counts as online.
        r.lastSeenAt = isoTimestamp(now.addSecs(-c.secondsAgo));
        // Only an active or blank status ages. One that has already ended, such as "logged_out",
        // is returned as it is, however recent the heartbeat.
        const QString shown = ss::displayStatus(r, now);
        EXPECT_EQ(shown, c.shown) << c.status << " " << c.secondsAgo;
        // The chip is made from the shown status, not the stored one. A status without a label of
        // its own, such as "paused", appears as its raw text.
        EXPECT_EQ(ss::statusChip(shown).label, c.label);
        EXPECT_EQ(ss::statusChip(shown).tone, c.tone) << c.status;
        EXPECT_EQ(ss::mayForceLogout(shown), c.force);
    }
    // A heartbeat that cannot be read as a time makes the session expired, so it is not taken for
    // an online one.
    ss::SessionRow unreadable;
    unreadable.lastSeenAt = QStringLiteral("yesterday");
    EXPECT_EQ(ss::displayStatus(unreadable, now), "expired");
    EXPECT_EQ(ss::statusChip("").label, "Unknown");
}

TEST(SettingsSessionsRules, TileTextsAndDates) {
    EXPECT_EQ(ss::tileUserName(""), "Unknown user");
    EXPECT_EQ(ss::tileUserName("ana"), "ana");
    // The session list writes dates like the sync line, in 12-hour time: 21:05 becomes 9:05 PM.
    EXPECT_EQ(ss::formatSessionDate("2025-12-13T21:05:00.000"), "Dec 13, 9:05 PM");
    EXPECT_EQ(ss::formatSessionDate(""), "N/A");
    EXPECT_EQ(ss::confirmText("", "Till 2"),
              "This will clear the session lock for  on Till 2. If this cashier has an active shift, the shift will "
              "not be closed or deleted.");
    EXPECT_EQ(ss::clearedMessage("ana"), "ana session lock cleared.");
    // The number 3 in the array is no session object and is skipped, so one row remains and the
    // bad entry does not spoil the list.
    const auto rows = ss::rowsOf(LocalHostProtocol::Ordered::parse(
        R"([{"username":"ana","device_id":"","device_name":"POS Device","status":"active"}, 3])"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].deviceName, "POS Device");
    // An empty device id is kept as it is and gets no substitute text.
    EXPECT_TRUE(rows[0].deviceId.isEmpty());
}

TEST(SettingsSessionsRules, WhereTheListShows) {
    // The display category needs all its conditions, and each refusal below changes just one of
    // them. The devices category asks only for the mode and the last flag.
    EXPECT_TRUE(ss::shownInDisplayCategory(true, true, "local_network", true));
    EXPECT_FALSE(ss::shownInDisplayCategory(false, true, "local_network", true));
    EXPECT_FALSE(ss::shownInDisplayCategory(true, false, "local_network", true));
    EXPECT_FALSE(ss::shownInDisplayCategory(true, true, "backend", true));
    EXPECT_TRUE(ss::shownInDevicesCategory("local_network", true));
    EXPECT_FALSE(ss::shownInDevicesCategory("backend", true));
    EXPECT_FALSE(ss::shownInDevicesCategory("local_network", false));
}

// ---- order display promotions -----------------------------------------------------

TEST(SettingsPromotionRules, LayoutAndFitChanges) {
    // The functions that change the form return true only when something really changed, so
    // repeating a choice gives false.
    sf::SettingsForm form;
    // On a new form, switching promotions on also picks a layout that shows media, here "auto"
    // with the "contain" fit.
    EXPECT_TRUE(sp::setPromotionsEnabled(form, true));
    EXPECT_EQ(form.orderDisplayLayoutMode, "auto");
    EXPECT_EQ(form.orderDisplayMediaFitMode, "contain");
    EXPECT_FALSE(sp::setPromotionsEnabled(form, true));
    // Choosing a layout also sets the fit mode: the full-screen layout brings "cover", and going
    // to "split" returns it to "contain".
    EXPECT_TRUE(sp::chooseLayout(form, "fullscreen_ticker"));
    EXPECT_EQ(form.orderDisplayMediaFitMode, "cover");
    EXPECT_FALSE(sp::chooseLayout(form, "fullscreen_ticker"));
    EXPECT_TRUE(sp::chooseLayout(form, "split"));
    EXPECT_EQ(form.orderDisplayMediaFitMode, "contain");
    EXPECT_TRUE(sp::chooseFitMode(form, "fill"));
    // A blank choice is stored as "contain". It counts as a change here because the mode was
    // "fill" before.
    EXPECT_TRUE(sp::chooseFitMode(form, ""));
    EXPECT_EQ(form.orderDisplayMediaFitMode, "contain");
    // Promotions turned on over a layout that shows media keep it.
    sf::SettingsForm split;
    split.orderDisplayLayoutMode = QStringLiteral("split");
    split.orderDisplayMediaFitMode = QStringLiteral("cover");
    sp::setPromotionsEnabled(split, true);
    EXPECT_EQ(split.orderDisplayLayoutMode, "split");
    EXPECT_EQ(split.orderDisplayMediaFitMode, "cover");
    EXPECT_FALSE(sp::fitModeEnabled("orders_only"));
    EXPECT_TRUE(sp::fitModeEnabled("auto"));
    // An unknown layout gets the guide of the plain order list, so the screen has a text to show
    // in any case.
    EXPECT_EQ(sp::layoutGuide("unknown").title, "Orders Only");
    EXPECT_EQ(sp::layoutGuide("split").title, "Split View: Orders + Promotion");
}

TEST(SettingsPromotionRules, PickedFilesJoinInOrder) {
    // Both picks below use this one time, so only the number behind the underscore keeps the ids
    // apart.
    const LocalTimestamp t = LocalTimestamp::fromMicrosSinceEpoch(1718000000123456);
    // The entry with a blank path is dropped and uses up no number, so the video gets _1 and the
    // last image _2.
    const sp::Media added =
        sp::appendAdded({}, {{"/m/a.jpg", "image"}, {" ", "image"}, {"/m/b.mp4", "video"}, {"/m/c.png", "image"}}, t);
    ASSERT_EQ(added.size(), 3);
    const QStringList suffixes = {"_0", "_1", "_2"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(added[i].id, QStringLiteral("1718000000123456") + suffixes[i]);
        EXPECT_EQ(added[i].sortOrder, i);
        EXPECT_TRUE(added[i].isActive);
        // Images get a video behaviour as well, so the field is never left empty on a new item.
        EXPECT_EQ(added[i].videoBehavior, "play_once_next");
        EXPECT_EQ(added[i].createdAt, t.toIso());
    }
    // An image is given 5 seconds to start with and a video 15.
    EXPECT_EQ(added[0].durationSeconds, 5);
    EXPECT_EQ(added[1].durationSeconds, 15);
    EXPECT_EQ(added[1].mediaType, "video");
    // A second pick continues the numbering.
    const sp::Media more = sp::appendAdded(added, {{"/m/d.jpg", "image"}}, t);
    EXPECT_EQ(more.last().id, "1718000000123456_3");
}

TEST(SettingsPromotionRules, OrderStaysWithoutGaps) {
    // b and c share the number 7. A tie keeps the order of the list, so b comes before c after
    // renumbering.
    sp::Media list = {media("a", 3), media("b", 7), media("c", 7)};
    EXPECT_EQ(ids(sp::normalizedSort(list)), (QStringList{"a@0", "b@1", "c@2"}));
    StoreSettings stored;
    stored.orderDisplayMedia = list;
    // Reading stored settings into a form renumbers them too, so gaps and ties from storage do not
    // reach the screen.
    EXPECT_EQ(ids(sf::SettingsForm::fromSettings(stored).orderDisplayMedia), (QStringList{"a@0", "b@1", "c@2"}));
    list = sp::normalizedSort(list);
    // A move past either end, or of an unknown id, returns false; the order checked below shows
    // that the list was left alone.
    EXPECT_FALSE(sp::move(list, "a", -1));
    EXPECT_FALSE(sp::move(list, "c", 1));
    EXPECT_FALSE(sp::move(list, "zz", 1));
    EXPECT_TRUE(sp::move(list, "c", -1));
    EXPECT_EQ(ids(list), (QStringList{"a@0", "c@1", "b@2"}));
    // Removing c closes the gap it leaves, and b goes from 2 to 1.
    EXPECT_TRUE(sp::remove(list, "c"));
    EXPECT_EQ(ids(list), (QStringList{"a@0", "b@1"}));
    // The arguments are a zero-based position and the number of items, so the last item cannot
    // move down.
    EXPECT_TRUE(sp::mayMoveDown(0, 2));
    EXPECT_FALSE(sp::mayMoveDown(0, 1));
    EXPECT_FALSE(sp::mayMoveUp(0));
    EXPECT_TRUE(sp::setActive(list, "b", false));
    EXPECT_FALSE(sp::setActive(list, "b", false));
    // b was switched off above, which leaves one active item out of two.
    EXPECT_EQ(sp::summaryText(list),
              "1 active of 2 media items. Backup includes media file paths only; keep the files on this device.");
}

TEST(SettingsPromotionRules, EditHoldsTheDurationAndRefusesWords) {
    const OrderDisplayMediaItem video = media("v", 0, "video");
    struct Case {
        const char* typed;
        // Whole numbers from 0 are pulled into 1 to 3600, so "0" becomes 1 and "5000" becomes
        // 3600. A negative number, a fraction, a word or an empty text is refused instead.
        int seconds;  // 0: refused
    } cases[] = {{"0", 1}, {"5000", 3600}, {" 12 ", 12}, {"1", 1}, {"x", 0}, {"", 0}, {"-3", 0}, {"2.5", 0}};
    for (const Case& c : cases) {
        const sp::Edit e =
            sp::applyEdit(video, "  Promo  ", QString::fromLatin1(c.typed), "", "2025-02-03T09:05:00.000");
        if (c.seconds == 0) {
            // A refused edit carries an error and no item, so there is nothing that could replace
            // the old one by mistake.
            EXPECT_FALSE(e.item) << c.typed;
            EXPECT_EQ(e.error, sp::kDurationError);
            continue;
        }
        ASSERT_TRUE(e.item) << c.typed;
        EXPECT_EQ(e.item->durationSeconds, c.seconds);
        EXPECT_EQ(e.item->title, "Promo");
        // The behaviour was passed as blank and falls back to playing once.
        EXPECT_EQ(e.item->videoBehavior, "play_once_next");
        // The time is stored exactly as handed in, which is why "t" is enough for the next edit.
        EXPECT_EQ(e.item->updatedAt, "2025-02-03T09:05:00.000");
    }
    const sp::Edit looped = sp::applyEdit(video, "", "5", "loop_until_duration", "t");
    EXPECT_EQ(looped.item->videoBehavior, "loop_until_duration");
    // Both kinds of separator are recognised, and a name without one is returned whole.
    EXPECT_EQ(sp::fileName("C:\\media\\promo.jpg"), "promo.jpg");
    EXPECT_EQ(sp::fileName("/a/b.mp4"), "b.mp4");
    EXPECT_EQ(sp::fileName("plain"), "plain");
}

// The promotions' immediate save stores the media in order and plays them
// only while the order display may.
TEST(SettingsPromotionRules, ImmediateSaveStoresTheMediaRenumbered) {
    StoreSettings stored;
    stored.enableRestaurantFeatures = true;
    stored.enableOrderDisplay = true;
    sf::SettingsForm form = sf::SettingsForm::fromSettings(stored);
    // Set after the form was built, because fromSettings would already have renumbered the items
    // and left nothing for the save to prove.
    form.orderDisplayMedia = {media("a", 3), media("b", 7), media("c", 7)};
    form.orderDisplayFallbackMessage = QStringLiteral("  Welcome!  ");
    // Changed in the form to show that saving one section leaves the others alone: the store name
    // in the record must still be the stored one.
    form.storeName = QStringLiteral("Not saved here");
    sp::setPromotionsEnabled(form, true);
    const StoreSettings saved = sf::snapshotRecord(stored, form, sf::Section::orderDisplay);
    EXPECT_EQ(ids(saved.orderDisplayMedia), (QStringList{"a@0", "b@1", "c@2"}));
    EXPECT_EQ(saved.orderDisplayFallbackMessage, "Welcome!");
    EXPECT_TRUE(saved.orderDisplayPromotionsEnabled);
    EXPECT_EQ(saved.storeName, stored.storeName);
    // The form still asks for promotions, but the stored record has the order display switched
    // off, and that decides what is saved.
    stored.enableOrderDisplay = false;
    EXPECT_FALSE(sf::snapshotRecord(stored, form, sf::Section::orderDisplay).orderDisplayPromotionsEnabled);
}

// ---- actions ---------------------------------------------------------------------

TEST(SettingsActionsRules, AccountButtonsAndTheUsersSection) {
    // The flag adds the users and terminals buttons between password and shortcuts. The order is
    // compared as well, since it is the order on screen.
    QStringList keys;
    for (const auto& b : sa::accountButtons(false)) keys << b.key;
    EXPECT_EQ(keys, (QStringList{"save", "password", "shortcuts"}));
    // Emptied first, because the loop below appends to the same list.
    keys.clear();
    for (const auto& b : sa::accountButtons(true)) keys << b.key;
    EXPECT_EQ(keys, (QStringList{"save", "password", "users", "terminals", "shortcuts"}));
    // Either condition is enough to manage users; only when both are missing is the section
    // restricted.
    EXPECT_TRUE(sa::mayManageUsers(false, true));
    EXPECT_TRUE(sa::mayManageUsers(true, false));
    EXPECT_FALSE(sa::mayManageUsers(false, false));
    EXPECT_EQ(sa::usersText(false), "User and permission settings are restricted for your role.");
    // An empty text stands for success here, and any other text is the reason for the failure,
    // passed on unchanged.
    EXPECT_EQ(sa::passwordChangeMessage(""), "Password updated");
    EXPECT_EQ(sa::passwordChangeMessage("Password must be at least 4 characters."),
              "Password must be at least 4 characters.");
}
