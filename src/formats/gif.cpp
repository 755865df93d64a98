// The GIF codec: the block walk shared by frame counting and decoding, the LZW decoder with its
// interlaced row output, composition of frames on the logical screen and assembly of tiled
// true-colour files; and the writers: header, extensions, the three code-stream encoders and the
// true-colour mosaic.
#include "formats/gif.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "formats/decode_guard.h"

namespace {

constexpr int kInputBufferSize = 16384;
constexpr int kStackSize = 4096;
constexpr int kMaxCodes = 4096;
constexpr long kHashSize = 5003;
// One 12-bit code stands for at most 4096 pixels: the best ratio of decoded to stored bytes.
constexpr uint64_t kBestRatio = 2731;
constexpr int kCellWidth = 17;
constexpr int kCellHeight = 15;

// kCodeMask[n] keeps the low n bits of a code, for widths 0 to 16.
constexpr unsigned long kCodeMask[17] = {0x0000, 0x0001, 0x0003, 0x0007, 0x000F, 0x001F, 0x003F,
                                         0x007F, 0x00FF, 0x01FF, 0x03FF, 0x07FF, 0x0FFF, 0x1FFF,
                                         0x3FFF, 0x7FFF, 0xFFFF};

// GIF stores 16-bit values low byte first.
WORD LittleEndian16(const BYTE* bytes) { return static_cast<WORD>(bytes[0] | (bytes[1] << 8)); }

}  // namespace

// Writes the rows of a frame from the top down, the position checked before every copy.
class CImageIterator {
public:
    explicit CImageIterator(LmImage& image) : m_image(image), m_height(static_cast<int>(image.GetHeight())) {}

    // Rows are stored bottom-up, so the frame's top line is stored row height - 1, and PrevRow
    // moves one line down the picture.
    void Upset() { m_row = m_height - 1; }
    void SetY(int row)
    {
        // A row equal to the height is accepted but makes ItOK false, so the following SetRow
        // writes nothing.
        if (row >= 0 && row <= m_height) m_row = row;
    }
    void SetRow(const BYTE* bytes, int count)
    {
        if (count <= 0 || !ItOK()) return;
        const int width = static_cast<int>(m_image.GetEffWidth());
        // At most one stored row is copied, so a line longer than the row is cut.
        std::memcpy(m_image.GetBits(static_cast<DWORD>(m_row)), bytes, static_cast<size_t>(std::min(count, width)));
    }
    void PrevRow() { --m_row; }
    bool ItOK() const { return m_image.IsValid() && m_row >= 0 && m_row < m_height; }
    int Bpp() const { return m_image.GetBpp(); }

private:
    LmImage& m_image;
    int m_height;
    int m_row = 0;
};

LmImageGIF::LmImageGIF() : LmImage(LMIMAGE_FORMAT_GIF)
{
    m_gcePacked = 0;
    m_gceDelay = 0;
    m_gceTransIndex = 0;
    curx = cury = 0;
    CountDown = 0;
    cur_accum = 0;
    cur_bits = 0;
    interlaced = iypos = istep = iheight = ipass = 0;
    ibf = ibfmax = 0;
    curr_size = clear = ending = newcodes = top_slot = slot = navail_bytes = nbits_left = 0;
    b1 = 0;
    // pbytes must point into byte_buff before get_next_code first reads through it.
    pbytes = byte_buff;
    n_bits = 0;
    maxcode = free_ent = 0;
    clear_flg = g_init_bits = 0;
    g_outfile = nullptr;
    ClearCode = EOFCode = 0;
    a_count = 0;
    m_comment[0] = '\0';
    m_loops = 0;
    m_dispmeth = 0;
}

bool LmImageGIF::Fail(const char* text)
{
    SetLastError(text);
    return false;
}

// ---- Options of the animation ----------------------------------------------------------------

void LmImageGIF::SetLoops(int loops) { m_loops = loops; }
long LmImageGIF::GetLoops() { return m_loops; }
void LmImageGIF::SetDisposalMethod(int dm) { m_dispmeth = dm; }
long LmImageGIF::GetDisposalMethod() { return m_dispmeth; }

void LmImageGIF::SetComment(const char* text)
{
    if (!text) return;
    // strncpy leaves no terminator when the text fills the buffer, so the last byte is set by
    // hand.
    std::strncpy(m_comment, text, sizeof(m_comment) - 1);
    m_comment[sizeof(m_comment) - 1] = '\0';
}

void LmImageGIF::GetComment(char* text)
{
    // The caller's buffer must be as large as m_comment.
    if (text) std::strcpy(text, m_comment);
}

// Reads a colour table of count entries; entries a short stream does not hold stay black.
static void ReadColorTable(LmFile* fp, LmImageGIF::tag_TabCol& table, int count)
{
    table.sogct = static_cast<short>(count);
    std::memset(table.paleta, 0, sizeof(table.paleta));
    fp->Read(table.paleta, sizeof(LmImage::rgb_color), static_cast<size_t>(count));
}

// ---- Reading: the block walk ------------------------------------------------------------------

// The walk every reading pass makes over the blocks after the screen descriptor: extensions are
// read with DecodeExtension, each image that fits the screen goes to onImage (its descriptor and
// the colour table in use), and bytes the block structure does not explain are skipped up to the
// next zero byte. It ends at the trailer, at the end of the stream, when onImage returns false,
// and, while decoding, at a failed extension or a cancel (false).
struct LmImageGIF::Walk {
    template <class OnImage>
    static bool Run(LmImageGIF& gif, LmFile* fp, const tag_dscgif& dscgif, const tag_TabCol& global, bool decoding,
                    OnImage onImage)
    {
        // Starting as if a zero byte had just been read, the first byte after the screen
        // descriptor is taken as a block.
        bool previousWasZero = true;
        BYTE ch;
        while (fp->Read(&ch, 1, 1) == 1) {
            // A cancel stops only the decoding pass; counting always reaches the end.
            if (decoding && gif.info.nEscape > 0) return false;
            // After an unrecognised byte, nothing counts as a block again until a zero byte (the
            // end of a sub-block chain) has been passed.
            if (!previousWasZero && ch != 0) continue;
            if (ch == 0x21) {
                // A broken extension ends a decoding walk as finished; the counting walk goes on
                // past it.
                if (!gif.DecodeExtension(fp) && decoding) return true;
            } else if (ch == 0x2C) {
                tag_image image{};
                // Each image starts from the global table; a local table replaces it for that
                // image only.
                tag_TabCol table = global;
                if (!gif.ReadImageDescriptor(fp, image)) return true;
                if (!FitsScreen(image, dscgif)) continue;
                // The low three bits n of the flags give 2^(n+1) entries: n = 7 gives 256.
                if (image.pf & 0x80) ReadColorTable(fp, table, 1 << ((image.pf & 7) + 1));
                if (!onImage(image, table)) return true;
            } else if (ch == 0x3B) {
                return true;
            } else {
                previousWasZero = ch == 0;
            }
        }
        return true;
    }
};

bool LmImageGIF::FitsScreen(const tag_image& image, const tag_dscgif& dscgif)
{
    // The sums are made in int, so a left edge near 65535 plus a width cannot wrap round to a
    // small value.
    return int{image.l} + image.w <= dscgif.scrwidth && int{image.t} + image.h <= dscgif.scrheight;
}

int LmImageGIF::DepthOf(const tag_TabCol& table)
{
    // Two entries give 1 bit, up to 16 give 4 bits, anything larger 8 bits: a table of 32 entries
    // gives 8.
    if (table.sogct <= 2) return 1;
    return table.sogct <= 16 ? 4 : 8;
}

