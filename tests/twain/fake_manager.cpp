// The scripted source manager: one source that sends script.images images of 2 x 1 pixels,
// each a different colour, and then asks to be closed.
#include "fake_manager.h"

#include <cstring>
#include <map>

#include "lmtypes.h"

namespace {

// The one script of this loaded module; tests set its fields before driving the connection and
// read calls and countsSet afterwards, and FakeManagerScriptOf hands out its address.
FakeManagerScript g_script;
// Condition code the next STATUS/GET reports, after which it goes back to TWCC_SUCCESS; failures
// in Answer and the scripted failing triplet set it.
TW_UINT16 g_condition = TWCC_SUCCESS;
// The single message the next PROCESSEVENT hands out; it is cleared on delivery, so each event
// reaches the caller once.
TW_UINT16 g_event = MSG_NULL;
// Transfers still to come: ENABLEDS sets it from script.images, and ENDXFER and RESET lower it.
int g_pending = 0;

// Builds the "DAT/MSG" key every answer is chosen by; an unlisted code becomes "?", so an unknown
// DAT with MSG_GET gives "?/GET", which Answer fails with TWCC_BADPROTOCOL.
std::string Name(TW_UINT16 argumentType, TW_UINT16 message)
{
    static const std::map<TW_UINT16, const char*> types = {
        {DAT_CAPABILITY, "CAPABILITY"}, {DAT_EVENT, "EVENT"},           {DAT_IDENTITY, "IDENTITY"},
        {DAT_PARENT, "PARENT"},         {DAT_PENDINGXFERS, "PENDINGXFERS"}, {DAT_STATUS, "STATUS"},
        {DAT_USERINTERFACE, "USERINTERFACE"}, {DAT_IMAGEINFO, "IMAGEINFO"}, {DAT_IMAGENATIVEXFER, "IMAGENATIVEXFER"}};
    static const std::map<TW_UINT16, const char*> messages = {
        {MSG_GET, "GET"},           {MSG_GETDEFAULT, "GETDEFAULT"}, {MSG_SET, "SET"},
        {MSG_RESET, "RESET"},       {MSG_OPENDSM, "OPENDSM"},       {MSG_CLOSEDSM, "CLOSEDSM"},
        {MSG_OPENDS, "OPENDS"},     {MSG_CLOSEDS, "CLOSEDS"},       {MSG_USERSELECT, "USERSELECT"},
        {MSG_DISABLEDS, "DISABLEDS"}, {MSG_ENABLEDS, "ENABLEDS"},   {MSG_PROCESSEVENT, "PROCESSEVENT"},
        {MSG_ENDXFER, "ENDXFER"}};
    const auto type = types.find(argumentType);
    const auto name = messages.find(message);
    return std::string(type == types.end() ? "?" : type->second) + "/" + (name == messages.end() ? "?" : name->second);
}

void FillSource(TW_IDENTITY& identity, TW_UINT32 id, const char* name)
{
    // Clears the whole identity first, so no field the caller left in it survives besides Id and
    // ProductName.
    identity = TW_IDENTITY{};
    identity.Id = id;
    TwainCopyText(identity.ProductName, name);
}

// index counts transfers from 0, so the first image's blue byte is 10 and the second's 20, letting
// tests tell images apart.
TW_HANDLE MakeImage(int index)
{
    constexpr std::size_t kRow = 8;  // two 24-bit pixels, padded to 4 bytes
    // A packed DIB: the header, then the single pixel row, with no colour table for 24 bits.
    TW_HANDLE block = TwainAlloc(sizeof(BITMAPINFOHEADER) + kRow);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(header);
    header.biWidth = 2;
    header.biHeight = 1;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biSizeImage = kRow;
    std::memcpy(TwainLock(block), &header, sizeof(header));
    TwainLock(block)[sizeof(header)] = static_cast<TW_UINT8>(10 * (index + 1));  // blue of the first pixel
    return block;
}

// Answers every triplet DSM_Entry does not handle itself; each branch matches one exact name.
TW_UINT16 Answer(const std::string& name, TW_MEMREF data)
{
    // Opening the manager drops any event or transfer left from an earlier session.
    if (name == "PARENT/OPENDSM") {
        g_event = MSG_NULL;
        g_pending = 0;
        return TWRC_SUCCESS;
    }
    if (name == "PARENT/CLOSEDSM" || name == "IDENTITY/OPENDS" ||
        name == "IDENTITY/CLOSEDS" || name == "USERINTERFACE/DISABLEDS")
        return TWRC_SUCCESS;
    if (name == "IDENTITY/GETDEFAULT") {
        // Without a default the call fails, and the caller learns TWCC_NODS only through a
        // following STATUS/GET.
        if (!g_script.hasDefault) {
            g_condition = TWCC_NODS;
            return TWRC_FAILURE;
        }
        FillSource(*static_cast<TW_IDENTITY*>(data), 1, "Default");
        return TWRC_SUCCESS;
    }
    if (name == "IDENTITY/USERSELECT") {
        // Only success fills the identity; TWRC_CANCEL or any other code leaves it as the caller
        // had it.
        if (g_script.userSelect == TWRC_SUCCESS) FillSource(*static_cast<TW_IDENTITY*>(data), 2, "Chosen");
        return g_script.userSelect;
    }
    if (name == "CAPABILITY/SET") {
        const auto* capability = static_cast<TW_CAPABILITY*>(data);
        const auto* one = reinterpret_cast<const TW_ONEVALUE*>(TwainLock(capability->hContainer));
        // Every SET is recorded before it may be refused, with Item cut to 16 bits.
        g_script.countsSet.emplace_back(one->ItemType, static_cast<TW_UINT16>(one->Item));
        // Models a source that accepts only an unsigned count: an INT16 SET is refused with
        // TWRC_CHECKSTATUS and TWCC_BADVALUE, while a later UINT16 SET succeeds.
        if (g_script.countNeedsUnsigned && one->ItemType == TWTY_INT16) {
            g_condition = TWCC_BADVALUE;
            return TWRC_CHECKSTATUS;
        }
        return TWRC_SUCCESS;
    }
    // Always answers a one-value UINT16 holding ownCount in a newly allocated container, whatever
    // capability was asked for.
    if (name == "CAPABILITY/GET") {
        auto* capability = static_cast<TW_CAPABILITY*>(data);
        capability->ConType = TWON_ONEVALUE;
        capability->hContainer = TwainAlloc(sizeof(TW_ONEVALUE));
        auto* one = reinterpret_cast<TW_ONEVALUE*>(TwainLock(capability->hContainer));
        one->ItemType = TWTY_UINT16;
        one->Item = g_script.ownCount;
        return TWRC_SUCCESS;
    }
    if (name == "USERINTERFACE/ENABLEDS") {
        static_cast<TW_USERINTERFACE*>(data)->ModalUI = g_script.modal;
        // With images = 2 the first event is MSG_XFERREADY; with images = 0 the source asks to be
        // closed at once.
        g_pending = g_script.images;
        g_event = g_pending > 0 ? MSG_XFERREADY : MSG_CLOSEDSREQ;
        return TWRC_SUCCESS;
    }
    if (name == "EVENT/PROCESSEVENT") {
        auto* event = static_cast<TW_EVENT*>(data);
        event->TWMessage = g_event;
        g_event = MSG_NULL;
        // MSG_NULL means nothing was queued, so the message is reported as not the source's.
        return event->TWMessage == MSG_NULL ? TWRC_NOTDSEVENT : TWRC_DSEVENT;
    }
    if (name == "IMAGEINFO/GET") {
        auto* info = static_cast<TW_IMAGEINFO*>(data);
        info->ImageWidth = 2;
        info->ImageLength = 1;
        info->BitsPerPixel = 24;
        return TWRC_SUCCESS;
    }
    // The image index is images minus pending: with 2 images the first GET draws index 0 and,
    // after one ENDXFER, the next draws index 1; pending itself changes only at ENDXFER.
    if (name == "IMAGENATIVEXFER/GET") {
        *static_cast<TW_HANDLE*>(data) = MakeImage(g_script.images - g_pending);
        return TWRC_XFERDONE;
    }
    if (name == "PENDINGXFERS/ENDXFER" || name == "PENDINGXFERS/RESET") {
        // RESET, or ENDXFER with nothing pending, gives 0; otherwise one less. Remaining transfers
        // are signalled only through Count, since no new MSG_XFERREADY is queued.
        g_pending = name == "PENDINGXFERS/RESET" || g_pending == 0 ? 0 : g_pending - 1;
        static_cast<TW_PENDINGXFERS*>(data)->Count = static_cast<TW_UINT16>(g_pending);
        if (g_pending == 0) g_event = MSG_CLOSEDSREQ;
        return TWRC_SUCCESS;
    }
    // Any triplet not scripted above fails as a protocol error.
    g_condition = TWCC_BADPROTOCOL;
    return TWRC_FAILURE;
}

}  // namespace

