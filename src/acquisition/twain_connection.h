// TwainConnection: the program's side of the TWAIN protocol. It loads the source manager, lets
// the user choose a source, opens and enables it, feeds it the window system's events while it is
// enabled, and hands every image the source transfers (a packed DIB) to DeliverImage. It knows no
// widget toolkit: the parent window is a TwainWindow record, and the host calls
// HandleWindowMessage while SourceEnabled() is true.
#pragma once

#include <string>

#include "acquisition/twain.h"
#include "lmdevice.h"

class TwainConnection {
public:
    TwainConnection();
    virtual ~TwainConnection();

    TwainConnection(const TwainConnection&) = delete;
    TwainConnection& operator=(const TwainConnection&) = delete;

    // Loads the source manager and opens it for parent (a TwainWindow). Nothing when already
    // connected; false when parent is not a window, the library or its entry point is missing,
    // or the manager refuses to open.
    bool ConnectManager(TW_HANDLE parent);
    // Closes an open source and the manager, then unloads the library.
    void DisconnectManager();

    // Asks for the default source (only while none is selected) and then for the user's choice.
    virtual bool ChooseSource();
    // Opens the given source, or the selected one, or the manager's default.
    virtual bool OpenDataSource(const TW_IDENTITY* identity = nullptr);
    // Disables and closes the open source.
    void CloseDataSource();
    // Opens the source when needed, sets the number of images (-1: any) and enables it.
    bool StartAcquisition(int count = -1);
    // Passes one window-system event to the enabled source and acts on what it answers: transfers
    // the images it has ready, or closes it when it asks to be closed. True when the event was
    // the source's.
    bool HandleWindowMessage(TW_MEMREF message);

    // Sets a capability of the open source as a one-value container.
    bool SetCapability(TW_UINT16 capability, TW_UINT16 itemType, TW_UINT32 value);
    // One call of the manager's entry point: the return code is kept, and the condition code is
    // fetched when the call did not succeed. True for TWRC_SUCCESS.
    bool CallManager(TW_IDENTITY* destination, TW_UINT32 group, TW_UINT16 argumentType, TW_UINT16 message,
                     TW_MEMREF data);

    // Forgets the selected source (Select Source starts from here).
    void ClearSourceIdentity();
    // Forgets the condition code of the last failing call.
    void ClearStatus() { m_status = TW_STATUS{}; }

    bool IsConnected() const { return m_entry != nullptr; }
    bool ManagerOpen() const { return m_managerOpen; }
    bool SourceSelected() const { return m_sourceSelected; }
    bool SourceOpen() const { return m_sourceOpen; }
    bool SourceEnabled() const { return m_sourceEnabled; }
    bool ModalInterface() const { return m_modal; }
    int TransferCount() const { return m_transferCount; }
    TW_UINT16 ReturnCode() const { return m_returnCode; }
    TW_UINT16 ConditionCode() const { return m_status.ConditionCode; }
    const TW_IDENTITY& ApplicationIdentity() const { return m_appIdentity; }
    const TW_IDENTITY& SourceIdentity() const { return m_sourceIdentity; }

protected:
    // Fills the application identity sent with every call.
    virtual void FillApplicationIdentity();
    // Whether to take the image described by info: 0 transfer it, 1 skip it, 2 cancel them all.
    virtual int ShouldTransfer(const TW_IMAGEINFO& info);
    // Takes the source out of its enabled state.
    virtual void DisableSource();
    virtual bool CanClose();
    // Receives one transferred image; dib is only valid during the call.
    virtual void DeliverImage(HANDLE dib, const TW_IMAGEINFO& info) = 0;

private:
    bool SetTransferCount(int count);
    bool EnableSource();
    void TransferPendingImages();
    // Ends one transfer; true while more images are pending.
    bool EndTransfer();
    void ResetPendingTransfers();
    // Reads a one-value capability whose container the source fills; false when it cannot.
    bool GetCapability(TW_UINT16 capability, TW_UINT32& value);
    TW_UINT16 Entry(TW_IDENTITY* destination, TW_UINT32 group, TW_UINT16 argumentType, TW_UINT16 message,
                    TW_MEMREF data);

    void* m_library = nullptr;
    DSMENTRYPROC m_entry = nullptr;
    TW_IDENTITY m_appIdentity{};
    TW_IDENTITY m_sourceIdentity{};
    TW_STATUS m_status{};
    TW_UINT16 m_returnCode = TWRC_SUCCESS;
    TW_HANDLE m_parent = nullptr;
    bool m_sourceSelected = false;
    bool m_managerOpen = false;
    bool m_sourceOpen = false;
    bool m_sourceEnabled = false;
    bool m_modal = true;
    int m_transferCount = -1;
};

// A sentence for a condition code, for the messages of the program and lumora-cli.
const char* TwainConditionText(TW_UINT16 condition);

// Where the source manager's library is: $LUMORA_TWAIN_DSM when set, else the first of
// liblumora_twain_dsm.so beside the program, in ../lib and in ../lib/lumora that exists.
std::string TwainManagerPath();