bool LmImageGIF::ReadScreen(LmFile* fp, tag_dscgif& dscgif, tag_TabCol& table, bool& hasGlobalTable)
{
    BYTE raw[13];
    // Thirteen bytes: signature and version, width, height, flags, background index and aspect;
    // only "GIF8" is compared, so both 87a and 89a pass.
    if (fp->Read(raw, 1, sizeof(raw)) != sizeof(raw) || std::memcmp(raw, "GIF8", 4) != 0)
        return Fail("Not a GIF file");
    std::memcpy(dscgif.header, raw, 6);
    dscgif.scrwidth = LittleEndian16(raw + 6);
    dscgif.scrheight = LittleEndian16(raw + 8);
    dscgif.pflds = raw[10];
    dscgif.bcindx = raw[11];
    dscgif.pxasrat = raw[12];

    hasGlobalTable = (dscgif.pflds & 0x80) != 0;
    table.colres = static_cast<short>((dscgif.pflds >> 4) & 7);
    // The size is set even when the flags hold no global table; Decode reads entries only when the
    // flag is set.
    table.sogct = static_cast<short>(1 << ((dscgif.pflds & 7) + 1));
    std::memset(table.paleta, 0, sizeof(table.paleta));
    return true;
}

bool LmImageGIF::ReadImageDescriptor(LmFile* fp, tag_image& image)
{
    BYTE raw[9];
    if (fp->Read(raw, 1, sizeof(raw)) != sizeof(raw)) return false;
    // Left, top, width and height, each low byte first, then the flag byte.
    image = {LittleEndian16(raw), LittleEndian16(raw + 2), LittleEndian16(raw + 4), LittleEndian16(raw + 6), raw[8]};
    return true;
}

// ---- Reading: extensions ----------------------------------------------------------------------

bool LmImageGIF::DecodeExtension(LmFile* fp)
{
    BYTE label;
    if (fp->Read(&label, 1, 1) != 1) return false;
    BYTE count = 0;
    if (label == 0xF9) {
        BYTE data[4];
        // A block size other than 4 fails, because the four bytes read no longer equal count.
        if (fp->Read(&count, 1, 1) != 1 || fp->Read(data, 1, 4) != count) return false;
        m_gcePacked = data[0];
        m_gceDelay = LittleEndian16(data + 1);
        m_gceTransIndex = data[3];
        // Only a set transparency bit changes the transparent index; otherwise the earlier value
        // stays.
        if (m_gcePacked & 1) info.nBkgndIndex = m_gceTransIndex;
        info.dwFrameDelay = m_gceDelay;
        // Bits 2 to 4 hold the disposal method.
        m_dispmeth = (m_gcePacked >> 2) & 7;
    } else if (label == 0xFE) {
        if (fp->Read(&count, 1, 1) != 1) return false;
        const size_t got = fp->Read(m_comment, 1, count);
        // got is at most 255, so the terminator is written even after a short read; the text is
        // kept before the failure is returned.
        m_comment[got] = '\0';
        if (count == 0 || got != count) return false;
    } else if (label == 0xFF) {
        BYTE identifier[11];
        if (fp->Read(&count, 1, 1) != 1 || count != 11) return false;
        if (fp->Read(identifier, 1, 11) != 11) return false;
        BYTE data[256];
        if (fp->Read(&count, 1, 1) != 1 || fp->Read(data, 1, count) != count) return false;
        // Bytes 1 and 2 of the first sub-block hold the loop count, low byte first; this holds for
        // any application extension with more than two bytes.
        if (count > 2) m_loops = data[1] + 256 * data[2];
    }
    // The remaining sub-blocks carry nothing the codec keeps.
    while (fp->Read(&count, 1, 1) == 1 && count != 0)
        if (!fp->Seek(count, SEEK_CUR)) break;
    return true;
}

// ---- Reading: the LZW code stream ----------------------------------------------------------------

int LmImageGIF::get_byte(LmFile* file)
{
    // The buffer is refilled once ibf reaches size - 1, reading one byte less than it holds, so
    // the 255 placed after a short read always fits.
    if (ibf >= kInputBufferSize - 1) {
        ibfmax = static_cast<int>(file->Read(buf, 1, kInputBufferSize - 1));
        if (ibfmax < kInputBufferSize - 1) buf[ibfmax] = 255;
        ibf = 0;
    }
    // -1 once every byte read so far has been handed out: the end of the stream.
    if (ibf >= ibfmax) return -1;
    return buf[ibf++];
}

void LmImageGIF::init_exp(short size)
{
    // For size 8: codes start 9 bits wide, clear is 256, end is 257, the first free entry is 258
    // and the width grows at 512.
    curr_size = static_cast<short>(size + 1);
    top_slot = static_cast<short>(1 << curr_size);
    clear = static_cast<short>(1 << size);
    ending = static_cast<short>(clear + 1);
    slot = newcodes = static_cast<short>(ending + 1);
    navail_bytes = nbits_left = 0;
    std::memset(stack, 0, sizeof(stack));
    std::memset(suffix, 0, sizeof(suffix));
    std::memset(prefix, 0, sizeof(prefix));
}

short LmImageGIF::get_next_code(LmFile* file)
{
    // Takes the next byte of the current sub-block, reading a new sub-block when it is used up;
    // a negative result is a read error to be returned.
    auto nextByte = [this, file]() -> int {
        if (navail_bytes <= 0) {
            pbytes = byte_buff;
            const int size = get_byte(file);
            if (size < 0) return size;
            navail_bytes = static_cast<short>(size);
            for (int i = 0; i < navail_bytes; ++i) {
                // The buffer's bytes are taken directly; get_byte refills it.
                const int x = ibf < ibfmax && ibf < kInputBufferSize - 1 ? buf[ibf++] : get_byte(file);
                if (x < 0) return x;
                byte_buff[i] = static_cast<BYTE>(x);
            }
        }
        b1 = *pbytes++;
        --navail_bytes;
        return 0;
    };

    if (nbits_left == 0) {
        const int result = nextByte();
        if (result < 0) return static_cast<short>(result);
        nbits_left = 8;
    }
    // A sub-block of size 0, the terminator, leaves navail_bytes at -1 after the decrement; the
    // stream then ends as if the end code had been read.
    if (navail_bytes < 0) return ending;

    // Codes are packed low bit first: the unused high bits of the current byte become the low bits
    // of the code.
    unsigned long code = static_cast<unsigned long>(b1) >> (8 - nbits_left);
    // Whole bytes are put above until the code has enough bits. With width 9 and 3 bits left, the
    // next byte supplies bits 3 to 10, the mask keeps 9 and 2 bits remain for the next code.
    while (curr_size > nbits_left) {
        const int result = nextByte();
        if (result < 0) return static_cast<short>(result);
        code |= static_cast<unsigned long>(b1) << nbits_left;
        nbits_left = static_cast<short>(nbits_left + 8);
    }
    nbits_left = static_cast<short>(nbits_left - curr_size);
    return static_cast<short>(code & kCodeMask[curr_size]);
}

