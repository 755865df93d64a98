// The lock-key panes follow the keyboard through an application-wide event filter.
#include "app/ui/frame/lockkeypanes.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QWindow>

namespace {

// Whether an event sent to a window may come with a change of the lock keys: a key (a lock key
// itself, or any key after the lock changed while another program had the keyboard) or the
// window taking the focus.
bool MayChangeLocks(QEvent::Type type)
{
    return type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::FocusIn;
}

void Light(QLabel* pane, bool on)
{
    if (pane && pane->isEnabled() != on) pane->setEnabled(on);
}

}  // namespace

CLockKeyPanes::CLockKeyPanes(QLabel* caps, QLabel* num, QLabel* scroll, Reader reader, QObject* parent)
    : QObject(parent), m_caps(caps), m_num(num), m_scroll(scroll), m_reader(std::move(reader))
{
    if (qGuiApp) {
        qGuiApp->installEventFilter(this);
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &CLockKeyPanes::Refresh);
    }
    Refresh();
}

void CLockKeyPanes::Refresh()
{
    const LockKeyState state = m_reader ? m_reader().value_or(LockKeyState{}) : LockKeyState{};
    Light(m_caps, state.capsLock);
    Light(m_num, state.numLock);
    Light(m_scroll, state.scrollLock);
}

bool CLockKeyPanes::eventFilter(QObject* watched, QEvent* event)
{
    // A key goes to the window first and then on to its widgets: the window's copy is enough.
    const bool windowEvent = watched->isWindowType() && MayChangeLocks(event->type());
    const bool programActivated = watched == qGuiApp && event->type() == QEvent::ApplicationStateChange;
    if (windowEvent || programActivated) Refresh();
    return QObject::eventFilter(watched, event);
}

void AttachLockKeyPanes(QWidget& mainWindow)
{
    new CLockKeyPanes(mainWindow.findChild<QLabel*>("pane5"), mainWindow.findChild<QLabel*>("pane6"),
                      mainWindow.findChild<QLabel*>("pane7"), ReadLockKeys, &mainWindow);
}
