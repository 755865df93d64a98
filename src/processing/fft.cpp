// Two-dimensional discrete Fourier transform of an image pair, shown as two 8-bit grey images
// (real and imaginary parts, or log-magnitude and phase). Rows and then columns are transformed
// as vectors: radix-2 in place for power-of-two lengths, a direct transform otherwise. Rows (and
// blocks of columns) are independent and run in parallel.
#include <algorithm>
#include <cmath>
#include <vector>

#include "geometry_common.h"
#include "lmimage.h"
#include "neighbourhood.h"
#include "pointops.h"
#include "rowparallel.h"

namespace {

// 2 pi as the transform has always used it, in single precision.
constexpr double kTwoPi = static_cast<double>(6.2831855f);

// The working grid is refused beyond this many cells (16 bytes each).
constexpr uint64_t kMostCells = LMIMAGE_MAX_MEMORY / 4;

// Columns are gathered in blocks, so that a block reads whole cache lines of every grid row.
constexpr long kColumnBlock = 8;

bool IsPowerOfTwo(long x) { return x > 0 && (x & (x - 1)) == 0; }

uint64_t NextPowerOfTwo(uint64_t v)
{
    uint64_t p = 1;
    while (p < v) p <<= 1;
    return p;
}

// cos and sin of -direction 2 pi m / n for m = 0..n-1: the angles of the direct transform, whose
// products i k are taken modulo n.
struct DftTwiddles {
    std::vector<double> cosine, sine;
    bool Build(long n, int direction)
    {
        if (!lm::TryResize(cosine, static_cast<std::size_t>(n)) || !lm::TryResize(sine, static_cast<std::size_t>(n)))
            return false;
        for (long m = 0; m < n; m++) {
            const double a = -direction * kTwoPi * static_cast<double>(m) / static_cast<double>(n);
            cosine[m] = std::cos(a);
            sine[m] = std::sin(a);
        }
        return true;
    }
};

// Transforms one vector of n values in place with the transform its length allows.
class VectorTransform {
public:
    VectorTransform(long n, int direction, bool powerOfTwo, const DftTwiddles& twiddles)
        : m_n(n), m_direction(direction), m_powerOfTwo(powerOfTwo), m_twiddles(twiddles)
    {
    }

    // The direct transform needs two work arrays of n doubles.
    void Run(double* re, double* im, double* workRe, double* workIm) const
    {
        if (m_powerOfTwo) {
            RadixTwo(re, im);
        } else {
            Direct(re, im, workRe, workIm);
        }
    }

private:
    void RadixTwo(double* re, double* im) const;
    void Direct(double* re, double* im, double* workRe, double* workIm) const;