short LmImageGIF::decoder(LmFile* file, CImageIterator* iter, int linewidth, int& bad_code_count)
{
    bad_code_count = 0;
    const int size = get_byte(file);
    if (size < 0) return static_cast<short>(size);
    // A starting code size outside 2..9 returns -20 before any code is read.
    if (size < 2 || size > 9) return -20;
    init_exp(static_cast<short>(size));

    std::unique_ptr<BYTE[]> line;
    if (iter) {
        line.reset(new (std::nothrow) BYTE[static_cast<size_t>(linewidth) + 1]);
        // -10 when the line cannot be allocated.
        if (!line) return -10;
    }
    // Pixels beyond the frame are dropped, but the codes are read to the end code so that
    // the stream ends in the same place whether pixels are made or only codes are read.
    bool storing = iter != nullptr && linewidth > 0;
    int filled = 0;
    // Moves the expanded string (reversed on the stack) into the line, passing full lines on.
    auto emitStack = [&](BYTE*& top) {
        while (storing && top > stack) {
            // A string can run across the end of a line: only what fits is copied, the line is
            // passed on and the rest starts the next line.
            const int n = static_cast<int>(std::min<ptrdiff_t>(top - stack, linewidth - filled));
            BYTE* to = line.get() + filled;
            // Expansion pushes the last character first, so popping yields the string in order.
            for (int i = 0; i < n; ++i) to[i] = *--top;
            filled += n;
            if (filled < linewidth) continue;
            // Once out_line reports the frame full, pixels are dropped but the codes are still
            // read.
            if (out_line(iter, line.get(), filled) < 0) storing = false;
            filled = 0;
        }
        top = stack;
    };

    int oc = 0;
    int fc = 0;
    BYTE* sp = stack;
    short c;
    while ((c = get_next_code(file)) != ending) {
        // A read error ends decoding with 0, keeping the rows made so far.
        if (c < 0) return 0;
        if (c == clear) {
            curr_size = static_cast<short>(size + 1);
            slot = newcodes;
            top_slot = static_cast<short>(1 << curr_size);
            while ((c = get_next_code(file)) == clear) {
            }
            if (c < 0) return 0;
            if (c == ending) break;
            // A first code after a clear that is not yet in the table is taken as 0.
            if (c >= slot) c = 0;
            oc = fc = c;
            *sp++ = static_cast<BYTE>(c);
            emitStack(sp);
            continue;
        }
        int code = c;
        // A code equal to the next free slot names the string being built: the previous string
        // followed by its own first character, pushed here first so that it comes out last. Codes
        // above the slot are counted as bad and decoded the same way.
        if (code >= slot) {
            if (code > slot) ++bad_code_count;
            code = oc;
            if (iter) *sp++ = static_cast<BYTE>(fc);
        }
        if (iter) {
            // A damaged stream can chain prefixes in a loop: the expansion stops at the stack's end.
            while (code >= newcodes && sp < stack + kStackSize - 1) {
                *sp++ = suffix[code];
                code = prefix[code];
            }
            *sp++ = static_cast<BYTE>(code);
        }
        if (slot < top_slot) {
            // The new entry is the previous string plus the first character of this one (code is
            // now its root).
            suffix[slot] = static_cast<BYTE>(fc = code);
            prefix[slot++] = static_cast<WORD>(oc);
            oc = c;
        }
        // The width grows when the table fills, up to 12 bits; at 12 bits no entry is added until
        // a clear.
        if (slot >= top_slot && curr_size < 12) {
            top_slot = static_cast<short>(top_slot << 1);
            ++curr_size;
        }
        emitStack(sp);
    }
    // A last, partial line is passed on too.
    if (storing && filled > 0) return static_cast<short>(out_line(iter, line.get(), filled));
    return 0;
}

int LmImageGIF::out_line(CImageIterator* iter, unsigned char* pixels, int linelen)
{
    int bytes = linelen;
    const int bpp = iter->Bpp();
    // Two pixels per byte, the first in the high half: indices 3 and 5 give 0x35. Packing in place
    // works because x >> 1 never passes x, and 5 pixels give 3 bytes.
    if (bpp == 4) {
        for (int x = 0; x < linelen; ++x) {
            const BYTE index = pixels[x] & 15;
            pixels[x >> 1] = (x & 1) ? static_cast<BYTE>(pixels[x >> 1] | index) : static_cast<BYTE>(index << 4);
        }
        bytes = (linelen + 1) / 2;
    } else if (bpp == 1) {
        // Eight pixels per byte, the first in the top bit: 10 pixels give 2 bytes.
        for (int x = 0; x < linelen; ++x) {
            const BYTE bit = static_cast<BYTE>((pixels[x] & 1) << (7 - (x & 7)));
            pixels[x >> 3] = (x & 7) ? static_cast<BYTE>(pixels[x >> 3] | bit) : bit;
        }
        bytes = (linelen + 7) / 8;
    }

    if (interlaced) {
        // Stored rows run bottom-up, so picture line iypos is stored row iheight - iypos - 1.
        iter->SetY(iheight - iypos - 1);
        iter->SetRow(pixels, bytes);
        if ((iypos += istep) >= iheight) {
            do {
                if (ipass++ > 0) istep /= 2;
                iypos = istep / 2;
            } while (iypos >= iheight);
        }
        return 0;
    }
    // Returning -1 when the frame is full makes the decoder stop storing pixels.
    if (!iter->ItOK()) return -1;
    iter->SetRow(pixels, bytes);
    iter->PrevRow();
    return 0;
}

void LmImageGIF::StartImageData(const tag_image& image)
{
    // Setting ibf to the buffer size makes the first get_byte refill, so bytes buffered for an
    // earlier image are never used.
    ibf = kInputBufferSize;
    ibfmax = 0;
    interlaced = image.pf & 0x40;
    iheight = image.h;
    istep = 8;
    iypos = 0;
    ipass = 0;
}

// Leaves the stream after the image data: after its terminating zero byte, or, when the code
// stream was damaged, before the next image separator that follows a zero byte.
void LmImageGIF::SkipImageData(LmFile* fp, long dataStart, int badCodes)
{
    if (badCodes > 0) {
        seek_next_image(fp, dataStart);
        return;
    }
    // get_byte reads ahead. After the last sub-block is taken whole, buf[ibf] is the zero byte
    // ending the data, so going back by the unread bytes less one leaves the stream just after it:
    // with ibfmax 1000 and ibf 400, the seek is -599.
    fp->Seek(ibf - ibfmax + 1, SEEK_CUR);
}

long LmImageGIF::seek_next_image(LmFile* fp, long position)
{
    fp->Seek(position, SEEK_SET);
    // Starting from a non-zero value, a separator at the very first byte is not taken.
    BYTE previous = 0xFF;
    BYTE ch;
    while (fp->Read(&ch, 1, 1) == 1) {
        if (previous == 0 && ch == 0x2C) {
            // The stream is put back on the separator, so the walk reads it as the next block.
            fp->Seek(-1, SEEK_CUR);
            return fp->Tell();
        }
        previous = ch;
    }
    return -1;
}

// ---- Reading: frames ----------------------------------------------------------------------------

int LmImageGIF::get_num_frames(LmFile* f, tag_TabCol* colorTable, tag_dscgif* dscgif, Survey* survey)
{
    const long start = f->Tell();
    const tag_TabCol global = *colorTable;
    int frames = 0;
    // Counting decodes with no iterator: codes are read but no pixels are made, which finds where
    // each image's data ends.
    Walk::Run(*this, f, *dscgif, global, false, [&](const tag_image& image, const tag_TabCol& table) {
        if (survey && frames == 0) {
            survey->firstDepth = DepthOf(table);
            survey->firstTransIndex = info.nBkgndIndex;
            // Both sides must differ from the screen's for the first frame to count as smaller.
            survey->firstSmallerThanScreen = image.w != dscgif->scrwidth && image.h != dscgif->scrheight;
        }
        StartImageData(image);
        const long dataStart = f->Tell();
        int badCodes = 0;
        decoder(f, nullptr, image.w, badCodes);
        SkipImageData(f, dataStart, badCodes);
        ++frames;
        return true;
    });
    // The stream goes back to the first block, so decoding walks the same blocks again.
    f->Seek(start, SEEK_SET);
    if (survey) survey->frames = frames;
    return frames;
}

