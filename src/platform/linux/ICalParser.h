#pragma once
// iCalendar files read and expanded with libical: the occurrences of their VEVENTs in a
// time range. Zones come from the file's VTIMEZONEs (outside the years one covers, from the
// system's zone of that name where there is one), then the system's zone database (aliases
// included, also behind Evolution's and Mozilla's prefixes), then Windows ids; anything else
// is floating (local) time.
#include "platform/CalendarStore.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>

#include <cstdint>
#include <stop_token>

namespace corvane::ical {

// The work one file may do in one refresh. Foreign rules can ask for arbitrarily many
// iterations; once the steps are spent the file's remaining rules are not expanded (its
// single events and first dates still are).
struct Budget {
    int64_t steps = 200'000;
    std::stop_token stop;
    int64_t rulesExpanded = 0; // rules handed to libical's iterator (its own search is uncounted)
    int64_t eventsHeld = 0;    // VEVENTs kept parsed for the expansion; a file's others are let go
    bool cutShort = false;     // a rule was left unexpanded or stopped early for want of steps
    int64_t rulesRefused = 0;  // rules with parts outside RFC 5545's ranges, read as their first date
    QByteArray refusedRule;    // the first of them, as written back by libical
    bool spent() const { return steps <= 0 || stop.stop_requested(); }
};
// At most this many occurrences of one event in one range (a SECONDLY rule has 604,800 a week).
inline constexpr int kMaxOccurrencesPerEvent = 2000;

// The occurrences of every event in `text` that overlap [from, to), in file order and,
// within an event, ascending; a moved instance follows its series. All-day events span
// their local days, each from its first instant. Cancelled events and instances are left
// out; of copies with the same UID (and RECURRENCE-ID) the newest (SEQUENCE, then
// LAST-MODIFIED/DTSTAMP, then the later one in the file) counts.
QList<CalendarEvent> occurrences(const QByteArray &text, const QDateTime &from, const QDateTime &to,
                                 Budget &budget);
QList<CalendarEvent> occurrences(const QByteArray &text, const QDateTime &from, const QDateTime &to);

} // namespace corvane::ical
