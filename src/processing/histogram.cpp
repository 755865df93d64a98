// Histograms and the brightness remappings built on them: linear stretches, equalisation,
// normalisation with 1 % clipping, and logarithmic and square-root curves. Each remapping is a
// statistics pass and a mapping pass over all pixels (or the palette entries of an indexed image);
// the selection plays no part except in Histogram itself.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>

#include "image/lmimage_internal.h"
#include "lmimage.h"
#include "processing/luminance.h"
#include "processing/neighbourhood.h"
#include "processing/pointops.h"

namespace {

using Counts = long[256];

// Adds per-row counts into shared totals; rows run in parallel, so additions are serialised.
class CountMerger {
public:
    explicit CountMerger(long* totals) : m_totals(totals) {}
    void Add(const long* counts)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int v = 0; v < 256; v++) m_totals[v] += counts[v];
    }

private:
    long* m_totals;
    std::mutex m_mutex;
};

// Adds count levels, each stride bytes after the one before, to counts. Four interleaved
// tallies let a run of one level go on without each increment waiting for the one before.
void CountLevels(const BYTE* levels, long count, long* counts, std::size_t stride = 1)
{
    uint32_t tallies[4][256] = {};
    long x = 0;
    for (; x + 4 <= count; x += 4, levels += 4 * stride) {
        tallies[0][levels[0]]++;
        tallies[1][levels[stride]]++;
        tallies[2][levels[2 * stride]]++;
        tallies[3][levels[3 * stride]]++;
    }
    for (; x < count; x++, levels += stride) tallies[0][*levels]++;
    for (int v = 0; v < 256; v++) {
        counts[v] += static_cast<long>(tallies[0][v]) + tallies[1][v] + tallies[2][v] + tallies[3][v];
    }
}

// The red, green, blue and grey histograms of every pixel, added to counts (rows in parallel). A
// true-colour row counts its bytes and their grey levels; an indexed image counts its indexes,
// which reach the four histograms through the palette at the end.
void CountWholeImage(LmImage& image, long* const counts[4])
{
    enum { kBlue, kGreen, kRed, kGrey };
    const long width = static_cast<long>(image.GetWidth());
    const bool indexed = image.IsIndexed();
    long totals[4][256] = {};  // blue, green, red, grey; for an indexed image [0] counts indexes
    CountMerger mergers[4] = {CountMerger(totals[0]), CountMerger(totals[1]), CountMerger(totals[2]),
                              CountMerger(totals[3])};
    // The histogram is one quick pass: it neither reports progress nor stops on the escape word.
    LmSharedWord progress, escape;
    lm::ForEachRow(0, static_cast<long>(image.GetHeight()), 3 * static_cast<std::size_t>(width), progress, escape,
                   [&](long y) {
                       long rowCounts[4][256] = {};
                       BYTE* scratch = lm::ThreadScratch<BYTE>(static_cast<std::size_t>(width));
                       if (!scratch) return;
                       const BYTE* row = image.GetBits(static_cast<DWORD>(y));
                       if (indexed) {
                           if (image.GetBpp() != 8) {
                               for (long x = 0; x < width; x++) scratch[x] = image.GetPixelIndex(x, y);
                               row = scratch;
                           }
                           CountLevels(row, width, rowCounts[0]);
                           mergers[0].Add(rowCounts[0]);
                           return;
                       }
                       for (int channel : {kBlue, kGreen, kRed}) CountLevels(row + channel, width, rowCounts[channel], 3);
                       lm::GreyLevels(row, scratch, static_cast<std::size_t>(width));
                       CountLevels(scratch, width, rowCounts[kGrey]);
                       for (int k = 0; k < 4; k++) mergers[k].Add(rowCounts[k]);
                   });
    if (indexed) {
        const long* indexes = totals[0];
        long levels[4][256] = {};
        for (int i = 0; i < 256; i++) {
            if (indexes[i] == 0) continue;
            const RGBQUAD c = image.GetPaletteColor(static_cast<BYTE>(i));
            levels[kBlue][c.rgbBlue] += indexes[i];
            levels[kGreen][c.rgbGreen] += indexes[i];
            levels[kRed][c.rgbRed] += indexes[i];
            levels[kGrey][lm::GrayLevel(c)] += indexes[i];
        }
        std::copy(&levels[0][0], &levels[0][0] + 4 * 256, &totals[0][0]);
    }
    const int order[4] = {kRed, kGreen, kBlue, kGrey};
    for (int k = 0; k < 4; k++)
        if (counts[k]) std::copy(totals[order[k]], totals[order[k]] + 256, counts[k]);
}

