// The JPEG codec: libjpeg's source and destination managers over LmFile, its error manager, the
// option bits, the decoder (scaling, grey and palette output, CMYK, resolution, dimensions only)
// and the encoder (quality, colour space, coding options, density, EXIF block carried over).
//
// libjpeg reports fatal errors by calling the error manager's exit routine, which stores the
// message and long-jumps back. The jump lands in RunDecompressor or RunCompressor, and every
// frame between those and libjpeg owns nothing that needs destroying; everything with a
// destructor lives in the callers, outside the jump's path.
#include "formats/jpg.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <new>

#include <jpeglib.h>
#include <jerror.h>

#include "formats/codec_registry.h"
#include "formats/decode_guard.h"
#include "formats/exif.h"

namespace {

// Bytes moved per read or write of the stream. A memory stream grows by 4 KiB steps on each
// write; writing 64 KiB at a time spares it most of its reallocations.
constexpr size_t kStreamBufferSize = 65536;
// Real progressive files have about a dozen scans; hundreds of tiny ones only make decoding slow.
constexpr int kMaxScans = 100;
// A Huffman-coded file spends at least one bit on every 8 x 8 block of every component, so one
// byte of it stands for at most 8 blocks of 64 samples.
constexpr uint64_t kSamplesPerBlock = 64;
constexpr uint64_t kMaxSamplesPerHuffmanByte = 8 * kSamplesPerBlock;
// libjpeg's whole-image buffers (coefficients of progressive files, two-pass quantisation) are
// bounded like the image itself: a few bytes of a file can declare a 65500 x 65500 progressive
// image, and libjpeg allocates for it before the image is created.
constexpr long kLibjpegMemoryLimit = 4L * LMIMAGE_MAX_MEMORY;
// The largest density a JFIF segment can hold.
constexpr long kMaxDensity = 65535;

// libjpeg's standard error manager with the jump back and the text the message goes to.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char* message;  // the image's 256-byte last-error text
};

[[noreturn]] void JumpBack(j_common_ptr cinfo, const char* text)
{
    ErrorManager* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (text) {
        std::strncpy(err->message, text, 255);
        err->message[255] = '\0';
    }
    std::longjmp(err->jump, 1);
}

void ExitWithMessage(j_common_ptr cinfo)
{
    if (cinfo->err->msg_code == JERR_NO_BACKING_STORE) JumpBack(cinfo, "LMIMAGE_MAX_MEMORY exceeded");
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    JumpBack(cinfo, text);
}

// Warnings (corrupt data, premature end) are only counted: a library prints nothing.
void DiscardMessage(j_common_ptr) {}

void InitErrorManager(ErrorManager& err, char* message)
{
    jpeg_std_error(&err.pub);
    err.pub.error_exit = ExitWithMessage;
    err.pub.output_message = DiscardMessage;
    err.message = message;
}

// ---- Source manager ---------------------------------------------------------------------------

struct SourceManager {
    jpeg_source_mgr pub;
    LmFile* stream;
    bool startOfFile;
    JOCTET* buffer;  // kStreamBufferSize bytes from libjpeg's permanent pool
};

SourceManager* SourceOf(j_decompress_ptr cinfo) { return reinterpret_cast<SourceManager*>(cinfo->src); }

JOCTET* StreamBuffer(j_common_ptr cinfo)
{
    return static_cast<JOCTET*>((*cinfo->mem->alloc_small)(cinfo, JPOOL_PERMANENT, kStreamBufferSize));
}

void InitSource(j_decompress_ptr cinfo)
{
    SourceManager* src = SourceOf(cinfo);
    if (!src->buffer) src->buffer = StreamBuffer(reinterpret_cast<j_common_ptr>(cinfo));
    src->startOfFile = true;
}

