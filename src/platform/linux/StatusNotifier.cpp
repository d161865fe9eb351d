/*
 * Puts the app's tray icon and its menu on the session bus and follows whether a StatusNotifier
 * host will show them. StatusNotifierWatch tracks the watcher service's owner, its
 * IsStatusNotifierHostRegistered property, the owners of the kded names and the hosts' own bus
 * names, and update() folds these into one held flag. StatusNotifierItem exports sni::ItemObject
 * and sni::MenuObject and registers with each watcher owner that appears. It keeps registered and
 * pending states, which the watch's signals clear once the owner has moved on. MenuObject answers
 * the menu calls from the flat action list of one QMenu: id 0 is the root and ids from 1 up are
 * action positions. The QDBusArgument operators give the bus the wire layout of each type, and
 * registerTypes() runs before either object is exported.
 */
#include "platform/linux/StatusNotifier.h"

#include "common/Log.h"

#include <QAction>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QImage>
#include <QKeySequence>
#include <QMenu>
#include <QtEndian>

#include <algorithm>

namespace corvane {

namespace {
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kMenuPath = QStringLiteral("/MenuBar");
const QString kHostPrefix = QStringLiteral("org.kde.StatusNotifierHost-");
const QStringList kKdedNames = {QStringLiteral("org.kde.kded5"), QStringLiteral("org.kde.kded6")};
} // namespace

// Width, height, then the pixel bytes, as one structure; the reader below takes them in the same
// order, and a change to one side alone misreads every field after it.
QDBusArgument &operator<<(QDBusArgument &arg, const SniPixmap &p)
{
    arg.beginStructure();
    arg << p.width << p.height << p.argb;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, SniPixmap &p)
{
    arg.beginStructure();
    arg >> p.width >> p.height >> p.argb;
    arg.endStructure();
    return arg;
}

// Icon name, pixmaps, title, text: the order both directions share.
QDBusArgument &operator<<(QDBusArgument &arg, const SniToolTip &t)
{
    arg.beginStructure();
    arg << t.iconName << t.pixmaps << t.title << t.text;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, SniToolTip &t)
{
    arg.beginStructure();
    arg >> t.iconName >> t.pixmaps >> t.title >> t.text;
    arg.endStructure();
    return arg;
}

// (ia{sv}av): the children travel as variants, each holding the same structure.
QDBusArgument &operator<<(QDBusArgument &arg, const DBusMenuLayout &l)
{
    arg.beginStructure();
    arg << l.id << l.properties;
    arg.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const DBusMenuLayout &child : l.children)
        arg << QDBusVariant(QVariant::fromValue(child));
    arg.endArray();
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, DBusMenuLayout &l)
{
    arg.beginStructure();
    arg >> l.id >> l.properties;
    // Cleared first so a layout read into twice does not keep children from the earlier read.
    l.children.clear();
    arg.beginArray();
    while (!arg.atEnd()) {
        QDBusVariant v;
        arg >> v;
        // qdbus_cast unwraps each variant into a layout, so nested children come back through this
        // same operator.
        l.children << qdbus_cast<DBusMenuLayout>(v.variant());
    }
    arg.endArray();
    arg.endStructure();
    return arg;
}

QDBusArgument &operator<<(QDBusArgument &arg, const DBusMenuItemProperties &p)
{
    arg.beginStructure();
    arg << p.id << p.properties;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, DBusMenuItemProperties &p)
{
    arg.beginStructure();
    arg >> p.id >> p.properties;
    arg.endStructure();
    return arg;
}

// Item id, event name, event data and timestamp, in the order Event() takes them.
QDBusArgument &operator<<(QDBusArgument &arg, const DBusMenuEvent &e)
{
    arg.beginStructure();
    arg << e.id << e.eventId << e.data << e.timestamp;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, DBusMenuEvent &e)
{
    arg.beginStructure();
    arg >> e.id >> e.eventId >> e.data >> e.timestamp;
    arg.endStructure();
    return arg;
}

