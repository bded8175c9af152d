/*
 * Checks how local timestamps with microseconds are written as ISO text, read back, ordered and
 * supplied by clocks. A LocalTimestamp is a date-time to the millisecond plus 0 to 999 extra
 * microseconds, and the tests pass it through toIso() and parse() in both directions. Expected
 * values are built in the zone of the process or converted to it, so the fixed tables do not rely
 * on one zone. The last test switches that zone through the TZ variable and puts it back
 * afterwards.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>
#include <limits>

#include "utils/clock.h"
#include "utils/iso_time.h"

using namespace qpos;

namespace {
// Without a zone argument QDateTime takes the fields as local time, so the same call names
// different instants in different zones.
QDateTime local(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}
QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc());
}
}  // namespace

TEST(IsoTimeTest, WritesMillisecondsAlwaysAndMicrosecondsWhenNotZero) {
    struct Case {
        QDateTime time;
        int micros;
        const char* text;
    };
    const Case cases[] = {
        {local(2025, 2, 3, 9, 5), 0, "2025-02-03T09:05:00.000"},
        {local(2025, 2, 3, 9, 5), 123, "2025-02-03T09:05:00.000123"},
        {local(2025, 1, 31, 14, 5, 9, 123), 456, "2025-01-31T14:05:09.123456"},
        {local(2025, 12, 31, 23, 59, 59, 999), 999, "2025-12-31T23:59:59.999999"},
        {local(999, 1, 1, 0, 0), 0, "0999-01-01T00:00:00.000"},
        {utc(2025, 2, 3, 1, 5).toLocalTime(), 0, nullptr},  // written in local fields
        {QDateTime(), 0, ""},
    };
    for (const auto& c : cases) {
        const LocalTimestamp t(c.time, c.micros);
        // A null text means the result depends on the zone of the process, so Qt's own formatting
        // supplies it. The empty text of the invalid time is not null and is compared as it
        // stands.
        const QString expected =
            c.text ? QString::fromLatin1(c.text) : c.time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
        EXPECT_EQ(t.toIso(), expected);
        if (c.time.isValid()) {
            EXPECT_EQ(t.extraMicros(), c.micros);
            // parse() returns an optional, so a refused text also counts as unequal here.
            EXPECT_EQ(LocalTimestamp::parse(t.toIso()), t) << t.toIso().toStdString();
        }
    }
    // A UTC date-time is written in local time.
    EXPECT_EQ(isoTimestamp(utc(2025, 2, 3, 1, 5)), isoTimestamp(utc(2025, 2, 3, 1, 5).toLocalTime()));
    EXPECT_EQ(isoDate(QDate(2025, 2, 3)), QStringLiteral("2025-02-03"));
}

TEST(IsoTimeTest, TextSortsInTimeOrder) {
    const LocalTimestamp base(local(2025, 2, 3, 9, 5, 0, 999));
    // Leaving out zero microseconds keeps the order because a prefix sorts first: "09:05:00.999"
    // comes before "09:05:00.999001". One millisecond more carries into the seconds, giving
    // "09:05:01.000", and 400 days carry into the year.
    const LocalTimestamp later[] = {base.addMicros(1), base.addMSecs(1), base.addSecs(1), base.addSecs(86400 * 400)};
    for (const auto& t : later) {
        EXPECT_LT(base.toIso(), t.toIso());
        EXPECT_LT(base, t);
    }
    // Negative epoch values keep the microseconds within their millisecond.
    const LocalTimestamp before = LocalTimestamp::fromMicrosSinceEpoch(-1);
    // The split rounds down: -1 µs is -1 ms plus 999 µs. Rounding towards zero would give 0 ms and
    // a negative remainder.
    EXPECT_EQ(before.extraMicros(), 999);
    EXPECT_EQ(before.msecsSinceEpoch(), -1);
}

TEST(IsoTimeTest, LenientParser) {
    struct Case {
        const char* text;
        QDateTime expected;
        int micros;
    };
    // Seconds, fraction and offset may be left out, and a space may replace the T. Fraction digits
    // count from the left, so ".5" is 500 ms, and ".123456789" is 123 ms and 456 µs with the rest
    // dropped. An offset is taken off to reach UTC before converting to local time: 20:05 at
    // -05:00 is 01:05 UTC on the next day.
    const Case cases[] = {
        {"2025-02-03T09:05:00.000", local(2025, 2, 3, 9, 5), 0},
        {"2025-02-03T09:05:00.000123", local(2025, 2, 3, 9, 5), 123},
        {"2025-02-03T09:05:00", local(2025, 2, 3, 9, 5), 0},
        {"2025-02-03 09:05:00", local(2025, 2, 3, 9, 5), 0},
        {"2025-02-03 09:05", local(2025, 2, 3, 9, 5), 0},
        {"  2025-02-03T09:05:07.5  ", local(2025, 2, 3, 9, 5, 7, 500), 0},
        {"2025-02-03T09:05:07.123456789", local(2025, 2, 3, 9, 5, 7, 123), 456},
        {"2025-02-03", local(2025, 2, 3, 0, 0), 0},
        {"2025-02-03T01:05:00Z", utc(2025, 2, 3, 1, 5).toLocalTime(), 0},
        {"2025-02-03T01:05:00.250z", utc(2025, 2, 3, 1, 5, 0, 250).toLocalTime(), 0},
        {"2025-02-03T09:05:00+08:00", utc(2025, 2, 3, 1, 5).toLocalTime(), 0},
        {"2025-02-03T09:05:00+0800", utc(2025, 2, 3, 1, 5).toLocalTime(), 0},
        {"2025-02-03T09:05:00+08", utc(2025, 2, 3, 1, 5).toLocalTime(), 0},
        {"2025-02-02T20:05:00-05:00", utc(2025, 2, 3, 1, 5).toLocalTime(), 0},
        {"2025-02-03 09:05:00 +08:00", utc(2025, 2, 3, 1, 5).toLocalTime(), 0},
    };
    for (const auto& c : cases) {
        const auto t = LocalTimestamp::parse(QString::fromLatin1(c.text));
        // Has to be fatal, since the lines below dereference the optional.
        ASSERT_TRUE(t) << c.text;
        EXPECT_EQ(t->toDateTime(), c.expected) << c.text;
        EXPECT_EQ(t->extraMicros(), c.micros) << c.text;
        // The plain function accepts the same texts but returns a QDateTime, which has no room for
        // the extra microseconds. It reports failure as an invalid date-time, where parse() gives
        // an empty optional.
        EXPECT_EQ(parseTimestamp(QString::fromLatin1(c.text)), c.expected) << c.text;
    }
    const char* rejected[] = {"",
                              "   ",
                              "yesterday",
                              "2025-02-30",
                              "2025-13-01",
                              "2025-2-3",
                              "2025-02-03T",
                              "2025-02-03T24:00:00",
                              "2025-02-03T09:60",
                              "2025-02-03T09:05:61",
                              "2025-02-03T9:05",
                              "2025-02-03T09:05:00.",
                              "2025-02-03T09:05:00+8",
                              "2025-02-03T09:05:00 junk",
                              "2025-02-03T09:05:00+25:00",
                              "20250203"};
    for (const char* text : rejected) {
        EXPECT_FALSE(LocalTimestamp::parse(QString::fromLatin1(text))) << text;
        EXPECT_FALSE(parseTimestamp(QString::fromLatin1(text)).isValid()) << text;
    }
}

// Every timestamp of the four-digit years reads back as itself, also at their
// ends; beyond them the text takes the expanded year form, which is refused.
TEST(IsoTimeTest, EdgeInstantsRoundTrip) {
    const LocalTimestamp firstOfYear1(local(1, 1, 1, 0, 0));
    const LocalTimestamp lastOfYear9999 = LocalTimestamp(local(9999, 12, 31, 23, 59, 59, 999), 999);
    struct Case {
        LocalTimestamp time;
        const char* text;
        // False where the year leaves 0000 to 9999: the text is still written, but parse() must
        // refuse it.
        bool readBack = true;
    };
    // Year 0000 precedes 0001 and is a leap year, so 366 days before the start of year 1 is
    // 0000-01-01, and one microsecond earlier the year turns negative. At the other end one
    // microsecond carries through all fields into +10000. Half the range of qint64 in microseconds
    // is about 146,000 years either side of 1970.
    const Case cases[] = {
        {firstOfYear1, "0001-01-01T00:00:00.000"},
        {firstOfYear1.addMicros(1), "0001-01-01T00:00:00.000001"},
        {firstOfYear1.addMicros(-1), "0000-12-31T23:59:59.999999"},
        {firstOfYear1.addSecs(-86400LL * 366), "0000-01-01T00:00:00.000"},
        {firstOfYear1.addSecs(-86400LL * 366).addMicros(-1), "-0001-12-31T23:59:59.999999", false},
        {lastOfYear9999, "9999-12-31T23:59:59.999999"},
        {lastOfYear9999.addMicros(-1), "9999-12-31T23:59:59.999998"},
        {lastOfYear9999.addMicros(1), "+10000-01-01T00:00:00.000", false},
        {lastOfYear9999.addSecs(86400LL * 365 * 90000), nullptr, false},
        {LocalTimestamp::fromMicrosSinceEpoch(0), nullptr},
        {LocalTimestamp::fromMicrosSinceEpoch(-1), nullptr},
        {LocalTimestamp::fromMicrosSinceEpoch(std::numeric_limits<qint64>::max() / 2), nullptr, false},
        {LocalTimestamp::fromMicrosSinceEpoch(std::numeric_limits<qint64>::min() / 2), nullptr, false},
    };
    for (const auto& c : cases) {
        const QString text = c.time.toIso();
        SCOPED_TRACE(text.toStdString());
        // Entries without a text are checked only for whether they read back.
        if (c.text) EXPECT_EQ(text, QString::fromLatin1(c.text));
        if (c.readBack)
            EXPECT_EQ(LocalTimestamp::parse(text), c.time);
        else
            EXPECT_FALSE(LocalTimestamp::parse(text));
    }
    // The four-digit years keep their text order across the year-1 boundary.
    EXPECT_LT(firstOfYear1.addMicros(-1).toIso(), firstOfYear1.toIso());
    // QDate has no year 0: its year -1 is the one directly before year 1, which ISO text numbers
    // 0000.
    EXPECT_EQ(isoDate(QDate(-1, 6, 1)), QStringLiteral("0000-06-01"));
    EXPECT_EQ(isoDate(QDate(10000, 6, 1)), QStringLiteral("+10000-06-01"));
    // Only four-digit years are read: no signed or expanded year, none beyond
    // what the microsecond count holds.
    for (const char* bad : {"+100-01-01", "-01-01-01", "10000-01-01", "+-0001-01-01", "-500015-02-09",
                            "-500015-02-09T10:00:00", "+10000-01-01", "-0001-12-31", "+2025-01-01"})
        EXPECT_FALSE(LocalTimestamp::parse(QString::fromLatin1(bad))) << bad;
}

TEST(ClockTest, FakeClockSetsAndAdvancesSystemClockMoves) {
    FakeClock clock(local(2025, 2, 3, 9, 5));
    EXPECT_EQ(clock.now().toIso(), QStringLiteral("2025-02-03T09:05:00.000"));
    clock.advance(std::chrono::microseconds(123));
    EXPECT_EQ(clock.now().toIso(), QStringLiteral("2025-02-03T09:05:00.000123"));
    clock.advance(std::chrono::seconds(4));
    EXPECT_EQ(clock.now().toIso(), QStringLiteral("2025-02-03T09:05:04.000123"));
    // Time can be moved back too: ten hours before 09:05:04 is 23:05:04 on the previous day, with
    // the microseconds kept.
    clock.advance(-std::chrono::hours(10));
    EXPECT_EQ(clock.now().toIso(), QStringLiteral("2025-02-02T23:05:04.000123"));
    clock.set(local(2030, 1, 1, 0, 0));
    EXPECT_EQ(clock.nowDateTime(), local(2030, 1, 1, 0, 0));

    // The clock is read between two readings of the system time, so the result is bounded on both
    // sides without a guessed tolerance.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const LocalTimestamp now = Clock::system().now();
    EXPECT_GE(now.msecsSinceEpoch(), before);
    EXPECT_LE(now.msecsSinceEpoch(), QDateTime::currentMSecsSinceEpoch());
}

namespace {

// The process's zone set to `zone` for the life of the object.
class IsoTimeZoneScope {
public:
    // Both members are saved before TZ is overwritten. Whether it was set is kept apart from its
    // value, because an unset and an empty TZ read alike but do not select the same zone. tzset()
    // makes the C library take up the change. The setting holds for the whole process, so no other
    // thread may use local time meanwhile.
    explicit IsoTimeZoneScope(const char* zone) : had_(qEnvironmentVariableIsSet("TZ")), old_(qgetenv("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~IsoTimeZoneScope() {
        if (had_)
            qputenv("TZ", old_);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool had_;
    QByteArray old_;
};

// The text the system's own conversion gives for the instant.
QString isoTimeTheLongWay(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

}  // namespace

// Times written one after another in the same minute, across a change of the
// zone's offset, in a zone whose offset was not a whole minute, and after the
// zone itself changes: each the same text as the system's conversion.
TEST(IsoTimeTest, LocalTextsAgreeWithTheSystemAcrossOffsetChangesAndZones) {
    struct Case {
        const char* zone;
        QDateTime around;  // in UTC
    };
    const Case cases[] = {
        {"America/New_York", utc(2025, 3, 9, 7, 0)},    // clocks forward at 02:00
        {"America/New_York", utc(2025, 11, 2, 6, 0)},   // clocks back at 02:00
        {"Asia/Manila", utc(2025, 2, 3, 1, 5, 30, 250)},
        {"Africa/Monrovia", utc(1972, 1, 6, 23, 0)},    // -00:44:30 until 1972-01-07
        {"Africa/Monrovia", utc(1972, 1, 7, 0, 44, 30)}, // then UTC
    };
    for (const Case& c : cases) {
        // Has to outlive the inner loop, as both conversions compared there use the zone it sets.
        const IsoTimeZoneScope zone(c.zone);
        const qint64 from = c.around.toMSecsSinceEpoch() - 3 * 60000;
        // Covers three minutes either side of the instant. Steps of 7.001 s put several instants
        // into each minute and change the milliseconds every time. With an offset of -00:44:30
        // local minutes start at second 30 of the UTC minute, so a result reused for a whole UTC
        // minute would be wrong there.
        for (qint64 ms = from; ms <= from + 6 * 60000; ms += 7001) {
            const QString written = LocalTimestamp::fromMicrosSinceEpoch(ms * 1000).toIso();
            EXPECT_EQ(written, isoTimeTheLongWay(ms)) << c.zone << " at " << ms;
        }
    }
    // The same instant in two zones one after the other: the second zone's text.
    const qint64 at = utc(2025, 2, 3, 1, 5).toMSecsSinceEpoch();
    // Declared outside the blocks, because each block ends by restoring the zone. 01:05 UTC is
    // 09:05 in Manila at +8 hours and 20:05 the day before in New York at -5.
    QString manila, newYork;
    {
        const IsoTimeZoneScope zone("Asia/Manila");
        manila = LocalTimestamp::fromMicrosSinceEpoch(at * 1000).toIso();
    }
    {
        const IsoTimeZoneScope zone("America/New_York");
        newYork = LocalTimestamp::fromMicrosSinceEpoch(at * 1000).toIso();
    }
    EXPECT_EQ(manila, QStringLiteral("2025-02-03T09:05:00.000"));
    EXPECT_EQ(newYork, QStringLiteral("2025-02-02T20:05:00.000"));
}