// Grey levels of every pixel into counts (zeroed first). False when the escape word stopped it.
bool CountGreyLevels(LmImage& image, long* counts, LmSharedWord& progress, const LmSharedWord& escape)
{
    std::fill(counts, counts + 256, 0L);
    const long width = static_cast<long>(image.GetWidth());
    BYTE paletteGreys[256];
    lm::PaletteGreyLevels(image, paletteGreys);
    const bool indexed = image.IsIndexed();
    CountMerger merger(counts);
    return lm::ForEachRow(0, static_cast<long>(image.GetHeight()), 3 * static_cast<std::size_t>(width), progress,
                          escape, [&](long y) {
                              long rowCounts[256] = {};
                              BYTE* greys = lm::ThreadScratch<BYTE>(static_cast<std::size_t>(width));
                              if (!greys) return;
                              if (indexed) {
                                  for (long x = 0; x < width; x++) greys[x] = paletteGreys[image.GetPixelIndex(x, y)];
                              } else {
                                  lm::GreyLevels(image.GetBits(static_cast<DWORD>(y)), greys, static_cast<std::size_t>(width));
                              }
                              CountLevels(greys, width, rowCounts);
                              merger.Add(rowCounts);
                          });
}

// The smallest and largest level with a non-zero count.
void CountedRange(const long* counts, int& low, int& high)
{
    low = 0;
    while (low < 255 && counts[low] == 0) low++;
    high = 255;
    while (high > 0 && counts[high] == 0) high--;
}

// map[v] = 255 (v - lo) / (hi - lo) for lo <= v <= hi (map[lo] = lo when they are equal); the
// levels outside stay as they are.
void StretchMap(int lo, int hi, BYTE* map)
{
    for (int v = 0; v < 256; v++) map[v] = static_cast<BYTE>(v);
    if (hi == lo) return;
    for (int v = lo; v <= hi; v++) map[v] = static_cast<BYTE>(255 * (v - lo) / (hi - lo));
}

// Smallest and largest blue, green and red over all pixels of a true-colour image.
void ChannelRanges(LmImage& image, int low[3], int high[3], LmSharedWord& progress, const LmSharedWord& escape,
                   bool& stopped)
{
    const long width = static_cast<long>(image.GetWidth());
    std::mutex mutex;
    for (int k = 0; k < 3; k++) {
        low[k] = 255;
        high[k] = 0;
    }
    stopped = !lm::ForEachRow(0, static_cast<long>(image.GetHeight()), 3 * static_cast<std::size_t>(width), progress,
                              escape, [&](long y) {
                                  int rowLow[3] = {255, 255, 255}, rowHigh[3] = {0, 0, 0};
                                  const BYTE* p = image.GetBits(static_cast<DWORD>(y));
                                  for (long x = 0; x < width; x++, p += 3) {
                                      for (int k = 0; k < 3; k++) {
                                          rowLow[k] = std::min<int>(rowLow[k], p[k]);
                                          rowHigh[k] = std::max<int>(rowHigh[k], p[k]);
                                      }
                                  }
                                  std::lock_guard<std::mutex> lock(mutex);
                                  for (int k = 0; k < 3; k++) {
                                      low[k] = std::min(low[k], rowLow[k]);
                                      high[k] = std::max(high[k], rowHigh[k]);
                                  }
                              });
}

// Maps blue, green and red of every pixel through their own tables.
void MapChannels(LmImage& image, const BYTE* blue, const BYTE* green, const BYTE* red, LmSharedWord& progress,
                 const LmSharedWord& escape)
{
    const long width = static_cast<long>(image.GetWidth());
    const long height = static_cast<long>(image.GetHeight());
    if (image.IsIndexed()) {
        // Nearest-index writes share one lookup cache: rows in order.
        lm::ForEachRow(0, height, 0, progress, escape, [&](long y) {
            for (long x = 0; x < width; x++) {
                RGBQUAD c = image.GetPixelColor(x, y, false);
                c = RGBQUAD{blue[c.rgbBlue], green[c.rgbGreen], red[c.rgbRed], 0};
                image.SetPixelColor(x, y, c, false);
            }
        });
        return;
    }
    lm::ForEachRow(0, height, 3 * static_cast<std::size_t>(width), progress, escape, [&](long y) {
        BYTE* p = image.GetBits(static_cast<DWORD>(y));
        for (long x = 0; x < width; x++, p += 3) {
            p[0] = blue[p[0]];
            p[1] = green[p[1]];
            p[2] = red[p[2]];
        }
    });
}

