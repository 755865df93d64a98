// The "Image Information" dock of the main window: size, depth, format, file size, resolution,
// frames and EXIF data of the active document's image. It follows the active window, every
// change to the shown document's image or title, and shows "No image open" when no window is
// left. View > Image Information shows or hides it; the profile remembers whether it was shown.
#pragma once

#include <QDockWidget>
#include <QMetaObject>

class CMainFrame;
class QMainWindow;
class QPlainTextEdit;
class QSettings;

class CInfoDock : public QDockWidget {
    Q_OBJECT

public:
    explicit CInfoDock(CMainFrame& frame);

    QString Text() const;
    // Rewrites the text from the active document; nothing while the dock is hidden (it catches
    // up when shown).
    void Refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Listens to the active document's changes instead of the previous one's.
    void FollowActiveDocument();

    CMainFrame& m_frame;
    QPlainTextEdit* m_text;
    QMetaObject::Connection m_imageChanges;
    QMetaObject::Connection m_titleChanges;
};

// Makes the dock at the right of the window, shown when the profile says it was.
CInfoDock* CreateInfoDock(CMainFrame& frame, QSettings& profile);
// The dock of window, or null.
CInfoDock* InfoDock(const QMainWindow* window);
// Writes whether the dock is shown into the profile (when the main window closes).
void SaveInfoDockShown(const QMainWindow& window, QSettings& profile);