// Decodes one image's data into frame (created at the image's size and depth, its palette from
// table); an image that cannot be created only has its codes read. False when cancelled.
bool LmImageGIF::DecodeFrame(LmFile* fp, const tag_image& image, const tag_TabCol& table, LmImage& frame)
{
    const uint64_t frameBytes = uint64_t{image.w} * image.h;
    // A frame is created only when StoredDataCanHold accepts its pixel count for the bytes left at
    // kBestRatio; otherwise only its codes are read.
    const bool plausible = lm::StoredDataCanHold(lm::BytesLeft(fp), frameBytes, kBestRatio);
    frame.Destroy();
    if (plausible && frameBytes > 0 && frame.Create(image.w, image.h, static_cast<DWORD>(DepthOf(table)),
                                                     LMIMAGE_FORMAT_GIF)) {
        frame.SetTransIndex(info.nBkgndIndex);
        frame.Clear(0);
        if (info.nBkgndIndex != -1) {
            rgb_color padded[256];
            std::memcpy(padded, table.paleta, sizeof(padded));
            // With transparency the palette is filled to 256 entries with white, so any
            // transparent index has an entry: a 16-entry table gets white at 16 to 255.
            for (int i = table.sogct; i < 256; ++i) padded[i] = {255, 255, 255};
            frame.SetPalette(padded, 256);
        } else {
            frame.SetPalette(const_cast<rgb_color*>(table.paleta), static_cast<DWORD>(table.sogct));
        }
    }
    StartImageData(image);
    const long dataStart = fp->Tell();
    int badCodes = 0;
    if (frame.IsValid()) {
        CImageIterator iter(frame);
        iter.Upset();
        decoder(fp, &iter, image.w, badCodes);
    } else {
        decoder(fp, nullptr, image.w, badCodes);
    }
    // A cancel is seen only after the frame's codes; the stream is then left where the decoder
    // stopped.
    if (info.nEscape) return false;
    SkipImageData(fp, dataStart, badCodes);
    return true;
}

bool LmImageGIF::PrepareCanvas(LmImageGIF& canvas, const tag_dscgif& dscgif, int depth)
{
    if (!canvas.Create(dscgif.scrwidth, dscgif.scrheight, static_cast<DWORD>(depth), LMIMAGE_FORMAT_GIF)) {
        SetLastError(canvas.GetLastError());
        return false;
    }
    // The screen starts at the transparent index of the last graphic control read, which Decode
    // resets before its walk.
    canvas.Clear(m_gceTransIndex);
    return true;
}

// Sets the pixels of the stored rows bottom .. top - 1 and columns left .. right - 1 to value.
static void ClearArea(LmImage& canvas, const RECT& area, BYTE value)
{
    // Area rows are stored rows with top above bottom, as Decode builds them.
    for (long y = area.bottom; y < area.top; ++y) {
        if (canvas.GetBpp() == 8) {
            std::memset(canvas.GetBits(static_cast<DWORD>(y)) + area.left, value,
                        static_cast<size_t>(area.right - area.left));
            continue;
        }
        for (long x = area.left; x < area.right; ++x) canvas.SetPixelIndex(x, y, value);
    }
}

void LmImageGIF::GifMix(LmImage& imgsrc2, tag_image& imgdesc)
{
    // Called on the background: imgsrc2 is the frame.
    const long height = static_cast<long>(GetHeight());
    // The frame's top sits at stored row height - t - 1: screen height 100, t = 10 and a frame 20
    // rows high cover stored rows 70 to 89, frame row fy = y - 70.
    const long ymin = std::max(0L, height - imgdesc.t - static_cast<long>(imgsrc2.GetHeight()));
    const long ymax = height - imgdesc.t;
    const long xmin = imgdesc.l;
    // Columns beyond the screen's width are not drawn.
    const long xmax = std::min(static_cast<long>(GetWidth()), static_cast<long>(imgdesc.l) + imgsrc2.GetWidth());
    const long trans = imgsrc2.GetTransIndex();
    // Rows of bytes are copied directly only when both images have 8 bits per pixel.
    const bool bytes = GetBpp() == 8 && imgsrc2.GetBpp() == 8;
    for (long y = ymin; y < ymax; ++y) {
        const long fy = y - ymin;
        if (bytes) {
            const BYTE* from = imgsrc2.GetBits(static_cast<DWORD>(fy));
            BYTE* to = GetBits(static_cast<DWORD>(y)) + xmin;
            for (long x = 0; x < xmax - xmin; ++x)
                if (from[x] != trans) to[x] = from[x];
            continue;
        }
        for (long x = xmin; x < xmax; ++x) {
            const BYTE index = imgsrc2.GetPixelIndex(x - xmin, fy);
            if (index != trans) SetPixelIndex(x, y, index);
        }
    }
}

// Composes the frame on the screen and gives the screen the frame's colours. Only the entries
// the frame has are copied: a frame with a smaller table leaves the others as they were.
void LmImageGIF::ShowFrame(LmImageGIF& canvas, LmImage& frame, tag_image& image)
{
    // A frame whose table is larger than the first frame's would lose the high bits of its
    // indices on a screen of the first frame's depth: the screen is deepened first.
    if (frame.GetBpp() > canvas.GetBpp()) canvas.IncreaseBpp(frame.GetBpp());
    canvas.GifMix(frame, image);
    canvas.SetPalette(frame.GetPalette(), frame.GetNumColors());
}

bool LmImageGIF::AssembleTile(LmImage& truecolor, const tag_dscgif& dscgif, LmImage& frame, const tag_image& image)
{
    if (!truecolor.IsValid()) {
        if (!truecolor.Create(dscgif.scrwidth, dscgif.scrheight, 24, LMIMAGE_FORMAT_GIF)) {
            SetLastError(truecolor.GetLastError());
            return false;
        }
    }
    // A frame that could not be created leaves its tile as the screen has it.
    if (!frame.IsValid()) return true;
    const long height = static_cast<long>(truecolor.GetHeight());
    for (long y = 0; y < image.h; ++y) {
        const long frameRow = static_cast<long>(frame.GetHeight()) - 1 - y;
        // Screen line t + y is stored row height - 1 - (t + y); a tile starts 3 bytes per pixel
        // from the row's start.
        BYTE* to = truecolor.GetBits(static_cast<DWORD>(height - 1 - (image.t + y))) + 3 * size_t{image.l};
        for (long x = 0; x < image.w; ++x, to += 3) {
            const RGBQUAD c = frame.GetPaletteColor(frame.GetPixelIndex(x, frameRow));
            // Pixels are stored blue, green, red.
            to[0] = c.rgbBlue;
            to[1] = c.rgbGreen;
            to[2] = c.rgbRed;
        }
    }
    return true;
}

void LmImageGIF::FinishTrueColor(LmImage& truecolor, LmImage& frame)
{
    if (m_gcePacked & 1) {
        // The transparent colour is taken from the last graphic control read, using the last
        // frame's palette.
        truecolor.SetTransColor(frame.GetPaletteColor(m_gceTransIndex));
        truecolor.SetTransIndex(0);
    } else {
        truecolor.SetTransIndex(-1);
    }
}

bool LmImageGIF::FrameIsInFile(int frames)
{
    if (frames == 0) return Fail("GIF: no image in the file");
    if (info.nFrame < 0 || info.nFrame >= frames) return Fail("GIF: the requested frame is not in the file");
    return true;
}

