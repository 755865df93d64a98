// The listing evaluates every command in the context the menus would have with the first
// document's first window active.
#include "app/ui/commandlist.h"

#include "app/core/commandlisting.h"
#include "app/core/commandrouter.h"
#include "app/ui/app.h"
#include "app/ui/docface.h"
#include "app/ui/frame/childframe.h"

namespace {

// Builds the context the menus would see with the first document's first window active. The app
// and main frame are always set, while the document, frame and view are filled only as far as they
// exist. PrintCommandList asks the router about each command in table order and prints one line
// each under a heading.
CommandContext FirstDocumentContext(CLumoraApp& app)
{
    CommandContext context;
    context.mainFrame = app.MainFrame();
    context.app = &app;
    const std::vector<DocumentFace*> faces = app.Documents();
    if (faces.empty()) return context;
    context.document = &faces.front()->Document();
    if (!faces.front()->Frames().empty()) {
        context.childFrame = faces.front()->Frames().front();
        context.view = context.childFrame->View();
    }
    return context;
}

}  // namespace

void PrintCommandList(CLumoraApp& app, std::FILE* out)
{
    const CommandContext context = FirstDocumentContext(app);
    std::fprintf(out, "%s\n", CommandListHeading().c_str());
    for (const CommandInfo& info : CommandTable()) {
        // The same router evaluation the menus use, so the listed state matches what a menu would
        // show in this context.
        const bool enabled = app.Router().Evaluate(info.id, context).enabled;
        std::fprintf(out, "%s\n", CommandListLine(info, enabled).c_str());
    }
}
