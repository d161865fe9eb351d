// evolution-data-server started on a private session bus, with its folders in this test's
// private home: the desktop's store as a user's machine runs it.
#include "platform/CalendarStore.h"
#include "support/ViewerZone.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// Fixture for tests that need the desktop's calendar service. SetUp skips when the registry
// program is missing; otherwise it points bus-started services at this test's home and XDG
// folders, so each store made later reads the files that writePersonalCalendar puts there.
class EdsStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Checked before any bus call, so machines without the service skip rather than fail.
        if (!QFile::exists(QStringLiteral("/usr/libexec/evolution-source-registry")))
            GTEST_SKIP() << "evolution-data-server is not installed";
        // The services the bus starts must see this test's home, not the user's.
        qDBusRegisterMetaType<QMap<QString, QString>>();
        // Built from this process's current values, so the services see the same home and XDG
        // folders the test writes into.
        QMap<QString, QString> vars;
        for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            vars.insert(QString::fromLatin1(name), qEnvironmentVariable(name));
        // The bus daemon applies UpdateActivationEnvironment only to services it starts
        // afterwards. This call must therefore come before any store is made; a service already
        // running keeps its old environment.
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                           QStringLiteral("/org/freedesktop/DBus"),
                                                           QStringLiteral("org.freedesktop.DBus"),
                                                           QStringLiteral("UpdateActivationEnvironment"));
        // The map is sent as a string-to-string dictionary, which needs the metatype registered a
        // few lines above.
        call << QVariant::fromValue(vars);
        // Any error reply fails the test here, before events could be read from the user's real
        // folders.
        ASSERT_EQ(QDBusConnection::sessionBus().call(call).type(), QDBusMessage::ReplyMessage);
    }

    // The user's own "Personal" calendar, which the registry always offers.
    void writePersonalCalendar(const QByteArray &events)
    {
        // The folder whose calendar.ics the tests below expect the store to list as
        // "system-calendar".
        const QString dir = qEnvironmentVariable("XDG_DATA_HOME") + "/evolution/calendar/system";
        // mkpath creates every missing parent and also succeeds when the folder already exists.
        QDir().mkpath(dir);
        // Opening with WriteOnly truncates the file, so each call replaces whatever an earlier
        // call wrote.
        QFile f(dir + "/calendar.ics");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Callers pass whole VEVENT or VTIMEZONE blocks, each line ending in CRLF; the envelope
        // adds only the calendar's header and closing line. The file is flushed when f goes out of
        // scope.
        f.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Ximian//NONSGML Evolution Calendar//EN\r\n" + events
                + "END:VCALENDAR\r\n");
    }

    // "Title start" (or "Title start/end") of each event, in UTC, sorted.
    static QStringList described(const QList<CalendarEvent> &events, bool ends = false)
    {
        // Each entry looks like "Sync 2026-03-02T14:00:00Z", or with ends "Day
        // 2024-09-08T04:00:00Z/2024-09-09T03:00:00Z". Converting to UTC keeps results independent
        // of the machine's zone.
        QStringList out;
        for (const CalendarEvent &e : events)
            out.append(e.title + " " + e.startDate.toUTC().toString(Qt::ISODate)
                       + (ends ? "/" + e.endDate.toUTC().toString(Qt::ISODate) : QString()));
        // Sorting hides the order the store returns events in. Since a digit sorts before a
        // letter, "Sync 2026…" lines come before "Sync moved …".
        out.sort();
        return out;
    }
};

