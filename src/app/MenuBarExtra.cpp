#include "app/MenuBarExtra.h"
#include "app/HiddenRelease.h"

#include "common/Log.h"
#include "common/Numbers.h"
#include "platform/linux/StatusNotifier.h"

#include <QCursor>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QImageReader>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QQmlComponent>
#include <QTimer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QSystemTrayIcon>
#include <qpa/qplatformnativeinterface.h>
#include <qpa/qplatformtheme.h>
#include <private/qguiapplication_p.h>

#include <utility>

namespace corvane {

namespace {
// A place from the bus is whatever numbers the caller sent: the nearest point of a screen.
QPoint onAScreen(QPoint p)
{
    QPoint best;
    qint64 bestDistance = -1;
    for (const QScreen *s : QGuiApplication::screens()) {
        const QRect g = s->geometry();
        const QPoint in(qBound(g.left(), p.x(), g.right()), qBound(g.top(), p.y(), g.bottom()));
        const qint64 d = qAbs(qint64(in.x()) - p.x()) + qAbs(qint64(in.y()) - p.y());
        if (bestDistance < 0 || d < bestDistance) {
            best = in;
            bestDistance = d;
        }
    }
    return best;
}

// Qt's platform themes give every QSystemTrayIcon to a StatusNotifier watcher when one says it has
// a host, and find that out with a blocking call to the watcher on the first icon (25 s when the
// watcher hangs), decided once per run. The app puts an item of its own on the bus for watchers;
// Qt's icon is for XEmbed trays only. While it is made, the theme Qt asks offers no tray of its
// own, which is Qt's way into its XEmbed icon.
class XEmbedOnlyTheme : public QPlatformTheme {};

QSystemTrayIcon *xembedTrayIcon(const QIcon &icon, QObject *parent)
{
    XEmbedOnlyTheme plain;
    QPlatformTheme *const theme = std::exchange(QGuiApplicationPrivate::platform_theme, &plain);
    auto *tray = new QSystemTrayIcon(icon, parent);
    QGuiApplicationPrivate::platform_theme = theme;
    return tray;
}

// An XEmbed tray on the screen, as Qt's own icon looks for one (the manager selection's owner).
bool xembedTrayThere()
{
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    QScreen *screen = QGuiApplication::primaryScreen();
    return native && screen && native->nativeResourceForScreen("traywindow", screen);
}
} // namespace

MenuBarExtra::MenuBarExtra(AppState *state, AppDelegate *delegate, QObject *parent)
    : QObject(parent), m_state(state), m_delegate(delegate)
{
    m_tray = xembedTrayIcon(menuBarIcon(0), this);
    m_tray->setToolTip(QStringLiteral("Corvane"));

    m_menu = new QMenu(QStringLiteral("Widget"));
    // The menu is on the session bus too, where any program may click it as fast as it likes.
    auto command = [this](QAction *a, void (AppDelegate::*slot)()) {
        auto *fold = new PassFold([d = m_delegate, slot] { (d->*slot)(); }, a);
        connect(a, &QAction::triggered, fold, &PassFold::request);
    };
    auto add = [this, command](const QString &title, const QKeySequence &keys, void (AppDelegate::*slot)()) {
        QAction *a = m_menu->addAction(title);
        a->setShortcut(keys);
        a->setShortcutVisibleInContextMenu(true);
        command(a, slot);
    };
    add(QStringLiteral("Comută Bar Mode (sus pe ecran)"), QKeySequence(Qt::CTRL | Qt::Key_D), &AppDelegate::toggleBarMode);
    add(QStringLiteral("Comută Modul Desktop (lipit de wallpaper)"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D),
        &AppDelegate::toggleDesktopMode);
    add(QStringLiteral("Adu în Față"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), &AppDelegate::bringToFront);
    // Without a way out here, a user whose popup cannot open has none.
    m_menu->addSeparator();
    command(m_menu->addAction(QStringLiteral("Ieșire")), &AppDelegate::quit);
    m_tray->setContextMenu(m_menu);

    m_toggle = new PassFold([this] { togglePopup(std::exchange(m_toggleAt, {})); }, this);
    m_openMenu = new PassFold([this] { m_menu->popup(m_menuAt); }, this);
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick)
            m_toggle->request();
    });

    // Qt docks the icon in an XEmbed tray that comes later (a panel started after the app at
    // login, or restarted) by itself; what closing the window does follows that tray.
    QObject *native = QGuiApplication::platformNativeInterface();
    if (native && native->metaObject()->indexOfSignal("systemTrayWindowChanged(QScreen*)") >= 0)
        connect(native, SIGNAL(systemTrayWindowChanged(QScreen*)), this, SLOT(trayHostChanged()));

    // StatusNotifier trays (Plasma, GNOME's AppIndicator, swaybar) are a watcher on the session
    // bus, followed as it comes and goes; the item registers with each. While a watcher shows
    // it the XEmbed icon stays away (Plasma's XEmbed proxy would show it twice).
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        m_watch = new StatusNotifierWatch(bus, this);
        connect(m_watch, &StatusNotifierWatch::heldChanged, this, &MenuBarExtra::trayHostChanged);
        connect(m_watch, &StatusNotifierWatch::readingChanged, this, &MenuBarExtra::trayHostChanged);
        m_item = new StatusNotifierItem(bus, m_menu, m_watch, this);
        m_item->setIcon(menuBarIcon(0));
        m_item->setToolTip(QStringLiteral("Corvane"), {});
        connect(m_item, &StatusNotifierItem::activated, this, [this](QPoint at) {
            m_toggleAt = onAScreen(at);
            m_toggle->request();
        });
        connect(m_item, &StatusNotifierItem::contextMenuRequested, this, [this](QPoint at) {
            m_menuAt = onAScreen(at);
            m_openMenu->request();
        });
        connect(m_item, &StatusNotifierItem::registeredChanged, this, &MenuBarExtra::trayHostChanged);
        connect(m_item, &StatusNotifierItem::pendingChanged, this, &MenuBarExtra::trayHostChanged);
    }
    m_tray->setVisible(!shownByWatcher());
    m_hostSeen = isAvailable();
    m_pendingSeen = isPending();
}

