// The table of image formats: for each of the 16 format ids its name and the entry points through
// which the dispatcher decodes and encodes with that format's codec, plus the order in which
// formats are tried when a stream is decoded with id 0. A format whose codec is not written yet
// has empty entries; adding the codec means filling its row in codec_registry.cpp.
#pragma once

#include <exception>
#include <new>
#include <span>

#include "lmimage.h"

// What a failed codec call leaves behind; the dispatcher passes it on or discards it.
struct LmCodecFailure {
    char text[256];
    long numFrames;
};

// Decodes stream with the format's codec and, on success, moves the result into caller. type is
// the id the codec is asked for (the JPEG-2000 family codec serves several ids, 0 detecting).
using LmDecodeEntry = bool (*)(LmImage& caller, LmFile* stream, DWORD type, LmCodecFailure& failure);
// Encodes caller to stream with the format's codec.
using LmEncodeEntry = bool (*)(LmImage& caller, LmFile* stream, DWORD type, LmCodecFailure& failure);
// Encodes several images into one file (pages or animation frames); caller only hosts the codec.
using LmEncodeSeveralEntry = bool (*)(LmImage& caller, LmFile* stream, LmImage** images, int count,
                                      LmCodecFailure& failure);

struct LmCodecRow {
    DWORD id;
    const char* name;
    LmDecodeEntry decode;  // null: no codec yet, the format rejects every stream
    LmEncodeEntry encode;  // null: no codec yet
    LmEncodeSeveralEntry encodeSeveral;  // null: no codec yet, or the format holds one image
    bool writesSeveral;  // the format stores several images in one file
    bool reportsFrameCount;  // a failed decode still tells the caller how many frames there are
};

// One attempt of detection: the format whose decoder runs and the id it is asked for.
struct LmDetectionStep {
    DWORD id;
    DWORD decodeType;
};

// The row of a format id below CMAX_IMAGE_FORMATS, or null.
const LmCodecRow* LmCodecFor(DWORD id);
// The formats tried, in this order, when a stream is decoded with id 0.
std::span<const LmDetectionStep> LmDetectionOrder();

// Connects codec objects to the caller's image: a decoding codec starts from a copy of the
// caller's information block and is moved into the caller on success; an encoding codec is a
// ghost of the caller. LmImage grants this struct its protected members.
struct LmFormatDispatch {
    template <class Codec, class Call>
    static bool Decode(LmImage& caller, LmCodecFailure& failure, Call call)
    {
        Codec codec;
        static_cast<LmImage&>(codec).CopyInfo(caller);
        if (Run(codec, call) && caller.Transfer(codec)) return true;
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