// 2 March 2026 is a Monday, and Bucharest is UTC+2 until late March, so Monday's 10:00 standup is
// 08:00Z. Thursday's was moved to Tuesday 10 March, past the seven days, and "Later" falls in
// April, which leaves a single event.
TEST_F(EdsStore, EventsOfTheUsersCalendarsComeThroughTheStore)
{
    const QDateTime from(QDate(2026, 3, 2), QTime(0, 0), QTimeZone::utc());
    writePersonalCalendar(
        "BEGIN:VEVENT\r\nUID:standup@corvane\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:Standup\r\n"
        "DTSTART;TZID=/freeassociation.sourceforge.net/Tzfile/Europe/Bucharest:20260302T100000\r\n"
        "DURATION:PT15M\r\nRRULE:FREQ=WEEKLY;BYDAY=MO,TH\r\nEND:VEVENT\r\n"
        // Thursday's standup moved to the next week: it leaves this week empty that day.
        "BEGIN:VEVENT\r\nUID:standup@corvane\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:Standup\r\n"
        "RECURRENCE-ID;TZID=/freeassociation.sourceforge.net/Tzfile/Europe/Bucharest:20260305T100000\r\n"
        "DTSTART;TZID=/freeassociation.sourceforge.net/Tzfile/Europe/Bucharest:20260310T100000\r\n"
        "DURATION:PT15M\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:later@corvane\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:Later\r\n"
        "DTSTART:20260401T100000Z\r\nDURATION:PT1H\r\nEND:VEVENT\r\n");

    auto store = makeEdsCalendarStore();
    // A null store means the registry wasn't reached; the test stops here instead of dereferencing
    // it.
    ASSERT_TRUE(store) << "the registry could not be reached";
    const QStringList calendars = store->calendars();
    // The offered calendars are joined into the failure message, to show what the registry listed.
    ASSERT_TRUE(calendars.contains(QStringLiteral("system-calendar"))) << calendars.join(", ").toStdString();
    EXPECT_TRUE(store->isAuthorized());

    QStringList got;
    // Every offered calendar is queried, not only the personal one.
    for (const CalendarEvent &e : store->events(from, from.addDays(7), calendars))
        got.append(e.title + " " + e.startDate.toUTC().toString(Qt::ISODate));
    got.sort();
    EXPECT_EQ(got.join(" | ").toStdString(), "Standup 2026-03-02T08:00:00Z");
}

// Outlook's zone name, defined only by the calendar's own VTIMEZONE; New York's rules, so the
// series crosses a change to summer time (8 March) that the system's zone does not have.
TEST_F(EdsStore, ASeriesInTheCalendarsOwnZoneKeepsItsMovedExcludedAndCancelledDays)
{
    // This prefix is spliced into property parameters, e.g. "DTSTART;TZID=Eastern Standard
    // Time:20260302T090000". The name resolves only through the VTIMEZONE written below.
    const QByteArray zone = "TZID=Eastern Standard Time:";
    // Every block shares one UID, so the blocks carrying RECURRENCE-ID override instances of the
    // same series.
    auto event = [](const QByteArray &lines) {
        return "BEGIN:VEVENT\r\nUID:sync@corvane\r\nDTSTAMP:20260101T000000Z\r\n" + lines + "END:VEVENT\r\n";
    };
    // The series has ten daily 09:00s from 2 March, queried over 2–9 March. The 2nd and 3rd, at
    // UTC-5, are 14:00Z; the 4th is excluded. The 5th moves to 15:00 (20:00Z) and the 6th is
    // cancelled. The 7th is 14:00Z, and the 8th is 13:00Z after the 02:00 change. The 9th moves to
    // 20 March, and the 10th starts at 13:00Z, past the range's end.
    writePersonalCalendar(
        "BEGIN:VTIMEZONE\r\nTZID:Eastern Standard Time\r\n"
        "BEGIN:STANDARD\r\nDTSTART:16010101T020000\r\nTZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\n"
        "RRULE:FREQ=YEARLY;BYDAY=1SU;BYMONTH=11\r\nEND:STANDARD\r\n"
        "BEGIN:DAYLIGHT\r\nDTSTART:16010101T020000\r\nTZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\n"
        "RRULE:FREQ=YEARLY;BYDAY=2SU;BYMONTH=3\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n"
        + event("SUMMARY:Sync\r\nDTSTART;" + zone + "20260302T090000\r\nDURATION:PT30M\r\n"
                "RRULE:FREQ=DAILY;COUNT=10\r\nEXDATE;" + zone + "20260304T090000\r\n")
        + event("SUMMARY:Sync moved\r\nRECURRENCE-ID;" + zone + "20260305T090000\r\nDTSTART;" + zone
                + "20260305T150000\r\nDURATION:PT30M\r\n")
        + event("SUMMARY:Sync\r\nSTATUS:CANCELLED\r\nRECURRENCE-ID;" + zone + "20260306T090000\r\nDTSTART;" + zone
                + "20260306T090000\r\nDURATION:PT30M\r\n")
        // Moved out of the range: its own day stays empty.
        + event("SUMMARY:Sync\r\nRECURRENCE-ID;" + zone + "20260309T090000\r\nDTSTART;" + zone
                + "20260320T090000\r\nDURATION:PT30M\r\n"));

    auto store = makeEdsCalendarStore();
    ASSERT_TRUE(store);
    const QDateTime from(QDate(2026, 3, 2), QTime(0, 0), QTimeZone::utc());
    const QList<CalendarEvent> events = store->events(from, from.addDays(8), {QStringLiteral("system-calendar")});
    EXPECT_EQ(described(events).join(" | ").toStdString(),
              "Sync 2026-03-02T14:00:00Z | Sync 2026-03-03T14:00:00Z | Sync 2026-03-07T14:00:00Z | "
              "Sync 2026-03-08T13:00:00Z | Sync moved 2026-03-05T20:00:00Z");
    // The moved instance keeps its own 30-minute DURATION as well.
    for (const CalendarEvent &e : events)
        EXPECT_EQ(e.startDate.secsTo(e.endDate), 30 * 60) << e.title.toStdString();
}

