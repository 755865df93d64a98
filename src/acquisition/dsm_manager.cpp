// DsmSourceManager: the triplets of the manager and of its one open source.
#include "acquisition/dsm_manager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "acquisition/dsm_dib.h"
#include "acquisition/twain_window.h"

namespace {

// Bytes asked of the device per read.
constexpr std::size_t kReadChunk = 256 * 1024;
// A resolution for devices whose own value is not one they offer.
constexpr int kFallbackResolution = 100;

// The label is the name followed by the vendor and model in brackets, for example "x (A B)", "x
// (A)" when only the vendor is known, or just "x".
std::string SourceLabel(const ScanSourceInfo& source)
{
    std::string label = source.name;
    const std::string device = source.vendor + (source.vendor.empty() || source.model.empty() ? "" : " ") + source.model;
    if (!device.empty()) label += " (" + device + ")";
    return label;
}

bool SameName(const TW_STR32& productName, const std::string& name)
{
    // The comparison stops at the length of a TW_STR32 without its terminator.
    return std::strncmp(productName, name.c_str(), sizeof(TW_STR32) - 1) == 0;
}

TwainScanMode ModeOfPixelType(TW_UINT32 type)
{
    // Every pixel type other than black-and-white and grey, RGB included, is treated as colour.
    switch (type) {
    case TWPT_BW: return TwainScanMode::Lineart;
    case TWPT_GRAY: return TwainScanMode::Gray;
    default: return TwainScanMode::Color;
    }
}

}  // namespace

std::string DsmDefaultSourceFile()
{
    // XDG_CONFIG_HOME is used when it is set and non-empty, otherwise HOME/.config. With neither,
    // an empty path is returned, which callers take as no file.
    std::filesystem::path folder;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
        folder = config;
    else if (const char* home = std::getenv("HOME"); home && *home)
        folder = std::filesystem::path(home) / ".config";
    else
        return {};
    return (folder / "Lumora" / "scanner-source").string();
}

DsmSourceManager::DsmSourceManager(std::unique_ptr<ScanBackend> backend) : m_backend(std::move(backend)) {}

DsmSourceManager::~DsmSourceManager() { CloseManager(); }

TW_UINT16 DsmSourceManager::Fail(TW_UINT16 condition)
{
    // The condition stays until the next DAT_STATUS query reads it or another call resets it.
    m_condition = condition;
    return TWRC_FAILURE;
}

TW_UINT16 DsmSourceManager::Entry(TW_IDENTITY* origin, TW_IDENTITY* destination, TW_UINT32 group,
                                  TW_UINT16 argumentType, TW_UINT16 message, TW_MEMREF data)
{
    // Every call, including a status query, needs an origin and data.
    if (!origin || !data) return Fail(TWCC_BADVALUE);
    // The status query returns the condition of the previous call and then clears it, so it must
    // be handled before the reset below.
    if (group == DG_CONTROL && argumentType == DAT_STATUS && message == MSG_GET) {
        static_cast<TW_STATUS*>(data)->ConditionCode = m_condition;
        static_cast<TW_STATUS*>(data)->Reserved = 0;
        m_condition = TWCC_SUCCESS;
        return TWRC_SUCCESS;
    }
    // Any other call starts from success, so a later status query reports only this call's
    // outcome.
    m_condition = TWCC_SUCCESS;
    if (!destination) return ManagerCall(argumentType, message, data);
    // Source calls reach only the one open device, matched by the Id FillIdentity gave it.
    if (!m_device || destination->Id != m_deviceIdentity.Id) return Fail(TWCC_BADDEST);
    return SourceCall(group, argumentType, message, data);
}

TW_UINT16 DsmSourceManager::ManagerCall(TW_UINT16 argumentType, TW_UINT16 message, TW_MEMREF data)
{
    // Opening is the only manager call accepted before the manager is open.
    if (argumentType == DAT_PARENT && message == MSG_OPENDSM) return OpenManager(static_cast<TW_HANDLE*>(data));
    if (!m_open) return Fail(TWCC_SEQERROR);
    if (argumentType == DAT_PARENT && message == MSG_CLOSEDSM) return CloseManager();
    if (argumentType == DAT_IDENTITY) return IdentityCall(message, static_cast<TW_IDENTITY*>(data));
    return Fail(TWCC_BADPROTOCOL);
}

