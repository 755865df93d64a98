// Each dialog lives for one command, parented to the main window.
#include "app/ui/dialogs/dialogrunner.h"

#include "app/ui/app.h"
#include "app/ui/dialogs/documentdialogs.h"
#include "app/ui/dialogs/imagedialogs.h"
#include "app/ui/dialogs/optionsdialog.h"
#include "app/ui/dialogs/textplacementdialog.h"
#include "app/ui/docface.h"

// Each override builds its Qt view on the stack from the caller's values plus any extras, with the
// main window's dialog parent passed last. It runs the view modally and reports whether OK closed
// it. The view is destroyed on return, and the values object carries the result. Threshold and
// Opacity share one view type under different titles. Mix receives a callback that looks up the
// images of open documents.
template <class View, class... Arguments>
bool DialogRunner::Show(Arguments&&... arguments)
{
    View view(std::forward<Arguments>(arguments)..., m_app.DialogParent());
    return view.exec() == QDialog::Accepted;
}

bool DialogRunner::Rotate(RotateDialog& values) { return Show<RotateView>(values); }
bool DialogRunner::Resize(ResizeDialog& values) { return Show<ResizeView>(values); }
bool DialogRunner::Skew(SkewDialog& values) { return Show<SkewView>(values); }
bool DialogRunner::DecreaseBpp(DecreaseBppDialog& values) { return Show<DecreaseBppView>(values); }
bool DialogRunner::IncreaseBpp(IncreaseBppDialog& values, const std::vector<int>& choices)
{
    return Show<IncreaseBppView>(values, choices);
}
bool DialogRunner::Dither(DitherDialog& values) { return Show<DitherView>(values); }
bool DialogRunner::Threshold(LevelDialog& values) { return Show<LevelView>(QString("Threshold"), values); }
bool DialogRunner::Opacity(LevelDialog& values) { return Show<LevelView>(QString("Opacity"), values); }
bool DialogRunner::Gamma(GammaDialog& values) { return Show<GammaView>(values); }
bool DialogRunner::Colorize(ColorizeDialog& values) { return Show<ColorizeView>(values); }
bool DialogRunner::Options(OptionsDialog& values, const std::string& exifText)
{
    return Show<OptionsView>(values, exifText);
}
bool DialogRunner::Combine(CombineDialog& values) { return Show<CombineView>(values); }
bool DialogRunner::Fft(FftDialog& values) { return Show<FftView>(values); }
bool DialogRunner::Repair(RepairDialog& values) { return Show<RepairView>(values); }
bool DialogRunner::Mix(MixDialog& values)
{
    // The preview fetches images by list position through ImageOfDocument, which returns them only
    // while the document is usable.
    return Show<MixView>(values, [this](int index) { return ImageOfDocument(index); });
}
bool DialogRunner::JpegCompression(JpegCompressionDialog& values) { return Show<JpegCompressionView>(values); }
bool DialogRunner::Border(BorderDialog& values) { return Show<BorderView>(values); }
bool DialogRunner::Text(TextPlacement& values) { return Show<TextPlacementView>(values); }

// A reference to the application's own record, so text settings edited by one command carry over
// to the next.
LmImage::tagLmTextInfo& DialogRunner::TextRecord() { return m_app.textInfo; }

LmImage* DialogRunner::ImageOfDocument(int index) const
{
    const std::vector<DocumentFace*> faces = m_app.Documents();
    // An index outside the current document list gives null rather than an image.
    if (index < 0 || index >= static_cast<int>(faces.size())) return nullptr;
    CLumoraDoc& document = faces[static_cast<std::size_t>(index)]->Document();
    // Null is also returned for a busy document, a missing image or an invalid one, so callers
    // never read an image in those states.
    return !document.IsBusy() && document.image && document.image->IsValid() ? document.image.get() : nullptr;
}
