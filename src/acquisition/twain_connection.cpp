// TwainConnection: the protocol's state machine over the manager's entry point.
#include "acquisition/twain_connection.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "acquisition/twain_window.h"

namespace {

constexpr const char* kManagerFile = "liblumora_twain_dsm.so";

// should-transfer answers
constexpr int kTransfer = 0;
constexpr int kSkip = 1;

// Reads the /proc/self/exe link to find the running program's folder; on any error it returns an
// empty path, so the candidates in TwainManagerPath become relative to the current working
// directory.
std::filesystem::path ProgramFolder()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : program.parent_path();
}

}  // namespace

std::string TwainManagerPath()
{
    // A variable that is set but empty is ignored, so the folder search below runs as if it were
    // unset.
    if (const char* path = std::getenv("LUMORA_TWAIN_DSM"); path && *path) return path;
    const std::filesystem::path folder = ProgramFolder();
    // Candidates are tried in order and the first that exists wins; with the error_code overload a
    // filesystem error counts as absent, and the loop moves on to the next candidate.
    for (const char* relative : {".", "../lib", LUMORA_TWAIN_DSM_RELDIR}) {
        const std::filesystem::path candidate = folder / relative / kManagerFile;
        std::error_code error;
        // Normalising removes the dot segments, e.g. a folder of /opt/app/bin with "../lib" yields
        // /opt/app/lib/liblumora_twain_dsm.so.
        if (std::filesystem::exists(candidate, error)) return candidate.lexically_normal().string();
    }
    return kManagerFile;  // the loader's own search path
}

const char* TwainConditionText(TW_UINT16 condition)
{
    switch (condition) {
    case TWCC_NODS: return "No scanner was found";
    case TWCC_LOWMEMORY: return "There is not enough memory for the scanned image";
    case TWCC_MAXCONNECTIONS: return "The scanner is in use";
    case TWCC_BADVALUE: return "The scanner reported a size or setting that cannot be used";
    case TWCC_OPERATIONERROR: return "The scanner failed during the scan";
    case TWCC_BADCAP: return "The scanner does not offer this setting";
    default: return "The scanner did not answer as expected";
    }
}

TwainConnection::TwainConnection() = default;

TwainConnection::~TwainConnection() { DisconnectManager(); }

void TwainConnection::FillApplicationIdentity()
{
    // Zeroing the whole record before filling it leaves every field not set here at zero.
    m_appIdentity = TW_IDENTITY{};
    m_appIdentity.Id = 0;
    m_appIdentity.Version.MajorNum = 3;
    m_appIdentity.Version.MinorNum = 5;
    m_appIdentity.Version.Language = TWLG_USA;
    m_appIdentity.Version.Country = TWCY_USA;
    TwainCopyText(m_appIdentity.Version.Info, "3.5");
    m_appIdentity.ProtocolMajor = TWON_PROTOCOLMAJOR;
    m_appIdentity.ProtocolMinor = TWON_PROTOCOLMINOR;
    m_appIdentity.SupportedGroups = DG_CONTROL_AND_IMAGE;
    TwainCopyText(m_appIdentity.Manufacturer, "Velmor");
    TwainCopyText(m_appIdentity.ProductFamily, "Generic");
    TwainCopyText(m_appIdentity.ProductName, "Zivid Odud");
}

TW_UINT16 TwainConnection::Entry(TW_IDENTITY* destination, TW_UINT32 group, TW_UINT16 argumentType,
                                 TW_UINT16 message, TW_MEMREF data)
{
    // Every call carries the application identity as its origin; m_entry must already be loaded,
    // which CallManager and HandleWindowMessage check first.
    return m_entry(&m_appIdentity, destination, group, argumentType, message, data);
}

bool TwainConnection::CallManager(TW_IDENTITY* destination, TW_UINT32 group, TW_UINT16 argumentType,
                                  TW_UINT16 message, TW_MEMREF data)
{
    // Without a loaded entry point the call is recorded as a failure but m_status is not touched,
    // so ConditionCode still shows the last fetched condition.
    if (!m_entry) {
        m_returnCode = TWRC_FAILURE;
        return false;
    }
    m_returnCode = Entry(destination, group, argumentType, message, data);
    // Any non-success code, not only TWRC_FAILURE, fetches a status; the fetch's own result is
    // ignored and does not replace m_returnCode, and after a success m_status keeps the previous
    // condition until ClearStatus.
    if (m_returnCode != TWRC_SUCCESS) Entry(destination, DG_CONTROL, DAT_STATUS, MSG_GET, &m_status);
    return m_returnCode == TWRC_SUCCESS;
}

