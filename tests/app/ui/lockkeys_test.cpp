// The CAP, NUM and SCRL panes: lit exactly while their lock is on, as a state given to them says,
// read again on keys and when the focus moves, grey when the state cannot be read (as on the
// offscreen platform), and in place in the main window's status bar.
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include "app/ui/app.h"
#include "app/ui/frame/lockkeypanes.h"
#include "app/ui/frame/mainframe.h"

namespace {

// Three panes in a window, following a state the test sets.
struct Panes {
    std::optional<LockKeyState> state;
    int reads = 0;
    QWidget window;
    QLabel* caps = new QLabel("CAP", &window);
    QLabel* num = new QLabel("NUM", &window);
    QLabel* scroll = new QLabel("SCRL", &window);
    CLockKeyPanes panes{caps, num, scroll, [this] {
                            reads++;
                            return state;
                        }};

    LockKeyState Shown() const { return {caps->isEnabled(), num->isEnabled(), scroll->isEnabled()}; }
};

}  // namespace

Q_DECLARE_METATYPE(LockKeyState)

class LockKeysTest : public QObject {
    Q_OBJECT

private slots:
    void panesShowTheState_data();
    void panesShowTheState();
    void keysAndFocusReadTheStateAgain();
    void unreadableStateLeavesThemGrey();
    void mainWindowPanesAreGreyOffscreen();
};

void LockKeysTest::panesShowTheState_data()
{
    QTest::addColumn<LockKeyState>("state");
    QTest::newRow("all off") << LockKeyState{false, false, false};
    QTest::newRow("caps lock") << LockKeyState{true, false, false};
    QTest::newRow("num lock") << LockKeyState{false, true, false};
    QTest::newRow("scroll lock") << LockKeyState{false, false, true};
    QTest::newRow("all on") << LockKeyState{true, true, true};
}

void LockKeysTest::panesShowTheState()
{
    QFETCH(LockKeyState, state);
    Panes panes;
    panes.state = state;
    panes.panes.Refresh();
    QCOMPARE(panes.Shown(), state);
    // And back to all off.
    panes.state = LockKeyState{};
    panes.panes.Refresh();
    QCOMPARE(panes.Shown(), LockKeyState{});
}

void LockKeysTest::keysAndFocusReadTheStateAgain()
{
    Panes panes;
    panes.state = LockKeyState{};
    panes.window.show();
    panes.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&panes.window));
    QCOMPARE(panes.Shown(), LockKeyState{});

    // Caps Lock pressed: the key's arrival is enough to see it.
    panes.state = LockKeyState{true, false, false};
    QTest::keyClick(panes.window.windowHandle(), Qt::Key_CapsLock);
    QCOMPARE(panes.Shown(), *panes.state);

    // Num Lock switched on while another window had the keyboard: seen when the focus comes back.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    panes.state = LockKeyState{true, true, false};
    panes.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&panes.window));
    QTRY_COMPARE(panes.Shown(), *panes.state);

    // Any key reads it again, not only the lock keys; other events do not.
    panes.state = LockKeyState{false, true, true};
    QTest::keyClick(panes.window.windowHandle(), Qt::Key_A);
    QCOMPARE(panes.Shown(), *panes.state);
    const int reads = panes.reads;
    panes.window.update();
    QTest::mouseMove(panes.window.windowHandle(), QPoint(5, 5));
    QCoreApplication::processEvents();
    QCOMPARE(panes.reads, reads);
}

void LockKeysTest::unreadableStateLeavesThemGrey()
{
    Panes panes;
    panes.state = LockKeyState{true, true, true};
    panes.panes.Refresh();
    QCOMPARE(panes.Shown(), *panes.state);
    panes.state.reset();
    panes.panes.Refresh();
    QCOMPARE(panes.Shown(), LockKeyState{});
}

void LockKeysTest::mainWindowPanesAreGreyOffscreen()
{
    QTemporaryDir profiles;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, profiles.path());
    QVERIFY(!ReadLockKeys());  // no X server behind the offscreen platform
    CLumoraApp app;
    QVERIFY(app.InitInstance({}));
    const QStringList texts{"CAP", "NUM", "SCRL"};
    for (int i = 0; i < 3; i++) {
        const auto* pane = app.MainFrame()->findChild<QLabel*>(QString("pane%1").arg(5 + i));
        QVERIFY(pane);
        QCOMPARE(pane->text(), texts[i]);
        QVERIFY(!pane->isEnabled());
    }
    // The panes follow the keyboard.
    QVERIFY(app.MainFrame()->findChild<CLockKeyPanes*>());
}

QTEST_MAIN(LockKeysTest)
#include "lockkeys_test.moc"