// The range starts at 10:10Z on 3 March, partway through that day's 10:00 standup and inside the
// offsite.
TEST_F(EdsStore, EventsUnderWayAtTheStartOfTheRangeAreKept)
{
    writePersonalCalendar(
        "BEGIN:VEVENT\r\nUID:standup@corvane\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:Standup\r\n"
        "DTSTART:20260301T100000Z\r\nDURATION:PT30M\r\nRRULE:FREQ=DAILY\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:offsite@corvane\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:Offsite\r\n"
        "DTSTART;VALUE=DATE:20260303\r\nDTEND;VALUE=DATE:20260305\r\nEND:VEVENT\r\n"
        // Every five hours since 1990: a long way to the range, on the rule's own grid.
        "BEGIN:VEVENT\r\nUID:pulse@corvane\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:Pulse\r\n"
        "DTSTART:19900101T003000Z\r\nDURATION:PT1M\r\nRRULE:FREQ=HOURLY;INTERVAL=5\r\nEND:VEVENT\r\n");

    auto store = makeEdsCalendarStore();
    ASSERT_TRUE(store);
    const QDateTime from(QDate(2026, 3, 3), QTime(10, 10), QTimeZone::utc());
    const QList<CalendarEvent> events = store->events(from, from.addDays(7), {QStringLiteral("system-calendar")});
    const QStringList got = described(events);
    // Daily 10:00 standups run from 3 to 10 March. The first is under way at 10:10, and the last
    // starts before the range ends at 10:10 on the 10th, so there are eight.
    EXPECT_EQ(got.filter("Standup").size(), 8);
    EXPECT_TRUE(got.contains("Standup 2026-03-03T10:00:00Z")) << got.join(" | ").toStdString();
    const QStringList pulses = got.filter("Pulse");
    // From 10:30Z on 3 March to 07:30Z on 10 March is 165 hours, 33 steps of five, giving 34
    // pulses. The 05:30Z pulse ended before 10:10, and 12:30Z on the 10th is past the end.
    ASSERT_EQ(pulses.size(), 34) << pulses.join(" | ").toStdString();
    EXPECT_EQ(pulses.first().toStdString(), "Pulse 2026-03-03T10:30:00Z");
    EXPECT_EQ(pulses.last().toStdString(), "Pulse 2026-03-10T07:30:00Z");

    // The following ASSERT_NE stops the test before the end iterator could be dereferenced.
    const auto offsite = std::find_if(events.begin(), events.end(), [](const CalendarEvent &e) { return e.title == "Offsite"; });
    ASSERT_NE(offsite, events.end());
    EXPECT_TRUE(offsite->isAllDay);
    // Date-only values come back as local midnights, and DTEND stays exclusive: the 3rd and 4th,
    // ending where the 5th begins.
    EXPECT_EQ(offsite->startDate, QDateTime(QDate(2026, 3, 3), QTime(0, 0), Qt::LocalTime));
    EXPECT_EQ(offsite->endDate, QDateTime(QDate(2026, 3, 5), QTime(0, 0), Qt::LocalTime));
}

