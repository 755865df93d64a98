// Metafile speed: playing a clip-art picture of 2,000 records (filled polygons, ellipses, Bézier
// outlines and some text, each with its own brush) at 1000 x 1000 pixels, as an EMF and as a
// placeable WMF, next to an empty metafile of the same size in the same run (the floor: filling
// the white raster and copying it into the image). Prints milliseconds per picture (goal: under
// 50 ms) and the ratio to the floor. With --write-wmf=PATH it also writes the WMF picture, so that
// bench/metafile_vs_peers.sh can time other renderers on the same file.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "formats/wmf.h"
#include "lmimage.h"
#include "ratio_reporter.h"

namespace {

constexpr long kSide = 1000;
// 500 shapes × 4 records = 2,000 records, plus the setup and closing records.
constexpr int kShapes = 500;  // four records each: create, select, draw, delete

using Bytes = std::vector<BYTE>;

// Little-endian, low byte first; Put32 writes the low half first, so 0x12345678 becomes 78 56 34
// 12.
void Put16(Bytes& out, int v)
{
    out.push_back(static_cast<BYTE>(v));
    out.push_back(static_cast<BYTE>(v >> 8));
}

void Put32(Bytes& out, int64_t v)
{
    Put16(out, static_cast<int>(v & 0xFFFF));
    Put16(out, static_cast<int>((v >> 16) & 0xFFFF));
}

// One shape of the picture: a star-like polygon around a centre, in a colour.
struct Shape {
    int kind;  // 0 polygon, 1 ellipse, 2 Bézier outline, 3 text
    int cx, cy, r;
    uint32_t colour;
};

// The fixed seed gives the same shapes on every call and every run, so the EMF and WMF pictures
// draw identical shapes. Every tenth shape (i = 9, 19, …) is text, 50 in all; the rest cycle
// through kinds 0, 1 and 2 by i % 3. Centres fall in 0–999 and radii in 10–69.
std::vector<Shape> ClipArt()
{
    std::vector<Shape> shapes;
    uint32_t seed = 12345;
    const auto next = [&seed](int range) {
        seed = seed * 1664525u + 1013904223u;
        // Drops the low 8 bits of the generator before taking the remainder.
        return static_cast<int>((seed >> 8) % static_cast<uint32_t>(range));
    };
    for (int i = 0; i < kShapes; i++)
        shapes.push_back({i % 10 == 9 ? 3 : i % 3, next(1000), next(1000), 10 + next(60), static_cast<uint32_t>(next(0xFFFFFF))});
    return shapes;
}

// Ten points π/5 (36°) apart, alternating full radius at even k and half radius at odd k; k = 0
// gives (cx + r, cy).
std::vector<std::pair<int, int>> StarPoints(const Shape& s)
{
    std::vector<std::pair<int, int>> points;
    for (int k = 0; k < 10; k++) {
        const double a = k * 3.14159265 / 5;
        const double r = k % 2 ? s.r / 2.0 : s.r;
        points.emplace_back(s.cx + static_cast<int>(r * std::cos(a)), s.cy + static_cast<int>(r * std::sin(a)));
    }
    return points;
}

// The record is the type, the size and the body, padded with zeros to a multiple of 4. The size is
// then rewritten with the padded length: a 6-byte body gives 14, which is padded to 16. Only the
// low two bytes are rewritten, which is enough for records under 64 KiB.
Bytes EmfRecord(int type, const Bytes& body)
{
    Bytes r;
    Put32(r, type);
    Put32(r, 8 + static_cast<int64_t>(body.size()));
    r.insert(r.end(), body.begin(), body.end());
    while (r.size() % 4) r.push_back(0);
    r[4] = static_cast<BYTE>(r.size());
    r[5] = static_cast<BYTE>(r.size() >> 8);
    return r;
}

Bytes Longs(std::initializer_list<int64_t> values)
{
    Bytes out;
    for (int64_t v : values) Put32(out, v);
    return out;
}

// The body is built first so that the header can carry its total length and record count.
Bytes EmfPicture(const std::vector<Shape>& shapes)
{
    Bytes body;
    const auto add = [&body](const Bytes& r) { body.insert(body.end(), r.begin(), r.end()); };
    Bytes font = Longs({2, -16, 0, 0, 0, 400});
    // The font body is 12 + 28 + 64 + 4 = 108 bytes; the face name goes in from offset 28 as
    // 16-bit characters, low byte set and high byte zero.
    font.resize(12 + 28 + 64 + 4, 0);
    const char face[] = "Liberation Sans";
    for (std::size_t i = 0; i < sizeof face - 1; i++) font[28 + 2 * i] = static_cast<BYTE>(face[i]);
    add(EmfRecord(82, font));
    add(EmfRecord(37, Longs({2})));
    add(EmfRecord(18, Longs({1})));
    for (const Shape& s : shapes) {
        add(EmfRecord(39, Longs({1, 0, s.colour, 0})));
        add(EmfRecord(37, Longs({1})));
        if (s.kind == 0 || s.kind == 2) {
            const auto points = StarPoints(s);
            Bytes poly = Longs({0, 0, 0, 0, s.kind == 0 ? 10 : 10});
            for (const auto& [x, y] : points) {
                Put16(poly, x);
                Put16(poly, y);
            }
            add(EmfRecord(s.kind == 0 ? 86 : 85, poly));  // Polygon16 or PolyBezier16
        } else if (s.kind == 1) {
            // The box is 2r wide and r tall, centred on the shape.
            add(EmfRecord(42, Longs({s.cx - s.r, s.cy - s.r / 2, s.cx + s.r, s.cy + s.r / 2})));
        } else {
            // 0x3F800000 is the IEEE bit pattern of 1.0f, used for both scale factors. Then come
            // the reference point (cx, cy), 5 characters, and the string offset 76: the 8-byte
            // record head plus these 17 longs (68 bytes).
            Bytes text = Longs({0, 0, 0, 0, 1, 0x3F800000, 0x3F800000, s.cx, s.cy, 5, 76, 0, 0, 0, 0, 0, 0});
            for (char c : std::string("Clip!")) Put16(text, c);
            add(EmfRecord(84, text));
        }
        add(EmfRecord(40, Longs({1})));
    }
    add(EmfRecord(14, Longs({0, 16, 20})));
    // The header is 14 longs (56 bytes) plus two words (4) plus 7 longs (28), 88 bytes in all. The
    // record count is 3 setup records, 4 per shape, the closing record and the header itself: 4 ×
    // 500 + 5 = 2,005.
    Bytes file = Longs({1, 88, 0, 0, kSide, kSide, 0, 0, kSide * 100, kSide * 100, 0x464D4520, 0x10000,
                        static_cast<int64_t>(88 + body.size()), 4 * kShapes + 5});
    Put16(file, 4);
    Put16(file, 0);
    // No description and no palette; the reference device is given as 100 by 100 pixels and 100 by
    // 100 millimetres.
    const Bytes rest = Longs({0, 0, 0, 100, 100, 100, 100});
    file.insert(file.end(), rest.begin(), rest.end());
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// The size is in 16-bit words: 2 for the size, 1 for the function, then the parameters. One
// parameter word gives 4.
Bytes WmfRecord(int function, const Bytes& params)
{
    Bytes r;
    Put32(r, 3 + static_cast<int64_t>(params.size() / 2));
    Put16(r, function);
    r.insert(r.end(), params.begin(), params.end());
    return r;
}

Bytes Words(std::initializer_list<int> values)
{
    Bytes out;
    for (int v : values) Put16(out, v);
    return out;
}

// largest keeps the biggest record in words for the header's maximum-record field.
Bytes WmfPicture(const std::vector<Shape>& shapes)
{
    Bytes body;
    std::size_t largest = 0;
    const auto add = [&](const Bytes& r) {
        body.insert(body.end(), r.begin(), r.end());
        largest = std::max(largest, r.size() / 2);
    };
    // A height of −16 is written as the 16-bit pattern 0x10000 − 16; the 18 bytes of fields plus a
    // face padded to 32 bytes make a 50-byte record body.
    Bytes font = Words({static_cast<int>(0x10000 - 16), 0, 0, 0, 400, 0, 0, 0, 0});
    for (char c : std::string("Liberation Sans")) font.push_back(static_cast<BYTE>(c));
    font.resize(18 + 32, 0);
    add(WmfRecord(0x02FB, font));
    add(WmfRecord(0x012D, Words({0})));
    add(WmfRecord(0x0102, Words({1})));
    for (const Shape& s : shapes) {
        // The 24-bit colour is split into its low and high 16-bit words.
        add(WmfRecord(0x02FC, Words({0, static_cast<int>(s.colour & 0xFFFF), static_cast<int>(s.colour >> 16), 0})));
        add(WmfRecord(0x012D, Words({1})));
        if (s.kind == 1) {
            // The WMF ellipse takes its box in reverse order: bottom, right, top, left.
            add(WmfRecord(0x0418, Words({s.cy + s.r / 2, s.cx + s.r, s.cy - s.r / 2, s.cx - s.r})));
        } else if (s.kind == 3) {
            // The character count, then 5 bytes padded with one zero to an even length, then y
            // before x.
            Bytes text = Words({5});
            for (char c : std::string("Clip!")) text.push_back(static_cast<BYTE>(c));
            text.push_back(0);
            const Bytes at = Words({s.cy, s.cx});
            text.insert(text.end(), at.begin(), at.end());
            add(WmfRecord(0x0521, text));
        } else {
            // The 16-bit format has no Bézier curves: both kinds are polygons there.
            Bytes poly = Words({10});
            for (const auto& [x, y] : StarPoints(s)) {
                Put16(poly, x);
                Put16(poly, y);
            }
            add(WmfRecord(0x0324, poly));
        }
        add(WmfRecord(0x01F0, Words({1})));
    }
    // The closing record: 3 words, function 0, no parameters.
    add(WmfRecord(0, {}));
    // The placeable header: the key, then a 16-bit handle, the box 0, 0 to kSide, kSide, 96 units
    // per inch and a 32-bit reserved field, 20 bytes in all.
    Bytes file = Longs({static_cast<int64_t>(0x9AC6CDD7)});
    const Bytes box = Words({0, 0, 0, kSide, kSide, 96, 0, 0});
    file.insert(file.end(), box.begin(), box.end());
    int checksum = 0;
    // The checksum is the XOR of the ten 16-bit words written so far, the whole 20-byte placeable
    // header.
    for (std::size_t i = 0; i < 20; i += 2) checksum ^= file[i] | file[i + 1] << 8;
    Put16(file, checksum);
    // The standard header: type 2, a size of 9 words, version 0x300, the file size in words (18
    // header bytes plus the body, halved), 2 objects, the largest record and no parameters.
    Put16(file, 2);
    Put16(file, 9);
    Put16(file, 0x300);
    Put32(file, static_cast<int64_t>(18 + body.size()) / 2);
    Put16(file, 2);
    Put32(file, static_cast<int64_t>(largest));
    Put16(file, 0);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// All three pictures are built on the first call and kept; 0 selects the EMF, 1 the WMF, and any
// other value the empty EMF.
const Bytes& Picture(int which)
{
    static const Bytes emf = EmfPicture(ClipArt());
    static const Bytes wmf = WmfPicture(ClipArt());
    // Only the setup records and the closing record: the cost of filling and copying the raster,
    // with no drawing.
    static const Bytes empty = EmfPicture({});
    return which == 0 ? emf : which == 1 ? wmf : empty;
}

void Play(benchmark::State& state, int which)
{
    const Bytes& file = Picture(which);
    for (auto _ : state) {
        LmMemFile stream(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size()));
        LmImageWMF image;
        // Plays the picture into a kSide × kSide raster; on failure the benchmark stops with the
        // decoder's message instead of timing the failure.
        if (!image.Decode(&stream, kSide, kSide)) {
            state.SkipWithError(image.GetLastError());
            return;
        }
        benchmark::DoNotOptimize(image.GetBits());
    }
}

void BM_PlayEmf(benchmark::State& state) { Play(state, 0); }
void BM_PlayWmf(benchmark::State& state) { Play(state, 1); }
void BM_PlayEmpty(benchmark::State& state) { Play(state, 2); }
BENCHMARK(BM_PlayEmf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayWmf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayEmpty)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        // rfind at position 0 is a prefix test; 12 is the length of "--write-wmf=".
        if (arg.rfind("--write-wmf=", 0) == 0) {
            std::ofstream(arg.substr(12), std::ios::binary)
                .write(reinterpret_cast<const char*>(Picture(1).data()), static_cast<std::streamsize>(Picture(1).size()));
            // The option is taken out of argv, so that ReportUnrecognizedArguments does not reject
            // it; i-- makes the loop look again at the argument shifted into this slot.
            for (int j = i; j + 1 < argc; j++) argv[j] = argv[j + 1];
            argc--;
            i--;
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // The empty picture's time is the floor that each picture is divided by.
    const double floor = reporter.RealTime("BM_PlayEmpty");
    for (const char* kind : {"Emf", "Wmf"}) {
        const double ms = reporter.RealTime(std::string("BM_Play") + kind);
        // Skips a kind whose time or floor is missing, as when a filter left it out.
        if (ms <= 0 || floor <= 0) continue;
        std::printf("%s clip art, 2000 records at 1000 x 1000: %.1f ms (goal: under 50 ms), %.1f x the empty picture\n",
                    kind, ms, ms / floor);
    }
    return 0;
}