TW_UINT16 DsmSourceManager::IdentityCall(TW_UINT16 message, TW_IDENTITY* identity)
{
    switch (message) {
    case MSG_GETFIRST:
    case MSG_GETNEXT:
    case MSG_GETDEFAULT: return ListSource(message, identity);
    case MSG_USERSELECT: return UserSelect(identity);
    case MSG_OPENDS: return OpenSource(identity);
    case MSG_CLOSEDS:
        // Closing checks the Id the same way source calls do.
        if (!m_device || identity->Id != m_deviceIdentity.Id) return Fail(TWCC_BADDEST);
        return CloseSource();
    default: return Fail(TWCC_BADPROTOCOL);
    }
}

TW_UINT16 DsmSourceManager::SourceCall(TW_UINT32 group, TW_UINT16 argumentType, TW_UINT16 message, TW_MEMREF data)
{
    if (group == DG_CONTROL && argumentType == DAT_CAPABILITY)
        return Capability(message, static_cast<TW_CAPABILITY*>(data));
    if (group == DG_CONTROL && argumentType == DAT_USERINTERFACE && message == MSG_ENABLEDS)
        return EnableSource(static_cast<TW_USERINTERFACE*>(data));
    if (group == DG_CONTROL && argumentType == DAT_USERINTERFACE && message == MSG_DISABLEDS) return DisableSource();
    if (group == DG_CONTROL && argumentType == DAT_EVENT && message == MSG_PROCESSEVENT)
        return ProcessEvent(static_cast<TW_EVENT*>(data));
    if (group == DG_CONTROL && argumentType == DAT_PENDINGXFERS && (message == MSG_ENDXFER || message == MSG_RESET))
        return EndTransfer(message, static_cast<TW_PENDINGXFERS*>(data));
    if (group == DG_IMAGE && argumentType == DAT_IMAGEINFO && message == MSG_GET)
        return ImageInfo(static_cast<TW_IMAGEINFO*>(data));
    if (group == DG_IMAGE && argumentType == DAT_IMAGENATIVEXFER && message == MSG_GET)
        return NativeTransfer(static_cast<TW_HANDLE*>(data));
    // Any triplet not listed above is refused with BADPROTOCOL.
    return Fail(TWCC_BADPROTOCOL);
}

// ---- The manager --------------------------------------------------------------------------------

TW_UINT16 DsmSourceManager::OpenManager(TW_HANDLE* parent)
{
    // A second open without a close is a sequence error.
    if (m_open) return Fail(TWCC_SEQERROR);
    // The parent handle is kept so that TwainWindowOf can find the application's callbacks for
    // dialogs and progress.
    m_parent = *parent;
    m_open = true;
    // This forces the next use after an open to list the devices afresh.
    m_listed = false;
    return TWRC_SUCCESS;
}

TW_UINT16 DsmSourceManager::CloseManager()
{
    // Closing the manager, which the destructor also does, first closes any open source.
    if (m_device) CloseSource();
    m_open = false;
    m_parent = nullptr;
    return TWRC_SUCCESS;
}

const std::vector<ScanSourceInfo>& DsmSourceManager::Sources(bool refresh)
{
    // The device list is cached; GETFIRST and UserSelect ask for a refresh, and other callers
    // reuse the list.
    if (refresh || !m_listed) {
        m_sources = m_backend->Sources();
        m_listed = true;
    }
    return m_sources;
}

int DsmSourceManager::DefaultSource()
{
    const std::vector<ScanSourceInfo>& sources = Sources(false);
    if (sources.empty()) return -1;
    // The file's first line names the last chosen source. A missing file or an unknown name gives
    // index 0, the first source.
    std::ifstream file(DsmDefaultSourceFile());
    std::string remembered;
    if (file && std::getline(file, remembered))
        for (std::size_t i = 0; i < sources.size(); i++)
            if (sources[i].name == remembered) return static_cast<int>(i);
    return 0;
}

