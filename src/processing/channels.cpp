// Splitting an image into 8-bit grey channel images (RGB, YUV, YIQ, XYZ, HSL, CMYK) and
// combining three or four channel images back into a true-colour image.
#include <array>

#include "image/lmimage_internal.h"
#include "lmimage.h"
#include "processing/pointops.h"

namespace {

using ColorConversion = RGBQUAD (*)(RGBQUAD);

// Identity conversion: SplitRGB uses it, and ToRGBFrom returns it for any colour space it does not
// list, so their bytes pass through as they are.
RGBQUAD Unconverted(RGBQUAD c) { return c; }

// Fills one 8-bit grey image per non-null destination with components(colour of (x, y))[k] and
// moves them into place only when all could be made, so that a failure changes no destination.
template <std::size_t N, class Components>
bool SplitChannels(LmImage& source, std::array<LmImage*, N> dests, Components components)
{
    // An invalid source fails before any channel image is made, so no destination changes.
    if (!source.IsValid()) return false;
    const DWORD width = source.GetWidth();
    const DWORD height = source.GetHeight();
    // Only slots with a non-null destination get an image created; the others stay empty and are
    // never transferred.
    std::array<LmImage, N> channels;
    bool anyRequested = false;
    for (std::size_t k = 0; k < N; k++) {
        if (!dests[k]) continue;
        anyRequested = true;
        // Nothing has been transferred yet, so a failed Create leaves every destination as it was.
        if (!channels[k].Create(width, height, 8, 0)) return false;
        channels[k].SetGrayPalette();
    }
    // With all destinations null there is nothing to split, and that counts as failure.
    if (!anyRequested) return false;

    lm::UnobservedWords quiet;  // splitting neither reports progress nor stops
    lm::ForEachRow(0, static_cast<long>(height), 3 * static_cast<std::size_t>(width),
                   quiet.progress, quiet.escape, [&](long y) {
                       // Rows of unrequested channels stay null, so the inner loop skips them even
                       // though components still computes all N values.
                       std::array<BYTE*, N> rows{};
                       for (std::size_t k = 0; k < N; k++) {
                           if (dests[k]) rows[k] = channels[k].GetBits(static_cast<DWORD>(y));
                       }
                       for (DWORD x = 0; x < width; x++) {
                           const std::array<BYTE, N> values = components(source.GetPixelColor(x, y, true));
                           for (std::size_t k = 0; k < N; k++) {
                               if (rows[k]) rows[k][x] = values[k];
                           }
                       }
                   });

    // Transfer is written before "&& moved" so that one failed transfer does not short-circuit the
    // later ones; the result is false if any of them failed.
    bool moved = true;
    for (std::size_t k = 0; k < N; k++) {
        if (dests[k]) moved = dests[k]->Transfer(channels[k]) && moved;
    }
    return moved;
}

// Three channels of a colour space: its first, second and third component.
bool SplitSpace(LmImage& source, std::array<LmImage*, 3> dests, ColorConversion fromRGB)
{
    // Maps the first, second and third components (red, green, blue bytes of the converted colour)
    // to dests 0, 1 and 2. For HSL this sends hue to h, saturation to s and lightness to l.
    return SplitChannels(source, dests, [fromRGB](RGBQUAD c) {
        const RGBQUAD converted = fromRGB(c);
        return std::array<BYTE, 3>{converted.rgbRed, converted.rgbGreen, converted.rgbBlue};
    });
}

// Picks the inverse of the Split conversion named by colorSpace, for Combine to apply to the three
// channel bytes.
ColorConversion ToRGBFrom(long colorSpace)
{
    switch (colorSpace) {
    case LmImage::csHSL:
        return [](RGBQUAD c) { return LmImage::HSLtoRGB(c); };
    case LmImage::csYUV:
        return LmImage::YUVtoRGB;
    case LmImage::csYIQ:
        return LmImage::YIQtoRGB;
    case LmImage::csXYZ:
        return LmImage::XYZtoRGB;
    // Any value not listed, RGB included, keeps the channel bytes unchanged.
    default:
        return Unconverted;
    }
}

}  // namespace

