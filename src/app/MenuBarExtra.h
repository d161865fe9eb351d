#pragma once
// The tray icon (the menu-bar extra): brand mark plus the CPU temperature, a popup on
// activation and the "Widget" commands in its context menu.
#include "app/AppDelegate.h"
#include "common/PassFold.h"

#include <QIcon>
#include <QObject>
#include <QPointer>

class QMenu;
class QQuickWindow;
class QSystemTrayIcon;

namespace corvane {

class StatusNotifierItem;
class StatusNotifierWatch;

class MenuBarExtra : public QObject {
    Q_OBJECT
public:
    // The popup is built by the delegate's engine.
    MenuBarExtra(AppState *state, AppDelegate *delegate, QObject *parent = nullptr);
    ~MenuBarExtra() override;

    // "47°" for 47.8 °C; empty at 0 or below (no reading) and for non-finite values.
    static QString labelText(double cpuTemp);
    // The icon with the label drawn into it.
    static QIcon menuBarIcon(double cpuTemp);
    // The brand mark, white on transparent, `side` pixels square; null if the asset is missing.
    static QImage brandMark(int side);
    QMenu *contextMenu() const { return m_menu; }

    void setCpuTemp(double celsius);
    // Whether a tray is there now: asked each time, as a panel may come or go at any moment.
    bool isAvailable() const;
    // No tray yet, but a watcher that may still take the item has not answered.
    bool isPending() const;
    QQuickWindow *popupWindow() const { return m_popup; }
    // Opens the popup by the icon (or at `near`, where the tray clicked), or closes it.
    void togglePopup(QPoint near = {});

signals:
    void availabilityChanged(bool available);
    void pendingChanged(bool pending);

private slots:
    void trayHostChanged();

private:
    void popupVisibilityChanged(bool visible);
    // Whether a StatusNotifier tray shows the item now.
    bool shownByWatcher() const;

    AppState *m_state;
    AppDelegate *m_delegate;
    QSystemTrayIcon *m_tray = nullptr;
    QMenu *m_menu = nullptr;
    StatusNotifierWatch *m_watch = nullptr;
    // The icon on the session bus for StatusNotifier watchers; m_tray is for XEmbed trays.
    StatusNotifierItem *m_item = nullptr;
    QPointer<QQuickWindow> m_popup;
    // Clicks from the tray, each run once per pass of the event loop however many come.
    PassFold *m_toggle = nullptr;
    PassFold *m_openMenu = nullptr;
    QPoint m_toggleAt;
    QPoint m_menuAt;
    QString m_label;
    bool m_hostSeen = false;
    bool m_pendingSeen = false;
};

} // namespace corvane
