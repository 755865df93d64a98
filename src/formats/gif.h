// LmImageGIF: reads GIF87a and GIF89a files (one frame composed on the logical screen with the
// disposal methods of the frames before it, or the whole picture of a "true-colour" file that
// tiles the screen with many small frames) and writes GIF89a files: one image of 1, 4 or 8 bits,
// a mosaic of 256-colour cells for deeper images, and animations of several images with a loop
// count, disposal method and comment. The image data is written with LZW compression, as
// uncompressed literal codes, or as runs coded in a valid LZW stream (the codec option word).
#pragma once

#include <cstdint>
#include <cstdio>

#include "lmimage.h"

class CImageIterator;

class LMIMAGE_API LmImageGIF : public LmImage {
public:
    // The codec option word: how the image data is coded.
    enum Compression : DWORD { ENCODE_LZW = 0, ENCODE_UNCOMPRESSED = 1, ENCODE_RUN_LENGTH = 2 };

    // The logical screen descriptor as stored (13 bytes).
    struct tag_dscgif {
        char header[6];
        WORD scrwidth;
        WORD scrheight;
        BYTE pflds;
        BYTE bcindx;
        BYTE pxasrat;
    };
    // The image descriptor after its separator (9 bytes).
    struct tag_image {
        WORD l;
        WORD t;
        WORD w;
        WORD h;
        BYTE pf;
    };
    // A colour table.
    struct tag_TabCol {
        short colres;
        short sogct;
        rgb_color paleta[256];
    };
    // State of the run-length encoder.
    struct tag_RLE {
        int rl_pixel;
        int rl_basecode;
        int rl_count;
        int rl_table_pixel;
        int rl_table_max;
        int just_cleared;
        int out_bits;
        int out_bits_init;
        int out_count;
        int out_bump;
        int out_bump_init;
        int out_clear;
        int out_clear_init;
        int max_ocodes;
        int code_clear;
        int code_eof;
        unsigned int obuf;
        int obits;
        LmFile* ofile;
        unsigned char oblock[256];
        int oblen;
    };

    LmImageGIF();
    LmImageGIF(const LmImageGIF&) = default;
    LmImageGIF& operator=(const LmImageGIF&) = default;
    ~LmImageGIF() override = default;

    // Reads frame GetFrame() and stores the number of frames. Escape -1 reads the logical screen
    // size only; an escape above 0 cancels.
    bool Decode(LmFile* stream);
    bool Decode(FILE* fp);
    // What Decode would give (size, depth, frames, transparency), decoding no pixels.
    bool ReadHeader(LmFile* stream, HeaderInfo& header);
    using LmImage::ReadHeader;

    // Writes the image; deeper than 8 bits as a mosaic of 256-colour cells.
    bool Encode(LmFile* stream);
    bool Encode(FILE* fp);
    // Writes the images (1, 4 or 8 bits each) as one animation with this object's loop count,
    // disposal method and comment; images after the first carry a local colour table when
    // localColorMap is set.
    bool Encode(LmFile* stream, LmImage** images, int count, bool localColorMap = false);
    bool Encode(FILE* fp, LmImage** images, int count, bool localColorMap = false);

    void SetLoops(int loops);
    long GetLoops();
    void SetDisposalMethod(int dm);
    long GetDisposalMethod();
    // Copies at most 255 characters; null changes nothing.
    void SetComment(const char* text);
    // Copies the comment and its terminator into text (256 bytes at most); null does nothing.
    void GetComment(char* text);

protected:
    // What a walk over the file's blocks learns without decoding pixels.
    struct Survey {
        int frames;
        int firstDepth;
        long firstTransIndex;
        bool firstSmallerThanScreen;
    };

    bool DecodeExtension(LmFile* fp);
    int get_byte(LmFile* file);
    void init_exp(short size);
    short get_next_code(LmFile* file);
    // Decodes one image's code stream. With a null iterator only the codes are read: the stream
    // ends in the same place and the same bad codes are counted, but no pixel is made.
    short decoder(LmFile* file, CImageIterator* iter, int linewidth, int& bad_code_count);
    int out_line(CImageIterator* iter, unsigned char* pixels, int linelen);
    int get_num_frames(LmFile* f, tag_TabCol* colorTable, tag_dscgif* dscgif, Survey* survey = nullptr);
    long seek_next_image(LmFile* fp, long position);
    void GifMix(LmImage& imgsrc2, tag_image& imgdesc);