bool LmImageGIF::Decode(LmFile* fp)
{
    if (!fp) return Fail("null file handler");
    tag_dscgif dscgif{};
    tag_TabCol global{};
    bool hasGlobalTable = false;
    if (!ReadScreen(fp, dscgif, global, hasGlobalTable)) return false;
    // nEscape -1 asks only for the size, so decoding stops after the screen descriptor.
    if (info.nEscape == -1) {
        head.biWidth = dscgif.scrwidth;
        head.biHeight = dscgif.scrheight;
        return true;
    }
    if (hasGlobalTable) ReadColorTable(fp, global, global.sogct);
    // score counts signs of a file made of tiles: no global table, and a first image smaller than
    // the screen on both sides. A single frame resets it; at 2 the images are assembled into a
    // 24-bit picture instead of being composed.
    int score = hasGlobalTable ? 0 : 1;

    // Counting reads every extension; the transparency and timing of the frame to decode come
    // from the pass that decodes it, not from the file's last extensions.
    const long transIndex = info.nBkgndIndex;
    const DWORD delay = info.dwFrameDelay;
    const int frames = get_num_frames(fp, &global, &dscgif);
    info.nNumFrames = frames;
    info.nBkgndIndex = transIndex;
    info.dwFrameDelay = delay;
    m_gcePacked = m_gceDelay = m_gceTransIndex = 0;
    m_dispmeth = 0;
    if (!FrameIsInFile(frames)) return false;
    if (frames == 1) score = 0;
    // The size is refused before any image is allocated.
    if (const char* refusal = lm::DecodeSizeRefusal(dscgif.scrwidth, dscgif.scrheight)) return Fail(refusal);

    auto canvas = std::make_unique<LmImageGIF>();
    LmImage truecolor;
    LmImage frame;
    long firstTrans = -1;
    int previousDisposal = 0;
    long index = 0;
    bool failed = false;
    // Disposal to the background resets only what frames drew since the screen last held the
    // background alone, so that long animations stay linear in the pixels of their frames.
    bool uniform = false;
    RECT drawn{0, 0, 0, 0};
    const bool finished = Walk::Run(*this, fp, dscgif, global, true, [&](tag_image& image, const tag_TabCol& table) {
        if (index == 0 && image.w != dscgif.scrwidth && image.h != dscgif.scrheight) ++score;
        if (score < 2) {
            if (index == 0) {
                firstTrans = info.nBkgndIndex;
                if (!PrepareCanvas(*canvas, dscgif, DepthOf(table))) return !(failed = true);
                // When the screen was cleared to the index disposal uses, its background is one
                // index, so disposal only needs to reset the area drawn.
                uniform = m_gceTransIndex == static_cast<BYTE>(firstTrans);
            } else if (previousDisposal == 2) {
                if (uniform) {
                    ClearArea(*canvas, drawn, static_cast<BYTE>(firstTrans));
                } else {
                    canvas->Clear(static_cast<BYTE>(firstTrans));
                }
                uniform = true;
                drawn = RECT{0, 0, 0, 0};
            }
        }
        if (!DecodeFrame(fp, image, table, frame)) return !(failed = true);
        if (score < 2) {
            if (frame.IsValid()) {
                ShowFrame(*canvas, frame, image);
                // In stored rows: screen height 100, t = 10 and h = 20 give bottom 70 and top 90,
                // the rows ClearArea resets.
                const LONG bottom = LONG{dscgif.scrheight} - image.t - image.h;
                const RECT area{image.l, bottom + image.h, image.l + image.w, bottom};
                // drawn grows to the box round every frame since the last reset; an empty box
                // (right not past left) takes the frame's area.
                drawn = drawn.right > drawn.left ? RECT{std::min(drawn.left, area.left), std::max(drawn.top, area.top),
                                                        std::max(drawn.right, area.right),
                                                        std::min(drawn.bottom, area.bottom)}
                                                 : area;
            }
        } else {
            // Tiles are all needed, so the walk is made to run to the last image.
            info.nFrame = frames - 1;
            if (!AssembleTile(truecolor, dscgif, frame, image)) return !(failed = true);
        }
        previousDisposal = (m_gcePacked >> 2) & 7;
        // Stopping at the requested frame returns false, which ends the walk as finished.
        if (index == info.nFrame) return false;
        ++index;
        return true;
    });
    // A cancel shows either as an unfinished walk or as nEscape left set after DecodeFrame gave
    // up.
    if (!finished || info.nEscape > 0) return Fail("Cancelled");
    if (failed) return false;

    LmImage* result = score >= 2 ? &truecolor : canvas.get();
    if (!result->IsValid()) return Fail("GIF: no image could be read");
    if (score >= 2) FinishTrueColor(truecolor, frame);
    else canvas->SetTransIndex(firstTrans);
    // info is saved before Transfer and put back after it; the type and the result's transparency
    // are then set on top.
    const LmImageInfo kept = info;
    const long resultTrans = result->GetTransIndex();
    const RGBQUAD resultTransColor = result->GetTransColor();
    Transfer(*result);
    AdoptInfo(kept);
    info.dwType = LMIMAGE_FORMAT_GIF;
    info.nBkgndIndex = resultTrans;
    if (score >= 2) info.nBkgndColor = resultTransColor;
    return true;
}

bool LmImageGIF::Decode(FILE* fp)
{
    LmIOFile file(fp);
    return Decode(&file);
}

bool LmImageGIF::ReadHeader(LmFile* fp, HeaderInfo& header)
{
    if (!fp) return Fail("null file handler");
    tag_dscgif dscgif{};
    tag_TabCol global{};
    bool hasGlobalTable = false;
    if (!ReadScreen(fp, dscgif, global, hasGlobalTable)) return false;
    if (hasGlobalTable) ReadColorTable(fp, global, global.sogct);

    Survey survey{0, 8, -1, false};
    get_num_frames(fp, &global, &dscgif, &survey);
    info.nNumFrames = survey.frames;
    if (!FrameIsInFile(survey.frames)) return false;
    // The same test as score reaching 2 in Decode, made from the counting pass.
    const bool truecolor = !hasGlobalTable && survey.frames > 1 && survey.firstSmallerThanScreen;
    header = {LMIMAGE_FORMAT_GIF,
              dscgif.scrwidth,
              dscgif.scrheight,
              static_cast<WORD>(truecolor ? 24 : survey.firstDepth),
              survey.frames,
              false,
              truecolor ? ((m_gcePacked & 1) ? 0L : -1L) : survey.firstTransIndex,
              GetXDPI(),
              GetYDPI()};
    return true;
}

// ---- Writing --------------------------------------------------------------------------------------

void LmImageGIF::Putword(int w, LmFile* fp)
{
    fp->PutC(static_cast<unsigned char>(w & 0xFF));
    fp->PutC(static_cast<unsigned char>((w >> 8) & 0xFF));
}

// Every palette entry as red, green and blue: 2^depth entries, those the palette lacks black.
static void WriteColorTable(LmImage& image, LmFile* fp)
{
    // 2^depth entries: 4 bits per pixel write 16 entries, 48 bytes.
    const int entries = 1 << image.GetBpp();
    for (int i = 0; i < entries; ++i) {
        const RGBQUAD c = image.GetPaletteColor(static_cast<BYTE>(i));
        const BYTE rgb[3] = {c.rgbRed, c.rgbGreen, c.rgbBlue};
        fp->Write(rgb, 1, 3);
    }
}

bool LmImageGIF::EncodeHeader(LmFile* fp)
{
    fp->Write("GIF89a", 1, 6);
    Putword(static_cast<int>(GetWidth()), fp);
    Putword(static_cast<int>(GetHeight()), fp);
    const bool palette = IsIndexed();
    const int bits = GetBpp();
    // Table flag, colour resolution bits - 1 in bits 4 to 6 and table size bits - 1 in the low
    // bits: 8 bits per pixel give 0xF7. Without a palette no global table is written.
    fp->PutC(static_cast<unsigned char>(palette ? 0x80 | ((bits - 1) << 5) | (bits - 1) : 0x11));
    // Background index and aspect ratio, both 0.
    fp->PutC(0);
    fp->PutC(0);
    if (palette) WriteColorTable(*this, fp);
    return true;
}

bool LmImageGIF::EncodeLoopExtension(LmFile* fp)
{
    fp->PutC(0x21);
    fp->PutC(0xFF);
    fp->PutC(11);
    fp->Write("NETSCAPE2.0", 1, 11);
    // One sub-block of three bytes: 1, then the loop count low byte first; the zero byte after it
    // ends the extension.
    fp->PutC(3);
    fp->PutC(1);
    Putword(m_loops, fp);
    fp->PutC(0);
    return true;
}