// Smallest and largest blue, green and red of the colours of an indexed image's pixels.
void IndexedChannelRanges(LmImage& image, int low[3], int high[3])
{
    bool used[256] = {};
    for (long y = 0; y < static_cast<long>(image.GetHeight()); y++) {
        for (long x = 0; x < static_cast<long>(image.GetWidth()); x++) used[image.GetPixelIndex(x, y)] = true;
    }
    for (int k = 0; k < 3; k++) {
        low[k] = 255;
        high[k] = 0;
    }
    for (int i = 0; i < 256; i++) {
        if (!used[i]) continue;
        const RGBQUAD c = image.GetPaletteColor(static_cast<BYTE>(i));
        const int levels[3] = {c.rgbBlue, c.rgbGreen, c.rgbRed};
        for (int k = 0; k < 3; k++) {
            low[k] = std::min(low[k], levels[k]);
            high[k] = std::max(high[k], levels[k]);
        }
    }
}

// Converts a colour to the histogram's colour space (RGB for any other code).
RGBQUAD ToColorSpace(RGBQUAD c, long colorSpace)
{
    switch (colorSpace) {
    case LmImage::csHSL:
        return LmImage::RGBtoHSL(c);
    case LmImage::csYUV:
        return LmImage::RGBtoYUV(c);
    case LmImage::csYIQ:
        return LmImage::RGBtoYIQ(c);
    case LmImage::csXYZ:
        return LmImage::RGBtoXYZ(c);
    default:
        return c;
    }
}

// The largest grey level over the palette entries in use or the pixels, at least 1. False when
// the escape word stopped the scan.
bool BrightestGrey(LmImage& image, int& brightest, LmSharedWord& progress, const LmSharedWord& escape)
{
    Counts counts;
    if (image.IsIndexed()) {
        std::fill(counts, counts + 256, 0L);
        for (DWORD i = 0; i < image.GetNumColors(); i++) counts[lm::GrayLevel(image.GetPaletteColor(static_cast<BYTE>(i)))]++;
    } else if (!CountGreyLevels(image, counts, progress, escape)) {
        return false;
    }
    int lowest;
    CountedRange(counts, lowest, brightest);
    brightest = std::max(brightest, 1);
    return true;
}

}  // namespace

long LmImage::Histogram(long* red, long* green, long* blue, long* grey, long colorSpace)
{
    long* arrays[4] = {red, green, blue, grey};
    for (long* a : arrays) {
        if (a) std::fill(a, a + 256, 0L);
    }
    if (!pDib) return 0;
    const lm::PixelRegion region = lm::SelectedRegion(*this);
    if (colorSpace == csRGB && !region.masked) {
        CountWholeImage(*this, arrays);
    } else {
        for (long y = region.bottom; y < region.top; y++) {
            for (long x = region.left; x < region.right; x++) {
                if (region.masked && !SelectionIsInside(x, y)) continue;
                const RGBQUAD c = ToColorSpace(BlindGetPixelColor(x, y), colorSpace);
                if (red) red[c.rgbRed]++;
                if (green) green[c.rgbGreen]++;
                if (blue) blue[c.rgbBlue]++;
                if (grey) grey[lm::GrayLevel(c)]++;
            }
        }
    }
    long largest = 0;
    for (long* a : arrays) {
        if (a) largest = std::max(largest, *std::max_element(a, a + 256));
    }
    return largest;
}

