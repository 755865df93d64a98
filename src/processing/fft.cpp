// Two-dimensional discrete Fourier transform of an image pair, shown as two 8-bit grey images
// (real and imaginary parts, or log-magnitude and phase). Rows and then columns are transformed
// as vectors: radix-2 for power-of-two lengths, a direct transform otherwise. Vectors are
// transformed eight at a time, side by side in a small block that stays in the cache: every step
// then does the same arithmetic on eight neighbouring values, which compiles to vector
// instructions. The row pass reads the images and the column pass writes the displayed levels,
// so the grid of cells between them is written and read once. Blocks run in parallel.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <numbers>
#include <vector>

#include "image/lmimage_internal.h"
#include "lmimage.h"
#include "processing/geometry_common.h"
#include "processing/luminance.h"
#include "processing/multiversion.h"
#include "processing/neighbourhood.h"
#include "processing/pointops.h"
#include "processing/rowparallel.h"

namespace {

// 2 pi as the direct transform has always used it, in single precision.
constexpr double kTwoPi = static_cast<double>(6.2831855f);

// The working grid is refused beyond this many cells (16 bytes each).
constexpr uint64_t kMostCells = LMIMAGE_MAX_MEMORY / 4;

// Vectors transformed side by side: lane c of a block row k holds element k of vector c.
constexpr std::size_t kLanes = 8;

bool IsPowerOfTwo(long x) { return x > 0 && (x & (x - 1)) == 0; }

uint64_t NextPowerOfTwo(uint64_t v)
{
    uint64_t p = 1;
    while (p < v) p <<= 1;
    return p;
}

// Where row k of a block starts. A spare row after every 64 keeps rows a power of two apart, as
// the transforms pair them, out of the same cache sets.
inline std::size_t RowOffset(long k) { return static_cast<std::size_t>(k + (k >> 6)) * kLanes; }

// Values in a block part of n rows.
inline std::size_t PartValues(long n) { return RowOffset(n) + kLanes; }

// Blocks of n rows of kLanes values, real parts and imaginary parts apart.
struct Block {
    double* re;
    double* im;
    double* Re(long k) const { return re + RowOffset(k); }
    double* Im(long k) const { return im + RowOffset(k); }
};

// A radix-2 butterfly on rows a and b in every lane: a + w b into a, a - w b into b. The rows
// never overlap, and saying so lets the lanes be computed as vectors.
inline void Butterfly(double* __restrict ra, double* __restrict ia, double* __restrict rb, double* __restrict ib,
                      double wr, double wi)
{
    for (std::size_t c = 0; c < kLanes; c++) {
        const double tr = wr * rb[c] - wi * ib[c];
        const double ti = wr * ib[c] + wi * rb[c];
        rb[c] = ra[c] - tr;
        ib[c] = ia[c] - ti;
        ra[c] += tr;
        ia[c] += ti;
    }
}

inline void Butterfly(const Block& block, long a, long b, double wr, double wi)
{
    Butterfly(block.Re(a), block.Im(a), block.Re(b), block.Im(b), wr, wi);
}

// The stages of half-sizes half and 2 half together, on groups of 4 half rows: one pass over
// the block instead of two, with the same arithmetic.
LM_MULTIVERSION_AVX2 void StagePair(const Block& block, long n, long half,
                                                                 const double* cosine, const double* sine)
{
    const double* wr1 = cosine + (half - 1);
    const double* wi1 = sine + (half - 1);
    const double* wr2 = cosine + (2 * half - 1);
    const double* wi2 = sine + (2 * half - 1);
    for (long group = 0; group < n; group += 4 * half) {
        for (long j = 0; j < half; j++) {
            const long a = group + j;
            Butterfly(block, a, a + half, wr1[j], wi1[j]);
            Butterfly(block, a + 2 * half, a + 3 * half, wr1[j], wi1[j]);
            Butterfly(block, a, a + 2 * half, wr2[j], wi2[j]);
            Butterfly(block, a + half, a + 3 * half, wr2[j + half], wi2[j + half]);
        }
    }
}

LM_MULTIVERSION_AVX2 void Stage(const Block& block, long n, long half,
                                                             const double* cosine, const double* sine)
{
    const double* wr = cosine + (half - 1);
    const double* wi = sine + (half - 1);
    for (long group = 0; group < n; group += 2 * half) {
        for (long j = 0; j < half; j++) Butterfly(block, group + j, group + j + half, wr[j], wi[j]);
    }
}

// out row i = sum over k of in row k times the angle (i k mod n): the direct transform.
LM_MULTIVERSION_AVX2 void DirectSums(const Block& in, const Block& out, long n,
                                                                  const double* cosine, const double* sine)
{
    for (long i = 0; i < n; i++) {
        double sumRe[kLanes] = {}, sumIm[kLanes] = {};
        long m = 0;  // i k modulo n
        for (long k = 0; k < n; k++) {
            const double* re = in.Re(k);
            const double* im = in.Im(k);
            for (std::size_t c = 0; c < kLanes; c++) {
                sumRe[c] += re[c] * cosine[m] - im[c] * sine[m];
                sumIm[c] += re[c] * sine[m] + im[c] * cosine[m];
            }
            m += i;
            if (m >= n) m -= n;
        }
        std::copy(sumRe, sumRe + kLanes, out.Re(i));
        std::copy(sumIm, sumIm + kLanes, out.Im(i));
    }
}

// Calls visit(k, c) for the elements k < n of the vectors c < count, in tiles of kLanes x kLanes.
// The inner loop runs along whichever of elements and vectors lie side by side where they are
// read or written, so that each cache line is used up at once: grid rows and columns lie a power
// of two apart, and their lines compete for the same few cache sets.
template <class Visit>
void ForEachInTiles(long n, std::size_t count, bool elementsAdjacent, Visit&& visit)
{
    for (long tile = 0; tile < n; tile += static_cast<long>(kLanes)) {
        const long tileEnd = std::min(n, tile + static_cast<long>(kLanes));
        if (elementsAdjacent) {
            for (std::size_t c = 0; c < count; c++) {
                for (long k = tile; k < tileEnd; k++) visit(k, c);
            }
        } else {
            for (long k = tile; k < tileEnd; k++) {
                for (std::size_t c = 0; c < count; c++) visit(k, c);
            }
        }
    }
}

// Transforms blocks of vectors of n values in one direction, with the transform the length
// allows. Its tables are made once and shared by every block.
class VectorTransform {
public:
    // False when the tables cannot be allocated.
    bool Prepare(long n, int direction)
    {
        m_n = n;
        m_powerOfTwo = IsPowerOfTwo(n);
        m_forward = direction == 1;
        const std::size_t size = static_cast<std::size_t>(n);
        if (!lm::TryResize(m_cosine, size) || !lm::TryResize(m_sine, size) || !lm::TryResize(m_order, size))
            return false;
        const double sign = m_forward ? -1.0 : 1.0;
        if (m_powerOfTwo) {
            // The twiddles of the stage of half-size h at h - 1: the angle sign pi j / h.
            for (long half = 1; half < n; half <<= 1) {
                for (long j = 0; j < half; j++) {
                    const double angle = std::numbers::pi * static_cast<double>(j) / static_cast<double>(half);
                    m_cosine[half - 1 + j] = std::cos(angle);
                    m_sine[half - 1 + j] = sign * std::sin(angle);
                }
            }
        } else {
            for (long m = 0; m < n; m++) {
                const double angle = -direction * kTwoPi * static_cast<double>(m) / static_cast<double>(n);
                m_cosine[m] = std::cos(angle);
                m_sine[m] = std::sin(angle);
            }
        }
        int bits = 0;
        while (m_powerOfTwo && (1L << bits) < n) bits++;
        for (long k = 0; k < n; k++) {
            uint32_t reversed = 0;
            for (int b = 0; b < bits; b++) reversed |= ((static_cast<uint32_t>(k) >> b) & 1u) << (bits - 1 - b);
            m_order[k] = m_powerOfTwo ? reversed : static_cast<uint32_t>(k);
        }
        return true;
    }

