// The desktop's calendar store: every enabled calendar of the user's accounts (local,
// CalDAV, Google, Exchange…) through evolution-data-server. The store hands over the events
// near the range with the zones they name, as written; they are expanded by the same reader
// as the user's .ics files, so both sources answer every case alike.

// GLib's headers use "signals" as a name: they come before Qt's keyword macros.
#include <libecal/libecal.h>
#include <libedataserver/libedataserver.h>

#include "platform/CalendarStore.h"
#include "platform/linux/ICalParser.h"

#include <QSet>

#include <cstdlib>
#include <map>
#include <optional>
#include <set>

namespace corvane {
namespace {

// A client connects once; a remote calendar not online within this time is read from its
// cache (and connects in the background).
constexpr guint32 kConnectSeconds = 2;
// The store picks the events by its own expansion, which may place an instance an hour or a
// zone's offset away from ours: it is asked for a wider range, and ours decides.
constexpr int kQueryMarginDays = 2;

struct GFree {
    void operator()(gpointer p) const { g_object_unref(p); }
};
template <typename T> using GRef = std::unique_ptr<T, GFree>;

QByteArray isoUtc(const QDateTime &t)
{
    return t.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();
}

// libical's own value behind a libical-glib object.
template <typename Native, typename T> Native *nativeOf(T *object)
{
    return object ? static_cast<Native *>(i_cal_object_get_native(I_CAL_OBJECT(object))) : nullptr;
}

QByteArray textOf(icalcomponent *c)
{
    char *text = icalcomponent_as_ical_string_r(c);
    QByteArray out(text ? text : "");
    std::free(text);
    return out;
}

bool isPartOfSeries(icalcomponent *c)
{
    return icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY)
        || icalcomponent_get_first_property(c, ICAL_RDATE_PROPERTY)
        || icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY);
}

// The calendar's events as one iCalendar file would hold them: the VEVENTs, then the
// VTIMEZONEs their times name.
class CalendarText {
public:
    void add(icalcomponent *event)
    {
        for (icalproperty *p = icalcomponent_get_first_property(event, ICAL_ANY_PROPERTY); p;
             p = icalcomponent_get_next_property(event, ICAL_ANY_PROPERTY))
            if (icalparameter *tz = icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER))
                if (const char *id = icalparameter_get_tzid(tz); id && *id)
                    m_tzids.insert(QByteArray(id));
        m_events += textOf(event);
    }
    bool isEmpty() const { return m_events.isEmpty(); }

    // The store's definition of each zone named, where it has one. One of another TZID (the
    // store answers a bare "Europe/Berlin" with libical's own zone) names nothing here, and
    // the reader takes such a name from the system, as it does in a file without it.
    QByteArray text(ECalClient *client, GCancellable *cancellable) const
    {
        QByteArray zones;
        for (const QByteArray &tzid : m_tzids) {
            ICalTimezone *zone = nullptr;
            GError *error = nullptr;
            if (!e_cal_client_get_timezone_sync(client, tzid.constData(), &zone, cancellable, &error)) {
                g_clear_error(&error);
                continue;
            }
            if (icalcomponent *vtimezone = zone ? icaltimezone_get_component(nativeOf<icaltimezone>(zone)) : nullptr)
                zones += textOf(vtimezone);
        }
        return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Corvane//evolution-data-server//EN\r\n" + zones
            + m_events + "END:VCALENDAR\r\n";
    }

private:
    std::set<QByteArray> m_tzids;
    QByteArray m_events;
};

class EdsCalendarStore final : public CalendarStore {
public:
    explicit EdsCalendarStore(GRef<ESourceRegistry> registry) : m_registry(std::move(registry)) {}

    bool isAuthorized() override { return !calendars().isEmpty(); }

    CalendarAccess requestAccess() override { return {isAuthorized(), std::nullopt}; }

    QStringList calendars(std::stop_token = {}) override
    {
        QStringList out;
        GList *sources = e_source_registry_list_enabled(m_registry.get(), E_SOURCE_EXTENSION_CALENDAR);
        for (GList *l = sources; l; l = l->next)
            out.append(QString::fromUtf8(e_source_get_uid(E_SOURCE(l->data))));
        g_list_free_full(sources, g_object_unref);
        return out;
    }