void DsmSourceManager::FillIdentity(int index, TW_IDENTITY& identity) const
{
    // index must lie within m_sources; callers pass only positions taken from that list.
    const ScanSourceInfo& source = m_sources[static_cast<std::size_t>(index)];
    identity = TW_IDENTITY{};
    // Ids are list positions plus one, so they start at 1 and follow the order of the latest
    // listing.
    identity.Id = static_cast<TW_UINT32>(index + 1);
    identity.Version.MajorNum = 1;
    identity.Version.Language = TWLG_USA;
    identity.Version.Country = TWCY_USA;
    TwainCopyText(identity.Version.Info, "SANE");
    identity.ProtocolMajor = TWON_PROTOCOLMAJOR;
    identity.ProtocolMinor = TWON_PROTOCOLMINOR;
    identity.SupportedGroups = DG_CONTROL_AND_IMAGE;
    TwainCopyText(identity.Manufacturer, source.vendor.c_str());
    TwainCopyText(identity.ProductFamily, source.model.c_str());
    TwainCopyText(identity.ProductName, source.name.c_str());
}

TW_UINT16 DsmSourceManager::ListSource(TW_UINT16 message, TW_IDENTITY* identity)
{
    // The default lookup does not move the GETFIRST/GETNEXT position.
    if (message == MSG_GETDEFAULT) {
        const int index = DefaultSource();
        if (index < 0) return Fail(TWCC_NODS);
        FillIdentity(index, *identity);
        return TWRC_SUCCESS;
    }
    // GETFIRST refreshes the list and restarts at the beginning; GETNEXT continues from where the
    // last call left off.
    if (message == MSG_GETFIRST) {
        Sources(true);
        m_nextListed = 0;
    }
    // With two sources, GETFIRST gives Id 1, GETNEXT gives Id 2, and the next GETNEXT returns
    // ENDOFLIST.
    if (m_nextListed >= m_sources.size()) return TWRC_ENDOFLIST;
    FillIdentity(static_cast<int>(m_nextListed++), *identity);
    return TWRC_SUCCESS;
}

TW_UINT16 DsmSourceManager::UserSelect(TW_IDENTITY* identity)
{
    const std::vector<ScanSourceInfo>& sources = Sources(true);
    if (sources.empty()) return Fail(TWCC_NODS);
    // The default is preselected in the chooser, and it is taken outright when the application
    // offers no chooser.
    int chosen = DefaultSource();
    const TwainWindow* window = TwainWindowOf(m_parent);
    if (window && window->chooseSource) {
        std::vector<std::string> labels;
        std::vector<const char*> names;
        for (const ScanSourceInfo& source : sources) labels.push_back(SourceLabel(source));
        // These pointers stay valid because labels is not changed after this point.
        for (const std::string& label : labels) names.push_back(label.c_str());
        chosen = window->chooseSource(window->context, names.data(), static_cast<int>(names.size()), chosen);
        // An index outside the list means the user cancelled, and nothing is filled in or
        // remembered.
        if (chosen < 0 || chosen >= static_cast<int>(sources.size())) return TWRC_CANCEL;
    }
    FillIdentity(chosen, *identity);
    const std::filesystem::path file = DsmDefaultSourceFile();
    // The choice is remembered for the next GETDEFAULT; failures to create the folder or write the
    // file are ignored.
    if (!file.empty()) {
        std::error_code error;
        std::filesystem::create_directories(file.parent_path(), error);
        std::ofstream(file) << sources[static_cast<std::size_t>(chosen)].name << '\n';
    }
    return TWRC_SUCCESS;
}