boolean FillInputBuffer(j_decompress_ptr cinfo)
{
    SourceManager* src = SourceOf(cinfo);
    size_t count = src->stream->Read(src->buffer, 1, kStreamBufferSize);
    if (count == 0) {
        if (src->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        // A truncated file ends here: an end-of-image marker lets libjpeg finish what it has.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        count = 2;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = count;
    src->startOfFile = false;
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count)
{
    if (count <= 0) return;
    SourceManager* src = SourceOf(cinfo);
    while (static_cast<size_t>(count) > src->pub.bytes_in_buffer) {
        count -= static_cast<long>(src->pub.bytes_in_buffer);
        FillInputBuffer(cinfo);
    }
    src->pub.next_input_byte += count;
    src->pub.bytes_in_buffer -= static_cast<size_t>(count);
}

void TermSource(j_decompress_ptr) {}

void InitSourceManager(SourceManager& src, LmFile* stream)
{
    src.pub.init_source = InitSource;
    src.pub.fill_input_buffer = FillInputBuffer;
    src.pub.skip_input_data = SkipInputData;
    src.pub.resync_to_restart = jpeg_resync_to_restart;
    src.pub.term_source = TermSource;
    src.pub.bytes_in_buffer = 0;
    src.pub.next_input_byte = nullptr;
    src.stream = stream;
    src.buffer = nullptr;
}

// ---- Destination manager ----------------------------------------------------------------------

struct DestinationManager {
    jpeg_destination_mgr pub;
    LmFile* stream;
    JOCTET* buffer;  // kStreamBufferSize bytes from libjpeg's permanent pool
};

DestinationManager* DestinationOf(j_compress_ptr cinfo)
{
    return reinterpret_cast<DestinationManager*>(cinfo->dest);
}

void ResetOutputBuffer(DestinationManager* dest)
{
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kStreamBufferSize;
}

void InitDestination(j_compress_ptr cinfo)
{
    DestinationManager* dest = DestinationOf(cinfo);
    if (!dest->buffer) dest->buffer = StreamBuffer(reinterpret_cast<j_common_ptr>(cinfo));
    ResetOutputBuffer(dest);
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo)
{
    DestinationManager* dest = DestinationOf(cinfo);
    if (dest->stream->Write(dest->buffer, 1, kStreamBufferSize) != kStreamBufferSize) {
        ERREXIT(cinfo, JERR_FILE_WRITE);
    }
    ResetOutputBuffer(dest);
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo)
{
    DestinationManager* dest = DestinationOf(cinfo);
    const size_t count = kStreamBufferSize - dest->pub.free_in_buffer;
    if (count > 0 && dest->stream->Write(dest->buffer, 1, count) != count) ERREXIT(cinfo, JERR_FILE_WRITE);
    dest->stream->Flush();
    if (dest->stream->Error()) ERREXIT(cinfo, JERR_FILE_WRITE);
}

void InitDestinationManager(DestinationManager& dest, LmFile* stream)
{
    dest.pub.init_destination = InitDestination;
    dest.pub.empty_output_buffer = EmptyOutputBuffer;
    dest.pub.term_destination = TermDestination;
    dest.stream = stream;
    dest.buffer = nullptr;
}

// ---- Declared size ----------------------------------------------------------------------------

// Refuses a frame above the pixel limit, and a Huffman-coded file too short for the blocks its
// header declares, before libjpeg allocates for the image. Arithmetic coding can spend less than
// a bit on a block, so for it the pixel limit alone holds.
void GuardDeclaredSize(j_decompress_ptr cinfo, LmFile* stream)
{
    j_common_ptr common = reinterpret_cast<j_common_ptr>(cinfo);
    if (const char* refusal = lm::DecodeSizeRefusal(cinfo->output_width, cinfo->output_height)) {
        JumpBack(common, refusal);
    }
    if (cinfo->arith_code) return;
    uint64_t blocks = 0;
    for (int i = 0; i < cinfo->num_components; i++) {
        const jpeg_component_info& component = cinfo->comp_info[i];
        blocks += uint64_t{component.width_in_blocks} * component.height_in_blocks;
    }
    const uint64_t left = lm::BytesLeft(stream);
    const uint64_t stored = left == UINT64_MAX ? left : left + cinfo->src->bytes_in_buffer;
    if (!lm::StoredDataCanHold(stored, blocks * kSamplesPerBlock, kMaxSamplesPerHuffmanByte)) {
        JumpBack(common, "JPEG file too short for its dimensions");
    }
}

// ---- Progress monitor: cancellation and the scan limit ---------------------------------------

struct ProgressMonitor {
    jpeg_progress_mgr pub;
    const LmSharedWord* escape;
};

void MonitorProgress(j_common_ptr cinfo)
{
    const ProgressMonitor* monitor = reinterpret_cast<const ProgressMonitor*>(cinfo->progress);
    // A cancelled decode ends without a message.
    if (*monitor->escape != 0) JumpBack(cinfo, nullptr);
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans) {
        JumpBack(cinfo, "Too many scans in JPEG file");
    }
}

// ---- Pixels -----------------------------------------------------------------------------------

// Converts a scanline of CMYK samples (as libjpeg delivers them: inverted in Adobe files) into a
// row of blue, green, red.
void CmykToBgr(const JSAMPLE* cmyk, BYTE* bgr, JDIMENSION width)
{
    for (JDIMENSION x = 0; x < width; x++, cmyk += 4, bgr += 3) {
        const unsigned k = cmyk[3];
        bgr[0] = static_cast<BYTE>(k * cmyk[2] / 255);
        bgr[1] = static_cast<BYTE>(k * cmyk[1] / 255);
        bgr[2] = static_cast<BYTE>(k * cmyk[0] / 255);
    }
}

long DpiFromExif(float resolution, float inchesPerUnit)
{
    if (resolution == 0 || inchesPerUnit == 0) return 0;
    const double dpi = static_cast<double>(resolution) / inchesPerUnit;
    if (!(dpi >= 0)) return 0;
    return dpi > kMaxDensity ? kMaxDensity : static_cast<long>(dpi);
}

// Density unit 1 is dots per inch, 2 dots per centimetre; unit 0 gives only the pixel aspect
// ratio and so no resolution (0).
long DpiFromJfif(UINT8 unit, UINT16 density)
{
    switch (unit) {
    case 1:
        return density;
    case 2:
        return static_cast<long>(density * 2.54 + 0.5);
    default:
        return 0;
    }
}

UINT16 Density(long dpi) { return static_cast<UINT16>(std::clamp(dpi, 1L, kMaxDensity)); }

}  // namespace

