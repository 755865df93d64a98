// LmImageJPG: the JPEG codec. libjpeg (its classic interface, as libjpeg-turbo provides it) does
// the entropy coding, colour conversion, scaling and quantisation; this class connects it to
// LmFile streams, maps the codec option bits onto libjpeg's settings, turns decoded samples into
// an LmImage, takes the resolution from EXIF or JFIF data and carries the EXIF block of a file it
// read into the file it writes next, or into a file saved from another image (SaveWithExif). The
// EXIF reader itself, LmExifInfo, lives in exif.h.
#pragma once

#include <cstdio>

#include "lmimage.h"

class LMIMAGE_API LmImageJPG : public LmImage {
public:
    // Bits of the JPEG codec option word (GetCodecOption(LMIMAGE_FORMAT_JPG)).
    enum CodecOption : DWORD {
        ENCODE_BASELINE = 0x01,     // quality tables limited to baseline values
        ENCODE_ARITHMETIC = 0x02,   // arithmetic instead of Huffman coding
        ENCODE_GRAYSCALE = 0x04,    // one grey component whatever the image holds
        ENCODE_OPTIMIZE = 0x08,     // optimised Huffman tables
        ENCODE_PROGRESSIVE = 0x10,  // progressive scans
        ENCODE_SMOOTHING = 0x40,    // input smoothing by m_nSmoothing
        DECODE_GRAYSCALE = 0x80,    // grey output
        DECODE_QUANTIZE = 0x100,    // palette output, GetJpegQuality() colours
        DECODE_DITHER = 0x200,      // dither mode m_nDither
        DECODE_ONEPASS = 0x400,     // one-pass colour quantisation
        DECODE_NOSMOOTH = 0x800,    // no fancy upsampling
    };

    // The EXIF record: camera data of the last JPEG file read, filled by LmExifInfo.
    struct tag_ExifInfo {
        char Version[5];
        char CameraMake[32];
        char CameraModel[40];
        char DateTime[20];
        int Height;
        int Width;
        int Orientation;
        int IsColor;
        int Process;  // the start-of-frame marker code
        int FlashUsed;
        float FocalLength;
        float ExposureTime;
        float ApertureFNumber;
        float SubjectDistance;
        float CCDWidth;
        float ExposureBias;
        int WhiteBalance;
        int MeteringMode;
        int ExposureProgram;
        int ISOequivalent;
        int CompressionLevel;
        float FocalPlaneXRes;
        float FocalPlaneYRes;
        float FocalPlaneUnits;  // inches per unit, as ResolutionUnit
        float XResolution;
        float YResolution;
        float ResolutionUnit;  // inches per unit: 1 for inches, 0.3937008 for centimetres...
        float Brightness;
        char Comments[1000];
        unsigned char* ThumbnailPointer;  // into the reader's copy of the EXIF segment
        unsigned ThumbnailSize;
        bool IsExif;
    };

    class LmExifInfo;

    // An empty JPEG image with a zeroed EXIF record and settings.
    LmImageJPG();
    // Copies share nothing: the copy gets the image, the record and the settings but no EXIF
    // reader, so the thumbnail pointer, which points into the reader's data, is cleared in it.
    LmImageJPG(const LmImageJPG& src);
    LmImageJPG& operator=(const LmImageJPG& src);
    ~LmImageJPG() override;

    // Reads a JPEG file with its EXIF record; false with the reason in GetLastError (a null
    // stream, not JPEG, or libjpeg's message).
    bool Decode(LmFile* stream);
    // Decode from a stdio stream, which stays open.
    bool Decode(FILE* fp);
    // Writes the image (true colour or grey) as JPEG after the EXIF block read earlier, if any
    // (when this codec is a ghost, the block of the LmImageJPG it borrows from);
    // false with the reason for a null stream, an empty image, a colour palette, or libjpeg's.
    bool Encode(LmFile* stream);
    // Encode into a stdio stream, which stays open.
    bool Encode(FILE* fp);
    // Reads the EXIF record of the file from the stream's position (which is kept); true when
    // the file carries an EXIF block.
    bool DecodeExif(LmFile* stream);
    // DecodeExif from a stdio stream, which stays open.
    bool DecodeExif(FILE* fp);
    // Sets the orientation of the EXIF block read to 1, in the block and in the record: the
    // picture has been turned upright, and a file saved with the block must not be turned again.
    // False when the block has no orientation tag, or there is no block.
    bool ResetExifOrientation();
    // Saves image at path as JPEG, as LmImage::Save does (the file replaced only when the whole
    // write succeeded), with the EXIF block this object read in front of the image data; without
    // a block, a plain save. False with the reason in image's last-error text.
    bool SaveWithExif(LmImage& image, const char* path) const;

    // The camera data of the last file read; zero when it had none.
    tag_ExifInfo m_exifinfo;

    // Tuning settings. Only the smoothing factor (read with ENCODE_SMOOTHING, 0 to 100) and the
    // dither mode (read with DECODE_DITHER: 0 none, 1 ordered, 2 Floyd-Steinberg) have an
    // effect; all five start at 0.
    int m_nPredictor;
    int m_nPointTransform;
    int m_nSmoothing;
    int m_nQuantize;
    int m_nDither;

protected:
    LmExifInfo* m_exif;

private:
    struct DecompressJob;
    struct CompressJob;

    // The libjpeg calls, each inside its own setjmp frame that owns nothing: libjpeg's errors
    // long-jump back into them.
    bool RunDecompressor(DecompressJob& job, bool isExif);
    bool RunCompressor(CompressJob& job);
    // Helpers of the two above; called between their setjmp and the end of the libjpeg work,
    // so they own nothing either.
    void ApplyDecodeOptions(DecompressJob& job);
    void ReadResolution(DecompressJob& job, bool isExif);
    void SetOutputPalette(DecompressJob& job);
    void SetCmykPalette(DecompressJob& job);
    bool ReadRows(DecompressJob& job);
    void ApplyEncodeOptions(CompressJob& job);
    void WriteRows(CompressJob& job);

    // The reader holding the EXIF block to write: this codec's own, else that of the LmImageJPG
    // it is a ghost of; null when neither read an EXIF block.
    LmExifInfo* ExifToCarry() const;
    // Compresses the image into the stream, then puts the EXIF block of exif in front of the
    // image data.
    bool EncodeWithExif(LmFile* stream, LmExifInfo& exif);
    void CopySettings(const LmImageJPG& src);
};