// C linkage and default visibility let tests find this symbol by name in the loaded module.
extern "C" __attribute__((visibility("default"))) FakeManagerScript* FakeManagerScriptOf() { return &g_script; }

// Origin, destination and data group are ignored; the answer depends on DAT and MSG alone.
extern "C" __attribute__((visibility("default"))) TW_UINT16 DSM_Entry(TW_IDENTITY*, TW_IDENTITY*, TW_UINT32,
                                                                      TW_UINT16 argumentType, TW_UINT16 message,
                                                                      TW_MEMREF data)
{
    const std::string name = Name(argumentType, message);
    // Every call is recorded, including STATUS/GET and scripted failures.
    g_script.calls.push_back(name);
    // STATUS/GET is handled before the failing check, so it cannot itself be scripted to fail; it
    // reports and then clears the condition.
    if (name == "STATUS/GET") {
        static_cast<TW_STATUS*>(data)->ConditionCode = g_condition;
        g_condition = TWCC_SUCCESS;
        return TWRC_SUCCESS;
    }
    // The scripted failing triplet never reaches Answer; for a native transfer the handle is set
    // to null so the caller receives no image.
    if (name == g_script.failing) {
        g_condition = g_script.failCondition;
        if (name == "IMAGENATIVEXFER/GET") *static_cast<TW_HANDLE*>(data) = nullptr;
        return g_script.failCode;
    }
    return Answer(name, data);
}