namespace {
void registerTypes()
{
    // The function-local static makes the registrations run once, however many items are built.
    static const bool done = [] {
        qDBusRegisterMetaType<SniPixmap>();
        qDBusRegisterMetaType<SniPixmaps>();
        qDBusRegisterMetaType<SniToolTip>();
        qDBusRegisterMetaType<DBusMenuLayout>();
        qDBusRegisterMetaType<DBusMenuItemProperties>();
        qDBusRegisterMetaType<DBusMenuItemPropertiesList>();
        qDBusRegisterMetaType<DBusMenuEvent>();
        qDBusRegisterMetaType<DBusMenuEventList>();
        qDBusRegisterMetaType<QList<QStringList>>();
        // The bus finds a slot's argument types by the names written in its signature: the
        // lists' own names must lead to their types too, or those methods are not offered.
        qRegisterMetaType<DBusMenuItemPropertiesList>("corvane::DBusMenuItemPropertiesList");
        qRegisterMetaType<DBusMenuEventList>("corvane::DBusMenuEventList");
        return true;
    }();
    (void)done;
}

SniPixmaps pixmapsOf(const QIcon &icon)
{
    SniPixmaps out;
    for (const QSize &size : icon.availableSizes()) {
        // Each available size becomes one entry; converting to ARGB32 gives one 32-bit word per
        // pixel whatever the icon's own format.
        const QImage img = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        if (img.isNull())
            continue;
        // Four bytes a pixel: a 16×16 icon takes 1,024 bytes, all written by the loop below.
        SniPixmap p{img.width(), img.height(), QByteArray(img.width() * img.height() * 4, Qt::Uninitialized)};
        auto *dst = reinterpret_cast<quint32 *>(p.argb.data());
        for (int y = 0; y < img.height(); ++y) {
            const auto *row = reinterpret_cast<const quint32 *>(img.constScanLine(y));
            for (int x = 0; x < img.width(); ++x)
                *dst++ = qToBigEndian<quint32>(row[x]);
        }
        out << p;
    }
    return out;
}

// Mnemonics are marked with '_' there ('__' for the character), '&' here ('&&').
QString menuLabel(const QString &text)
{
    QString out;
    // For example "Save && &Quit_x" becomes "Save & _Quit__x": a doubled '&' gives one literal
    // '&', a single '&' becomes the mnemonic '_', and a literal '_' is doubled.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'_')
            out += QStringLiteral("__");
        else if (c == u'&' && i + 1 < text.size() && text.at(i + 1) == u'&')
            out += text.at(++i);
        else
            out += c == u'&' ? QChar(u'_') : c;
    }
    return out;
}

// The first chord of a shortcut as the menu's hosts name it: modifiers, then the key.
QList<QStringList> shortcutKeys(const QKeySequence &seq)
{
    // Only the first chord is offered, and modifiers always come in the order checked below:
    // Ctrl+Shift+S gives Control, Shift, S.
    const QKeyCombination chord = seq[0];
    QStringList keys;
    const Qt::KeyboardModifiers mods = chord.keyboardModifiers();
    if (mods & Qt::ControlModifier)
        keys << QStringLiteral("Control");
    if (mods & Qt::AltModifier)
        keys << QStringLiteral("Alt");
    if (mods & Qt::ShiftModifier)
        keys << QStringLiteral("Shift");
    if (mods & Qt::MetaModifier)
        keys << QStringLiteral("Super");
    keys << QKeySequence(chord.key()).toString(QKeySequence::PortableText);
    // Wrapped as a list holding one chord: the property is a list of key lists.
    return {keys};
}

// The watcher's side of the bus answers late or not at all: nothing here waits for it.
template <typename Done>
void whenAnswered(QObject *context, const QDBusPendingCall &call, Done done)
{
    // The watcher is parented to context and the connection uses context as receiver, so a context
    // destroyed before the answer takes the watcher and the callback with it.
    auto *w = new QDBusPendingCallWatcher(call, context);
    QObject::connect(w, &QDBusPendingCallWatcher::finished, context, [w, done] {
        // deleteLater rather than delete: the watcher is still emitting finished while this runs.
        w->deleteLater();
        done(*w);
    });
}
} // namespace

// ---------------------------------------------------------------------------------------------