void MenuBarExtra::trayHostChanged()
{
    m_tray->setVisible(!shownByWatcher());
    const bool available = isAvailable();
    const bool pending = isPending();
    if (available != m_hostSeen) {
        m_hostSeen = available;
        emit availabilityChanged(available);
    }
    if (pending != m_pendingSeen) {
        m_pendingSeen = pending;
        emit pendingChanged(pending);
    }
}

MenuBarExtra::~MenuBarExtra()
{
    // A window being destroyed still reports itself hidden; by then it is no longer a
    // QQuickWindow, so it must not reach popupVisibilityChanged.
    if (QQuickWindow *popup = m_popup.data()) {
        m_popup = nullptr;
        popup->disconnect(this);
        delete popup;
    }
    delete m_menu;
}

bool MenuBarExtra::shownByWatcher() const
{
    // A watcher that refused the item, or an item never on the bus, shows nothing.
    return m_watch && m_watch->held() && m_item && m_item->isRegistered();
}

bool MenuBarExtra::isAvailable() const { return shownByWatcher() || xembedTrayThere(); }

bool MenuBarExtra::isPending() const
{
    if (isAvailable() || !m_item || !m_item->isExported() || m_watch->owner().isEmpty())
        return false;
    return m_item->isPending() || m_watch->reading();
}

QString MenuBarExtra::labelText(double cpuTemp)
{
    if (!(cpuTemp > 0))
        return {};
    const auto whole = checkedCast<long long>(cpuTemp);
    if (!whole)
        return {};
    return printfInt(*whole) + QStringLiteral("°");
}

