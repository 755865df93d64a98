// The table of image formats: one row per format id holding everything the library, the file
// dialogs and lumora-cli know about the format: its name, extensions, dialog filter, place in the
// detection order, the entry points through which the dispatcher decodes, reads the header and
// encodes with the format's codec, and the names of its codec option word. A format whose codec is
// not written yet keeps its row with empty entries; adding the codec means writing its source pair
// and filling its row in codec_registry.cpp.
#pragma once

#include <exception>
#include <new>
#include <span>
#include <string_view>

#include "lmimage.h"

// What a failed codec call leaves behind; the dispatcher passes it on or discards it.
struct LmCodecFailure {
    char text[256];
    long numFrames;
};

// Decodes stream with the format's codec and, on success, moves the result into caller. type is
// the id the codec is asked for (the JPEG-2000 family codec serves several ids, 0 detecting).
using LmDecodeEntry = bool (*)(LmImage& caller, LmFile* stream, DWORD type, LmCodecFailure& failure);
// Reads what the file's header tells into header, decoding no pixels; caller's settings (frame,
// codec options, JPEG scale) apply as they do for a decode.
using LmHeaderEntry = bool (*)(LmImage& caller, LmFile* stream, DWORD type, LmImage::HeaderInfo& header,
                               LmCodecFailure& failure);
// Encodes caller to stream with the format's codec.
using LmEncodeEntry = bool (*)(LmImage& caller, LmFile* stream, DWORD type, LmCodecFailure& failure);
// Encodes several images into one file (pages or animation frames); caller only hosts the codec.
using LmEncodeSeveralEntry = bool (*)(LmImage& caller, LmFile* stream, LmImage** images, int count,
                                      LmCodecFailure& failure);

// One named value of a codec option word, as lumora-cli's --option FMT=NAME takes it.
struct LmCodecOptionName {
    std::string_view name;
    DWORD value;
};

// The named values of a format's option word. A combinable word is a set of bits whose names may
// be joined by '+'; the others hold exactly one value.
struct LmCodecOptionNames {
    bool combinable;
    std::span<const LmCodecOptionName> names;
    const char* note;  // shown after the names in the help text; may be empty
};

struct LmCodecRow {
    DWORD id;
    const char* name;  // "JPEG", as error texts name the format
    // Lower-case extensions that name this format, in the order the "Supported files" filter
    // lists them.
    std::span<const std::string_view> extensions;
    // Extensions "Supported files" offers besides, which name no format: such files load through
    // detection.
    std::span<const std::string_view> alsoOffered;
    const char* description;  // the file dialogs' filter: "JPG files"
    const char* patterns;  // "*.jpg;*.jpeg"
    int filterRank;  // the filters are listed by this rank
    bool canOpen;
    bool canSave;
    int detectionRank;  // detection tries the formats by this rank, from 1; 0: never tried
    DWORD detectionType;  // the id the decoder is asked for while detecting
    LmDecodeEntry decode;  // null: no codec yet, the format rejects every stream
    LmHeaderEntry readHeader;  // null: no codec yet
    LmEncodeEntry encode;  // null: no codec yet
    LmEncodeSeveralEntry encodeSeveral;  // null: no codec yet, or the format holds one image
    bool writesSeveral;  // the format stores several images in one file
    bool reportsFrameCount;  // a failed decode still tells the caller how many frames there are
    LmCodecOptionNames options;  // no names: the option word is given as a number
};

// Every row, in id order.
std::span<const LmCodecRow> LmCodecRows();
// The row of a format id below CMAX_IMAGE_FORMATS, or null.
const LmCodecRow* LmCodecFor(DWORD id);
// The rows tried, in this order, when a stream is decoded with id 0.
std::span<const LmCodecRow* const> LmDetectionOrder();

