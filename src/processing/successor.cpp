// The result image that size-changing operations build before moving it into place.
#include <cstdint>

#include "lmimage.h"

bool LmImage::CreateSuccessor(LmImage& result, long width, long height, bool keepInfo)
{
    if (width < 1 || height < 1) {
        SetLastError("LmImage::Create : width and height must be greater than zero");
        return false;
    }
    if (width > INT32_MAX || height > INT32_MAX) {
        SetLastError("LMIMAGE_MAX_MEMORY exceeded");
        return false;
    }
    if (keepInfo) result.CopyInfo(*this);
    if (!result.Create(static_cast<DWORD>(width), static_cast<DWORD>(height), GetBpp(), GetType())) {
        SetLastError(result.GetLastError());
        return false;
    }
    if (keepInfo) {
        result.SetPalette(GetPalette(), 256);
    } else {
        result.SetPalette(GetPalette(), GetNumColors());
        result.info.nBkgndIndex = info.nBkgndIndex;
        result.info.nBkgndColor = info.nBkgndColor;
    }
    // The result starts without a selection mask, so its box is the empty one, whatever box
    // the information block brought along.
    result.SetEmptySelectionBox();
    return true;
}
