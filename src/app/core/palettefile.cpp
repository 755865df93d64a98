// Reading and writing palette files. Everything is parsed into a scratch copy first, so a damaged
// file leaves the caller's palette exactly as it was.
#include "app/core/palettefile.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

namespace lumora {
namespace {

// A palette file of 256 entries is a few kilobytes; anything far larger is not one.
constexpr std::size_t kMaxFileBytes = std::size_t{1} << 20;
constexpr std::size_t kRiffHeaderBytes = 24;
constexpr std::size_t kRiffEntryBytes = 4;
constexpr std::string_view kLineBreaks = "\n";
// Entries are separated by blanks and line feeds; a carriage return or tab counts as a blank, so
// files with DOS line ends read the same.
constexpr std::string_view kEntrySeparators = " \t\r\n";
constexpr std::string_view kBlanks = " \t\r";

using Palette = std::array<RGBQUAD, kMaxPaletteEntries>;

PaletteFileLoad Failure(std::string text)
{
    PaletteFileLoad result;
    result.error = std::move(text);
    return result;
}

// The next piece of text between separators (runs of separators count as one); empty when the
// text is used up.
std::string_view NextPiece(std::string_view& text, std::string_view separators)
{
    const std::size_t begin = text.find_first_not_of(separators);
    if (begin == std::string_view::npos) {
        text = {};
        return {};
    }
    const std::size_t end = std::min(text.find_first_of(separators, begin), text.size());
    const std::string_view piece = text.substr(begin, end - begin);
    text.remove_prefix(end);
    return piece;
}

// A whole token as a signed decimal number (a leading '+' allowed); false for anything else.
bool ParseDecimal(std::string_view token, long long& value)
{
    if (!token.empty() && token.front() == '+') {
        token.remove_prefix(1);
        if (!token.empty() && token.front() == '-') return false;
    }
    if (token.empty()) return false;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    return error == std::errc() && end == token.data() + token.size();
}

std::string_view TrimBlanks(std::string_view text)
{
    const std::size_t begin = text.find_first_not_of(kBlanks);
    if (begin == std::string_view::npos) return {};
    return text.substr(begin, text.find_last_not_of(kBlanks) - begin + 1);
}

// The number of entries to read once the file's count is known: the smaller of the two counts.
// Fails for counts above 256.
bool ClampCount(long long fileCount, int count, PaletteFileLoad& result, int& entries)
{
    if (fileCount > kMaxPaletteEntries) {
        result.error = kPaletteTooManyColors;
        return false;
    }
    result.countMismatch = fileCount != count;
    entries = static_cast<int>(std::min<long long>(fileCount, count));
    return true;
}

// The text after the four signature bytes: a line ignored (the rest of the signature line), the
// version line, the count line, then red, green and blue of each entry.
PaletteFileLoad ReadJasc(std::string_view text, Palette& palette, int count)
{
    NextPiece(text, kLineBreaks);
    NextPiece(text, kLineBreaks);
    const std::string_view countLine = TrimBlanks(NextPiece(text, kLineBreaks));
    if (countLine.empty()) return Failure("The palette file ends before its color count.");
    long long fileCount = 0;
    if (!ParseDecimal(countLine, fileCount)) return Failure("The palette file's color count is not a number.");
    if (fileCount < 0) return Failure("The palette file's color count is negative.");
    PaletteFileLoad result;
    int entries = 0;
    if (!ClampCount(fileCount, count, result, entries)) return result;
    for (int i = 0; i < entries; i++) {
        BYTE rgb[3];
        for (BYTE& component : rgb) {
            const std::string_view token = NextPiece(text, kEntrySeparators);
            if (token.empty()) return Failure("The palette file ends before its last color.");
            long long value = 0;
            if (!ParseDecimal(token, value)) return Failure("The palette file holds a color value that is not a number.");
            component = static_cast<BYTE>(value & 0xFF);  // the low eight bits: 300 becomes 44
        }
        palette[i].rgbRed = rgb[0];
        palette[i].rgbGreen = rgb[1];
        palette[i].rgbBlue = rgb[2];
    }
    result.loaded = true;
    return result;
}

// The 16-bit count at offset 22, then four bytes per entry: red, green, blue and the flags byte,
// which becomes the alpha byte. The header's chunk sizes are not relied upon.
PaletteFileLoad ReadRiff(std::span<const uint8_t> bytes, Palette& palette, int count)
{
    if (bytes.size() < kRiffHeaderBytes) return Failure("The palette file ends before its color count.");
    const long long fileCount = bytes[22] | (bytes[23] << 8);
    PaletteFileLoad result;
    int entries = 0;
    if (!ClampCount(fileCount, count, result, entries)) return result;
    if (bytes.size() < kRiffHeaderBytes + kRiffEntryBytes * static_cast<std::size_t>(fileCount))
        return Failure("The palette file's color data runs past its end.");
    for (int i = 0; i < entries; i++) {
        const uint8_t* entry = bytes.data() + kRiffHeaderBytes + kRiffEntryBytes * i;
        palette[i] = RGBQUAD{entry[2], entry[1], entry[0], entry[3]};
    }
    result.loaded = true;
    return result;
}

bool StartsWith(std::span<const uint8_t> bytes, const char (&signature)[5])
{
    return bytes.size() >= 4 && std::memcmp(bytes.data(), signature, 4) == 0;
}

void PutLittleEndian(std::vector<uint8_t>& out, uint32_t value, int size)
{
    for (int i = 0; i < size; i++) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

PaletteFileLoad ReadPalette(std::span<const uint8_t> bytes, RGBQUAD* palette, int count)
{
    if (!palette || count < 0 || count > kMaxPaletteEntries) return Failure("There is no palette to load into.");
    Palette scratch{};
    std::copy_n(palette, count, scratch.begin());
    PaletteFileLoad result;
    if (StartsWith(bytes, "JASC"))
        result = ReadJasc(std::string_view(reinterpret_cast<const char*>(bytes.data()) + 4, bytes.size() - 4),
                          scratch, count);
    else if (StartsWith(bytes, "RIFF"))
        result = ReadRiff(bytes, scratch, count);
    else
        return Failure(kPaletteUnknownContents);
    if (result.loaded) std::copy_n(scratch.begin(), count, palette);
    return result;
}

PaletteFileLoad ReadPaletteFile(const std::string& path, RGBQUAD* palette, int count)
{
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) return Failure("The palette file cannot be opened.");
    std::vector<uint8_t> bytes(kMaxFileBytes + 1);
    const std::size_t size = std::fread(bytes.data(), 1, bytes.size(), file.get());
    if (std::ferror(file.get())) return Failure("The palette file cannot be read.");
    if (size > kMaxFileBytes) return Failure("The file is too large to be a palette.");
    bytes.resize(size);
    return ReadPalette(bytes, palette, count);
}

std::vector<uint8_t> RiffPaletteBytes(const RGBQUAD* palette, int count)
{
    count = std::clamp(count, 0, kMaxPaletteEntries);
    const auto entryBytes = static_cast<uint32_t>(kRiffEntryBytes * count);
    std::vector<uint8_t> out;
    out.reserve(28 + entryBytes);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    PutLittleEndian(out, entryBytes + 20, 4);
    out.insert(out.end(), {'P', 'A', 'L', ' ', 'd', 'a', 't', 'a'});
    PutLittleEndian(out, entryBytes + 8, 4);
    PutLittleEndian(out, 0x0300, 2);
    PutLittleEndian(out, static_cast<uint32_t>(count), 2);
    for (int i = 0; i < count; i++)
        out.insert(out.end(), {palette[i].rgbRed, palette[i].rgbGreen, palette[i].rgbBlue, palette[i].rgbReserved});
    PutLittleEndian(out, 0, 4);
    return out;
}

std::string WritePaletteFile(const std::string& path, const RGBQUAD* palette, int count)
{
    const std::vector<uint8_t> bytes = RiffPaletteBytes(palette, count);
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) return "The palette file cannot be created.";
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
    if (std::fclose(file.release()) != 0 || !written) return "The palette file could not be written completely.";
    return {};
}

}  // namespace lumora