struct LmImageJPG::DecompressJob {
    jpeg_decompress_struct cinfo;
    ErrorManager error;
    SourceManager source;
    ProgressMonitor progress;
};

struct LmImageJPG::CompressJob {
    jpeg_compress_struct cinfo;
    ErrorManager error;
    DestinationManager destination;
};

// ---- Construction -----------------------------------------------------------------------------

LmImageJPG::LmImageJPG()
    : LmImage(LMIMAGE_FORMAT_JPG), m_exifinfo{}, m_nPredictor(0), m_nPointTransform(0),
      m_nSmoothing(0), m_nQuantize(0), m_nDither(0), m_exif(nullptr)
{
}

LmImageJPG::LmImageJPG(const LmImageJPG& src) : LmImage(src), m_exif(nullptr) { CopySettings(src); }

LmImageJPG& LmImageJPG::operator=(const LmImageJPG& src)
{
    if (this != &src) {
        LmImage::operator=(src);
        delete m_exif;
        m_exif = nullptr;
        CopySettings(src);
    }
    return *this;
}

LmImageJPG::~LmImageJPG() { delete m_exif; }

void LmImageJPG::CopySettings(const LmImageJPG& src)
{
    m_exifinfo = src.m_exifinfo;
    m_exifinfo.ThumbnailPointer = nullptr;
    m_exifinfo.ThumbnailSize = 0;
    m_nPredictor = src.m_nPredictor;
    m_nPointTransform = src.m_nPointTransform;
    m_nSmoothing = src.m_nSmoothing;
    m_nQuantize = src.m_nQuantize;
    m_nDither = src.m_nDither;
}

// ---- EXIF -------------------------------------------------------------------------------------

bool LmImageJPG::DecodeExif(LmFile* stream)
{
    delete m_exif;
    m_exif = nullptr;
    // Nothing of an earlier file may survive in the record (its thumbnail pointed into the
    // reader just deleted).
    m_exifinfo = tag_ExifInfo{};
    // The segments are read ahead of the decoder, so the stream must be able to go back.
    const long position = stream ? stream->Tell() : -1;
    if (position < 0) return false;
    m_exif = new (std::nothrow) LmExifInfo(&m_exifinfo);
    if (!m_exif) return false;
    m_exif->DecodeExif(stream, LmExifInfo::EXIF_READ_EXIF);
    stream->Seek(position, 0);
    return m_exifinfo.IsExif;
}

bool LmImageJPG::DecodeExif(FILE* fp)
{
    LmIOFile file(fp);
    return DecodeExif(&file);
}

bool LmImageJPG::ResetExifOrientation() { return m_exif && m_exifinfo.IsExif && m_exif->ResetOrientation(); }

