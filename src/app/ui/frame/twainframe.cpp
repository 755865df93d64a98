// The main window's scanner connection and its two commands.
#include "app/ui/frame/twainframe.h"

#include <QMessageBox>
#include <cstdio>
#include <memory>

#include "app/core/commandtable.h"
#include "app/core/document.h"
#include "app/core/textformat.h"
#include "app/ui/app.h"
#include "app/ui/commands.h"
#include "app/ui/frame/mainframe.h"
#include "app/ui/frame/twaindialogs.h"

namespace {

// How often the window's events reach an enabled source.
constexpr int kEventInterval = 10;  // ms

constexpr const char* kNoScanner =
    "No scanner was found.\nLumora scans through SANE: a scanner that \"scanimage -L\" lists can be used here.";

}  // namespace

CScannerConnection::CScannerConnection(CMainFrame& frame, CLumoraApp& app) : QObject(&frame), m_frame(frame), m_app(app)
{
    setObjectName("ScannerConnection");
    InstallTwainDialogs(m_window, &frame);
    // A source posts nothing to the window system here: while it is enabled, the timer's ticks
    // are the events it is given, as every window message would be.
    m_events.setInterval(kEventInterval);
    connect(&m_events, &QTimer::timeout, this, &CScannerConnection::FeedEvents);
    ConnectManager(&m_window);
}

CScannerConnection::~CScannerConnection() { DisconnectManager(); }

bool CScannerConnection::EnsureConnected() { return IsConnected() || ConnectManager(&m_window); }

void CScannerConnection::SelectSource()
{
    if (!EnsureConnected()) return;
    ClearStatus();
    if (!ChooseSource() && ConditionCode() == TWCC_NODS) ShowFailure();
}

void CScannerConnection::Acquire()
{
    // One acquisition at a time: the running one ends when its source closes.
    if (SourceEnabled() || !EnsureConnected()) return;
    ClearStatus();
    if (!StartAcquisition(-1)) {
        if (ConditionCode() != TWCC_SUCCESS) ShowFailure();
        return;
    }
    m_events.start();
}

void CScannerConnection::FeedEvents()
{
    // The progress dialog lets the timer fire during a transfer; that tick is not the source's.
    if (m_feeding) return;
    m_feeding = true;
    if (SourceEnabled()) HandleWindowMessage(nullptr);
    m_feeding = false;
    if (SourceEnabled()) return;
    m_events.stop();
    EndTwainProgress();
    // A scan that failed leaves its condition; one the user cancelled leaves none.
    if (ConditionCode() != TWCC_SUCCESS) ShowFailure();
}

void CScannerConnection::ShowFailure()
{
    const QString text = ConditionCode() == TWCC_NODS ? QString(kNoScanner) : QString(TwainConditionText(ConditionCode())) + ".";
    ClearStatus();
    if (m_app.consoleMessages) {
        std::fprintf(stderr, "lumora: %s\n", qPrintable(text));
        return;
    }
    QMessageBox box(QMessageBox::Warning, "Lumora", text, QMessageBox::Ok, &m_frame);
    box.setObjectName("ScannerMessage");
    box.exec();
}

void CScannerConnection::DeliverImage(HANDLE dib, const TW_IMAGEINFO&)
{
    CLumoraDoc* document = m_app.OpenDocumentFile(QString());
    if (!document) return;
    if (dib) {
        auto image = std::make_unique<LmImage>();
        if (image->CreateFromHANDLE(dib)) document->image = std::move(image);
    }
    document->SetTitle(FormatText("Acquired Image %d", m_app.imageCounter++));
    document->UpdateAllViews(HINT_IMAGE_CHANGED);
    document->UpdateStatusBar();
}

CScannerConnection* ScannerConnection(const CMainFrame& frame)
{
    return frame.findChild<CScannerConnection*>("ScannerConnection", Qt::FindDirectChildrenOnly);
}

void CreateScannerConnection(CMainFrame& frame, CLumoraApp& app) { new CScannerConnection(frame, app); }

void CloseScannerConnection(CMainFrame& frame)
{
    if (CScannerConnection* scanner = ScannerConnection(frame)) scanner->DisconnectManager();
}

void RegisterScannerCommands(CommandRouter& router)
{
    const auto run = [](void (CScannerConnection::*command)()) {
        return [command](const CommandContext& c) {
            if (CScannerConnection* scanner = ScannerConnection(*c.mainFrame)) (scanner->*command)();
        };
    };
    router.SetHandler(ID_TWAIN_SELECT, CommandLevel::MainFrame, run(&CScannerConnection::SelectSource));
    router.SetHandler(ID_TWAIN_ACQUIRE, CommandLevel::MainFrame, run(&CScannerConnection::Acquire));
}