bool LmImageGIF::EncodeExtension(LmFile* fp)
{
    // The transparency bit is set only when an index is transparent; -1 becomes byte 255 with the
    // bit clear.
    m_gcePacked = static_cast<BYTE>(((m_dispmeth & 7) << 2) | (info.nBkgndIndex != -1 ? 1 : 0));
    m_gceDelay = static_cast<WORD>(info.dwFrameDelay & 0xFFFF);
    m_gceTransIndex = static_cast<BYTE>(info.nBkgndIndex);
    fp->PutC(0x21);
    fp->PutC(0xF9);
    fp->PutC(4);
    fp->PutC(m_gcePacked);
    Putword(m_gceDelay, fp);
    fp->PutC(m_gceTransIndex);
    fp->PutC(0);
    return true;
}

bool LmImageGIF::EncodeComment(LmFile* fp)
{
    const size_t length = std::strlen(m_comment);
    // An empty comment writes no extension.
    if (length == 0) return true;
    fp->PutC(0x21);
    fp->PutC(0xFE);
    fp->PutC(static_cast<unsigned char>(length));
    fp->Write(m_comment, 1, length);
    fp->PutC(0);
    return true;
}

bool LmImageGIF::EncodeBody(LmFile* fp, bool localColorMap)
{
    WriteImage(fp, localColorMap, GetCodecOption(LMIMAGE_FORMAT_GIF));
    return true;
}

void LmImageGIF::WriteImage(LmFile* fp, bool localColorMap, DWORD compression)
{
    const int width = static_cast<int>(GetWidth());
    const int height = static_cast<int>(GetHeight());
    curx = 0;
    // Pixels are read from stored row height - 1, the top line, downward, the order GIF stores
    // them in.
    cury = height - 1;
    CountDown = static_cast<long>(width) * height;

    fp->PutC(0x2C);
    Putword(static_cast<int>(info.xOffset), fp);
    Putword(static_cast<int>(info.yOffset), fp);
    Putword(width, fp);
    Putword(height, fp);
    const int bits = GetBpp();
    fp->PutC(static_cast<unsigned char>(localColorMap ? 0x80 | (bits - 1) : 0));
    if (localColorMap) WriteColorTable(*this, fp);

    // GIF needs a starting code size of at least 2, so 1-bit images use 2.
    const int initCodeSize = bits <= 1 ? 2 : bits;
    fp->PutC(static_cast<unsigned char>(initCodeSize));
    // The encoders take the width of the first codes, one more than the code size: 8 bits give 9.
    if (compression == ENCODE_UNCOMPRESSED) compressNONE(initCodeSize + 1, fp);
    else if (compression == ENCODE_RUN_LENGTH) compressRLE(initCodeSize + 1, fp);
    else compressLZW(initCodeSize + 1, fp);
    fp->PutC(0);
}

int LmImageGIF::GifNextPixel()
{
    // -1 once width * height pixels have been given.
    if (CountDown == 0) return -1;
    --CountDown;
    const int r = BlindGetPixelIndex(curx, cury);
    if (++curx == static_cast<int>(GetWidth())) {
        curx = 0;
        --cury;
    }
    return r;
}

// ---- Writing: LZW and uncompressed codes -----------------------------------------------------------

void LmImageGIF::CodecStartFor(int init_bits, LmFile* outfile)
{
    g_init_bits = init_bits;
    g_outfile = outfile;
    n_bits = g_init_bits;
    maxcode = static_cast<short>((1 << n_bits) - 1);
    clear_flg = 0;
    cur_accum = 0;
    cur_bits = 0;
    a_count = 0;
    // With init_bits 9: clear 256, end 257, first free entry 258, largest code 511.
    ClearCode = 1 << (init_bits - 1);
    EOFCode = ClearCode + 1;
    free_ent = static_cast<short>(ClearCode + 2);
}

void LmImageGIF::compressLZW(int init_bits, LmFile* outfile)
{
    CodecStartFor(init_bits, outfile);
    int hshift = 0;
    // From 5003, four doublings pass 65536, so hshift is 4; pixel << 4 XOR a 12-bit prefix stays
    // below 4096, inside the table.
    for (long fcode = kHashSize; fcode < 65536L; fcode *= 2L) ++hshift;
    hshift = 8 - hshift;

    long ent = GifNextPixel();
    cl_hash(kHashSize);
    output(static_cast<short>(ClearCode));
    int c;
    while ((c = GifNextPixel()) >= 0) {
        // The key holds the pixel above the prefix code's 12 bits; -1 marks an empty slot.
        const long fcode = (static_cast<long>(c) << 12) + ent;
        long i = (static_cast<long>(c) << hshift) ^ ent;
        bool found = htab[i] == fcode;
        if (!found && htab[i] >= 0) {
            // Collisions probe backwards by kHashSize - i, wrapping at 0.
            const long disp = i == 0 ? 1 : kHashSize - i;
            do {
                if ((i -= disp) < 0) i += kHashSize;
                found = htab[i] == fcode;
            } while (!found && htab[i] > 0);
        }
        if (found) {
            // The pair is known: the string grows by this pixel.
            ent = codetab[i];
            continue;
        }
        // The longest known string is written and the new pixel starts the next one.
        output(static_cast<short>(ent));
        ent = c;
        if (free_ent < kMaxCodes) {
            codetab[i] = static_cast<unsigned short>(free_ent++);
            htab[i] = fcode;
        } else {
            // With 4096 entries the table is full: it is emptied and a clear code is sent, so the
            // decoder resets too.
            cl_hash(kHashSize);
            free_ent = static_cast<short>(ClearCode + 2);
            clear_flg = 1;
            output(static_cast<short>(ClearCode));
        }
    }
    output(static_cast<short>(ent));
    output(static_cast<short>(EOFCode));
}

void LmImageGIF::compressNONE(int init_bits, LmFile* outfile)
{
    CodecStartFor(init_bits, outfile);
    int ent = GifNextPixel();
    output(static_cast<short>(ClearCode));
    while (ent >= 0) {
        const int c = GifNextPixel();
        output(static_cast<short>(ent));
        ent = c;
        // Every pixel is written as its own code, but free_ent advances as a decoder's table
        // would, so code widths grow and clears come at the points a decoder expects.
        if (free_ent < kMaxCodes) {
            ++free_ent;
        } else {
            free_ent = static_cast<short>(ClearCode + 2);
            clear_flg = 1;
            output(static_cast<short>(ClearCode));
        }
    }
    output(static_cast<short>(EOFCode));
}

void LmImageGIF::output(short code)
{
    // cur_accum holds cur_bits bits not yet written; the new code goes above them.
    cur_accum &= kCodeMask[cur_bits];
    cur_accum = cur_bits > 0 ? cur_accum | (static_cast<unsigned long>(code) << cur_bits) : static_cast<unsigned long>(code);
    cur_bits += n_bits;
    while (cur_bits >= 8) {
        char_out(static_cast<int>(cur_accum & 0xFF));
        cur_accum >>= 8;
        cur_bits -= 8;
    }
    // The width grows once free_ent passes maxcode; at 12 bits maxcode is 4096, so codes never get
    // wider than 12 bits.
    if (free_ent > maxcode || clear_flg) {
        if (clear_flg) {
            n_bits = g_init_bits;
            maxcode = static_cast<short>((1 << n_bits) - 1);
            clear_flg = 0;
        } else {
            ++n_bits;
            maxcode = static_cast<short>(n_bits == 12 ? kMaxCodes : (1 << n_bits) - 1);
        }
    }
    if (code == EOFCode) {
        // The end code pushes out every remaining bit, the last byte padded with zeros.
        while (cur_bits > 0) {
            char_out(static_cast<int>(cur_accum & 0xFF));
            cur_accum >>= 8;
            cur_bits -= 8;
        }
        flush_char();
        g_outfile->Flush();
        if (g_outfile->Error()) SetLastError("Write Error in GIF file");
    }
}