TW_UINT16 DsmSourceManager::OpenSource(TW_IDENTITY* identity)
{
    // Only one source can be open at a time.
    if (m_device) return Fail(TWCC_MAXCONNECTIONS);
    const std::vector<ScanSourceInfo>& sources = Sources(false);
    for (std::size_t i = 0; i < sources.size(); i++) {
        // Sources are matched by product name, because the application's identity carries the name
        // from the listing.
        if (!SameName(identity->ProductName, sources[i].name)) continue;
        m_device = m_backend->Open(sources[i].name);
        if (!m_device) return Fail(TWCC_OPERATIONERROR);
        FillIdentity(static_cast<int>(i), *identity);
        // The identity passed in is filled as well, and a copy is kept for the Id checks of later
        // calls.
        m_deviceIdentity = *identity;
        m_settings = m_device->Settings();
        const TwainScanChoices& choices = m_device->Choices();
        // A device resolution outside the offered range is replaced by 100 clamped into the range;
        // with a range of 150..1200 it becomes 150.
        if (m_settings.resolution < choices.minResolution || m_settings.resolution > choices.maxResolution)
            m_settings.resolution = std::clamp(kFallbackResolution, choices.minResolution, choices.maxResolution);
        // A transfer count of -1 is the value CAP_XFERCOUNT reports until the application sets
        // one.
        m_transferCount = -1;
        m_enabled = false;
        m_event = MSG_NULL;
        return TWRC_SUCCESS;
    }
    return Fail(TWCC_NODS);
}

TW_UINT16 DsmSourceManager::CloseSource()
{
    // Disabling first stops any page still being scanned before the device is released.
    DisableSource();
    m_device.reset();
    m_deviceIdentity = TW_IDENTITY{};
    return TWRC_SUCCESS;
}

// ---- The open source ------------------------------------------------------------------------------

TW_UINT16 DsmSourceManager::Capability(TW_UINT16 message, TW_CAPABILITY* capability)
{
    if (message == MSG_GET) {
        // Of all capabilities, only CAP_XFERCOUNT can be read.
        if (capability->Cap != CAP_XFERCOUNT) return Fail(TWCC_BADCAP);
        capability->ConType = TWON_ONEVALUE;
        // The container is allocated here and handed to the application with the capability.
        capability->hContainer = TwainAlloc(sizeof(TW_ONEVALUE));
        if (!capability->hContainer) return Fail(TWCC_LOWMEMORY);
        auto* one = reinterpret_cast<TW_ONEVALUE*>(TwainLock(capability->hContainer));
        one->ItemType = TWTY_INT16;
        // The signed count is stored in Item as 16 unsigned bits, so -1 reads back as 0xFFFF.
        one->Item = static_cast<TW_UINT16>(m_transferCount);
        return TWRC_SUCCESS;
    }
    if (message != MSG_SET) return Fail(TWCC_BADPROTOCOL);
    // Settings can change only while the source is not enabled.
    if (m_enabled) return Fail(TWCC_SEQERROR);
    // The container must be a single value that holds at least one TW_ONEVALUE.
    if (capability->ConType != TWON_ONEVALUE || TwainSize(capability->hContainer) < sizeof(TW_ONEVALUE))
        return Fail(TWCC_BADVALUE);
    const TW_ONEVALUE one = *reinterpret_cast<const TW_ONEVALUE*>(TwainLock(capability->hContainer));
    switch (capability->Cap) {
    case CAP_XFERCOUNT:
        m_transferCount = static_cast<TW_INT16>(one.Item);
        return TWRC_SUCCESS;
    case ICAP_XRESOLUTION:
    case ICAP_YRESOLUTION: {
        TW_FIX32 fix;
        // Item's bytes are read again as a TW_FIX32.
        std::memcpy(&fix, &one.Item, sizeof(fix));
        const TwainScanChoices& choices = m_device->Choices();
        // The value is rounded to the nearest dpi (299.6 gives 300). X and Y both set the same
        // single resolution.
        const int dpi = static_cast<int>(TwainFix32Value(fix) + 0.5);
        if (dpi < choices.minResolution || dpi > choices.maxResolution) return Fail(TWCC_BADVALUE);
        m_settings.resolution = dpi;
        return TWRC_SUCCESS;
    }
    case ICAP_PIXELTYPE: {
        const TwainScanMode mode = ModeOfPixelType(one.Item);
        // The device's modes are flags indexed by the mode's value.
        if (!m_device->Choices().modes[static_cast<int>(mode)]) return Fail(TWCC_BADVALUE);
        m_settings.mode = mode;
        return TWRC_SUCCESS;
    }
    default: return Fail(TWCC_BADCAP);
    }
}