    long Length() const { return m_n; }

    // Values in a block of n rows, real and imaginary parts.
    std::size_t BlockValues() const { return 2 * PartValues(m_n); }
    // Values of the work block the direct transform needs beside a block (radix-2 needs none).
    std::size_t WorkValues() const { return m_powerOfTwo ? 0 : BlockValues(); }
    Block BlockAt(double* values) const { return Block{values, values + PartValues(m_n)}; }
    // The block row that receives element k: radix-2 works on the elements in bit-reversed order.
    long RowOf(long k) const { return m_order[k]; }

    // Loads count (<= kLanes) vectors into the lanes of a block, get(k, c, re, im) giving
    // element k of vector c. Lanes past count are zero.
    template <class Get>
    void Load(const Block& block, std::size_t count, bool elementsAdjacent, Get&& get) const
    {
        if (count < kLanes) {
            std::fill(block.re, block.re + PartValues(m_n), 0.0);
            std::fill(block.im, block.im + PartValues(m_n), 0.0);
        }
        ForEachInTiles(m_n, count, elementsAdjacent, [&](long k, std::size_t c) {
            get(k, c, block.Re(RowOf(k))[c], block.Im(RowOf(k))[c]);
        });
    }

    // Hands put(k, c, re, im) every element of the transformed lanes; the forward transform is
    // normalised by the length.
    template <class Put>
    void Store(const Block& block, std::size_t count, bool elementsAdjacent, Put&& put) const
    {
        const double scale = m_forward ? 1.0 / static_cast<double>(m_n) : 1.0;
        ForEachInTiles(m_n, count, elementsAdjacent, [&](long k, std::size_t c) {
            put(k, c, block.Re(k)[c] * scale, block.Im(k)[c] * scale);
        });
    }

