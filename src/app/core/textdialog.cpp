// What the text placement dialog does to its copy of the text tool's record.
#include "app/core/textdialog.h"

#include <algorithm>
#include <cstring>

#include "app/core/textformat.h"

TextPlacement::TextPlacement(const LmImage::tagLmTextInfo& record) : m_record(record)
{
    m_record.opaque = 0;
    m_record.bcolor = 0xFFFFFF;
    m_record.fcolor = 0;
    std::strncpy(m_record.text, kSampleText, sizeof m_record.text - 1);
    m_record.text[sizeof m_record.text - 1] = '\0';
}

std::string TextPlacement::OpacityLabel() const { return FormatText("%.0f%%", double(m_record.opacity) * 100); }

std::string TextPlacement::RadiusLabel() const { return FormatText("%d%%", int{m_record.roundradius}); }

void TextPlacement::Accept(std::string_view text)
{
    std::size_t length = std::min(text.size(), sizeof m_record.text - 1);
    // A cut inside a multi-byte character would leave half a character.
    while (length > 0 && length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) length--;
    std::memcpy(m_record.text, text.data(), length);
    m_record.text[length] = '\0';
}