bool LmImageJPG::SaveWithExif(LmImage& image, const char* path) const
{
    // The dispatcher's JPEG codec is a ghost of the carrier, and finds the block there.
    LmImageJPG carrier;
    carrier.Ghost(&image);
    if (m_exif && m_exifinfo.IsExif) {
        carrier.m_exif = new (std::nothrow) LmExifInfo(&carrier.m_exifinfo);
        carrier.m_exifinfo.IsExif = carrier.m_exif && carrier.m_exif->TakeExifFrom(*m_exif);
        if (!carrier.m_exifinfo.IsExif) {
            LmFormatDispatch::SetLastError(image, "JPEG encoder can't allocate memory");
            return false;
        }
    }
    if (carrier.Save(path, LMIMAGE_FORMAT_JPG)) return true;
    LmFormatDispatch::SetLastError(image, carrier.GetLastError());
    return false;
}

LmImageJPG::LmExifInfo* LmImageJPG::ExifToCarry() const
{
    if (m_exif && m_exifinfo.IsExif) return m_exif;
    const LmImageJPG* source = dynamic_cast<const LmImageJPG*>(info.pGhost);
    return source && source != this ? source->ExifToCarry() : nullptr;
}

// ---- Decoding ---------------------------------------------------------------------------------

bool LmImageJPG::Decode(LmFile* stream)
{
    if (!stream) {
        SetLastError("null file handler");
        return false;
    }
    const bool isExif = DecodeExif(stream);
    DecompressJob job{};
    InitErrorManager(job.error, info.szLastError);
    InitSourceManager(job.source, stream);
    job.progress.pub.progress_monitor = MonitorProgress;
    job.progress.escape = &info.nEscape;
    return RunDecompressor(job, isExif);
}

bool LmImageJPG::Decode(FILE* fp)
{
    LmIOFile file(fp);
    return Decode(&file);
}

bool LmImageJPG::RunDecompressor(DecompressJob& job, bool isExif)
{
    jpeg_decompress_struct* cinfo = &job.cinfo;
    if (setjmp(job.error.jump)) {
        jpeg_destroy_decompress(cinfo);
        return false;
    }
    cinfo->err = &job.error.pub;
    jpeg_create_decompress(cinfo);
    cinfo->src = &job.source.pub;
    cinfo->mem->max_memory_to_use = kLibjpegMemoryLimit;
    jpeg_read_header(cinfo, TRUE);
    ApplyDecodeOptions(job);
    jpeg_calc_output_dimensions(cinfo);

    if (info.nEscape == -1) {
        // Dimensions only: the header tells the size, depth and resolution, nothing is allocated.
        head.biWidth = static_cast<LONG>(cinfo->output_width);
        head.biHeight = static_cast<LONG>(cinfo->output_height);
        head.biBitCount = cinfo->output_components == 1 ? 8 : 24;
        ReadResolution(job, isExif);
        info.dwType = LMIMAGE_FORMAT_JPG;
        jpeg_destroy_decompress(cinfo);
        return true;
    }
    if (cinfo->output_components != 1 && cinfo->output_components != 3 && cinfo->output_components != 4) {
        ERREXIT(cinfo, JERR_CONVERSION_NOTIMPL);
    }
    GuardDeclaredSize(cinfo, job.source.stream);
    cinfo->progress = &job.progress.pub;
    jpeg_start_decompress(cinfo);
    if (!Create(cinfo->output_width, cinfo->output_height, 8 * cinfo->output_components, LMIMAGE_FORMAT_JPG)) {
        jpeg_destroy_decompress(cinfo);
        return false;
    }
    ReadResolution(job, isExif);
    SetOutputPalette(job);
    if (!ReadRows(job)) {
        jpeg_destroy_decompress(cinfo);
        return false;
    }
    jpeg_finish_decompress(cinfo);
    jpeg_destroy_decompress(cinfo);
    return true;
}

void LmImageJPG::ApplyDecodeOptions(DecompressJob& job)
{
    jpeg_decompress_struct& cinfo = job.cinfo;
    const DWORD options = GetCodecOption(LMIMAGE_FORMAT_JPG);
    if (options & DECODE_GRAYSCALE) cinfo.out_color_space = JCS_GRAYSCALE;
    if (options & DECODE_QUANTIZE) {
        cinfo.quantize_colors = TRUE;
        cinfo.desired_number_of_colors = GetJpegQuality();
    }
    if ((options & DECODE_DITHER) && m_nDither >= JDITHER_NONE && m_nDither <= JDITHER_FS) {
        cinfo.dither_mode = static_cast<J_DITHER_MODE>(m_nDither);
    }
    if (options & DECODE_ONEPASS) cinfo.two_pass_quantize = FALSE;
    if (options & DECODE_NOSMOOTH) cinfo.do_fancy_upsampling = FALSE;
    // A scale of 0 (an image that never set one) reads at full size.
    cinfo.scale_num = 1;
    cinfo.scale_denom = std::max<unsigned>(1, GetJpegScale());
    // Colour rows are stored blue, green, red: libjpeg delivers them in that order directly.
    if (cinfo.out_color_space == JCS_RGB && !cinfo.quantize_colors) cinfo.out_color_space = JCS_EXT_BGR;
}