    QList<CalendarEvent> events(const QDateTime &start, const QDateTime &end, const QStringList &calendars,
                                std::stop_token stop) override
    {
        GRef<GCancellable> cancellable(g_cancellable_new());
        std::stop_callback onStop(stop, [c = cancellable.get()] { g_cancellable_cancel(c); });
        const QByteArray sexp = "(occur-in-time-range? (make-time \"" + isoUtc(start.addDays(-kQueryMarginDays))
            + "\") (make-time \"" + isoUtc(end.addDays(kQueryMarginDays)) + "\"))";
        QList<CalendarEvent> out;
        for (const QString &uid : calendars) {
            if (stop.stop_requested())
                break;
            ECalClient *client = clientFor(uid, cancellable.get());
            if (!client)
                continue;
            const std::optional<CalendarText> found = eventsNear(client, sexp, cancellable.get());
            if (!found || found->isEmpty())
                continue;
            // Each calendar its own share of the work, as each file.
            ical::Budget budget;
            budget.stop = stop;
            out += ical::occurrences(found->text(client, cancellable.get()), start, end, budget);
        }
        return out;
    }

private:
    ECalClient *clientFor(const QString &uid, GCancellable *cancellable)
    {
        const auto hit = m_clients.find(uid);
        if (hit != m_clients.end())
            return hit->second.get();
        GRef<ESource> source(e_source_registry_ref_source(m_registry.get(), uid.toUtf8().constData()));
        if (!source)
            return nullptr;
        GError *error = nullptr;
        EClient *client =
            e_cal_client_connect_sync(source.get(), E_CAL_CLIENT_SOURCE_TYPE_EVENTS, kConnectSeconds, cancellable, &error);
        if (!client) {
            g_clear_error(&error);
            return nullptr; // tried again next refresh
        }
        auto [it, inserted] = m_clients.emplace(uid, GRef<ECalClient>(E_CAL_CLIENT(client)));
        return it->second.get();
    }

    // The events the store finds near the range; a series comes whole, with every moved
    // instance: one moved out of the range still takes its date out of the series.
    static std::optional<CalendarText> eventsNear(ECalClient *client, const QByteArray &sexp, GCancellable *cancellable)
    {
        GSList *objects = nullptr;
        GError *error = nullptr;
        if (!e_cal_client_get_object_list_sync(client, sexp.constData(), &objects, cancellable, &error)) {
            g_clear_error(&error);
            return std::nullopt;
        }
        CalendarText found;
        QSet<QByteArray> whole; // series taken with all of their parts
        for (GSList *l = objects; l; l = l->next) {
            icalcomponent *c = nativeOf<icalcomponent>(I_CAL_COMPONENT(l->data));
            const char *uidText = icalcomponent_get_uid(c);
            if (!uidText || !*uidText || !isPartOfSeries(c)) {
                found.add(c);
                continue;
            }
            const QByteArray uid(uidText);
            if (whole.contains(uid))
                continue;
            GSList *parts = nullptr;
            if (!e_cal_client_get_objects_for_uid_sync(client, uidText, &parts, cancellable, &error)) {
                g_clear_error(&error);
                found.add(c); // what the store found of it in the range
                continue;
            }
            whole.insert(uid);
            for (GSList *p = parts; p; p = p->next)
                found.add(nativeOf<icalcomponent>(e_cal_component_get_icalcomponent(E_CAL_COMPONENT(p->data))));
            g_slist_free_full(parts, g_object_unref);
        }
        e_client_util_free_object_slist(objects);
        return found;
    }

    GRef<ESourceRegistry> m_registry;
    std::map<QString, GRef<ECalClient>> m_clients;
};

} // namespace

// Built as a module of its own: the evolution-data-server libraries are loaded only when a
// calendar is first read (EdsCalendarModule.cpp).
static std::unique_ptr<CalendarStore> openEdsCalendarStore()
{
    // Without a session bus the registry cannot run (and must not autolaunch one).
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return nullptr;
    GError *error = nullptr;
    ESourceRegistry *registry = e_source_registry_new_sync(nullptr, &error);
    if (!registry) {
        g_clear_error(&error);
        return nullptr;
    }
    return std::make_unique<EdsCalendarStore>(GRef<ESourceRegistry>(registry));
}

} // namespace corvane

extern "C" __attribute__((visibility("default"))) corvane::CalendarStore *corvane_open_eds_calendar_store()
{
    return corvane::openEdsCalendarStore().release();
}