    // Transforms a loaded block in place; work holds WorkValues() values.
    void Run(const Block& block, double* work) const
    {
        if (!m_powerOfTwo) {
            const Block sums = BlockAt(work);
            DirectSums(block, sums, m_n, m_cosine.data(), m_sine.data());
            std::copy(work, work + BlockValues(), block.re);
            return;
        }
        long half = 1;
        for (; 2 * half < m_n; half *= 4) StagePair(block, m_n, half, m_cosine.data(), m_sine.data());
        if (half < m_n) Stage(block, m_n, half, m_cosine.data(), m_sine.data());
    }

private:
    long m_n = 0;
    bool m_powerOfTwo = false;
    bool m_forward = true;
    std::vector<double> m_cosine, m_sine;
    std::vector<uint32_t> m_order;  // RowOf each element
};

// Calls work(first, lanes, scratch) for the groups of kLanes of count vectors (the last group
// may have fewer lanes) on every core, scratch holding scratchValues values plus the transform's
// work values. False when a scratch block cannot be had.
template <class Work>
bool ForEachGroup(long count, const VectorTransform& transform, std::size_t scratchValues, Work&& work)
{
    const long groups = (count + static_cast<long>(kLanes) - 1) / static_cast<long>(kLanes);
    const std::size_t values = scratchValues + transform.WorkValues();
    lm::UnobservedWords unobserved;
    bool complete = true;
    lm::ForEachRow(0, groups, transform.BlockValues() * sizeof(double), unobserved.progress, lm::NeverEscape(),
                   [&](long group) {
                       double* scratch = values ? lm::ThreadScratch<double>(values) : nullptr;
                       if (values && !scratch) {
                           complete = false;
                           return;
                       }
                       const long first = group * static_cast<long>(kLanes);
                       work(first, static_cast<std::size_t>(std::min<long>(kLanes, count - first)), scratch);
                   });
    return complete;
}

// Hands put(k, v, re, im) the transformed elements of the vectors first .. first + lanes - 1.
template <class Put>
void StoreGroup(const VectorTransform& transform, const Block& block, long first, std::size_t lanes,
                bool elementsAdjacent, Put&& put)
{
    transform.Store(block, lanes, elementsAdjacent,
                    [&](long k, std::size_t c, double re, double im) { put(k, first + static_cast<long>(c), re, im); });
}

// Transforms count vectors in groups of kLanes on every core: get(k, v, re, im) gives element k
// of vector v, put(k, v, re, im) receives it transformed. False when a work block cannot be had.
template <class Get, class Put>
bool TransformVectors(const VectorTransform& transform, long count, bool elementsAdjacent, Get&& get, Put&& put)
{
    const std::size_t blockValues = transform.BlockValues();
    return ForEachGroup(count, transform, blockValues, [&](long first, std::size_t lanes, double* scratch) {
        const Block block = transform.BlockAt(scratch);
        transform.Load(block, lanes, elementsAdjacent, [&](long k, std::size_t c, double& re, double& im) {
            get(k, first + static_cast<long>(c), re, im);
        });
        transform.Run(block, scratch + blockValues);
        StoreGroup(transform, block, first, lanes, elementsAdjacent, put);
    });
}

// One vector of n values transformed in place, for the vector members. False without memory.
bool TransformOne(long n, int direction, double* re, double* im)
{
    VectorTransform transform;
    return transform.Prepare(n, direction) &&
           TransformVectors(
               transform, 1, true,
               [&](long k, long, double& r, double& i) {
                   r = re[k];
                   i = im[k];
               },
               [&](long k, long, double r, double i) {
                   re[k] = r;
                   im[k] = i;
               });
}

// The cells between the row pass and the column pass, kept as the column pass's blocks: for each
// group of kLanes columns a block whose row RowOf(y) holds the group's cells of image row y. The
// column pass then transforms the blocks where they are.
struct ComplexGrid {
    std::size_t blockValues = 0;
    long groups = 0;
    std::unique_ptr<double[]> values;

