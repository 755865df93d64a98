// The text placement dialog without its widgets: the working copy of the text tool's record and
// what opening the dialog, its check box, radios and sliders and OK do to it.
#pragma once

#include <string>
#include <string_view>

#include "lmimage.h"

class TextPlacement {
public:
    static constexpr const char* kSampleText = "Sample Text 01234";
    static constexpr int kMaxRadius = 50;
    // The font dialog always opens with this height.
    static constexpr LONG kFontDialogHeight = 16;

    // Opening: background off, black text on white, the sample text; font, alignment, opacity
    // and radius come from the record.
    explicit TextPlacement(const LmImage::tagLmTextInfo& record);

    const LmImage::tagLmTextInfo& Record() const { return m_record; }
    LmImage::tagLmTextInfo& Record() { return m_record; }

    // "Text has background": the background colour button, the sliders and their labels are
    // enabled exactly while it is checked.
    void SetBackground(bool on) { m_record.opaque = on ? 1 : 0; }
    bool Background() const { return m_record.opaque != 0; }
    // 0 to the left, 1 centred, 2 to the right; the radio of any other value is "centered".
    void SetAlignment(int align) { m_record.align = align; }
    int AlignmentRadio() const { return m_record.align == 0 || m_record.align == 2 ? int(m_record.align) : 1; }

    // The sliders' positions and labels. A radius above the slider's range shows at its end.
    int OpacityPosition() const { return static_cast<int>(m_record.opacity * 100); }
    int RadiusPosition() const { return m_record.roundradius > kMaxRadius ? kMaxRadius : m_record.roundradius; }
    std::string OpacityLabel() const;
    std::string RadiusLabel() const;
    // A slider's thumb dragged with the mouse; keyboard moves leave the record alone.
    void OpacityDragged(int position) { m_record.opacity = static_cast<float>(position) * 0.01f; }
    void RadiusDragged(int position) { m_record.roundradius = static_cast<BYTE>(position); }

    // OK: the text of the box (cut at 4095 bytes, never inside a UTF-8 character) becomes the
    // record's text.
    void Accept(std::string_view text);

private:
    LmImage::tagLmTextInfo m_record;
};
