// lumora-cli info: one line, or one JSON object, per file describing the image in it, as its
// header tells it: no pixels are decoded.
#include <algorithm>
#include <cstdio>
#include <string>

#include "cli/cli.h"
#include "cli/image_files.h"
#include "cli/options.h"
#include "formats/format_table.h"
#include "lmimage.h"

namespace lm::cli {

namespace {

// Length of the valid UTF-8 sequence at the start of text, or 0 when it is not one.
std::size_t Utf8SequenceLength(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
    else return 0;
    // The second byte's range excludes overlong forms, surrogates and code points past U+10FFFF.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
    if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; i++)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return length;
}

// A JSON string. File names are bytes; a byte that is not part of valid UTF-8 becomes U+FFFD so
// the output stays valid JSON.
std::string JsonString(std::string_view text)
{
    std::string json = "\"";
    while (!text.empty()) {
        const std::size_t length = Utf8SequenceLength(text);
        const char c = text[0];
        if (length == 0) {
            json += "\\ufffd";
        } else if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            json += escaped;
        } else {
            json.append(text.substr(0, length));
        }
        text.remove_prefix(std::max<std::size_t>(length, 1));
    }
    return json + "\"";
}

void PrintJson(const std::string& path, const LmImage::HeaderInfo& s)
{
    std::printf("{\"file\":%s,\"format\":%s,\"type\":%u,\"width\":%u,\"height\":%u,\"bpp\":%u,"
                "\"frames\":%ld,\"alpha\":%s,\"transIndex\":%ld,\"xdpi\":%ld,\"ydpi\":%ld}\n",
                JsonString(path).c_str(),
                JsonString(FormatTable::ShortName(static_cast<int>(s.type))).c_str(), s.type,
                s.width, s.height, unsigned(s.bpp), s.frames, s.alpha ? "true" : "false",
                s.transIndex, s.xDPI, s.yDPI);
}

void PrintLine(const std::string& path, const LmImage::HeaderInfo& s)
{
    std::printf("%s: %s %ux%u, %u bpp, %ld frame%s, %s, transIndex %ld, %ldx%ld dpi\n",
                path.c_str(), FormatTable::ShortName(static_cast<int>(s.type)).c_str(), s.width,
                s.height, unsigned(s.bpp), s.frames, s.frames == 1 ? "" : "s",
                s.alpha ? "alpha" : "no alpha", s.transIndex, s.xDPI, s.yDPI);
}

}  // namespace

int RunInfo(Arguments args)
{
    InfoRequest request;
    std::string error;
    if (!ParseInfoArguments(args, request, error)) return UsageError(error);

    bool allLoaded = true;
    for (const std::string& path : request.files) {
        LmImage::HeaderInfo summary{};
        if (!LoadImageHeader(path, summary, error)) {
            ReportFailure(path, error);
            allLoaded = false;
            continue;
        }
        request.json ? PrintJson(path, summary) : PrintLine(path, summary);
        std::fflush(stdout);  // keep the order of stdout and stderr lines when both are a terminal
    }
    return allLoaded ? kExitSuccess : kExitFailure;
}

}  // namespace lm::cli