    bool Allocate(const VectorTransform& columns, long width)
    {
        blockValues = columns.BlockValues();
        groups = (width + static_cast<long>(kLanes) - 1) / static_cast<long>(kLanes);
        const uint64_t count = static_cast<uint64_t>(groups) * blockValues;
        // Two values a cell, and a little more for the spare rows and the lanes past the last
        // column (many more for very narrow images, which waste lanes).
        if (count > 4 * kMostCells) return false;
        values.reset(new (std::nothrow) double[count]);
        if (!values) return false;
        lm::AdviseHugePages(values.get(), count * sizeof(double));
        // Lanes past the last column are never written by the row pass; zeros keep their sums tame.
        if (width % static_cast<long>(kLanes) != 0) std::fill(Group(groups - 1).re, values.get() + count, 0.0);
        return true;
    }
    Block Group(long group) const
    {
        double* block = values.get() + static_cast<std::size_t>(group) * blockValues;
        return Block{block, block + blockValues / 2};
    }
};

// Makes a working image grey and of the transform's size. False when it cannot be.
bool PrepareWorkingImage(LmImage& image, long width, long height)
{
    if (!image.IsValid()) return false;
    // Grey with fewer bits is widened too: the grid is filled from bytes.
    if ((image.GetBpp() != 8 || !image.IsGrayScale()) && !image.GrayScale()) return false;
    return image.Resample(width, height, 0);
}

// The indices of a working image, row y at bits + y * stride; null bits for a part without an
// image, which enters as index 0 everywhere and whose result is dropped.
struct PartPixels {
    BYTE* bits = nullptr;
    std::size_t stride = 0;
    explicit PartPixels(LmImage* image)
    {
        if (!image) return;
        bits = image->GetBits(0);
        stride = image->GetEffWidth();
    }
    double Cell(long x, long y) const { return (bits ? bits[static_cast<std::size_t>(y) * stride + x] : 0) - 128.0; }
    BYTE& Index(long x, long y) const { return bits[static_cast<std::size_t>(y) * stride + x]; }
};

// The level a non-decreasing function of a double gives, found among the points where it steps
// up instead of by evaluating it (a logarithm or an arc tangent costs far more than the lookup).
// Each step is the smallest double at which the function reaches that level, found once by
// bisection over the order of the doubles; buckets of that order then give the level at their
// start, so a value's level is a bucket and a step or two. Values within a few units in the last
// place of a step are evaluated, so the level is the function's own even where its rounding
// wobbles.
class LevelSteps {
public:
    template <class Function>
    explicit LevelSteps(Function function) : m_function(function)
    {
        const int64_t lowest = Key(-HUGE_VAL), highest = Key(HUGE_VAL);
        for (int level = 1; level < 256; level++) {
            int64_t& step = m_steps[level - 1];
            if (function(-HUGE_VAL) >= level) {
                step = lowest;
            } else if (function(HUGE_VAL) < level) {
                step = highest + 1;  // never reached
            } else {
                int64_t low = lowest, high = highest;  // function(low) < level <= function(high)
                while (Distance(low, high) > 1) {
                    const int64_t middle = low + static_cast<int64_t>(Distance(low, high) / 2);
                    (function(Value(middle)) >= level ? high : low) = middle;
                }
                step = high;
            }
            // A function whose rounding wobbles could give steps out of order by a few units.
            if (level > 1) step = std::max(step, m_steps[level - 2]);
        }
        BuildBuckets(highest);
    }