bool LmImage::HistogramStretch(long method)
{
    if (!pDib) return false;
    if (head.biBitCount == 8 && IsGrayScale()) {
        // Grey indices are levels: their range, then the indices themselves through the map.
        Counts counts;
        if (!CountGreyLevels(*this, counts, info.nProgress, info.nEscape)) return true;
        int lo, hi;
        CountedRange(counts, lo, hi);
        if (lo == 0 && hi == 255) return true;
        BYTE map[256];
        StretchMap(lo, hi, map);
        lm::ForEachRow(0, static_cast<long>(GetHeight()), info.dwEffWidth, info.nProgress, info.nEscape,
                       [&](long y) { lm::MapBytes(GetBits(static_cast<DWORD>(y)), GetWidth(), map); });
        return true;
    }
    if (method == 1 || method == 2) {
        int low[3], high[3];
        bool stopped = false;
        if (head.biClrUsed) {
            IndexedChannelRanges(*this, low, high);
        } else {
            ChannelRanges(*this, low, high, info.nProgress, info.nEscape, stopped);
        }
        if (stopped) return true;
        if (method == 1) {
            const int lo = *std::min_element(low, low + 3), hi = *std::max_element(high, high + 3);
            std::fill(low, low + 3, lo);
            std::fill(high, high + 3, hi);
        }
        if (low[0] == 0 && low[1] == 0 && low[2] == 0 && high[0] == 255 && high[1] == 255 && high[2] == 255) return true;
        BYTE maps[3][256];
        for (int k = 0; k < 3; k++) StretchMap(low[k], high[k], maps[k]);
        MapChannels(*this, maps[0], maps[1], maps[2], info.nProgress, info.nEscape);
        return true;
    }
    // Luminance: the grey-level range, spread to 0..255 in Y.
    Counts counts;
    if (head.biClrUsed) {
        std::fill(counts, counts + 256, 0L);
        for (DWORD i = 0; i < GetNumColors(); i++) counts[lm::GrayLevel(GetPaletteColor(static_cast<BYTE>(i)))]++;
    } else if (!CountGreyLevels(*this, counts, info.nProgress, info.nEscape)) {
        return true;
    }
    int lo, hi;
    CountedRange(counts, lo, hi);
    if (lo >= hi) return false;
    BYTE map[256];
    for (int v = 0; v < 256; v++) map[v] = lm::ClampTrunc(static_cast<double>(v - lo) * 255 / (hi - lo));
    lm::RemapLuminance(*this, map, info.nProgress, info.nEscape);
    return true;
}

bool LmImage::HistogramEqualize()
{
    if (!pDib) return false;
    Counts counts;
    if (!CountGreyLevels(*this, counts, info.nProgress, info.nEscape)) return true;
    int lo, hi;
    CountedRange(counts, lo, hi);
    double sums[256];
    double running = 0;
    for (int v = 0; v < 256; v++) sums[v] = running += static_cast<double>(counts[v]);
    // A flat image has nothing to spread.
    if (sums[0] == sums[255] || lo == hi) return false;
    BYTE map[256];
    for (int v = 0; v < 256; v++) map[v] = lm::ClampTrunc((sums[v] - sums[0]) * 255 / (sums[255] - sums[0]));
    lm::RemapLuminance(*this, map, info.nProgress, info.nEscape);
    return true;
}

namespace {

// The first level from the bottom (and from the top) at which the running count passes the
// limit: above limit, or at least 1 when atLeastOne.
void ClippedRange(const long* counts, long limit, bool atLeastOne, int& low, int& high)
{
    auto passes = [&](long sum) { return atLeastOne ? sum >= 1 : sum > limit; };
    long sum = 0;
    for (low = 0; low < 255; low++) {
        sum += counts[low];
        if (passes(sum)) break;
    }
    sum = 0;
    for (high = 255; high > 0; high--) {
        sum += counts[high];
        if (passes(sum)) break;
    }
}

}  // namespace

bool LmImage::HistogramNormalize()
{
    if (!pDib) return false;
    Counts counts;
    if (!CountGreyLevels(*this, counts, info.nProgress, info.nEscape)) return true;
    const long limit = static_cast<long>(static_cast<uint64_t>(GetWidth()) * GetHeight() / 100);
    int low, high;
    ClippedRange(counts, limit, false, low, high);
    if (low == high) ClippedRange(counts, limit, true, low, high);
    if (low >= high) return false;
    BYTE map[256];
    for (int v = 0; v < 256; v++) {
        map[v] = v < low ? BYTE{0} : v > high ? BYTE{255} : static_cast<BYTE>(254 * (v - low) / (high - low));
    }
    lm::RemapLuminance(*this, map, info.nProgress, info.nEscape);
    return true;
}

bool LmImage::HistogramLog()
{
    if (!pDib) return false;
    int brightest;
    if (!BrightestGrey(*this, brightest, info.nProgress, info.nEscape)) return true;
    const double k = 255 / std::log(brightest + 1.0);
    BYTE map[256];
    for (int v = 0; v < 256; v++) map[v] = lm::ClampTrunc(std::log(v + 1.0) * k);
    lm::RemapLuminance(*this, map, info.nProgress, info.nEscape);
    return true;
}

bool LmImage::HistogramRoot()
{
    if (!pDib) return false;
    int brightest;
    if (!BrightestGrey(*this, brightest, info.nProgress, info.nEscape)) return true;
    const double k = 128 / std::log(brightest + 1.0);
    BYTE map[256];
    for (int v = 0; v < 256; v++) map[v] = lm::ClampTrunc(std::sqrt(static_cast<double>(v)) * k);
    lm::RemapLuminance(*this, map, info.nProgress, info.nEscape);
    return true;
}
