// Our TWAIN source manager: it answers the triplets of a connection, with the devices of a
// ScanBackend as its sources. One application and one open source at a time. A source with
// its interface shows the host's settings dialog when it is enabled; its events are the transfer
// of one page (MSG_XFERREADY) and then its request to be closed (MSG_CLOSEDSREQ).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "acquisition/dsm_backend.h"
#include "acquisition/dsm_dib.h"
#include "acquisition/twain.h"

class DsmSourceManager {
public:
    explicit DsmSourceManager(std::unique_ptr<ScanBackend> backend);
    ~DsmSourceManager();

    TW_UINT16 Entry(TW_IDENTITY* origin, TW_IDENTITY* destination, TW_UINT32 group, TW_UINT16 argumentType,
                    TW_UINT16 message, TW_MEMREF data);

private:
    TW_UINT16 ManagerCall(TW_UINT16 argumentType, TW_UINT16 message, TW_MEMREF data);
    TW_UINT16 IdentityCall(TW_UINT16 message, TW_IDENTITY* identity);
    TW_UINT16 SourceCall(TW_UINT32 group, TW_UINT16 argumentType, TW_UINT16 message, TW_MEMREF data);

    TW_UINT16 OpenManager(TW_HANDLE* parent);
    TW_UINT16 CloseManager();
    TW_UINT16 ListSource(TW_UINT16 message, TW_IDENTITY* identity);
    TW_UINT16 UserSelect(TW_IDENTITY* identity);
    TW_UINT16 OpenSource(TW_IDENTITY* identity);
    TW_UINT16 CloseSource();
    TW_UINT16 Capability(TW_UINT16 message, TW_CAPABILITY* capability);
    TW_UINT16 EnableSource(TW_USERINTERFACE* ui);
    TW_UINT16 DisableSource();
    TW_UINT16 ProcessEvent(TW_EVENT* event);
    TW_UINT16 ImageInfo(TW_IMAGEINFO* info);
    TW_UINT16 NativeTransfer(TW_HANDLE* bitmap);
    TW_UINT16 EndTransfer(TW_UINT16 message, TW_PENDINGXFERS* pending);

    // Starts the page's scan unless it is running; false (with the condition set) when it
    // cannot start or its lines cannot become an image.
    bool StartPage();
    // Reads the running scan to its end into dib; the code to return when it stops early.
    TW_UINT16 ReadPage(ScanDibBuilder& dib);
    void StopPage();

    const std::vector<ScanSourceInfo>& Sources(bool refresh);
    // The default source's index: the one last chosen when it is still there, else the first.
    int DefaultSource();
    void FillIdentity(int index, TW_IDENTITY& identity) const;
    TW_UINT16 Fail(TW_UINT16 condition);

    std::unique_ptr<ScanBackend> m_backend;
    std::vector<ScanSourceInfo> m_sources;
    bool m_listed = false;
    std::size_t m_nextListed = 0;

    bool m_open = false;
    TW_HANDLE m_parent = nullptr;
    TW_UINT16 m_condition = TWCC_SUCCESS;

    std::unique_ptr<ScanDevice> m_device;
    TW_IDENTITY m_deviceIdentity{};
    TwainScanSettings m_settings{};
    bool m_enabled = false;
    TW_UINT16 m_event = MSG_NULL;
    int m_transferCount = -1;
    int m_pending = 0;
    bool m_scanning = false;
    ScanFrame m_frame;
};

// Where the last chosen source is remembered, beside the program's settings:
// $XDG_CONFIG_HOME (or ~/.config)/Lumora/scanner-source.
std::string DsmDefaultSourceFile();