bool TwainConnection::ConnectManager(TW_HANDLE parent)
{
    // True as soon as the entry point is loaded, whether or not the earlier open call succeeded;
    // ManagerOpen tells the two apart.
    if (m_entry) return true;
    // The handle must carry the TwainWindow tag before anything is loaded, because the manager
    // receives it on open.
    if (!TwainWindowOf(parent)) return false;
    // RTLD_NOW resolves every symbol at load time, so a library with unresolved symbols fails here
    // rather than on a later call.
    m_library = dlopen(TwainManagerPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_library) return false;
    m_entry = reinterpret_cast<DSMENTRYPROC>(dlsym(m_library, TWAIN_ENTRY_NAME));
    // Unloading here keeps m_library and m_entry both set or both null.
    if (!m_entry) {
        dlclose(m_library);
        m_library = nullptr;
        return false;
    }
    // The handle is stored before the open call because its address is the call's data, and it is
    // reused for MSG_CLOSEDSM and as the parent in EnableSource.
    m_parent = parent;
    FillApplicationIdentity();
    m_managerOpen = CallManager(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &m_parent);
    return m_managerOpen;
}

void TwainConnection::DisconnectManager()
{
    // With nothing loaded there is nothing to undo; when the manager never opened, the library is
    // still unloaded below.
    if (!m_entry) return;
    if (m_managerOpen) {
        // The source must close first, since closing it goes through the manager's entry point.
        CloseDataSource();
        CallManager(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &m_parent);
        m_managerOpen = false;
    }
    // Clearing the entry point before dlclose makes IsConnected false and makes any later
    // CallManager fail instead of calling into unloaded code.
    m_entry = nullptr;
    dlclose(m_library);
    m_library = nullptr;
}

void TwainConnection::ClearSourceIdentity() { m_sourceIdentity = TW_IDENTITY{}; }

bool TwainConnection::ChooseSource()
{
    // Another source cannot be chosen under an open one: closing it needs its identity.
    if (m_sourceOpen) return false;
    const TW_IDENTITY previous = m_sourceIdentity;
    ClearSourceIdentity();
    // The default is fetched only before any choice so the selection starts from it; its failure
    // is ignored because the user selection decides.
    if (!m_sourceSelected) CallManager(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &m_sourceIdentity);
    // Example: with source A chosen, a cancel fails this call, m_sourceSelected stays true and A
    // is restored; with nothing chosen before, a cancel keeps whatever the default fetch left and
    // returns false.
    if (CallManager(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, &m_sourceIdentity))
        m_sourceSelected = true;
    else if (m_sourceSelected)
        m_sourceIdentity = previous;  // a cancelled choice keeps the source chosen before
    return m_sourceSelected;
}

bool TwainConnection::OpenDataSource(const TW_IDENTITY* identity)
{
    // An explicit identity is remembered even when the manager is not open, so a later open uses
    // it.
    if (identity) {
        m_sourceIdentity = *identity;
        m_sourceSelected = true;
    }
    if (!m_managerOpen) return false;
    // A default fetched here is not marked as selected, so the next ChooseSource asks for the
    // default again.
    if (!m_sourceSelected && !CallManager(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &m_sourceIdentity))
        return false;
    m_sourceOpen = CallManager(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &m_sourceIdentity);
    return m_sourceOpen;
}

void TwainConnection::CloseDataSource()
{
    // Closing an unopened source does nothing; an enabled one is disabled before MSG_CLOSEDS.
    if (!m_sourceOpen) return;
    DisableSource();
    CallManager(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &m_sourceIdentity);
    // Cleared whatever MSG_CLOSEDS answered.
    m_sourceOpen = false;
}

void TwainConnection::DisableSource()
{
    // The flag drops only when the source accepts MSG_DISABLEDS; after a refusal the source still
    // counts as enabled.
    if (!m_sourceEnabled) return;
    TW_USERINTERFACE ui{};
    if (CallManager(&m_sourceIdentity, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui)) m_sourceEnabled = false;
}

bool TwainConnection::SetCapability(TW_UINT16 capability, TW_UINT16 itemType, TW_UINT32 value)
{
    TW_CAPABILITY request{capability, TWON_ONEVALUE, TwainAlloc(sizeof(TW_ONEVALUE))};
    // An allocation failure returns before any call, so m_returnCode keeps the previous call's
    // value.
    if (!request.hContainer) return false;
    auto* one = reinterpret_cast<TW_ONEVALUE*>(TwainLock(request.hContainer));
    one->ItemType = itemType;
    one->Item = value;
    // The container is freed after the call whatever the source answered.
    const bool set = CallManager(&m_sourceIdentity, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &request);
    TwainFree(request.hContainer);
    return set;
}

bool TwainConnection::GetCapability(TW_UINT16 capability, TW_UINT32& value)
{
    // The source allocates the container for a MSG_GET; this side frees it after reading.
    TW_CAPABILITY request{capability, TWON_DONTCARE16, nullptr};
    // The size check makes sure the handle holds at least a TW_ONEVALUE before its Item is read.
    const bool got = CallManager(&m_sourceIdentity, DG_CONTROL, DAT_CAPABILITY, MSG_GET, &request) &&
                     TwainSize(request.hContainer) >= sizeof(TW_ONEVALUE);
    if (got) value = reinterpret_cast<const TW_ONEVALUE*>(TwainLock(request.hContainer))->Item;
    TwainFree(request.hContainer);
    return got;
}