// Where the viewer's clock skips midnight (Santiago, 8 September 2024: -04:00, then -03:00 from
// 01:00), that day and the one before it, which ends there, keep their days.
TEST_F(EdsStore, AllDayEventsAroundASkippedMidnightKeepTheirDays)
{
    // Eve has no DTEND, so it lasts one day. It starts at 00:00 -04 (04:00Z) and ends where 8
    // September begins, at 01:00 -03, also 04:00Z. Day starts there and ends at 9 September's
    // midnight at -03, 03:00Z, making a 23-hour day.
    writePersonalCalendar("BEGIN:VEVENT\r\nUID:eve@corvane\r\nSUMMARY:Eve\r\nDTSTART;VALUE=DATE:20240907\r\nEND:VEVENT\r\n"
                          "BEGIN:VEVENT\r\nUID:day@corvane\r\nSUMMARY:Day\r\nDTSTART;VALUE=DATE:20240908\r\n"
                          "RRULE:FREQ=YEARLY\r\nEND:VEVENT\r\n");
    // Constructed before the store is made, and kept alive for the rest of the test.
    const test::ViewerZone santiago("America/Santiago");
    auto store = makeEdsCalendarStore();
    ASSERT_TRUE(store);
    const QDateTime from(QDate(2024, 9, 6), QTime(0, 0), QTimeZone::utc());
    EXPECT_EQ(described(store->events(from, from.addDays(4), {QStringLiteral("system-calendar")}), true).join(" | ").toStdString(),
              "Day 2024-09-08T04:00:00Z/2024-09-09T03:00:00Z | Eve 2024-09-07T04:00:00Z/2024-09-08T04:00:00Z");
}

// Exclusions and a moved instance written in another form than their series, seen from
// Bucharest: floating ones on a Berlin series, a UTC one on a floating series.
TEST_F(EdsStore, ExclusionsAndMovesNameTheSeriesOwnInstances)
{
    // Bucharest is UTC+2 in January. B's 10:00 in Berlin (UTC+1) is 09:00Z; its floating EXDATE
    // and RECURRENCE-ID match the 2nd and 3rd by wall time, and the move to 15:00 Berlin gives
    // 14:00Z. A's floating 10:00 reads as 08:00Z, and its UTC exclusion still drops the 2nd, which
    // has an instance at 10:00 wall time.
    writePersonalCalendar("BEGIN:VEVENT\r\nUID:b@corvane\r\nSUMMARY:B\r\nDTSTART;TZID=Europe/Berlin:20240101T100000\r\n"
                          "DURATION:PT1H\r\nRRULE:FREQ=DAILY;COUNT=3\r\nEXDATE:20240102T100000\r\nEND:VEVENT\r\n"
                          "BEGIN:VEVENT\r\nUID:b@corvane\r\nSUMMARY:B moved\r\nRECURRENCE-ID:20240103T100000\r\n"
                          "DTSTART;TZID=Europe/Berlin:20240103T150000\r\nDURATION:PT1H\r\nEND:VEVENT\r\n"
                          "BEGIN:VEVENT\r\nUID:a@corvane\r\nSUMMARY:A\r\nDTSTART:20240101T100000\r\n"
                          "DURATION:PT1H\r\nRRULE:FREQ=DAILY;COUNT=3\r\nEXDATE:20240102T100000Z\r\nEND:VEVENT\r\n");
    const test::ViewerZone bucharest("Europe/Bucharest");
    auto store = makeEdsCalendarStore();
    ASSERT_TRUE(store);
    const QDateTime from(QDate(2023, 12, 31), QTime(0, 0), QTimeZone::utc());
    EXPECT_EQ(described(store->events(from, from.addDays(5), {QStringLiteral("system-calendar")})).join(" | ").toStdString(),
              "A 2024-01-01T08:00:00Z | A 2024-01-03T08:00:00Z | B 2024-01-01T09:00:00Z | B moved 2024-01-03T14:00:00Z");
}