void LmImageJPG::ReadResolution(DecompressJob& job, bool isExif)
{
    const jpeg_decompress_struct& cinfo = job.cinfo;
    // The EXIF resolution wins; the JFIF density stands in where EXIF gives none.
    long x = isExif ? DpiFromExif(m_exifinfo.XResolution, m_exifinfo.ResolutionUnit) : 0;
    long y = isExif ? DpiFromExif(m_exifinfo.YResolution, m_exifinfo.ResolutionUnit) : 0;
    if (x == 0) x = DpiFromJfif(cinfo.density_unit, cinfo.X_density);
    if (y == 0) y = DpiFromJfif(cinfo.density_unit, cinfo.Y_density);
    if (x) SetXDPI(x);
    if (y) SetYDPI(y);
}

void LmImageJPG::SetOutputPalette(DecompressJob& job)
{
    jpeg_decompress_struct& cinfo = job.cinfo;
    if (cinfo.quantize_colors && cinfo.out_color_components == 4) {
        SetCmykPalette(job);
    } else if (cinfo.quantize_colors) {
        // A grey colour map has a single row of levels.
        JSAMPARRAY map = cinfo.colormap;
        const bool grey = cinfo.out_color_components == 1;
        SetPalette(static_cast<DWORD>(cinfo.actual_number_of_colors), map[0], grey ? map[0] : map[1],
                   grey ? map[0] : map[2]);
    } else if (cinfo.out_color_space == JCS_GRAYSCALE) {
        SetGrayPalette();
    }
}

// The colour map of a quantised CMYK file holds CMYK entries: they become colours the way the
// pixels of an unquantised file do.
void LmImageJPG::SetCmykPalette(DecompressJob& job)
{
    const jpeg_decompress_struct& cinfo = job.cinfo;
    const int count = std::clamp(cinfo.actual_number_of_colors, 0, 256);
    RGBQUAD palette[256] = {};
    for (int i = 0; i < count; i++) {
        const JSAMPLE cmyk[4] = {cinfo.colormap[0][i], cinfo.colormap[1][i], cinfo.colormap[2][i],
                                 cinfo.colormap[3][i]};
        BYTE bgr[3];
        CmykToBgr(cmyk, bgr, 1);
        palette[i] = RGBQUAD{bgr[0], bgr[1], bgr[2], 0};
    }
    SetPalette(palette, static_cast<DWORD>(count));
}

bool LmImageJPG::ReadRows(DecompressJob& job)
{
    jpeg_decompress_struct& cinfo = job.cinfo;
    const JDIMENSION height = cinfo.output_height;
    const bool cmyk = cinfo.output_components == 4;
    JSAMPROW scratch = cmyk ? (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                         cinfo.output_width * 4, 1)[0]
                            : nullptr;
    while (cinfo.output_scanline < height) {
        const JDIMENSION y = cinfo.output_scanline;
        // The picture's top row is the last stored row.
        BYTE* row = info.pImage + static_cast<size_t>(height - 1 - y) * info.dwEffWidth;
        JSAMPROW target = cmyk ? scratch : row;
        if (jpeg_read_scanlines(&cinfo, &target, 1) != 1) return false;
        if (cmyk) CmykToBgr(scratch, row, cinfo.output_width);
        info.nProgress = static_cast<int32_t>(static_cast<uint64_t>(y) * 100 / height);
    }
    return true;
}

// ---- Encoding ---------------------------------------------------------------------------------

bool LmImageJPG::Encode(LmFile* stream)
{
    if (EncodeSafeCheck(stream)) return false;
    if (head.biClrUsed != 0 && !IsGrayScale()) {
        SetLastError("JPEG can save only RGB or GreyScale images");
        return false;
    }
    if (LmExifInfo* exif = ExifToCarry()) return EncodeWithExif(stream, *exif);
    CompressJob job{};
    InitErrorManager(job.error, info.szLastError);
    InitDestinationManager(job.destination, stream);
    return RunCompressor(job);
}

bool LmImageJPG::Encode(FILE* fp)
{
    LmIOFile file(fp);
    return Encode(&file);
}