    long m_n;
    int m_direction;
    bool m_powerOfTwo;
    const DftTwiddles& m_twiddles;
};

void VectorTransform::RadixTwo(double* re, double* im) const
{
    const long n = m_n;
    long j = 0;
    for (long i = 0; i < n - 1; i++) {
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
        long k = n >> 1;
        while (k <= j) {
            j -= k;
            k >>= 1;
        }
        j += k;
    }
    double c1 = -1, c2 = 0;
    for (long l2 = 1; l2 < n;) {
        const long l1 = l2;
        l2 <<= 1;
        double u1 = 1, u2 = 0;
        for (long jj = 0; jj < l1; jj++) {
            for (long i = jj; i < n; i += l2) {
                const long i1 = i + l1;
                const double t1 = u1 * re[i1] - u2 * im[i1];
                const double t2 = u1 * im[i1] + u2 * re[i1];
                re[i1] = re[i] - t1;
                im[i1] = im[i] - t2;
                re[i] += t1;
                im[i] += t2;
            }
            const double z = u1 * c1 - u2 * c2;
            u2 = u1 * c2 + u2 * c1;
            u1 = z;
        }
        c2 = std::sqrt((1 - c1) / 2);
        if (m_direction == 1) c2 = -c2;
        c1 = std::sqrt((1 + c1) / 2);
    }
    if (m_direction == 1) {
        for (long i = 0; i < n; i++) {
            re[i] /= static_cast<double>(n);
            im[i] /= static_cast<double>(n);
        }
    }
}

void VectorTransform::Direct(double* re, double* im, double* workRe, double* workIm) const
{
    const long n = m_n;
    const double* cosine = m_twiddles.cosine.data();
    const double* sine = m_twiddles.sine.data();
    for (long i = 0; i < n; i++) {
        double sumRe = 0, sumIm = 0;
        long m = 0;  // i k modulo n
        for (long k = 0; k < n; k++) {
            sumRe += re[k] * cosine[m] - im[k] * sine[m];
            sumIm += re[k] * sine[m] + im[k] * cosine[m];
            m += i;
            if (m >= n) m -= n;
        }
        workRe[i] = sumRe;
        workIm[i] = sumIm;
    }
    const double scale = m_direction == 1 ? static_cast<double>(n) : 1.0;
    for (long i = 0; i < n; i++) {
        re[i] = m_direction == 1 ? workRe[i] / scale : workRe[i];
        im[i] = m_direction == 1 ? workIm[i] / scale : workIm[i];
    }
}

// The grid of W x H complex cells, row-major.
struct ComplexGrid {
    long width = 0, height = 0;
    std::vector<double> re, im;
    bool Allocate(long w, long h)
    {
        width = w;
        height = h;
        const uint64_t cells = static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
        return cells <= kMostCells && lm::TryResize(re, static_cast<std::size_t>(cells)) &&
               lm::TryResize(im, static_cast<std::size_t>(cells));
    }
    std::size_t At(long x, long y) const { return static_cast<std::size_t>(y) * width + x; }
};

// Rows, then columns. False when a work buffer cannot be had.
bool TransformGrid(ComplexGrid& grid, int direction)
{
    const long w = grid.width, h = grid.height;
    DftTwiddles rowTwiddles, columnTwiddles;
    const bool rowsPow2 = IsPowerOfTwo(w), columnsPow2 = IsPowerOfTwo(h);
    if ((!rowsPow2 && !rowTwiddles.Build(w, direction)) || (!columnsPow2 && !columnTwiddles.Build(h, direction)))
        return false;
    const VectorTransform rowTransform(w, direction, rowsPow2, rowTwiddles);
    const VectorTransform columnTransform(h, direction, columnsPow2, columnTwiddles);
    lm::UnobservedWords unobserved;
    bool complete = true;

    lm::ForEachRow(0, h, static_cast<std::size_t>(w) * 64, unobserved.progress, lm::NeverEscape(), [&](long y) {
        double* work = lm::ThreadScratch<double>(2 * static_cast<std::size_t>(w));
        if (!work) {
            complete = false;
            return;
        }
        rowTransform.Run(grid.re.data() + grid.At(0, y), grid.im.data() + grid.At(0, y), work, work + w);
    });

    const long blocks = (w + kColumnBlock - 1) / kColumnBlock;
    lm::ForEachRow(0, blocks, static_cast<std::size_t>(h) * 64 * kColumnBlock, unobserved.progress,
                   lm::NeverEscape(), [&](long block) {
                       const long first = block * kColumnBlock;
                       const long count = std::min(kColumnBlock, w - first);
                       const std::size_t column = static_cast<std::size_t>(h);
                       double* buffer = lm::ThreadScratch<double>(column * (2 * kColumnBlock + 2));
                       if (!buffer) {
                           complete = false;
                           return;
                       }
                       double* work = buffer + 2 * kColumnBlock * column;
                       for (long y = 0; y < h; y++) {
                           for (long c = 0; c < count; c++) {
                               buffer[(2 * c) * column + y] = grid.re[grid.At(first + c, y)];
                               buffer[(2 * c + 1) * column + y] = grid.im[grid.At(first + c, y)];
                           }
                       }
                       for (long c = 0; c < count; c++) {
                           columnTransform.Run(buffer + (2 * c) * column, buffer + (2 * c + 1) * column, work,
                                               work + column);
                       }
                       for (long y = 0; y < h; y++) {
                           for (long c = 0; c < count; c++) {
                               grid.re[grid.At(first + c, y)] = buffer[(2 * c) * column + y];
                               grid.im[grid.At(first + c, y)] = buffer[(2 * c + 1) * column + y];
                           }
                       }
                   });
    return complete;
}

BYTE TruncClamp(double v)
{
    if (!(v > 0)) return 0;
    return v >= 255 ? BYTE{255} : static_cast<BYTE>(v);
}

// Makes a working image grey and of the transform's size. False when it cannot be.
bool PrepareWorkingImage(LmImage& image, long width, long height)
{
    if (!image.IsValid()) return false;
    // Grey with fewer bits is widened too: the grid is filled from bytes.
    if ((image.GetBpp() != 8 || !image.IsGrayScale()) && !image.GrayScale()) return false;
    return image.Resample(width, height, 0);
}

// An image of index 0 everywhere with the grey palette: the part no image was given for.
bool MakeBlankPart(LmImage& image, long width, long height)
{
    if (!image.Create(static_cast<DWORD>(width), static_cast<DWORD>(height), 8, 0)) return false;
    image.Clear(0);
    image.SetGrayPalette();
    return true;
}

}  // namespace