// Seen from New York, whose clocks go back at 02:00 on 2 November 2025: a UTC exclusion naming a
// floating 10:00 by its instant (14:00Z in summer time), one naming only the instance at its wall
// time where there is one (12:00, not also 08:00), the first of the repeated 01:30 (UTC-4),
// and a day's DURATION across the change ending at the same wall time (noon, UTC-5), not 24 h on.
TEST_F(EdsStore, InstantExclusionsRepeatedHoursAndCalendarDays)
{
    // A has no instance at 14:00 wall time, so 20251031T140000Z takes the 31st's 10:00 (UTC-4) by
    // its instant. T runs at 08:00, 10:00 and 12:00 (12:00Z, 14:00Z, 16:00Z), and the 12:00Z
    // exclusion takes only the 12:00 wall instance. R's repeated 01:30 on 2 November is the UTC-4
    // one, 05:30Z. D's P1D runs 25 hours, while H's PT24H ends at 16:00Z.
    writePersonalCalendar("BEGIN:VEVENT\r\nUID:a@corvane\r\nSUMMARY:A\r\nDTSTART:20251030T100000\r\n"
                          "DURATION:PT1H\r\nRRULE:FREQ=DAILY;COUNT=3\r\nEXDATE:20251031T140000Z\r\nEND:VEVENT\r\n"
                          "BEGIN:VEVENT\r\nUID:t@corvane\r\nSUMMARY:T\r\nDTSTART:20251030T080000\r\nDURATION:PT1H\r\n"
                          "RRULE:FREQ=HOURLY;INTERVAL=2;COUNT=3\r\nEXDATE:20251030T120000Z\r\nEND:VEVENT\r\n"
                          "BEGIN:VEVENT\r\nUID:r@corvane\r\nSUMMARY:R\r\nDTSTART;TZID=America/New_York:20251101T013000\r\n"
                          "DURATION:PT30M\r\nRRULE:FREQ=DAILY;COUNT=2\r\nEND:VEVENT\r\n"
                          "BEGIN:VEVENT\r\nUID:d@corvane\r\nSUMMARY:D\r\nDTSTART;TZID=America/New_York:20251101T120000\r\n"
                          "DURATION:P1D\r\nEND:VEVENT\r\n"
                          "BEGIN:VEVENT\r\nUID:h@corvane\r\nSUMMARY:H\r\nDTSTART;TZID=America/New_York:20251101T120000\r\n"
                          "DURATION:PT24H\r\nEND:VEVENT\r\n");
    const test::ViewerZone newYork("America/New_York");
    auto store = makeEdsCalendarStore();
    ASSERT_TRUE(store);
    const QDateTime from(QDate(2025, 10, 29), QTime(0, 0), QTimeZone::utc());
    EXPECT_EQ(described(store->events(from, from.addDays(6), {QStringLiteral("system-calendar")}), true).join(" | ").toStdString(),
              "A 2025-10-30T14:00:00Z/2025-10-30T15:00:00Z | A 2025-11-01T14:00:00Z/2025-11-01T15:00:00Z | "
              "D 2025-11-01T16:00:00Z/2025-11-02T17:00:00Z | H 2025-11-01T16:00:00Z/2025-11-02T16:00:00Z | "
              "R 2025-11-01T05:30:00Z/2025-11-01T06:00:00Z | R 2025-11-02T05:30:00Z/2025-11-02T06:00:00Z | "
              "T 2025-10-30T12:00:00Z/2025-10-30T13:00:00Z | T 2025-10-30T14:00:00Z/2025-10-30T15:00:00Z");
}