QImage MenuBarExtra::brandMark(int side)
{
    QImageReader reader(QStringLiteral(":/images/VexelMark.svg"));
    reader.setScaledSize(QSize(side, side));
    QImage img = reader.read();
    return img.isNull() ? img : img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QIcon MenuBarExtra::menuBarIcon(double cpuTemp)
{
    const QString text = labelText(cpuTemp);
    QIcon icon;
    for (int side : {16, 22, 32, 48, 64}) {
        QImage pm(side, side, QImage::Format_ARGB32_Premultiplied);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // The white mark over a dark outline of itself reads on light and dark panels.
        const int pad = qMax(1, side / 16);
        const QImage mark = brandMark(side - 2 * pad);
        if (!mark.isNull()) {
            QImage outline = mark;
            QPainter o(&outline);
            o.setCompositionMode(QPainter::CompositionMode_SourceIn);
            o.fillRect(outline.rect(), QColor(16, 18, 26, 235));
            o.end();
            for (int dx = -pad; dx <= pad; ++dx)
                for (int dy = -pad; dy <= pad; ++dy)
                    if (dx || dy)
                        p.drawImage(pad + dx, pad + dy, outline);
            p.drawImage(pad, pad, mark);
        }
        if (!text.isEmpty()) {
            // The temperature on a dark tag across the lower half, the mark still visible above.
            QFont f(QStringLiteral("DejaVu Sans Mono"));
            f.setBold(true);
            f.setPixelSize(qMax(6, int(side * (text.size() > 3 ? 0.36 : 0.46))));
            p.setFont(f);
            const QRectF tag(0, side * 0.5, side, side * 0.5);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(16, 18, 26, 225));
            p.drawRoundedRect(tag, side * 0.12, side * 0.12);
            p.setPen(Qt::white);
            p.drawText(tag, Qt::AlignCenter, text);
        }
        p.end();
        icon.addPixmap(QPixmap::fromImage(pm));
    }
    return icon;
}

void MenuBarExtra::setCpuTemp(double celsius)
{
    const QString text = labelText(celsius);
    if (text == m_label)
        return;
    m_label = text;
    m_tray->setIcon(menuBarIcon(celsius));
    m_tray->setToolTip(text.isEmpty() ? QStringLiteral("Corvane") : QStringLiteral("Corvane · ") + text);
    if (m_item) {
        m_item->setIcon(m_tray->icon());
        m_item->setToolTip(QStringLiteral("Corvane"), text);
    }
}

void MenuBarExtra::togglePopup(QPoint near)
{
    if (!m_popup) {
        // The engine may have gone with the main window while everything was hidden.
        m_delegate->ensureMainWindow();
        QQmlEngine *engine = m_delegate->engine();
        if (!engine)
            return;
        QQmlComponent c(engine, QUrl(QStringLiteral("qrc:/Corvane/MenuBarPopupWindow.qml")));
        m_popup = qobject_cast<QQuickWindow *>(c.createWithInitialProperties({{QStringLiteral("visible"), false}}));
        if (!m_popup) {
            qCWarning(lcUi) << "Popup could not be created:" << c.errorString();
            return;
        }
        m_delegate->keepOutOfTaskbar(m_popup);
        connect(m_popup, &QWindow::visibleChanged, this, &MenuBarExtra::popupVisibilityChanged);
        // The focus handed to the main window (an action brought it forward) is no momentary
        // loss: the popup goes at once.
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, m_popup, [this, popup = m_popup.data()](QWindow *w) {
            if (w && (w == m_delegate->mainWindow() || w == m_delegate->barWindow()) && popup->isVisible())
                popup->hide();
        });
    }
    if (m_popup->isVisible()) {
        m_popup->hide();
        return;
    }
    // Next to the icon: below it on a top panel, above it on a bottom one.
    QRect anchor = m_tray->geometry();
    if (!anchor.isValid())
        anchor = QRect(near.isNull() ? QCursor::pos() : near, QSize(1, 1));
    QScreen *screen = QGuiApplication::screenAt(anchor.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    const QSize size = m_popup->size();
    int x = anchor.center().x() - size.width() / 2;
    int y = anchor.bottom() + 6;
    if (y + size.height() > avail.bottom())
        y = anchor.top() - 6 - size.height();
    x = qBound(avail.left(), x, avail.right() - size.width());
    y = qBound(avail.top(), y, avail.bottom() - size.height());
    m_popup->setPosition(x, y);
    m_popup->show();
    m_popup->raise();
    m_popup->requestActivate();
}

void MenuBarExtra::popupVisibilityChanged(bool visible)
{
    m_state->menuPopupVisible = visible;
    m_state->updateVisibility();
    if (!visible && m_popup) {
        // Built again on the next click: a closed popup keeps no scene. Until it is gone it
        // hears no more focus changes (their handler reaches into this object, which may go first).
        disconnect(qGuiApp, nullptr, m_popup, nullptr);
        m_popup->deleteLater();
        m_popup = nullptr;
        QTimer::singleShot(500, this, &trimFreedMemory);
    }
}

} // namespace corvane