// Connects codec objects to the caller's image: a decoding codec starts from a copy of the
// caller's information block and is moved into the caller on success; a header-reading codec
// starts the same way and gives only the header; an encoding codec is a ghost of the caller.
// LmImage grants this struct its protected members.
struct LmFormatDispatch {
    template <class Codec, class Call>
    static bool Decode(LmImage& caller, LmCodecFailure& failure, Call call)
    {
        return Inspect<Codec>(caller, failure, [&](Codec& codec) { return call(codec) && caller.Transfer(codec); });
    }

    template <class Codec, class Call>
    static bool Inspect(const LmImage& caller, LmCodecFailure& failure, Call call)
    {
        Codec codec;
        static_cast<LmImage&>(codec).CopyInfo(caller);
        if (Run(codec, call)) return true;
        Record(codec, failure);
        return false;
    }

    template <class Codec, class Call>
    static bool Encode(LmImage& caller, LmCodecFailure& failure, Call call)
    {
        Codec codec;
        static_cast<LmImage&>(codec).Ghost(&caller);
        if (Run(codec, call)) return true;
        Record(codec, failure);
        return false;
    }

    static void SetLastError(LmImage& image, const char* text) { image.SetLastError(text); }
    static void SetEscape(LmImage& image, long escape) { image.info.nEscape = escape; }
    static void SetNumFrames(LmImage& image, long frames) { image.info.nNumFrames = frames; }

private:
    // No exception leaves the library: one thrown inside a codec becomes its error text.
    template <class Codec, class Call>
    static bool Run(Codec& codec, Call call)
    {
        try {
            return call(codec);
        } catch (const std::bad_alloc&) {
            static_cast<LmImage&>(codec).SetLastError("Out of memory");
        } catch (const std::exception& e) {
            static_cast<LmImage&>(codec).SetLastError(e.what());
        } catch (...) {
            static_cast<LmImage&>(codec).SetLastError("Unexpected error in the codec");
        }
        return false;
    }

    static void Record(LmImage& codec, LmCodecFailure& failure);
};

// What the header read of a codec object leaves in its image fields, as a header: a codec whose
// header step fills the image's size, depth, frame count, transparency and resolution without
// creating pixels describes itself through this.
LmImage::HeaderInfo LmHeaderOf(const LmImage& image);

// Row entries for a codec class whose Decode(LmFile*) and Encode(LmFile*) serve one format id.
template <class Codec>
bool LmDecodeWith(LmImage& caller, LmFile* stream, DWORD, LmCodecFailure& failure)
{
    return LmFormatDispatch::Decode<Codec>(caller, failure,
                                           [stream](Codec& codec) { return codec.Decode(stream); });
}

template <class Codec>
bool LmEncodeWith(LmImage& caller, LmFile* stream, DWORD, LmCodecFailure& failure)
{
    return LmFormatDispatch::Encode<Codec>(caller, failure,
                                           [stream](Codec& codec) { return codec.Encode(stream); });
}

// Header entry of a codec whose Decode reads the header alone when escape is -1 (the
// dimensions-only mode) and leaves the header in its image fields.
template <class Codec>
bool LmHeaderByDimensionsMode(LmImage& caller, LmFile* stream, DWORD, LmImage::HeaderInfo& header,
                              LmCodecFailure& failure)
{
    return LmFormatDispatch::Inspect<Codec>(caller, failure, [&](Codec& codec) {
        LmFormatDispatch::SetEscape(codec, -1);
        if (!codec.Decode(stream)) return false;
        header = LmHeaderOf(codec);
        return true;
    });
}

// Header entry of a codec with a header step of its own: ReadHeader(LmFile*, LmImage::HeaderInfo&).
template <class Codec>
bool LmHeaderWith(LmImage& caller, LmFile* stream, DWORD, LmImage::HeaderInfo& header, LmCodecFailure& failure)
{
    return LmFormatDispatch::Inspect<Codec>(caller, failure,
                                            [&](Codec& codec) { return codec.ReadHeader(stream, header); });
}