// The same calendar through the store and as a file of a listed folder: one reading of each case.
namespace {
// One case for BothSources: the series title to keep, the viewer's zone name, the UTC range start
// and its length in days, and the sorted expected lines.
struct BothSourcesCase {
    const char *title;
    const char *viewer;
    QDate from; // the range, in UTC days
    int days;
    const char *want; // "title start" in UTC, sorted
};

// gtest calls this to print a parameter in failure messages, so the case shows as its title
// instead of raw bytes.
void PrintTo(const BothSourcesCase &c, std::ostream *os) { *os << c.title; }

// One calendar holds all three cases' series, and each case keeps only the lines that start with
// its title.
const char kBothSourcesEvents[] =
    // Bucharest skips 03:00-04:00 on 30 March 2025: that day's 03:30 is read before the change
    // (01:30Z), the next day's is 03:30 again (UTC+3). An exclusion names the skipped one as written.
    "BEGIN:VEVENT\r\nUID:gap@corvane\r\nSUMMARY:Gap\r\nDTSTART;TZID=Europe/Bucharest:20250329T033000\r\n"
    "DURATION:PT30M\r\nRRULE:FREQ=DAILY;COUNT=4\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:skip@corvane\r\nSUMMARY:Skip\r\nDTSTART;TZID=Europe/Bucharest:20250329T033000\r\n"
    "DURATION:PT30M\r\nRRULE:FREQ=DAILY;COUNT=4\r\nEXDATE;TZID=Europe/Bucharest:20250330T033000\r\nEND:VEVENT\r\n"
    // Floating, seen from Berlin (UTC+2): the exclusion takes 08:00 by its wall time, and the
    // move of 10:00, older than its series, still stands.
    "BEGIN:VEVENT\r\nUID:pairs@corvane\r\nSEQUENCE:1\r\nSUMMARY:Pairs\r\nDTSTART:20240715T080000\r\n"
    "DURATION:PT1H\r\nRRULE:FREQ=HOURLY;INTERVAL=2;COUNT=4\r\nEXDATE:20240715T080000Z\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:pairs@corvane\r\nSEQUENCE:0\r\nSUMMARY:Pairs moved\r\nRECURRENCE-ID:20240715T100000\r\n"
    "DTSTART:20240715T104500\r\nDURATION:PT1H\r\nEND:VEVENT\r\n";

// Deriving from EdsStore runs its SetUp, so each case skips, or sets up the bus, exactly as the
// tests above do.
class BothSources : public EdsStore, public ::testing::WithParamInterface<BothSourcesCase> {};
} // namespace

TEST_P(BothSources, ReadEachCaseAlike)
{
    const BothSourcesCase &c = GetParam();
    // The same events go into the service's file and into a temporary folder, there in a plain
    // envelope without PRODID. The folder is removed when it goes out of scope.
    writePersonalCalendar(kBothSourcesEvents);
    QTemporaryDir folder;
    QFile file(folder.path() + "/calendar.ics");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("BEGIN:VCALENDAR\r\nVERSION:2.0\r\n") + kBothSourcesEvents + "END:VCALENDAR\r\n");
    // The file is closed before any store reads it, so the written bytes are on disk.
    file.close();

    const test::ViewerZone viewer(c.viewer);
    const QDateTime from(c.from, QTime(0, 0), QTimeZone::utc());
    // Drops other series' lines; the prefix "Pairs" also keeps "Pairs moved".
    auto ofThisCase = [&c](const QList<CalendarEvent> &events) {
        QStringList out = described(events);
        out.removeIf([&c](const QString &e) { return !e.startsWith(QLatin1String(c.title)); });
        return out.join(" | ").toStdString();
    };
    auto eds = makeEdsCalendarStore();
    ASSERT_TRUE(eds);
    auto files = makeIcsFileCalendarStore(QString(), {folder.path()});
    EXPECT_EQ(ofThisCase(eds->events(from, from.addDays(c.days), {QStringLiteral("system-calendar")})), c.want)
        << "through the store";
    // The store and the file must each produce exactly the case's want string.
    EXPECT_EQ(ofThisCase(files->events(from, from.addDays(c.days), files->calendars())), c.want) << "from the file";
}