    BYTE Level(double v) const
    {
        if (std::isnan(v)) return m_function(v);
        const int64_t key = Key(v);
        int level = 0;
        if (key >= m_steps[0]) {
            const uint64_t bucket = static_cast<uint64_t>(Distance(m_steps[0], key)) >> m_shift;
            level = bucket < m_buckets.size() ? m_buckets[bucket] : m_buckets.back();
            while (level < 255 && m_steps[level] <= key) level++;
        }
        const bool nearNext = level < 255 && Distance(key, m_steps[level]) <= kNear;
        const bool nearPrevious = level > 0 && Distance(m_steps[level - 1], key) <= kNear;
        return nearNext || nearPrevious ? m_function(v) : static_cast<BYTE>(level);
    }

private:
    static constexpr uint64_t kNear = 16;
    static constexpr uint64_t kMostBuckets = 16384;

    // A key for every double that orders like the doubles (both zeros share one).
    static int64_t Key(double v)
    {
        int64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        return bits >= 0 ? bits : -(bits & INT64_MAX);
    }
    static double Value(int64_t key)
    {
        const int64_t bits = key >= 0 ? key : (-key) | INT64_MIN;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    // to - from for from <= to; keys span more than an int64_t difference holds.
    static uint64_t Distance(int64_t from, int64_t to)
    {
        return static_cast<uint64_t>(to) - static_cast<uint64_t>(from);
    }

    // Buckets of 2^m_shift keys from the first step to the last one reached.
    void BuildBuckets(int64_t highest)
    {
        int last = 254;
        while (last > 0 && m_steps[last] > highest) last--;
        const uint64_t span = Distance(m_steps[0], std::max(m_steps[0], m_steps[last]));
        while ((span >> m_shift) >= kMostBuckets) m_shift++;
        m_buckets.assign(static_cast<std::size_t>((span >> m_shift) + 1), 0);
        int level = 0;
        for (std::size_t b = 0; b < m_buckets.size(); b++) {
            const uint64_t start = static_cast<uint64_t>(b) << m_shift;  // from the first step
            while (level < 255 && Distance(m_steps[0], m_steps[level]) <= start) level++;
            m_buckets[b] = static_cast<BYTE>(level);
        }
    }

    std::function<BYTE(double)> m_function;
    int64_t m_steps[255];  // level j + 1 from key m_steps[j] on
    int m_shift = 0;
    std::vector<BYTE> m_buckets;  // the level at each bucket's first key
};

// How a cell is shown: the real and imaginary parts times scale, or the log-magnitude and phase
// times k, each around its centre.
class CellDisplay {
public:
    CellDisplay(long width, long height, int sign, bool polar, bool magnitudeShown, bool phaseShown)
    {
        m_scale = std::max(width, height) / 16.0;
        if (sign == -1) m_scale = 1 / m_scale;
        const double k = 4 * m_scale;
        if (polar && magnitudeShown) {
            m_magnitude = std::make_unique<LevelSteps>([k](double modulus) {
                return modulus == 0 ? BYTE{0} : lm::ClampTrunc(k * (std::log(modulus) + 3));
            });
        }
        if (polar && phaseShown) {
            m_phase = std::make_unique<LevelSteps>(
                [k](double ratio) { return lm::ClampTrunc(k * std::atan(ratio) + 128); });
        }
        m_polar = polar;
    }
    BYTE RealLevel(double re, double im) const
    {
        return m_polar ? m_magnitude->Level(std::sqrt(re * re + im * im)) : lm::ClampTrunc(m_scale * re + 128);
    }
    BYTE ImaginaryLevel(double re, double im) const
    {
        return m_polar ? m_phase->Level(re == 0 ? im * 1e10 : im / re) : lm::ClampTrunc(m_scale * im + 128);
    }

private:
    double m_scale = 0;
    bool m_polar = false;
    std::unique_ptr<LevelSteps> m_magnitude, m_phase;
};

// Rows of the images into the grid, then the grid's columns into the displayed levels of the
// parts that keep them. False when memory for the grid, the tables or a work block is missing.
bool TransformAndShow(LmImage* const parts[2], long w, long h, int sign, bool polar)
{
    VectorTransform rows, columns;
    ComplexGrid grid;
    if (!rows.Prepare(w, sign) || !columns.Prepare(h, sign) || !grid.Allocate(columns, w)) return false;
    const PartPixels real(parts[0]), imaginary(parts[1]);
    const bool rowsDone = TransformVectors(
        rows, h, true,
        [&](long x, long y, double& re, double& im) {
            re = real.Cell(x, y);
            im = imaginary.Cell(x, y);
        },
        [&](long x, long y, double re, double im) {
            const Block block = grid.Group(x / static_cast<long>(kLanes));
            const std::size_t lane = static_cast<std::size_t>(x) % kLanes;
            block.Re(columns.RowOf(y))[lane] = re;
            block.Im(columns.RowOf(y))[lane] = im;
        });
    const CellDisplay display(w, h, sign, polar, real.bits != nullptr, imaginary.bits != nullptr);
    return rowsDone && ForEachGroup(w, columns, 0, [&](long first, std::size_t lanes, double* work) {
               const Block block = grid.Group(first / static_cast<long>(kLanes));
               columns.Run(block, work);
               StoreGroup(columns, block, first, lanes, false, [&](long y, long x, double re, double im) {
                   if (real.bits) real.Index(x, y) = display.RealLevel(re, im);
                   if (imaginary.bits) imaginary.Index(x, y) = display.ImaginaryLevel(re, im);
               });
           });
}

}  // namespace

bool LmImage::IsPowerof2(long x) { return IsPowerOfTwo(x); }

bool LmImage::FFT(int direction, int log2n, double* re, double* im)
{
    if (!re || !im || log2n < 0 || log2n > 40) return true;
    TransformOne(1L << log2n, direction, re, im);
    return true;
}

bool LmImage::DFT(int direction, long n, double* re, double* im, double* workRe, double* workIm)
{
    if (!re || !im || !workRe || !workIm || n <= 0) return true;
    TransformOne(n, direction, re, im);
    return true;
}

bool LmImage::FFT2(LmImage* realIn, LmImage* imagIn, LmImage* realOut, LmImage* imagOut, long direction,
                   bool forcePow2, bool polar)
{
    if (!realIn && !imagIn) return false;
    const int sign = direction < 0 ? -1 : 1;
    LmImage* const sizeSource = realIn ? realIn : imagIn;
    uint64_t width = sizeSource->GetWidth(), height = sizeSource->GetHeight();
    if (forcePow2 && !(IsPowerOfTwo(static_cast<long>(width)) && IsPowerOfTwo(static_cast<long>(height)))) {
        width = NextPowerOfTwo(width);
        height = NextPowerOfTwo(height);
    }
    if (width == 0 || height == 0 || width * height > kMostCells) {
        SetLastError("LmImage::FFT2 : the images are empty or too large");
        return false;
    }
    const long w = static_cast<long>(width), h = static_cast<long>(height);

    // The images that receive the results. A part with neither a source nor a destination enters
    // as index 0 everywhere and its result is dropped, so it needs no image at all.
    LmImage* parts[2] = {realOut ? realOut : realIn, imagOut ? imagOut : imagIn};
    LmImage* sources[2] = {realIn, imagIn};
    for (int p = 0; p < 2; p++) {
        if (!parts[p]) continue;
        if (sources[p] && parts[p] != sources[p]) parts[p]->Copy(*sources[p], true, false, false);
        if (!PrepareWorkingImage(*parts[p], w, h)) {
            SetLastError("LmImage::FFT2 : a working image is empty or cannot be made");
            return false;
        }
    }

    if (!TransformAndShow(parts, w, h, sign, polar)) {
        SetLastError("LmImage::FFT2 : can't allocate the transform");
        return false;
    }
    return true;
}
