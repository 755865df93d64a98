// The status bar's CAP, NUM and SCRL panes: lit while their lock is on, grey while it is off or
// cannot be read. The state is read again on every key press or release and whenever the focus
// moves or the program becomes active, since a lock may change while another program has the
// keyboard.
#pragma once

#include <QObject>
#include <functional>
#include <optional>

#include "app/ui/frame/lockkeys.h"

class QLabel;
class QWidget;

class CLockKeyPanes : public QObject {
    Q_OBJECT

public:
    using Reader = std::function<std::optional<LockKeyState>()>;

    // Follows the three panes (any may be null) with reader, which is ReadLockKeys in the program.
    CLockKeyPanes(QLabel* caps, QLabel* num, QLabel* scroll, Reader reader = ReadLockKeys, QObject* parent = nullptr);

    // Reads the state and shows it.
    void Refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* m_caps;
    QLabel* m_num;
    QLabel* m_scroll;
    Reader m_reader;
};

// Lights the main window's lock-key panes (objects "pane5" to "pane7") as the keyboard shows them.
void AttachLockKeyPanes(QWidget& mainWindow);