// For Pairs in Berlin (UTC+2), floating 08:00, 10:00, 12:00 and 14:00 are 06, 08, 10 and 12Z. The
// 08:00Z exclusion takes the 08:00 wall instance, and 10:00 moves to 10:45 (08:45Z) despite its
// lower SEQUENCE. For Gap, the skipped 03:30 on the 30th reads as 01:30Z, and later days at UTC+3
// are 00:30Z.
INSTANTIATE_TEST_SUITE_P(
    Cases, BothSources,
    ::testing::Values(BothSourcesCase{"Gap", "Europe/Bucharest", QDate(2025, 3, 28), 5,
                                      "Gap 2025-03-29T01:30:00Z | Gap 2025-03-30T01:30:00Z | Gap 2025-03-31T00:30:00Z | "
                                      "Gap 2025-04-01T00:30:00Z"},
                      BothSourcesCase{"Skip", "Europe/Bucharest", QDate(2025, 3, 28), 5,
                                      "Skip 2025-03-29T01:30:00Z | Skip 2025-03-31T00:30:00Z | Skip 2025-04-01T00:30:00Z"},
                      BothSourcesCase{"Pairs", "Europe/Berlin", QDate(2024, 7, 14), 3,
                                      "Pairs 2024-07-15T10:00:00Z | Pairs 2024-07-15T12:00:00Z | "
                                      "Pairs moved 2024-07-15T08:45:00Z"}),
    [](const auto &info) { return std::string(info.param.title); });

TEST_F(EdsStore, ListedFoldersAddToTheStoreAndEvolutionsFilesAreNotReadTwice)
{
    const QDateTime from(QDate(2026, 3, 2), QTime(0, 0), QTimeZone::utc());
    writePersonalCalendar("BEGIN:VEVENT\r\nUID:p@corvane\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:Personal\r\n"
                          "DTSTART:20260303T100000Z\r\nDURATION:PT1H\r\nEND:VEVENT\r\n");
    QTemporaryDir folder;
    QFile work(folder.path() + "/work.ics");
    ASSERT_TRUE(work.open(QIODevice::WriteOnly));
    work.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:w@corvane\r\nSUMMARY:Work\r\n"
               "DTSTART:20260304T100000Z\r\nDURATION:PT1H\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    work.close();
    // Set before makeLinuxCalendarStore, which the test expects to pick up this folder list.
    QSettings().setValue(QStringLiteral("calendar.icsFolders"), QStringList{folder.path()});

    auto store = makeLinuxCalendarStore();
    const QStringList calendars = store->calendars();
    EXPECT_TRUE(calendars.contains(QStringLiteral("system-calendar")));
    QStringList titles;
    for (const CalendarEvent &e : store->events(from, from.addDays(7), calendars))
        titles.append(e.title);
    titles.sort();
    // Exactly one "Personal" and one "Work": a duplicated Personal or a missing Work fails the
    // comparison.
    EXPECT_EQ(titles, (QStringList{"Personal", "Work"}));
    // Only EXPECTs come before this line, so the setting is cleared even when they fail.
    QSettings().remove(QStringLiteral("calendar.icsFolders"));
}

TEST_F(EdsStore, AStoppedQueryReturnsAtOnce)
{
    // An empty calendar still gives the service a valid file to list.
    writePersonalCalendar("");
    auto store = makeEdsCalendarStore();
    ASSERT_TRUE(store);
    std::stop_source stop;
    // The stop is requested before the call, so the query sees a stopped token from its first
    // step.
    stop.request_stop();
    const QDateTime from = QDateTime::currentDateTimeUtc();
    // Any event at all fails the check; only an empty list passes.
    EXPECT_TRUE(store->events(from, from.addDays(7), store->calendars(), stop.get_token()).isEmpty());
}

// Uses no fixture, so it runs without the service installed and makes no bus call beforehand.
TEST(EdsStoreAbsent, WithoutASessionBusTheFilesAreUsed)
{
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // EXPECT rather than ASSERT, so the address is restored on the next line even when the check
    // fails.
    EXPECT_FALSE(makeEdsCalendarStore());
    qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
}

} // namespace