void LmImageGIF::cl_hash(long hsize)
{
    std::fill(htab, htab + hsize, -1L);
}

void LmImageGIF::char_out(int c)
{
    accum[a_count++] = static_cast<char>(c);
    // Sub-blocks are flushed at 254 bytes.
    if (a_count >= 254) flush_char();
}

void LmImageGIF::flush_char()
{
    if (a_count <= 0) return;
    g_outfile->PutC(static_cast<unsigned char>(a_count));
    g_outfile->Write(accum, 1, static_cast<size_t>(a_count));
    a_count = 0;
}

// ---- Writing: run-length codes in an LZW stream ------------------------------------------------------

void LmImageGIF::compressRLE(int init_bits, LmFile* outfile)
{
    tag_RLE rle{};
    // For init_bits 9: clear 256, end 257, run codes from 258, first width step at 255 codes, a
    // clear after 254. max_ocodes is 4096 - 3 - 256 = 3837.
    rle.code_clear = 1 << (init_bits - 1);
    rle.code_eof = rle.code_clear + 1;
    rle.rl_basecode = rle.code_eof + 1;
    rle.out_bump_init = (1 << (init_bits - 1)) - 1;
    rle.out_clear_init = init_bits <= 3 ? 9 : rle.out_bump_init - 1;
    rle.out_bits_init = init_bits;
    rle.max_ocodes = kMaxCodes - 3 - rle.code_clear;
    rle.rl_count = 0;
    rle_clear(&rle);
    rle.obuf = 0;
    rle.obits = 0;
    rle.oblen = 0;
    rle.ofile = outfile;

    rle_output(rle.code_clear, &rle);
    for (;;) {
        const int c = GifNextPixel();
        // A run is written when the pixel changes and at the end (-1).
        if (rle.rl_count > 0 && c != rle.rl_pixel) rle_flush(&rle);
        if (c < 0) break;
        if (rle.rl_pixel == c) {
            rle.rl_count++;
        } else {
            rle.rl_pixel = c;
            rle.rl_count = 1;
        }
    }
    rle_output(rle.code_eof, &rle);
    rle_output_flush(&rle);
}

void LmImageGIF::rle_clear(tag_RLE* rle)
{
    rle->out_bits = rle->out_bits_init;
    rle->out_bump = rle->out_bump_init;
    rle->out_clear = rle->out_clear_init;
    rle->out_count = 0;
    rle->rl_table_max = 0;
    rle->just_cleared = 1;
}

void LmImageGIF::rle_flush(tag_RLE* rle)
{
    // A run of one is a single pixel code.
    if (rle->rl_count == 1) {
        rle_output_plain(rle->rl_pixel, rle);
        rle->rl_count = 0;
        return;
    }
    // Right after a clear, runs are built from scratch; a table of runs of another pixel, or one
    // too short, cannot be reused; otherwise its longest run is repeated.
    if (rle->just_cleared) rle_flush_fromclear(rle->rl_count, rle);
    else if (rle->rl_table_max < 2 || rle->rl_table_pixel != rle->rl_pixel) rle_flush_clearorrep(rle->rl_count, rle);
    else rle_flush_withtable(rle->rl_count, rle);
    rle->rl_count = 0;
}

void LmImageGIF::rle_output_plain(int c, tag_RLE* rle)
{
    rle->just_cleared = 0;
    rle_output(c, rle);
    rle->out_count++;
    // The width grows once out_count reaches out_bump, the next step 2^(bits - 1) codes later.
    if (rle->out_count >= rle->out_bump) {
        rle->out_bits++;
        rle->out_bump += 1 << (rle->out_bits - 1);
    }
    // A clear is sent once out_count reaches out_clear, and the counters start again.
    if (rle->out_count >= rle->out_clear) {
        rle_output(rle->code_clear, rle);
        rle_clear(rle);
    }
}

void LmImageGIF::rle_flush_fromclear(int count, tag_RLE* rle)
{
    // out_clear is raised while the run is written, so no clear falls inside it.
    rle->out_clear = rle->max_ocodes;
    rle->rl_table_pixel = rle->rl_pixel;
    int n = 1;
    // Each code's decoder entry is one pixel longer than the last, so codes stand for runs of 1,
    // 2, 3...: a run of 6 becomes the pixel, base + 0 and base + 1 (1 + 2 + 3). A shorter
    // remainder takes the code of its own length.
    while (count > 0) {
        if (n == 1) {
            rle->rl_table_max = 1;
            rle_output_plain(rle->rl_pixel, rle);
            count--;
        } else if (count >= n) {
            rle->rl_table_max = n;
            rle_output_plain(rle->rl_basecode + n - 2, rle);
            count -= n;
        } else if (count == 1) {
            rle->rl_table_max++;
            rle_output_plain(rle->rl_pixel, rle);
            count = 0;
        } else {
            rle->rl_table_max++;
            rle_output_plain(rle->rl_basecode + count - 2, rle);
            count = 0;
        }
        // A clear inside rle_output_plain empties out_count, and the runs start again at 1.
        n = rle->out_count == 0 ? 1 : n + 1;
    }
    rle_reset_out_clear(rle);
}

void LmImageGIF::rle_reset_out_clear(tag_RLE* rle)
{
    rle->out_clear = rle->out_clear_init;
    if (rle->out_count >= rle->out_clear) {
        rle_output(rle->code_clear, rle);
        rle_clear(rle);
    }
}

void LmImageGIF::rle_flush_withtable(int count, tag_RLE* rle)
{
    // The longest run code is repeated and the rest ends the run: count 10 with a table to 4 gives
    // base + 2 twice, then base + 0.
    int repmax = count / rle->rl_table_max;
    int leftover = count % rle->rl_table_max;
    int repleft = leftover ? 1 : 0;
    if (rle->out_count + repmax + repleft > rle->max_ocodes) {
        repmax = rle->max_ocodes - rle->out_count;
        leftover = count - repmax * rle->rl_table_max;
        repleft = 1 + static_cast<int>(rle_compute_triangle_count(static_cast<unsigned>(leftover),
                                                                 static_cast<unsigned>(rle->max_ocodes)));
    }
    // When starting over from a clear takes fewer codes than repeating, the clear is sent and the
    // run rebuilt.
    if (1 + static_cast<int>(rle_compute_triangle_count(static_cast<unsigned>(count),
                                                        static_cast<unsigned>(rle->max_ocodes))) <
        repmax + repleft) {
        rle_output(rle->code_clear, rle);
        rle_clear(rle);
        rle_flush_fromclear(count, rle);
        return;
    }
    rle->out_clear = rle->max_ocodes;
    for (; repmax > 0; repmax--) rle_output_plain(rle->rl_basecode + rle->rl_table_max - 2, rle);
    if (leftover) {
        if (rle->just_cleared) rle_flush_fromclear(leftover, rle);
        else if (leftover == 1) rle_output_plain(rle->rl_pixel, rle);
        else rle_output_plain(rle->rl_basecode + leftover - 2, rle);
    }
    rle_reset_out_clear(rle);
}

unsigned int LmImageGIF::rle_compute_triangle_count(unsigned int count, unsigned int nrepcodes)
{
    // Runs 1..n cover n(n+1)/2 pixels; each full set of nrepcodes codes covers perrep.
    const unsigned int perrep = (nrepcodes * (nrepcodes + 1)) / 2;
    unsigned int cost = 0;
    while (count >= perrep) {
        cost += nrepcodes;
        count -= perrep;
    }
    if (count > 0) {
        unsigned int n = rle_isqrt(count);
        while (n * (n + 1) >= 2 * count) n--;
        while (n * (n + 1) < 2 * count) n++;
        cost += n;
    }
    return cost;
}