bool TwainConnection::SetTransferCount(int count)
{
    // The default of -1 becomes 65535 as TW_UINT16 and is sent typed TWTY_INT16, which reads back
    // as -1.
    if (SetCapability(CAP_XFERCOUNT, TWTY_INT16, static_cast<TW_UINT16>(count))) {
        m_transferCount = count;
        return true;
    }
    // The source keeps a count of its own: set that one back, as an unsigned value.
    TW_UINT32 own = 0;
    // The fallback runs only when the source answered TWRC_CHECKSTATUS: the count it holds is read
    // back and written again typed TWTY_UINT16, e.g. a held 0xFFFF makes TransferCount 65535, not
    // -1.
    if (m_returnCode != TWRC_CHECKSTATUS || !GetCapability(CAP_XFERCOUNT, own)) return false;
    const TW_UINT16 value = static_cast<TW_UINT16>(own);
    if (!SetCapability(CAP_XFERCOUNT, TWTY_UINT16, value)) return false;
    m_transferCount = value;
    return true;
}

bool TwainConnection::EnableSource()
{
    // Refuses a second enable while the source is already enabled.
    if (!m_sourceOpen || m_sourceEnabled) return false;
    // The request asks for the source's interface (ShowUI true) without modality; the source may
    // set ModalUI during the call.
    TW_USERINTERFACE ui{TW_TRUE, TW_FALSE, m_parent};
    m_sourceEnabled = CallManager(&m_sourceIdentity, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
    // After a failed enable the interface counts as modal.
    m_modal = m_sourceEnabled ? ui.ModalUI != 0 : true;
    return m_sourceEnabled;
}

bool TwainConnection::StartAcquisition(int count)
{
    if (!m_sourceOpen && !OpenDataSource()) return false;
    // A refused count does not stop the enable; TransferCount then keeps its earlier value.
    SetTransferCount(count);
    return EnableSource();
}

bool TwainConnection::HandleWindowMessage(TW_MEMREF message)
{
    if (!m_sourceEnabled || !m_entry) return false;
    TW_EVENT event{message, MSG_NULL};
    // Entry is called directly because TWRC_NOTDSEVENT is a normal answer here, and CallManager
    // would treat it as a failure and fetch a status.
    const TW_UINT16 code = Entry(&m_sourceIdentity, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
    m_returnCode = code;
    // The answered message is examined even for events that were not the source's; MSG_NULL falls
    // to the default.
    switch (event.TWMessage) {
    case MSG_XFERREADY:
        TransferPendingImages();
        break;
    case MSG_CLOSEDSREQ:
        // CanClose lets a derived class refuse the close request; the source then stays open and
        // enabled.
        if (CanClose()) CloseDataSource();
        break;
    default:
        break;
    }
    // False tells the host that the event was not the source's.
    return code == TWRC_DSEVENT;
}

void TwainConnection::ResetPendingTransfers()
{
    TW_PENDINGXFERS pending{};
    CallManager(&m_sourceIdentity, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
}

bool TwainConnection::EndTransfer()
{
    TW_PENDINGXFERS pending{};
    // Count is the number of images still pending after this one; 0 or a failed MSG_ENDXFER ends
    // the loop, while any other value, including -1, continues it.
    return CallManager(&m_sourceIdentity, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending) &&
           pending.Count != 0;
}

void TwainConnection::TransferPendingImages()
{
    for (;;) {
        TW_IMAGEINFO info{};
        // Without the image's description there is nothing sound to transfer: asking again would
        // repeat the same failure, so the pending images are given up.
        if (!m_sourceEnabled || !CallManager(&m_sourceIdentity, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info)) {
            ResetPendingTransfers();
            return;
        }
        // A skipped image goes straight to EndTransfer without a native transfer.
        const int answer = ShouldTransfer(info);
        if (answer != kTransfer && answer != kSkip) {
            ResetPendingTransfers();
            return;
        }
        if (answer == kTransfer) {
            TW_HANDLE bitmap = nullptr;
            // The outcome is read from m_returnCode rather than the bool, because a completed
            // native transfer answers TWRC_XFERDONE, not success; any other code delivers nothing
            // but still ends the transfer below.
            CallManager(&m_sourceIdentity, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &bitmap);
            if (m_returnCode == TWRC_FAILURE) {
                TwainFree(bitmap);
                ResetPendingTransfers();
                return;
            }
            if (m_returnCode == TWRC_XFERDONE) {
                // The block points into the locked handle, which is freed right after
                // DeliverImage, so the image is valid only during that call; a null handle passes
                // null.
                LmByteBlock dib{TwainLock(bitmap), TwainSize(bitmap)};
                DeliverImage(bitmap ? &dib : nullptr, info);
            }
            TwainFree(bitmap);
        }
        if (!EndTransfer()) return;
    }
}

// By default every pending image is transferred.
int TwainConnection::ShouldTransfer(const TW_IMAGEINFO&) { return kTransfer; }

bool TwainConnection::CanClose() { return true; }
