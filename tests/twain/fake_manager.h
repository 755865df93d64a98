// A scripted source manager for the connection's tests: it records every triplet it receives
// and answers as its script says. The tests reach the script of the loaded module through
// FakeManagerScript().
#pragma once

#include <string>
#include <vector>

#include "acquisition/twain.h"

struct FakeManagerScript {
    // The triplets received, as "DAT/MSG" names ("IDENTITY/OPENDS", "EVENT/PROCESSEVENT", ...).
    std::vector<std::string> calls;
    // The source GETDEFAULT gives; none fails with TWCC_NODS.
    bool hasDefault = true;
    // USERSELECT's answer: TWRC_SUCCESS picks "Chosen", TWRC_CANCEL leaves the identity alone.
    TW_UINT16 userSelect = TWRC_SUCCESS;
    // The one triplet to fail ("DAT/MSG"), its return code and condition code.
    std::string failing;
    TW_UINT16 failCode = TWRC_FAILURE;
    TW_UINT16 failCondition = TWCC_BUMMER;
    // CAP_XFERCOUNT: refused as TWTY_INT16 with TWRC_CHECKSTATUS, reporting this own count.
    bool countNeedsUnsigned = false;
    TW_UINT16 ownCount = 4;
    // Images the source transfers after it is enabled, and the modal flag it answers.
    int images = 1;
    TW_BOOL modal = TW_TRUE;
    // The count each SET of CAP_XFERCOUNT carried, with its item type.
    std::vector<std::pair<TW_UINT16, TW_UINT16>> countsSet;
};

extern "C" FakeManagerScript* FakeManagerScriptOf();
