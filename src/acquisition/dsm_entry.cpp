// The entry point our source-manager library exports. The manager lives from MSG_OPENDSM to
// MSG_CLOSEDSM, so the scanner backend is set up only while an application has it open.
#include <memory>

#include "acquisition/dsm_manager.h"

namespace {

std::unique_ptr<DsmSourceManager> g_manager;

}  // namespace

extern "C" __attribute__((visibility("default"))) TW_UINT16 DSM_Entry(TW_IDENTITY* origin, TW_IDENTITY* destination,
                                                                      TW_UINT32 group, TW_UINT16 argumentType,
                                                                      TW_UINT16 message, TW_MEMREF data)
{
    const bool opens = !destination && group == DG_CONTROL && argumentType == DAT_PARENT && message == MSG_OPENDSM;
    if (!g_manager) {
        // Without an open manager only the opening and the status query are answered.
        if (group == DG_CONTROL && argumentType == DAT_STATUS && message == MSG_GET && data) {
            *static_cast<TW_STATUS*>(data) = TW_STATUS{TWCC_SEQERROR, 0};
            return TWRC_SUCCESS;
        }
        if (!opens) return TWRC_FAILURE;
        g_manager = std::make_unique<DsmSourceManager>(MakeScanBackend());
    }
    const TW_UINT16 result = g_manager->Entry(origin, destination, group, argumentType, message, data);
    const bool closes = !destination && group == DG_CONTROL && argumentType == DAT_PARENT && message == MSG_CLOSEDSM;
    if (closes && result == TWRC_SUCCESS) g_manager.reset();
    return result;
}