bool LmImageJPG::EncodeWithExif(LmFile* stream, LmExifInfo& exif)
{
    // The file is made in memory first: the kept EXIF block goes in front of its tables while
    // it is copied to the stream, which therefore needs to be neither readable nor seekable.
    LmMemFile compressed;
    if (!compressed.Open()) {
        SetLastError("JPEG encoder can't allocate memory");
        return false;
    }
    CompressJob job{};
    InitErrorManager(job.error, info.szLastError);
    InitDestinationManager(job.destination, &compressed);
    if (!RunCompressor(job)) return false;

    // The block of another object is copied: writing rebuilds the reader's table.
    LmExifInfo copy(nullptr);
    LmExifInfo& reader = &exif == m_exif ? exif : copy;
    if (&reader == &copy && !copy.TakeExifFrom(exif)) {
        SetLastError("JPEG encoder can't allocate memory");
        return false;
    }
    reader.DiscardAllButExif();
    compressed.Seek(0, 0);
    bool written;
    if (reader.DecodeExif(&compressed, LmExifInfo::EXIF_READ_IMAGE)) {
        written = reader.EncodeExif(stream);
    } else {
        const size_t size = static_cast<size_t>(compressed.Size());
        written = stream->Write(compressed.GetBuffer(false), 1, size) == size;
    }
    if (!written || !stream->Flush() || stream->Error()) {
        SetLastError("Output file write error --- out of disk space?");
        return false;
    }
    return true;
}

bool LmImageJPG::RunCompressor(CompressJob& job)
{
    jpeg_compress_struct* cinfo = &job.cinfo;
    if (setjmp(job.error.jump)) {
        jpeg_destroy_compress(cinfo);
        return false;
    }
    cinfo->err = &job.error.pub;
    jpeg_create_compress(cinfo);
    cinfo->dest = &job.destination.pub;
    cinfo->image_width = static_cast<JDIMENSION>(head.biWidth);
    cinfo->image_height = static_cast<JDIMENSION>(head.biHeight);
    // An indexed image reaching here has the grey ramp: its indices are its grey levels.
    const bool grey = head.biClrUsed != 0;
    cinfo->input_components = grey ? 1 : 3;
    cinfo->in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
    jpeg_set_defaults(cinfo);
    ApplyEncodeOptions(job);
    cinfo->density_unit = 1;
    cinfo->X_density = Density(GetXDPI());
    cinfo->Y_density = Density(GetYDPI());
    jpeg_start_compress(cinfo, TRUE);
    WriteRows(job);
    jpeg_finish_compress(cinfo);
    jpeg_destroy_compress(cinfo);
    return true;
}

void LmImageJPG::ApplyEncodeOptions(CompressJob& job)
{
    jpeg_compress_struct& cinfo = job.cinfo;
    const DWORD options = GetCodecOption(LMIMAGE_FORMAT_JPG);
    if (options & ENCODE_ARITHMETIC) cinfo.arith_code = TRUE;
    if (options & ENCODE_OPTIMIZE) cinfo.optimize_coding = TRUE;
    if (options & ENCODE_GRAYSCALE) jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
    if (options & ENCODE_SMOOTHING) cinfo.smoothing_factor = std::clamp(m_nSmoothing, 0, 100);
    jpeg_set_quality(&cinfo, GetJpegQuality(), (options & ENCODE_BASELINE) ? TRUE : FALSE);
    if (options & ENCODE_PROGRESSIVE) jpeg_simple_progression(&cinfo);
}

void LmImageJPG::WriteRows(CompressJob& job)
{
    jpeg_compress_struct& cinfo = job.cinfo;
    const JDIMENSION width = cinfo.image_width;
    const JDIMENSION height = cinfo.image_height;
    // Grey images of 1 or 4 bits are unpacked to one sample per pixel; the others are read
    // straight from their rows.
    const bool unpack = head.biBitCount < 8;
    JSAMPROW scratch = unpack ? (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                           width, 1)[0]
                              : nullptr;
    while (cinfo.next_scanline < height) {
        const JDIMENSION y = cinfo.next_scanline;
        const long stored = static_cast<long>(height - 1 - y);
        JSAMPROW source = info.pImage + static_cast<size_t>(stored) * info.dwEffWidth;
        if (unpack) {
            for (JDIMENSION x = 0; x < width; x++) scratch[x] = BlindGetPixelIndex(static_cast<long>(x), stored);
            source = scratch;
        }
        jpeg_write_scanlines(&cinfo, &source, 1);
    }
}
