// Channel repair: each channel of a colour space is smoothed by repeated curvature-driven steps
// (a Jacobi update that moves each value along its level line), which removes noise and thin
// scratches while keeping edges. Within a step rows are independent and run in parallel.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "lmimage.h"
#include "processing/pointops.h"

namespace {

// The updated value of the inner pixel x of row `middle`; below and above are the rows around it.
BYTE CurvatureStep(const BYTE* below, const BYTE* middle, const BYTE* above, long x, float radius)
{
    const float i = middle[x];
    const float ix = (middle[x + 1] - middle[x - 1]) / 2.0f;
    const float iy = (above[x] - below[x]) / 2.0f;
    const float ixx = middle[x + 1] - 2 * i + middle[x - 1];
    const float iyy = above[x] - 2 * i + below[x];
    const float ixy = (above[x + 1] + below[x - 1] - above[x - 1] - below[x + 1]) / 4.0f;
    const float num = (1 + iy * iy) * ixx - iy * ixy * ix + (1 + ix * ix) * iyy;
    const float den = 1 + ix * ix + iy * iy;
    float v = i + radius * num / den;
    if (std::isnan(v)) v = i;  // a radius that is not a number changes nothing
    return static_cast<BYTE>(std::clamp(v, 0.0f, 255.0f));
}

// The three channels of the colour space (RGB for any other code).
bool SplitChannels(LmImage& image, long colorSpace, LmImage* channels)
{
    switch (colorSpace) {
    case LmImage::csHSL:
        return image.SplitHSL(&channels[0], &channels[1], &channels[2]);
    case LmImage::csYUV:
        return image.SplitYUV(&channels[0], &channels[1], &channels[2]);
    case LmImage::csYIQ:
        return image.SplitYIQ(&channels[0], &channels[1], &channels[2]);
    case LmImage::csXYZ:
        return image.SplitXYZ(&channels[0], &channels[1], &channels[2]);
    default:
        return image.SplitRGB(&channels[0], &channels[1], &channels[2]);
    }
}

}  // namespace

bool LmImage::RepairChannel(LmImage* channel, float radius)
{
    if (!channel || !channel->IsValid() || channel->GetBpp() != 8) return false;
    LmImage updated(*channel, true, false, false);
    if (!updated.IsValid()) return false;
    const long width = static_cast<long>(channel->GetWidth());
    const long height = static_cast<long>(channel->GetHeight());
    lm::UnobservedWords unobserved;
    lm::ForEachRow(1, height - 1, static_cast<std::size_t>(width) * 16, unobserved.progress, unobserved.escape,
                   [&](long y) {
                       const BYTE* below = channel->GetBits(static_cast<DWORD>(y - 1));
                       const BYTE* middle = channel->GetBits(static_cast<DWORD>(y));
                       const BYTE* above = channel->GetBits(static_cast<DWORD>(y + 1));
                       BYTE* out = updated.GetBits(static_cast<DWORD>(y));
                       for (long x = 1; x < width - 1; x++) out[x] = CurvatureStep(below, middle, above, x, radius);
                   });
    // Only the pixels change hands: the channel keeps its own information block.
    std::memcpy(channel->GetBits(0), updated.GetBits(0), static_cast<std::size_t>(channel->GetEffWidth()) * height);
    return true;
}

bool LmImage::Repair(float radius, long iterations, long colorSpace)
{
    if (!pDib) return false;
    LmImage channels[3];
    if (!SplitChannels(*this, colorSpace, channels)) {
        SetLastError("LmImage::Repair : can't allocate the channel images");
        return false;
    }
    for (long i = 0; i < iterations; i++) {
        // Many iterations can take long; a cancel request ends them and recombines what is done.
        if (info.nEscape != 0) break;
        info.nProgress = static_cast<int32_t>(i * 100 / iterations);
        for (LmImage& channel : channels) RepairChannel(&channel, radius);
    }
    LmImage alpha;
    const bool withAlpha = AlphaSplit(&alpha);
    return Combine(&channels[0], &channels[1], &channels[2], withAlpha ? &alpha : nullptr, colorSpace);
}