bool LmImage::SplitRGB(LmImage* r, LmImage* g, LmImage* b) { return SplitSpace(*this, {r, g, b}, Unconverted); }

bool LmImage::SplitYUV(LmImage* y, LmImage* u, LmImage* v) { return SplitSpace(*this, {y, u, v}, RGBtoYUV); }

bool LmImage::SplitYIQ(LmImage* y, LmImage* i, LmImage* q) { return SplitSpace(*this, {y, i, q}, RGBtoYIQ); }

bool LmImage::SplitXYZ(LmImage* x, LmImage* y, LmImage* z) { return SplitSpace(*this, {x, y, z}, RGBtoXYZ); }

bool LmImage::SplitHSL(LmImage* h, LmImage* s, LmImage* l) { return SplitSpace(*this, {h, s, l}, RGBtoHSL); }

bool LmImage::SplitCMYK(LmImage* c, LmImage* m, LmImage* y, LmImage* k)
{
    // C, M and Y are the inverted red, green and blue levels, and K is the grey level of the
    // colour. Pure red (255, 0, 0) gives C 0, M 255 and Y 255.
    return SplitChannels(*this, std::array<LmImage*, 4>{c, m, y, k}, [](RGBQUAD color) {
        return std::array<BYTE, 4>{static_cast<BYTE>(255 - color.rgbRed),
                                   static_cast<BYTE>(255 - color.rgbGreen),
                                   static_cast<BYTE>(255 - color.rgbBlue), lm::GrayLevel(color)};
    });
}

bool LmImage::Combine(LmImage* r, LmImage* g, LmImage* b, LmImage* a, long colorSpace)
{
    // r, g and b are required. The alpha channel is optional, but if it is given it must also be
    // valid.
    if (!r || !g || !b || !r->IsValid() || !g->IsValid() || !b->IsValid() || (a && !a->IsValid())) {
        return false;
    }
    // The size of r decides the result. g, b and a are brought to this size below.
    const DWORD width = r->GetWidth();
    const DWORD height = r->GetHeight();

    // Built aside, so that a failure leaves this image (which may be one of the channels) alone.
    LmImage combined;
    if (!CreateConverted(combined, width, height, 24, 0)) return false;
    if (a) {
        combined.AlphaCreate();
        if (!combined.AlphaIsValid()) return false;
    }
    // Channels of another size are resampled in place, so the caller's images change even if a
    // later step fails. r is not in the list because it sets the size.
    for (LmImage* channel : {g, b, a}) {
        if (!channel || (channel->GetWidth() == width && channel->GetHeight() == height)) continue;
        if (!channel->Resample(static_cast<long>(width), static_cast<long>(height), 1)) return false;
    }

    const ColorConversion toRGB = ToRGBFrom(colorSpace);
    lm::UnobservedWords unstoppable;
    lm::ForEachRow(0, static_cast<long>(height), 3 * static_cast<std::size_t>(width),
                   info.nProgress, unstoppable.escape, [&](long y) {
                       BYTE* out = combined.GetBits(static_cast<DWORD>(y));
                       BYTE* alpha = a ? combined.AlphaGetPointer(0, y) : nullptr;
                       for (DWORD x = 0; x < width; x++, out += 3) {
                           // Each channel's index level becomes one component of the colour: r
                           // goes in the red byte, g in green and b in blue. With csYUV, for
                           // example, r holds Y and is then converted to RGB.
                           const RGBQUAD c = toRGB(RGBQUAD{b->BlindGetPixelIndex(x, y),
                                                           g->BlindGetPixelIndex(x, y),
                                                           r->BlindGetPixelIndex(x, y), 0});
                           // Rows are stored in blue, green, red order.
                           out[0] = c.rgbBlue;
                           out[1] = c.rgbGreen;
                           out[2] = c.rgbRed;
                           if (alpha) alpha[x] = a->BlindGetPixelIndex(x, y);
                       }
                   });
    // Until this point this image has only been read, so it may also be one of the channels.
    return Transfer(combined);
}