unsigned int LmImageGIF::rle_isqrt(unsigned int x)
{
    if (x < 2) return x;
    unsigned int r = 1;
    // Starts at a power of two above the root, then Newton steps until the value stops moving by
    // more than one.
    for (unsigned int v = x; v; v >>= 2) r <<= 1;
    for (;;) {
        const unsigned int v = ((x / r) + r) / 2;
        if (v == r || v == r + 1) return r;
        r = v;
    }
}

void LmImageGIF::rle_flush_clearorrep(int count, tag_RLE* rle)
{
    const int withclr = 1 + static_cast<int>(rle_compute_triangle_count(static_cast<unsigned>(count),
                                                                       static_cast<unsigned>(rle->max_ocodes)));
    // Count 10 takes 1 + 4 codes through a clear, fewer than 10 single codes; count 3 takes 3
    // either way, so single codes are kept.
    if (withclr < count) {
        rle_output(rle->code_clear, rle);
        rle_clear(rle);
        rle_flush_fromclear(count, rle);
        return;
    }
    for (; count > 0; count--) rle_output_plain(rle->rl_pixel, rle);
}

void LmImageGIF::rle_write_block(tag_RLE* rle)
{
    rle->ofile->PutC(static_cast<unsigned char>(rle->oblen));
    // Sub-blocks hold at most 255 bytes.
    rle->ofile->Write(rle->oblock, 1, static_cast<size_t>(rle->oblen));
    rle->oblen = 0;
}

void LmImageGIF::rle_block_out(unsigned char c, tag_RLE* rle)
{
    rle->oblock[rle->oblen++] = c;
    if (rle->oblen >= 255) rle_write_block(rle);
}

void LmImageGIF::rle_block_flush(tag_RLE* rle)
{
    if (rle->oblen > 0) rle_write_block(rle);
}

void LmImageGIF::rle_output(int val, tag_RLE* rle)
{
    // Codes are packed low bit first, as the decoder reads them.
    rle->obuf |= static_cast<unsigned int>(val) << rle->obits;
    rle->obits += rle->out_bits;
    while (rle->obits >= 8) {
        rle_block_out(static_cast<unsigned char>(rle->obuf & 0xFF), rle);
        rle->obuf >>= 8;
        rle->obits -= 8;
    }
}

void LmImageGIF::rle_output_flush(tag_RLE* rle)
{
    if (rle->obits > 0) rle_block_out(static_cast<unsigned char>(rle->obuf), rle);
    rle_block_flush(rle);
}

// ---- Writing: files -----------------------------------------------------------------------------------

bool LmImageGIF::Encode(LmFile* fp)
{
    // EncodeSafeCheck returning true refuses the write.
    if (EncodeSafeCheck(fp)) return false;
    // Above 8 bits per pixel the picture is written as a mosaic of palette cells.
    if (head.biBitCount > 8) return EncodeRGB(fp);
    EncodeHeader(fp);
    EncodeExtension(fp);
    EncodeComment(fp);
    EncodeBody(fp);
    fp->PutC(0x3B);
    return true;
}

bool LmImageGIF::Encode(FILE* fp)
{
    LmIOFile file(fp);
    return Encode(&file);
}

// The cell's pixel takes the lowest palette index holding its colour: entries up to its own
// are this cell's (or the transparent colour at 0), so the first exact match is the nearest.
static BYTE LowestIndexOf(const RGBQUAD* palette, int last, RGBQUAD c)
{
    for (int i = 0; i < last; ++i)
        if (palette[i].rgbRed == c.rgbRed && palette[i].rgbGreen == c.rgbGreen && palette[i].rgbBlue == c.rgbBlue)
            return static_cast<BYTE>(i);
    return static_cast<BYTE>(last);
}

bool LmImageGIF::EncodeRGB(LmFile* fp)
{
    EncodeHeader(fp);
    EncodeComment(fp);
    auto cell = std::make_unique<LmImageGIF>();
    const long width = static_cast<long>(GetWidth());
    const long height = static_cast<long>(GetHeight());
    for (long y = 0; y < height; y += kCellHeight) {
        for (long x = 0; x < width; x += kCellWidth) {
            // Cells on the right and bottom edges are smaller; the cell image is recreated only
            // when its size changes.
            const long w = std::min<long>(kCellWidth, width - x);
            const long h = std::min<long>(kCellHeight, height - y);
            if (static_cast<long>(cell->GetWidth()) != w || static_cast<long>(cell->GetHeight()) != h) {
                if (!cell->Create(static_cast<DWORD>(w), static_cast<DWORD>(h), 8, LMIMAGE_FORMAT_GIF))
                    return Fail(cell->GetLastError());
            }
            if (IsTransparent()) {
                cell->SetTransIndex(0);
                cell->SetPaletteColor(0, GetTransColor());
            }
            RGBQUAD* palette = cell->GetPalette();
            for (long j = 0; j < h; ++j) {
                for (long k = 0; k < w; ++k) {
                    // 1 + k + 17j reaches 1 + 16 + 17 * 14 = 255, so every pixel of a cell has its
                    // own entry and entry 0 stays free for transparency.
                    const int i = static_cast<BYTE>(1 + k + kCellWidth * j);
                    // Cell line j from the top is source stored row height - y - h + j.
                    RGBQUAD c = BlindGetPixelColor(x + k, height - y - h + j);
                    c.rgbReserved = 0;
                    palette[i] = c;
                    // Only entries below i are searched; with no earlier match the pixel keeps its
                    // own entry i.
                    cell->BlindSetPixelIndex(k, j, LowestIndexOf(palette, i, c));
                }
            }
            cell->InvalidateNearestCache();
            // The offset goes into the cell's image descriptor, placing it on the screen.
            cell->SetOffset(x, y);
            cell->EncodeExtension(fp);
            // Every cell has a local table and LZW codes, whatever the codec option.
            cell->WriteImage(fp, true, ENCODE_LZW);
        }
    }
    fp->PutC(0x3B);
    return true;
}

bool LmImageGIF::Encode(LmFile* fp, LmImage** images, int count, bool localColorMap)
{
    if (!fp) return Fail("invalid file pointer");
    if (!images || count <= 0 || !images[0]) return Fail("multipage GIF, no images!");
    auto ghost = std::make_unique<LmImageGIF>();
    // Each image is written through a ghost that borrows its pixels, palette, size, offset,
    // delay and transparency; the animation's settings are this object's.
    auto borrow = [&](LmImage* image) {
        if (!image) return Fail("Bad image pointer");
        if (!image->IsValid() || image->GetBpp() > 8)
            return Fail("multipage GIF: every image needs 1, 4 or 8 bits per pixel");
        ghost->Ghost(image);
        ghost->SetDisposalMethod(m_dispmeth);
        return true;
    };
    if (!borrow(images[0])) return false;
    ghost->EncodeHeader(fp);
    // A loop count of 1 writes no loop extension; other counts are written one less, 0 staying 0:
    // 3 writes 2.
    if (m_loops != 1) {
        ghost->SetLoops(std::max(0, m_loops - 1));
        ghost->EncodeLoopExtension(fp);
    }
    ghost->EncodeExtension(fp);
    ghost->SetComment(m_comment);
    ghost->EncodeComment(fp);
    ghost->EncodeBody(fp);
    for (int i = 1; i < count; ++i) {
        if (!borrow(images[i])) return false;
        ghost->EncodeExtension(fp);
        // Images after the first get a local colour table only when localColorMap asks for one.
        ghost->EncodeBody(fp, localColorMap);
    }
    fp->PutC(0x3B);
    return true;
}

bool LmImageGIF::Encode(FILE* fp, LmImage** images, int count, bool localColorMap)
{
    LmIOFile file(fp);
    return Encode(&file, images, count, localColorMap);
}