TW_UINT16 DsmSourceManager::EnableSource(TW_USERINTERFACE* ui)
{
    if (m_enabled) return Fail(TWCC_SEQERROR);
    // The dialog's window comes from the UI parent, or from the manager's parent when that one is
    // not known.
    const TwainWindow* window = TwainWindowOf(ui->hParent);
    if (!window) window = TwainWindowOf(m_parent);
    bool scan = true;
    // Without ShowUI or a settings dialog, the scan uses the current settings.
    if (ui->ShowUI && window && window->editSettings) {
        TwainScanSettings edited = m_settings;
        scan = window->editSettings(window->context, &m_device->Choices(), &edited);
        if (scan) m_settings = edited;
    }
    // Settings are applied only when a scan follows; a refusal fails without enabling the source.
    if (scan && !m_device->Apply(m_settings)) return Fail(TWCC_BADVALUE);
    ui->ModalUI = TW_TRUE;
    m_enabled = true;
    // This source scans one page per acquisition; cancelling the dialog asks to be closed.
    m_pending = scan ? 1 : 0;
    // The event is delivered by the next ProcessEvent.
    m_event = scan ? MSG_XFERREADY : MSG_CLOSEDSREQ;
    return TWRC_SUCCESS;
}

TW_UINT16 DsmSourceManager::DisableSource()
{
    if (!m_enabled) return Fail(TWCC_SEQERROR);
    // Any page still being scanned is cancelled.
    StopPage();
    m_enabled = false;
    m_pending = 0;
    m_event = MSG_NULL;
    return TWRC_SUCCESS;
}

TW_UINT16 DsmSourceManager::ProcessEvent(TW_EVENT* event)
{
    // Each event is reported once, and later calls return NOTDSEVENT until a new one is set.
    event->TWMessage = m_enabled ? m_event : MSG_NULL;
    if (event->TWMessage == MSG_NULL) return TWRC_NOTDSEVENT;
    m_event = MSG_NULL;
    return TWRC_DSEVENT;
}

bool DsmSourceManager::StartPage()
{
    // A page already started, for example by ImageInfo before the transfer, is reused, so the two
    // calls scan only once.
    if (m_scanning) return true;
    if (!m_device->Start(m_frame)) {
        m_condition = TWCC_OPERATIONERROR;
        return false;
    }
    m_scanning = true;
    // A started scan whose layout cannot become a DIB is cancelled and reported as BADVALUE.
    if (!ScanFrameUsable(m_frame)) {
        StopPage();
        m_condition = TWCC_BADVALUE;
        return false;
    }
    return true;
}

void DsmSourceManager::StopPage()
{
    // The device is cancelled only while a page runs, so stopping twice is harmless.
    if (m_scanning) m_device->Cancel();
    m_scanning = false;
}

TW_UINT16 DsmSourceManager::ImageInfo(TW_IMAGEINFO* info)
{
    // Image info is available only between enabling and the end of the pending transfers.
    if (!m_enabled || m_pending == 0) return Fail(TWCC_SEQERROR);
    if (!StartPage()) return TWRC_FAILURE;
    *info = TW_IMAGEINFO{};
    info->XResolution = info->YResolution = TwainFix32(m_settings.resolution);
    info->ImageWidth = static_cast<TW_INT32>(m_frame.pixelsPerLine);
    // An unknown height passes through as -1.
    info->ImageLength = static_cast<TW_INT32>(m_frame.lines);
    info->SamplesPerPixel = m_frame.colour ? 3 : 1;
    // 16-bit samples are reported as 8 bits, because the DIB keeps only each sample's high byte.
    const TW_INT16 bits = m_frame.depth == 1 ? 1 : 8;  // what the transferred image holds
    for (int i = 0; i < info->SamplesPerPixel; i++) info->BitsPerSample[i] = bits;
    info->BitsPerPixel = static_cast<TW_INT16>(bits * info->SamplesPerPixel);
    info->PixelType = m_frame.colour ? TWPT_RGB : (m_frame.depth == 1 ? TWPT_BW : TWPT_GRAY);
    return TWRC_SUCCESS;
}