    bool EncodeHeader(LmFile* fp);
    bool EncodeLoopExtension(LmFile* fp);
    bool EncodeExtension(LmFile* fp);
    bool EncodeComment(LmFile* fp);
    bool EncodeBody(LmFile* fp, bool localColorMap = false);
    bool EncodeRGB(LmFile* fp);
    int GifNextPixel();
    void Putword(int w, LmFile* fp);
    void compressLZW(int init_bits, LmFile* outfile);
    void compressNONE(int init_bits, LmFile* outfile);
    void compressRLE(int init_bits, LmFile* outfile);
    void output(short code);
    void cl_hash(long hsize);
    void char_out(int c);
    void flush_char();

    void rle_clear(tag_RLE* rle);
    void rle_flush(tag_RLE* rle);
    void rle_output_plain(int c, tag_RLE* rle);
    void rle_flush_fromclear(int count, tag_RLE* rle);
    void rle_reset_out_clear(tag_RLE* rle);
    void rle_flush_withtable(int count, tag_RLE* rle);
    unsigned int rle_compute_triangle_count(unsigned int count, unsigned int nrepcodes);
    unsigned int rle_isqrt(unsigned int x);
    void rle_flush_clearorrep(int count, tag_RLE* rle);
    void rle_write_block(tag_RLE* rle);
    void rle_block_out(unsigned char c, tag_RLE* rle);
    void rle_block_flush(tag_RLE* rle);
    void rle_output(int val, tag_RLE* rle);
    void rle_output_flush(tag_RLE* rle);

private:
    struct Walk;

    bool ReadScreen(LmFile* fp, tag_dscgif& dscgif, tag_TabCol& table, bool& hasGlobalTable);
    bool ReadImageDescriptor(LmFile* fp, tag_image& image);
    static bool FitsScreen(const tag_image& image, const tag_dscgif& dscgif);
    static int DepthOf(const tag_TabCol& table);
    void StartImageData(const tag_image& image);
    void SkipImageData(LmFile* fp, long dataStart, int badCodes);
    bool DecodeFrame(LmFile* fp, const tag_image& image, const tag_TabCol& table, LmImage& frame);
    bool PrepareCanvas(LmImageGIF& canvas, const tag_dscgif& dscgif, int depth);
    static void ShowFrame(LmImageGIF& canvas, LmImage& frame, tag_image& image);
    bool AssembleTile(LmImage& truecolor, const tag_dscgif& dscgif, LmImage& frame, const tag_image& image);
    void FinishTrueColor(LmImage& truecolor, LmImage& frame);
    // Writes the image descriptor, optional local table and data coded as compression says.
    void WriteImage(LmFile* fp, bool localColorMap, DWORD compression);
    void CodecStartFor(int init_bits, LmFile* outfile);
    bool Fail(const char* text);
    // False with the reason when the requested frame is not among the frames counted.
    bool FrameIsInFile(int frames);

    // Graphic control fields.
    BYTE m_gcePacked;
    WORD m_gceDelay;
    BYTE m_gceTransIndex;
    // Pixel feed of the encoders.
    int curx, cury;
    long CountDown;
    unsigned long cur_accum;
    int cur_bits;
    // Interlace position while decoding.
    int interlaced, iypos, istep, iheight, ipass;
    // Input buffer.
    int ibf;
    int ibfmax;
    BYTE buf[16384];
    // LZW decoder.
    short curr_size;
    short clear;
    short ending;
    short newcodes;
    short top_slot;
    short slot;
    short navail_bytes;
    short nbits_left;
    BYTE b1;
    BYTE byte_buff[257];
    BYTE* pbytes;
    BYTE stack[4096];
    BYTE suffix[4096];
    WORD prefix[4096];
    // LZW encoder.
    long htab[5003];
    unsigned short codetab[5003];
    int n_bits;
    short maxcode;
    short free_ent;
    int clear_flg;
    int g_init_bits;
    LmFile* g_outfile;
    int ClearCode;
    int EOFCode;
    int a_count;
    char accum[256];

    char m_comment[256];
    int m_loops;
    int m_dispmeth;
};
