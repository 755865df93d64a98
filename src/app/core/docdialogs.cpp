// The document's commands that ask for values first: the job commands with a dialog, which hand
// the dialog's results to the worker as the five job arguments, and the direct commands with a
// dialog (opacity, options, repair, border, text) or that make new documents from the open ones
// (Combine, FFT, Mix, JPEG compression).
#include <algorithm>
#include <cstdio>
#include <iterator>

#include "app/core/bevel.h"
#include "app/core/commandtable.h"
#include "app/core/dialoghost.h"
#include "app/core/document.h"
#include "app/core/exiftext.h"
#include "app/core/textformat.h"

namespace {

// Commands whose dialog values become the five job arguments and run on the worker through
// StartJob; RunDialogCommand sends every id found here to AskJob before its switch.
constexpr int kDialogJobs[] = {
    ID_IMAGE_ROTATE, ID_IMAGE_RESIZE,     ID_IMAGE_SKEW,      ID_IMAGE_DECREASE_BPP, ID_IMAGE_INCREASE_BPP,
    ID_IMAGE_DITHER, ID_FILTER_THRESHOLD, ID_FILTER_COLORIZE, ID_FILTER_GAMMA,
};

// Commands carried out on the user-interface thread as soon as their dialog closes with OK; each
// needs its own case in RunDialogCommand's switch, since an id without a case reaches default and
// does nothing.
constexpr int kDialogDirect[] = {
    ID_ALPHA_OPACITY, ID_IMAGE_OPTIONS, ID_FILTER_REPAIR,          ID_IMAGE_BORDER, ID_TOOL_TEXT,
    ID_FILTER_COMBINE, ID_FILTER_FFT,   ID_FILTER_MIX, ID_FILTER_JPEG_COMPRESSION,
};

// The array size is deduced from the reference, so only a real array, not a pointer, can be
// passed; the search is linear.
template <std::size_t N>
bool Listed(const int (&ids)[N], int id)
{
    return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

// A one-channel image of a Combine source: 0 its grey levels, 1..3 its red, green or blue.
std::unique_ptr<LmImage> ChannelOf(LmImage& source, int channel)
{
    auto result = std::make_unique<LmImage>();
    // Any channel outside 1..3, including 0 or a negative value, gives the grey levels of a copy
    // of the source.
    if (channel <= 0 || channel > 3) {
        result->Copy(source, true, false, false);
        result->GrayScale();
        return result;
    }
    // SplitRGB fills all three parts; Transfer moves the chosen one into the result, and the other
    // two are dropped on return. For example, channel 2 takes parts[1], the green.
    LmImage parts[3];
    source.SplitRGB(&parts[0], &parts[1], &parts[2]);
    result->Transfer(parts[channel - 1]);
    return result;
}

// The missing part of an FFT: black, grey, the other part's size.
void MakeBlankPart(LmImage& part, const LmImage& other)
{
    // The blank part has the other part's width and height at 8 bits, is cleared to 0 and gets a
    // grey palette, so FFT2 receives two parts of matching size.
    part.Create(other.GetWidth(), other.GetHeight(), 8);
    part.Clear(0);
    part.SetGrayPalette();
}

}  // namespace

// Static: a command counts as a dialog command when it is in either table.
bool CLumoraDoc::HasDialogCommand(int id) { return Listed(kDialogJobs, id) || Listed(kDialogDirect, id); }

void CLumoraDoc::RunDialogCommand(int id)
{
    // Dialogs may be null, and then no dialog command runs.
    ParameterDialogs* dialogs = m_host.Dialogs();
    // A job in progress owns the image; and a command without an image has nothing to do.
    if (!dialogs || IsBusy() || !image) return;
    if (Listed(kDialogJobs, id)) return AskJob(id, *dialogs);
    switch (id) {
    case ID_ALPHA_OPACITY: Opacity(*dialogs); break;
    case ID_IMAGE_OPTIONS: Options(*dialogs); break;
    case ID_FILTER_REPAIR: Repair(*dialogs); break;
    case ID_IMAGE_BORDER: Border(*dialogs); break;
    case ID_TOOL_TEXT: PlaceText(*dialogs); break;
    case ID_FILTER_COMBINE: Combine(*dialogs); break;
    case ID_FILTER_FFT: Fft(*dialogs); break;
    case ID_FILTER_MIX: Mix(*dialogs); break;
    case ID_FILTER_JPEG_COMPRESSION: JpegCompression(*dialogs); break;
    default: break;
    }
}

// ---- Job commands ------------------------------------------------------------------------------

void CLumoraDoc::AskJob(int id, ParameterDialogs& dialogs)
{
    bool accepted = false;
    // Zero-initialised: a command that reads only some values, like Threshold, leaves the rest at
    // 0.
    JobArguments args{};
    switch (id) {
    case ID_IMAGE_ROTATE: {
        RotateDialog d;
        if ((accepted = dialogs.Rotate(d))) args = d.JobArgs();
        break;
    }
    case ID_IMAGE_RESIZE: {
        // For seeds the dialog with values taken from the current image.
        ResizeDialog d = ResizeDialog::For(*image);
        if ((accepted = dialogs.Resize(d))) args = d.JobArgs();
        break;
    }
    case ID_IMAGE_SKEW: {
        SkewDialog d = SkewDialog::For(*image);
        if ((accepted = dialogs.Skew(d))) args = d.JobArgs();
        break;
    }
    case ID_IMAGE_DECREASE_BPP: {
        DecreaseBppDialog d;
        if ((accepted = dialogs.DecreaseBpp(d))) args = d.JobArgs();
        break;
    }
    case ID_IMAGE_INCREASE_BPP: {
        // With no higher depth to offer, the user gets a message and no dialog opens.
        const std::vector<int> choices = IncreaseBppDialog::Choices(image->GetBpp());
        if (choices.empty()) {
            m_host.ShowMessage(FormatText("The image already has %d bits per pixel.", int{image->GetBpp()}), true);
            return;
        }
        IncreaseBppDialog d;
        if ((accepted = dialogs.IncreaseBpp(d, choices))) args = d.JobArgs();
        break;
    }
    case ID_IMAGE_DITHER: {
        DitherDialog d;
        if ((accepted = dialogs.Dither(d))) args = d.JobArgs();
        break;
    }
    case ID_FILTER_THRESHOLD: {
        LevelDialog d;
        // The threshold starts at the image mean, truncated and kept within 0..255: a mean of
        // 127.9 becomes 127 and 300 becomes 255.
        d.level = std::clamp(static_cast<int>(image->Mean()), 0, 255);
        if ((accepted = dialogs.Threshold(d))) args = {d.level, 0, 0, 0, 0};
        break;
    }
    case ID_FILTER_COLORIZE: {
        ColorizeDialog d;
        if ((accepted = dialogs.Colorize(d))) args = d.JobArgs();
        break;
    }
    case ID_FILTER_GAMMA: {
        GammaDialog d;
        if ((accepted = dialogs.Gamma(d))) args = d.JobArgs();
        break;
    }
    default: return;
    }
    // The state is checked again after the modal dialog, so a job is never started while the
    // document is busy or has no image.
    if (!accepted || IsBusy() || !image) return;
    // StartJob reads jobArgs, so they must be stored first.
    jobArgs = args;
    StartJob(id);
}

// ---- Direct commands with a dialog ---------------------------------------------------------------

void CLumoraDoc::Opacity(ParameterDialogs& dialogs)
{
    LevelDialog d;
    // The dialog opens at the current largest alpha value.
    d.level = image->AlphaGetMax();
    // The undo snapshot is taken before the alpha changes, and an alpha channel is created first
    // when the image has none.
    if (dialogs.Opacity(d) && image) {
        SubmitUndo();
        if (!image->AlphaIsValid()) image->AlphaCreate();
        image->AlphaSetMax(static_cast<BYTE>(d.level));
        SetModifiedFlag(true);
    }
    // The views redraw whether or not the dialog was accepted.
    UpdateAllViews(0);
}

void CLumoraDoc::Options(ParameterDialogs& dialogs)
{
    // The EXIF text goes to the dialog only when the opened file had an EXIF block; otherwise an
    // empty string is passed.
    const bool hasExif = exifSource.m_exifinfo.IsExif;
    OptionsDialog d = OptionsDialog::For(*image, hasExif);
    // After OK, the chosen settings are applied to the image, and the JPEG quality and the upright
    // choice become program-wide through the host.
    d.turnPhotosUpright = m_host.TurnsPhotosUpright();
    if (!dialogs.Options(d, hasExif ? ExifText(exifSource.m_exifinfo) : std::string()) || !image) return;
    d.Apply(*image);
    m_host.SetJpegQuality(d.quality);
    m_host.SetTurnsPhotosUpright(d.turnPhotosUpright);
}

void CLumoraDoc::Repair(ParameterDialogs& dialogs)
{
    RepairDialog d;
    if (!dialogs.Repair(d) || !image) return;
    // Repair runs synchronously on this thread, so the undo snapshot comes first, and the wait
    // cursor and stopwatch bracket the call; the time reaches the status bar through
    // UpdateStatusBar.
    SubmitUndo();
    m_host.BeginWaitCursor();
    StopwatchStart();
    image->Repair(static_cast<float>(d.radius), d.iterations, d.colorSpace);
    StopwatchStop();
    SetModifiedFlag(true);
    UpdateAllViews(0);
    UpdateStatusBar();
    m_host.EndWaitCursor();
}

void CLumoraDoc::Border(ParameterDialogs& dialogs)
{
    BorderDialog d;
    if (!dialogs.Border(d) || !image) return;
    // A thickness of 0 becomes 1, and anything above kMaxThickness becomes kMaxThickness.
    DrawBevel(*image, std::clamp(d.thickness, 1, BorderDialog::kMaxThickness), d.colour);
    UpdateAllViews(0);
    SetModifiedFlag(true);
}

void CLumoraDoc::PlaceText(ParameterDialogs& dialogs)
{
    // The dialog starts from the stored text record, and on OK its values are stored back, so the
    // next use opens with them.
    TextPlacement d(dialogs.TextRecord());
    if (!dialogs.Text(d)) return;
    dialogs.TextRecord() = d.Record();
    activeTool = 3;
    SetModifiedFlag(true);
}

// ---- Commands that make new documents --------------------------------------------------------------

std::vector<CLumoraDoc*> CLumoraDoc::ListedDocuments() { return m_host.OpenDocuments(); }

LmImage* CLumoraDoc::ImageOfListed(const std::vector<CLumoraDoc*>& listed, int index)
{
    // An index of -1 (no choice) or past the end gives null.
    if (index < 0 || index >= static_cast<int>(listed.size())) return nullptr;
    CLumoraDoc* document = listed[static_cast<std::size_t>(index)];
    // The list is the one the dialog showed: a document closed since is no longer open, and a
    // document whose job runs lends its image to the worker alone.
    const std::vector<CLumoraDoc*> open = m_host.OpenDocuments();
    // The list may be stale by now: a document closed since it was listed, or one running a job,
    // gives null.
    if (std::find(open.begin(), open.end(), document) == open.end() || document->IsBusy()) return nullptr;
    return document->image && document->image->IsValid() ? document->image.get() : nullptr;
}

namespace {

DocumentTitles TitlesOf(const std::vector<CLumoraDoc*>& documents)
{
    DocumentTitles titles;
    // The titles keep the order of documents, so a dialog index is also an index into listed.
    for (const CLumoraDoc* document : documents) titles.push_back(document->GetTitle());
    return titles;
}

}  // namespace

void CLumoraDoc::Combine(ParameterDialogs& dialogs)
{
    const std::vector<CLumoraDoc*> listed = ListedDocuments();
    CombineDialog d(TitlesOf(listed));
    if (!dialogs.Combine(d)) return;
    // Before any work, each of the four sources is checked; any failure shows a message and stops
    // the command. The fourth channel may be left unset (source[3] < 0), and then Combine receives
    // null for it.
    std::unique_ptr<LmImage> channels[4];
    for (int i = 0; i < 4; i++) {
        if (i == 3 && d.source[3] < 0) continue;
        LmImage* source = ImageOfListed(listed, d.source[i]);
        if (!source) {
            m_host.ShowMessage("A document chosen for Combine is closed, busy or has no image.", false);
            return;
        }
        channels[i] = ChannelOf(*source, d.channel[i]);
    }
    m_host.BeginWaitCursor();
    StopwatchStart();
    auto combined = std::make_unique<LmImage>();
    const bool done = combined->Combine(channels[0].get(), channels[1].get(), channels[2].get(), channels[3].get(),
                                        d.colorSpace);
    StopwatchStop();
    if (done) {
        // Post-increment: the title uses the counter's current value, and the counter is used up
        // only when Combine succeeded.
        const int number = m_host.ImageCounter()++;
        OpenAsNewDocument(std::move(combined), FormatText("NewImage%d", number));
    }
    UpdateStatusBar();
    m_host.EndWaitCursor();
}

void CLumoraDoc::Fft(ParameterDialogs& dialogs)
{
    const std::vector<CLumoraDoc*> listed = ListedDocuments();
    FftDialog d(TitlesOf(listed));
    // A negative real or imaginary index means that part is absent and will be filled with a
    // blank.
    if (!dialogs.Fft(d) || !d.Acceptable()) return;
    LmImage* realSource = d.real >= 0 ? ImageOfListed(listed, d.real) : nullptr;
    LmImage* imaginarySource = d.imaginary >= 0 ? ImageOfListed(listed, d.imaginary) : nullptr;
    if ((d.real >= 0 && !realSource) || (d.imaginary >= 0 && !imaginarySource)) {
        m_host.ShowMessage("A document chosen for FFT is closed, busy or has no image.", false);
        return;
    }
    m_host.BeginWaitCursor();
    StopwatchStart();
    auto real = std::make_unique<LmImage>();
    auto imaginary = std::make_unique<LmImage>();
    // The parts are copies, so the source documents stay unchanged.
    if (realSource) real->Copy(*realSource, true, false, false);
    if (imaginarySource) imaginary->Copy(*imaginarySource, true, false, false);
    if (!realSource) MakeBlankPart(*real, *imaginary);
    if (!imaginarySource) MakeBlankPart(*imaginary, *real);
    const bool done = image->FFT2(real.get(), imaginary.get(), nullptr, nullptr, d.Direction(), d.force, d.magnitude);
    StopwatchStop();
    if (done) {
        // Pre-increment: the counter rises first, and both result documents share that number; the
        // imaginary or phase part opens before the real or magnitude part.
        const int number = ++m_host.ImageCounter();
        OpenAsNewDocument(std::move(imaginary), FormatText(d.magnitude ? "FFT Phase %d" : "FFT Imag %d", number));
        OpenAsNewDocument(std::move(real), FormatText(d.magnitude ? "FFT Magnitude %d" : "FFT Real %d", number));
    } else {
        // An empty library error text is replaced by a generic one.
        m_host.ShowMessage(image->GetLastError()[0] ? image->GetLastError() : "FFT failed.", false);
    }
    UpdateStatusBar();
    m_host.EndWaitCursor();
}

void CLumoraDoc::Mix(ParameterDialogs& dialogs)
{
    const std::vector<CLumoraDoc*> listed = ListedDocuments();
    MixDialog d(TitlesOf(listed));
    if (!dialogs.Mix(d)) return;
    LmImage* source = ImageOfListed(listed, d.source);
    LmImage* destination = ImageOfListed(listed, d.destination);
    // Unlike Combine and FFT, an unusable source or destination ends the command without a
    // message.
    if (!source || !destination) return;
    m_host.BeginWaitCursor();
    StopwatchStart();
    // The result starts as a copy of the destination, so the destination document is unchanged,
    // and the source is mixed in at the given offsets.
    auto result = std::make_unique<LmImage>(*destination);
    result->Mix(*source, d.OperationCode(), d.offsetX, d.offsetY, d.mixAlpha);
    StopwatchStop();
    const int number = ++m_host.ImageCounter();
    OpenAsNewDocument(std::move(result), FormatText("Mix %d", number));
    UpdateStatusBar();
    m_host.EndWaitCursor();
}

void CLumoraDoc::JpegCompression(ParameterDialogs& dialogs)
{
    JpegCompressionDialog d;
    if (!dialogs.JpegCompression(d) || !image) return;
    m_host.BeginWaitCursor();
    StopwatchStart();
    auto copy = std::make_unique<LmImage>(*image);
    // Colour images are raised to 24 bits, and the transparency index is cleared before encoding.
    if (!copy->IsGrayScale()) copy->IncreaseBpp(24);
    copy->SetTransIndex(-1);
    copy->SetJpegQuality(static_cast<BYTE>(d.level));
    // The copy is encoded into memory and decoded back from the start, so the new document shows
    // the compression's effect; the encoded size goes into the title, e.g. "Jpeg compr. 5, q = 75,
    // size = 12345".
    LmMemFile stream;
    stream.Open();
    bool done = copy->Encode(&stream, d.Format());
    // The size is read even after a failed encode, but it is shown only when both steps succeeded.
    const long size = stream.Size();
    if (done) {
        stream.Seek(0, SEEK_SET);
        done = copy->Decode(&stream, d.Format());
    }
    StopwatchStop();
    if (done) {
        const int number = ++m_host.ImageCounter();
        OpenAsNewDocument(std::move(copy), FormatText("Jpeg compr. %d, q = %d, size = %ld", number, d.level, size));
    } else {
        m_host.ShowMessage(copy->GetLastError()[0] ? copy->GetLastError() : "JPEG compression failed.", false);
    }
    UpdateStatusBar();
    m_host.EndWaitCursor();
}