TW_UINT16 DsmSourceManager::ReadPage(ScanDibBuilder& dib)
{
    // expected is 0 for an unknown height, and the loop then runs until the device reports End.
    const std::uint64_t expected =
        m_frame.lines > 0 ? static_cast<std::uint64_t>(m_frame.lines) * static_cast<std::uint64_t>(m_frame.bytesPerLine) : 0;
    std::vector<std::uint8_t> chunk(kReadChunk);
    std::uint64_t received = 0;
    const TwainWindow* window = TwainWindowOf(m_parent);
    int shown = -1;
    // The device may send more than it announced; the lines past the height are not kept.
    while (!expected || received < expected) {
        std::size_t got = 0;
        const ScanRead read = m_device->Read(chunk.data(), chunk.size(), got);
        if (read == ScanRead::End) return TWRC_SUCCESS;
        if (read == ScanRead::Cancelled) return TWRC_CANCEL;
        if (read == ScanRead::Failed) return Fail(TWCC_OPERATIONERROR);
        // got is clamped to the buffer size so a device reporting more than it wrote cannot
        // overrun the chunk.
        got = std::min(got, chunk.size());
        received += got;
        if (!dib.Append(chunk.data(), got)) return Fail(TWCC_LOWMEMORY);
        // Progress is the received share of the expected bytes: 250 of 1000 gives 25. With an
        // unknown height it stays 0.
        const int percent = expected ? static_cast<int>(std::min(received, expected) * 100 / expected) : 0;
        // The callback runs only when the percentage changes, and a false return cancels the scan.
        if (window && window->progress && percent != shown) {
            shown = percent;
            if (!window->progress(window->context, percent)) return TWRC_CANCEL;
        }
    }
    // Once the announced bytes have arrived, reading stops even without End from the device.
    return TWRC_SUCCESS;
}

TW_UINT16 DsmSourceManager::NativeTransfer(TW_HANDLE* bitmap)
{
    *bitmap = nullptr;
    // The bitmap handle is cleared before any check, so every failure leaves it null.
    if (!m_enabled || m_pending == 0) return Fail(TWCC_SEQERROR);
    if (!StartPage()) return TWRC_FAILURE;
    ScanDibBuilder dib(m_frame, m_settings.resolution);
    // A builder that refused the frame or could not allocate reports LOWMEMORY without reading.
    const TW_UINT16 result = dib.Failed() ? Fail(TWCC_LOWMEMORY) : ReadPage(dib);
    // Whatever ended the read, the device has finished this page.
    StopPage();
    // Failure or cancel results are returned after the page has been stopped.
    if (result != TWRC_SUCCESS) return result;
    // A scan that ends early keeps the complete lines it has; one without any failed.
    if (dib.Rows() == 0) return Fail(TWCC_OPERATIONERROR);
    *bitmap = dib.Finish();
    // Finish returns null only when allocation fails, because rows were already checked.
    if (!*bitmap) return Fail(TWCC_LOWMEMORY);
    // XFERDONE hands the DIB to the application, which is expected to follow with MSG_ENDXFER.
    return TWRC_XFERDONE;
}

TW_UINT16 DsmSourceManager::EndTransfer(TW_UINT16 message, TW_PENDINGXFERS* pending)
{
    if (!m_enabled) return Fail(TWCC_SEQERROR);
    StopPage();
    // RESET drops every pending transfer, while ENDXFER drops one.
    if (message == MSG_RESET)
        m_pending = 0;
    else if (m_pending > 0)
        m_pending--;
    pending->Count = static_cast<TW_UINT16>(m_pending);
    // With nothing left pending, the next ProcessEvent asks the application to close the source.
    if (m_pending == 0) m_event = MSG_CLOSEDSREQ;
    return TWRC_SUCCESS;
}