StatusNotifierWatch::StatusNotifierWatch(const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_bus(bus),
      m_watcher(new QDBusServiceWatcher(service(), bus, QDBusServiceWatcher::WatchForOwnerChange, this))
{
    // Only the new owner matters; an empty one means the watcher left the bus.
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &now) { ownerChanged(now); });
    // A panel may restart its host under a watcher that stays (Plasma keeps the watcher elsewhere).
    m_bus.connect(service(), kWatcherPath, service(), QStringLiteral("StatusNotifierHostRegistered"), this,
                  SLOT(hostRegistered()));
    m_bus.connect(service(), kWatcherPath, service(), QStringLiteral("StatusNotifierHostUnregistered"), this,
                  SLOT(readHosts()));
    // The hosts' own names. Qt turns the trailing '*' into the bus's arg0namespace rule, which
    // matches whole '.'-separated elements only, so "…Host-1234" is caught through all of
    // org.kde and picked out here.
    auto *hosts = new QDBusServiceWatcher(QStringLiteral("org.kde*"), bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    // nameChanged() keeps the kded names and names under the host prefix and drops every other
    // org.kde name.
    connect(hosts, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &name, const QString &, const QString &now) { nameChanged(name, now); });
    const auto busCall = [](const QString &method) {
        return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                              QStringLiteral("org.freedesktop.DBus"), method);
    };
    // ListNames seeds the host names once; later arrivals and departures come through
    // nameChanged().
    whenAnswered(this, m_bus.asyncCall(busCall(QStringLiteral("ListNames"))), [this](const QDBusPendingCall &call) {
        const QDBusPendingReply<QStringList> reply(call);
        if (!reply.isValid())
            return;
        // Sent after every change heard before it, so newer than those.
        m_hostNames.clear();
        for (const QString &name : reply.value())
            if (name.startsWith(kHostPrefix))
                m_hostNames.insert(name);
        // Set here and in nameChanged(); only hostRegistered() turns it off again.
        m_hostNamesSeen = m_hostNamesSeen || !m_hostNames.isEmpty();
        update();
    });
    // Each kded name's owner is asked once; the answers fill m_kded, which shown() compares with
    // the watcher's owner.
    for (const QString &kded : kKdedNames) {
        QDBusMessage owner = busCall(QStringLiteral("GetNameOwner"));
        owner << kded;
        whenAnswered(this, m_bus.asyncCall(owner), [this, kded](const QDBusPendingCall &call) {
            const QDBusPendingReply<QString> reply(call);
            if (reply.isValid() && !m_kded.contains(kded)) // a change heard meanwhile is newer
                m_kded.insert(kded, reply.value());
            update();
        });
    }
    // The bus itself names the owner; the watcher's own answer follows.
    if (QDBusConnectionInterface *daemon = m_bus.interface())
        m_owner = daemon->serviceOwner(service()).value();
    // readHosts() does nothing while m_owner is empty, so with no watcher at start the first read
    // waits for ownerChanged().
    readHosts();
}

const QString &StatusNotifierWatch::service()
{
    // Built once and returned by reference, so callers comparing or passing it make no copies.
    static const QString name = QStringLiteral("org.kde.StatusNotifierWatcher");
    return name;
}

void StatusNotifierWatch::ownerChanged(const QString &owner)
{
    // The owner the constructor already read, heard again, changes nothing.
    if (owner == m_owner)
        return;
    m_owner = owner;
    // The new owner's host flag is unknown until its read answers, so it starts false.
    m_hosts = false;
    if (!owner.isEmpty()) {
        qCDebug(lcPlatform) << "StatusNotifier watcher on the bus:" << owner;
        emit watcherAppeared(owner);
        readHosts();
    }
    // readHosts() only sends its call; the held flag drops now and can rise again when that answer
    // sets m_hosts.
    setHosts(false);
    emit readingChanged(); // whatever was awaited from the one before is no more
}

