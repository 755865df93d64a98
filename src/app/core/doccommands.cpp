// The commands a document handles: their enable rules, the job commands that need no dialog, and
// the direct commands that run on the user-interface thread (crop, transparency, alpha, pseudo
// colours, channel splits, view toggles and tools). Commands that ask for values first are passed
// on to docdialogs.cpp.
#include <algorithm>
#include <cmath>

#include "app/core/commandtable.h"
#include "app/core/document.h"
#include "app/core/jobs.h"
#include "app/core/textformat.h"

namespace {

// The commands the document carries out itself, without a dialog.
constexpr int kDirectCommands[] = {
    ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_EDIT_UNDO, ID_EDIT_REDO, ID_EDIT_CUT, ID_EDIT_COPY, ID_WINDOW_DUPLICATE,
    ID_VIEW_STRETCH, ID_VIEW_SMOOTH, ID_TOOL_MOVE, ID_TOOL_SELECT, ID_TOOL_ZOOM, ID_TOOL_TRACKER,
    ID_IMAGE_CROP, ID_IMAGE_SET_TRANSPARENCY, ID_IMAGE_REMOVE_TRANSPARENCY, ID_ALPHA_REMOVE, ID_ALPHA_INVERT,
    ID_ALPHA_TOGGLE_PALETTE, ID_ALPHA_STRIP, ID_ALPHA_FROM_LIGHTNESS, ID_ALPHA_SPLIT, ID_FILTER_PSEUDO_COLORS,
    ID_SPLIT_RGB, ID_SPLIT_HSL, ID_SPLIT_YUV, ID_SPLIT_YIQ, ID_SPLIT_XYZ, ID_SPLIT_CMYK,
};

template <std::size_t N>
bool Contains(const int (&ids)[N], int id)
{
    return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

bool IsHandledByDocument(int id)
{
    return Contains(kDirectCommands, id) || IsJobCommand(id) || CLumoraDoc::HasDialogCommand(id);
}

// A channel split: the library call and the titles of its new documents.
struct ChannelSplit {
    int command;
    int channels;
    const char* titles[4];
    bool (*split)(LmImage& source, LmImage* out[4]);
};

const ChannelSplit kSplits[] = {
    {ID_SPLIT_RGB, 3, {"Red Channel %d from %s", "Green Channel %d from %s", "Blue Channel %d from %s"},
     [](LmImage& s, LmImage* o[4]) { return s.SplitRGB(o[0], o[1], o[2]); }},
    {ID_SPLIT_HSL, 3, {"Hue Channel %d from %s", "Saturation Channel %d from %s", "Lightness Channel %d from %s"},
     [](LmImage& s, LmImage* o[4]) { return s.SplitHSL(o[0], o[1], o[2]); }},
    {ID_SPLIT_YUV, 3, {"Y Channel %d from %s", "U Channel %d from %s", "V Channel %d from %s"},
     [](LmImage& s, LmImage* o[4]) { return s.SplitYUV(o[0], o[1], o[2]); }},
    {ID_SPLIT_YIQ, 3, {"Y Channel %d from %s", "I Channel %d from %s", "Q Channel %d from %s"},
     [](LmImage& s, LmImage* o[4]) { return s.SplitYIQ(o[0], o[1], o[2]); }},
    {ID_SPLIT_XYZ, 3, {"X Channel %d from %s", "Y Channel %d from %s", "Z Channel %d from %s"},
     [](LmImage& s, LmImage* o[4]) { return s.SplitXYZ(o[0], o[1], o[2]); }},
    {ID_SPLIT_CMYK, 4,
     {"C Channel %d from %s", "M Channel %d from %s", "Y Channel %d from %s", "K Channel %d from %s"},
     [](LmImage& s, LmImage* o[4]) { return s.SplitCMYK(o[0], o[1], o[2], o[3]); }},
    {ID_ALPHA_SPLIT, 1, {"Alpha Channel %d from %s"},
     [](LmImage& s, LmImage* o[4]) { return s.AlphaSplit(o[0]); }},
};

double Distance(const POINT& a, const POINT& b) { return std::hypot(double(b.x) - a.x, double(b.y) - a.y); }

}  // namespace

// ---- Enable rules ------------------------------------------------------------------------------

bool CLumoraDoc::RuleAllows(const CommandInfo& info) const
{
    // Busy first: while a job runs the worker owns the image, so nothing below may read it.
    const bool idleWithImage = image && !IsBusy();
    switch (info.rule) {
    case EnableRule::Always:
    case EnableRule::Tool: return true;
    case EnableRule::Never:
    case EnableRule::Custom: return false;
    case EnableRule::R1: return idleWithImage;
    case EnableRule::R2: return idleWithImage && image->SelectionIsValid();
    case EnableRule::R3: return idleWithImage && image->AlphaIsValid();
    case EnableRule::R4: return idleWithImage && image->AlphaPaletteIsValid();
    case EnableRule::R5: return idleWithImage && (image->AlphaIsValid() || image->AlphaPaletteIsValid());
    case EnableRule::R6: return idleWithImage && image->GetTransIndex() >= 0;
    case EnableRule::R7: return idleWithImage && image->GetNumColors() > 0;
    case EnableRule::Undo: return idleWithImage && undoPos > 0;
    case EnableRule::Redo: return idleWithImage && undoPos < kUndoLevels && undoRing[undoPos] != nullptr;
    }
    return false;
}

bool CLumoraDoc::UpdateCommand(int id, CommandState& state) const
{
    const CommandInfo* info = FindCommand(id);
    if (!info || !IsHandledByDocument(id)) return false;
    // A command with a dialog needs the dialogs of a window system.
    state.enabled = RuleAllows(*info) && (!HasDialogCommand(id) || m_host.Dialogs() != nullptr);
    state.checked = (info->rule == EnableRule::Tool && activeTool == info->tool) ||
                    (id == ID_VIEW_STRETCH && stretchMode) || (id == ID_VIEW_SMOOTH && smoothMode);
    if (id == ID_EDIT_UNDO) state.text = FormatText("Undo (%d)\tCtrl+Z", int{undoPos});
    return true;
}

// ---- Carrying commands out -----------------------------------------------------------------------

bool CLumoraDoc::OnCommand(int id)
{
    if (!IsHandledByDocument(id)) return false;
    if (HasDialogCommand(id)) {
        RunDialogCommand(id);
        return true;
    }
    if (IsJobCommand(id)) {
        if (id == ID_FILTER_MORE_CONTRAST || id == ID_FILTER_LESS_CONTRAST) jobArgs[0] = 0;
        StartJob(id);
        return true;
    }
    return RunDirectCommand(id);
}

bool CLumoraDoc::RunDirectCommand(int id)
{
    const CommandInfo* info = FindCommand(id);
    if (info && info->rule == EnableRule::Tool) {
        activeTool = info->tool;
        return true;
    }
    switch (id) {
    case ID_FILE_SAVE_AS: DoSave("", true); return true;
    case ID_EDIT_UNDO: Undo(); return true;
    case ID_EDIT_REDO: Redo(); return true;
    case ID_EDIT_COPY: CopyToClipboard(); return true;
    case ID_WINDOW_DUPLICATE: Duplicate(); return true;
    case ID_VIEW_STRETCH:
        stretchMode = !stretchMode;
        UpdateAllViews(0);
        return true;
    case ID_VIEW_SMOOTH:
        smoothMode = !smoothMode;
        UpdateAllViews(0);
        return true;
    case ID_IMAGE_SET_TRANSPARENCY: pickTransparent = true; return true;
    case ID_ALPHA_FROM_LIGHTNESS: AlphaFromLightness(); return true;
    case ID_SPLIT_RGB:
    case ID_SPLIT_HSL:
    case ID_SPLIT_YUV:
    case ID_SPLIT_YIQ:
    case ID_SPLIT_XYZ:
    case ID_SPLIT_CMYK:
    case ID_ALPHA_SPLIT: SplitChannels(id); return true;
    default: break;
    }
    if (!image) return true;
    // The remaining commands change the image in place and take a snapshot first.
    SubmitUndo();
    switch (id) {
    case ID_IMAGE_CROP: Crop(); break;
    case ID_FILTER_PSEUDO_COLORS: PseudoColors(); break;
    case ID_IMAGE_REMOVE_TRANSPARENCY:
        image->SetTransIndex(-1);
        UpdateAllViews(0);
        break;
    case ID_ALPHA_REMOVE:
        image->AlphaDelete();
        image->AlphaSetMax(255);
        UpdateAllViews(0);
        break;
    case ID_ALPHA_INVERT:
        image->AlphaInvert();
        UpdateAllViews(0);
        break;
    case ID_ALPHA_TOGGLE_PALETTE:
        image->AlphaPaletteEnable(!image->AlphaPaletteIsEnabled());
        UpdateAllViews(0);
        break;
    case ID_ALPHA_STRIP:
        image->SetTransColor(RGBQUAD{255, 255, 255, 0});
        image->AlphaStrip();
        UpdateAllViews(HINT_IMAGE_CHANGED);
        break;
    default: break;
    }
    return true;
}

// A rectangle outline drawn with Shift (and perhaps rotated) crops that rectangle; any other
// selection crops its bounding box.
void CLumoraDoc::Crop()
{
    if (selIsRectangle && selPointCount == 5) {
        int top = 0;  // the topmost corner, leftmost among equals; a later corner wins a full tie
        for (int i = 1; i < 4; i++) {
            const POINT& p = selPoints[i];
            if (p.y < selPoints[top].y || (p.y == selPoints[top].y && p.x <= selPoints[top].x)) top = i;
        }
        const POINT& p = selPoints[top];
        const POINT& before = selPoints[(top + 3) % 4];
        const POINT& after = selPoints[(top + 1) % 4];
        image->CropRotatedRectangle(p.x, p.y, static_cast<long>(Distance(p, after)),
                                    static_cast<long>(Distance(p, before)),
                                    static_cast<float>(std::atan2(double(after.y) - p.y, double(after.x) - p.x)));
    } else {
        // The box's right and top are exclusive, so its rows turn top-down as height - row: the
        // crop takes exactly the selected rows.
        RECT box;
        image->SelectionGetBox(box);
        const long height = static_cast<long>(image->GetHeight());
        image->Crop(box.left, height - box.top, box.right, height - box.bottom);
    }
    UpdateStatusBar();
    UpdateAllViews(HINT_IMAGE_CHANGED);
}

void CLumoraDoc::PseudoColors()
{
    if (!image->IsGrayScale()) image->GrayScale();
    image->HuePalette(1.0f);
    UpdateAllViews(HINT_IMAGE_CHANGED);
}

// Dark pixels become opaque: the alpha plane is the negated grey level of the pixels.
void CLumoraDoc::AlphaFromLightness()
{
    if (!image) return;
    LmImage lightness(*image, true, false, false);
    lightness.IncreaseBpp(8);
    lightness.Negative();
    lightness.GrayScale();
    image->AlphaSet(lightness);
    UpdateAllViews(0);
}

void CLumoraDoc::SplitChannels(int id)
{
    const auto kind = std::find_if(std::begin(kSplits), std::end(kSplits),
                                   [id](const ChannelSplit& s) { return s.command == id; });
    if (kind == std::end(kSplits) || !image) return;
    std::unique_ptr<LmImage> channels[4];
    LmImage* outputs[4] = {};
    for (int i = 0; i < kind->channels; i++) {
        channels[i] = std::make_unique<LmImage>();
        outputs[i] = channels[i].get();
    }
    StopwatchStart();
    kind->split(*image, outputs);
    StopwatchStop();
    UpdateStatusBar();
    const int number = ++m_host.ImageCounter();
    for (int i = 0; i < kind->channels; i++)
        OpenAsNewDocument(std::move(channels[i]), FormatText(kind->titles[i], number, m_title.c_str()));
}