bool LmImage::IsPowerof2(long x) { return IsPowerOfTwo(x); }

bool LmImage::FFT(int direction, int log2n, double* re, double* im)
{
    if (!re || !im || log2n < 0 || log2n > 40) return true;
    const DftTwiddles none;
    VectorTransform(1L << log2n, direction, true, none).Run(re, im, nullptr, nullptr);
    return true;
}

bool LmImage::DFT(int direction, long n, double* re, double* im, double* workRe, double* workIm)
{
    if (!re || !im || !workRe || !workIm || n <= 0) return true;
    DftTwiddles twiddles;
    if (!twiddles.Build(n, direction)) return true;
    VectorTransform(n, direction, false, twiddles).Run(re, im, workRe, workIm);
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

    // The images that receive the results; a part without one is a temporary that is dropped.
    LmImage blankReal, blankImag;
    LmImage* parts[2] = {realOut ? realOut : realIn, imagOut ? imagOut : imagIn};
    LmImage* sources[2] = {realIn, imagIn};
    LmImage* blanks[2] = {&blankReal, &blankImag};
    for (int p = 0; p < 2; p++) {
        if (parts[p] && sources[p] && parts[p] != sources[p]) parts[p]->Copy(*sources[p], true, false, false);
        const bool ready = parts[p] ? PrepareWorkingImage(*parts[p], w, h) : MakeBlankPart(*blanks[p], w, h);
        if (!ready) {
            SetLastError("LmImage::FFT2 : a working image is empty or cannot be made");
            return false;
        }
        if (!parts[p]) parts[p] = blanks[p];
    }

    ComplexGrid grid;
    if (!grid.Allocate(w, h)) {
        SetLastError("LmImage::FFT2 : can't allocate the transform");
        return false;
    }
    lm::UnobservedWords unobserved;
    lm::ForEachRow(0, h, static_cast<std::size_t>(w) * 16, unobserved.progress, lm::NeverEscape(), [&](long y) {
        const BYTE* realRow = parts[0]->GetBits(static_cast<DWORD>(y));
        const BYTE* imagRow = parts[1]->GetBits(static_cast<DWORD>(y));
        for (long x = 0; x < w; x++) {
            grid.re[grid.At(x, y)] = realRow[x] - 128.0;
            grid.im[grid.At(x, y)] = imagRow[x] - 128.0;
        }
    });
    if (!TransformGrid(grid, sign)) {
        SetLastError("LmImage::FFT2 : can't allocate the transform");
        return false;
    }

    double scale = std::max(w, h) / 16.0;
    if (sign == -1) scale = 1 / scale;
    const double k = 4 * scale;
    lm::ForEachRow(0, h, static_cast<std::size_t>(w) * 64, unobserved.progress, lm::NeverEscape(), [&](long y) {
        BYTE* realRow = parts[0]->GetBits(static_cast<DWORD>(y));
        BYTE* imagRow = parts[1]->GetBits(static_cast<DWORD>(y));
        for (long x = 0; x < w; x++) {
            const double re = grid.re[grid.At(x, y)], im = grid.im[grid.At(x, y)];
            if (!polar) {
                realRow[x] = TruncClamp(scale * re + 128);
                imagRow[x] = TruncClamp(scale * im + 128);
                continue;
            }
            const double modulus = std::sqrt(re * re + im * im);
            realRow[x] = modulus == 0 ? BYTE{0} : TruncClamp(k * (std::log(modulus) + 3));
            imagRow[x] = TruncClamp(k * (re == 0 ? std::atan(im * 1e10) : std::atan(im / re)) + 128);
        }
    });
    return true;
}