void StatusNotifierWatch::readHosts()
{
    // No watcher on the bus, nothing to ask.
    if (m_owner.isEmpty())
        return;
    QDBusMessage get = QDBusMessage::createMethodCall(m_owner, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << service() << QStringLiteral("IsStatusNotifierHostRegistered");
    // m_reads counts reads in flight; readingChanged fires only when it goes from 0 to 1 and when
    // it comes back to 0.
    if (m_reads++ == 0)
        emit readingChanged();
    // The owner at send time is captured, so an answer from a watcher since replaced leaves
    // m_hosts alone yet still lowers the count.
    whenAnswered(this, m_bus.asyncCall(get), [this, owner = m_owner](const QDBusPendingCall &call) {
        const bool current = owner == m_owner; // else a watcher gone since
        const QDBusPendingReply<QDBusVariant> reply(call);
        // An error reply, or a value that is not true, counts as no host.
        if (current)
            m_hosts = reply.isValid() && reply.value().variant().toBool();
        update();
        if (--m_reads == 0)
            emit readingChanged();
    });
}

void StatusNotifierWatch::nameChanged(const QString &name, const QString &owner)
{
    // A kded name is recorded with whatever owner it now has, empty once it leaves the bus.
    if (kKdedNames.contains(name)) {
        m_kded.insert(name, owner);
        update();
        return;
    }
    if (!name.startsWith(kHostPrefix))
        return;
    // A host name leaving counts at once; one arriving waits for the watcher's answer.
    if (owner.isEmpty()) {
        m_hostNames.remove(name);
        update();
        return;
    }
    m_hostNames.insert(name);
    m_hostNamesSeen = true;
    readHosts(); // counts once the watcher confirms it
}

void StatusNotifierWatch::hostRegistered()
{
    // A host with no such name: the watcher's word alone counts again.
    if (m_hostNames.isEmpty())
        m_hostNamesSeen = false;
    readHosts();
}

void StatusNotifierWatch::setHosts(bool hosts)
{
    m_hosts = hosts;
    update();
}

// Plasma's watcher lives in kded: it says a host is there with no panel at all (none started
// yet, or crashed), so there only a host's own name counts. Watchers that are their panel's
// host (GNOME's AppIndicator extension, Cinnamon) own no such name and are believed. Once
// hosts have shown themselves by name, the last name gone is the tray gone whatever the
// watcher says.
bool StatusNotifierWatch::shown() const
{
    // Example: under Plasma with a panel running, the watcher's owner matches a kded owner and a
    // host name is present, so the item shows; with the panel crashed that name is gone and inKded
    // holds, so it hides even though the watcher still reports a host.
    if (m_owner.isEmpty() || !m_hosts)
        return false;
    // m_kded maps each kded name to its current owner; a match means the watcher is served from
    // kded.
    const bool inKded = std::any_of(m_kded.cbegin(), m_kded.cend(), [this](const QString &o) { return o == m_owner; });
    return !m_hostNames.isEmpty() || !(inKded || m_hostNamesSeen);
}

void StatusNotifierWatch::update()
{
    // m_held flips only when shown() differs from it, so heldChanged fires once per real change,
    // not on every update().
    if (shown() == m_held)
        return;
    m_held = !m_held;
    emit heldChanged(m_held);
}

// ---------------------------------------------------------------------------------------------

namespace sni {

QString ItemObject::category() const { return QStringLiteral("ApplicationStatus"); }
QString ItemObject::id() const { return QCoreApplication::applicationName(); }
QString ItemObject::status() const { return QStringLiteral("Active"); }
// The path MenuObject is exported under by the StatusNotifierItem constructor.
QDBusObjectPath ItemObject::menu() const { return QDBusObjectPath(kMenuPath); }

MenuObject::MenuObject(QMenu *menu, QObject *parent) : QObject(parent), m_menu(menu) {}

QString MenuObject::textDirection() const
{
    return QGuiApplication::layoutDirection() == Qt::RightToLeft ? QStringLiteral("rtl") : QStringLiteral("ltr");
}

QString MenuObject::status() const { return QStringLiteral("normal"); }

// With three actions, ids 0 to 3 are known and 4 is not; with no menu only the root is.
bool MenuObject::known(int id) const { return id == 0 || (m_menu && id > 0 && id <= m_menu->actions().size()); }

QVariantMap MenuObject::properties(int id, const QStringList &names) const
{
    QVariantMap all;
    if (id == 0) {
        // The root carries only children-display; it has no label or other property.
        all.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    } else if (known(id)) {
        const QAction *a = m_menu->actions().at(id - 1);
        // A separator gets only its type; label, enabled and shortcut are for ordinary actions,
        // while visible goes on both.
        if (a->isSeparator()) {
            all.insert(QStringLiteral("type"), QStringLiteral("separator"));
        } else {
            all.insert(QStringLiteral("label"), menuLabel(a->text()));
            all.insert(QStringLiteral("enabled"), a->isEnabled());
            if (!a->shortcut().isEmpty())
                all.insert(QStringLiteral("shortcut"), QVariant::fromValue(shortcutKeys(a->shortcut())));
        }
        all.insert(QStringLiteral("visible"), a->isVisible());
    }
    // An empty name list asks for every property; otherwise only named ones that exist come back,
    // so an unknown name is left out rather than failing.
    if (names.isEmpty())
        return all;
    QVariantMap some;
    for (const QString &n : names)
        if (all.contains(n))
            some.insert(n, all.value(n));
    return some;
}

uint MenuObject::GetLayout(int parentId, int recursionDepth, const QStringList &propertyNames, DBusMenuLayout &layout)
{
    // A parent other than 0 gets no children: the menu is one level deep.
    layout = DBusMenuLayout{parentId, properties(parentId, propertyNames), {}};
    // A recursionDepth of 0 asks for the parent alone; any other value, -1 included, brings the
    // one level of actions.
    if (parentId == 0 && recursionDepth != 0 && m_menu) {
        for (int id = 1; id <= m_menu->actions().size(); ++id)
            layout.children << DBusMenuLayout{id, properties(id, propertyNames), {}};
    }
    return 1; // the layout never changes
}

DBusMenuItemPropertiesList MenuObject::GetGroupProperties(const QList<int> &ids, const QStringList &propertyNames)
{
    DBusMenuItemPropertiesList out;
    // Unknown ids are skipped, not reported.
    for (int id : ids)
        if (known(id))
            out << DBusMenuItemProperties{id, properties(id, propertyNames)};
    return out;
}

QDBusVariant MenuObject::GetProperty(int id, const QString &name)
{
    // properties() asked for one name returns at most that name.
    const QVariantMap found = properties(id, {name});
    if (!found.contains(name)) {
        // Outside a bus call there is no one to send an error to, and the caller gets the
        // placeholder value below.
        if (calledFromDBus())
            sendErrorReply(QDBusError::InvalidArgs, known(id) ? QStringLiteral("Menu item %1 has no property %2").arg(id).arg(name)
                                                             : QStringLiteral("No menu item %1").arg(id));
        return QDBusVariant(QVariant(false)); // not sent: the error goes instead
    }
    return QDBusVariant(found.value(name));
}

void MenuObject::Event(int id, const QString &eventId, const QDBusVariant &, uint)
{
    // Only clicks on action ids count; clicks on the root and any other event are ignored.
    if (eventId != u"clicked" || id <= 0 || !known(id))
        return;
    QAction *a = m_menu->actions().at(id - 1);
    // After the answer has gone back: a command may take a moment (a window built again).
    if (!a->isSeparator() && a->isEnabled())
        QMetaObject::invokeMethod(a, &QAction::trigger, Qt::QueuedConnection);
}

QList<int> MenuObject::EventGroup(const DBusMenuEventList &events)
{
    // Ids not known go back as the result; known ones pass to Event(), which itself ignores
    // anything but a click.
    QList<int> unknown;
    for (const DBusMenuEvent &e : events) {
        if (known(e.id))
            Event(e.id, e.eventId, e.data, e.timestamp);
        else
            unknown << e.id;
    }
    return unknown;
}

// Returns false for every id, known or not.
bool MenuObject::AboutToShow(int) { return false; }

QList<int> MenuObject::AboutToShowGroup(const QList<int> &ids, QList<int> &idErrors)
{
    // idErrors lists the unknown ids; the returned list stays empty for any input.
    idErrors.clear();
    for (int id : ids)
        if (!known(id))
            idErrors << id;
    return {};
}

} // namespace sni

// ---------------------------------------------------------------------------------------------

StatusNotifierItem::StatusNotifierItem(const QDBusConnection &bus, QMenu *menu, StatusNotifierWatch *watch, QObject *parent)
    : QObject(parent), m_bus(bus), m_watch(watch)
{
    // Types first, so the bus can describe the exported methods' arguments when the objects are
    // registered.
    registerTypes();
    m_item = new sni::ItemObject(this);
    m_menu = new sni::MenuObject(menu, this);
    connect(m_item, &sni::ItemObject::activated, this, &StatusNotifierItem::activated);
    connect(m_item, &sni::ItemObject::contextMenuRequested, this, &StatusNotifierItem::contextMenuRequested);
    // Both objects must register for the item to count as exported; otherwise no watcher is ever
    // contacted and the destructor unregisters nothing.
    m_exported = m_bus.registerObject(kItemPath, m_item, QDBusConnection::ExportScriptableContents | QDBusConnection::ExportAllProperties)
        && m_bus.registerObject(kMenuPath, m_menu, QDBusConnection::ExportScriptableContents | QDBusConnection::ExportAllProperties);
    if (!m_exported) {
        qCWarning(lcPlatform) << "The tray item could not be put on the session bus";
        return;
    }
    // Each new watcher owner gets a registration of its own.
    connect(watch, &StatusNotifierWatch::watcherAppeared, this, &StatusNotifierItem::registerWith);
    // A watcher gone or replaced holds the item no more.
    connect(watch, &StatusNotifierWatch::heldChanged, this, [this] {
        if (m_registeredWith != m_watch->owner())
            setRegisteredWith({});
    });
    connect(watch, &StatusNotifierWatch::readingChanged, this, [this] {
        // A registration still awaited from an owner no longer current stops counting as pending
        // once the reading state moves.
        if (m_pendingWith != m_watch->owner())
            setPendingWith({});
    });
    // An owner the watch found in its constructor brings no watcherAppeared, since ownerChanged()
    // ignores the owner it already has, so registration starts here.
    if (!watch->owner().isEmpty())
        registerWith(watch->owner());
}

StatusNotifierItem::~StatusNotifierItem()
{
    if (!m_exported)
        return;
    m_bus.unregisterObject(kMenuPath);
    m_bus.unregisterObject(kItemPath);
}

void StatusNotifierItem::registerWith(const QString &watcher)
{
    QDBusMessage call = QDBusMessage::createMethodCall(watcher, kWatcherPath, StatusNotifierWatch::service(),
                                                       QStringLiteral("RegisterStatusNotifierItem"));
    // The item is named to the watcher by this connection's unique bus name.
    call << m_bus.baseService();
    // Cleared before the call: a registration with an earlier watcher does not carry over to this
    // one.
    setRegisteredWith({});
    setPendingWith(watcher);
    whenAnswered(this, m_bus.asyncCall(call), [this, watcher](const QDBusPendingCall &done) {
        // An answer from a watcher since replaced marks nothing registered; an error is logged
        // either way.
        const bool current = watcher == m_watch->owner();
        if (done.isError())
            qCWarning(lcPlatform) << "The tray did not take the icon:" << done.error().message();
        else if (current)
            setRegisteredWith(watcher);
        // Pending clears only if no later registerWith() has taken its place.
        if (m_pendingWith == watcher)
            setPendingWith({});
    });
}

void StatusNotifierItem::setRegisteredWith(const QString &watcher)
{
    // Emits only when isRegistered() flips, so swapping one name for another that leaves it
    // unchanged emits nothing.
    const bool was = isRegistered();
    m_registeredWith = watcher;
    if (isRegistered() != was)
        emit registeredChanged(isRegistered());
}

void StatusNotifierItem::setPendingWith(const QString &watcher)
{
    // As with registration, pendingChanged fires only when isPending() flips.
    const bool was = isPending();
    m_pendingWith = watcher;
    if (isPending() != was)
        emit pendingChanged();
}

void StatusNotifierItem::setIcon(const QIcon &icon)
{
    // Every size of the icon is converted again on each call, then NewIcon is emitted for hosts to
    // read the pixmaps anew.
    m_item->m_pixmaps = pixmapsOf(icon);
    emit m_item->NewIcon();
}

void StatusNotifierItem::setToolTip(const QString &title, const QString &text)
{
    // The tooltip's icon name and pixmaps stay as they were; only title and text change.
    m_item->m_toolTip.title = title;
    m_item->m_toolTip.text = text;
    emit m_item->NewToolTip();
}

} // namespace corvane
