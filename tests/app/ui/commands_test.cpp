// The command table, the menu layouts and the routing of commands: which level handles a
// command, how its enable state is found, and that a disabled command is never carried out.
#include <QKeySequence>
#include <QTest>
#include <set>

#include "app/ui/app.h"
#include "app/ui/commands.h"
#include "core/fakehost.h"

namespace {

// Command ids and popup titles are gathered through every level of nesting. Entries of any other
// kind add nothing.
void CollectIds(const std::vector<MenuEntry>& entries, std::set<int>& ids, std::set<std::string>& popups)
{
    for (const MenuEntry& entry : entries) {
        if (entry.kind == MenuEntry::Kind::Command) ids.insert(entry.id);
        if (entry.kind == MenuEntry::Kind::Popup) {
            popups.insert(entry.title);
            CollectIds(entry.children, ids, popups);
        }
    }
}

// A document on a fake host, plus a router with no handlers set. Members are built in declaration
// order: world first, then the host over it, then the document over the host.
struct Routed {
    CLumoraApp app;
    FakeHost::World world;
    FakeHost host{world};
    CLumoraDoc doc{host};
    CommandRouter router;
    int ran = 0;
    // Passing false gives a null document, so only the application level can answer.
    CommandContext Context(bool withDocument = true)
    {
        CommandContext context;
        context.document = withDocument ? &doc : nullptr;
        context.app = &app;
        return context;
    }
};

}  // namespace

class CommandsTest : public QObject {
    Q_OBJECT

private slots:
    void tableIdsAreUniqueAndComplete();
    void acceleratorsReachTheirCommands_data();
    void acceleratorsReachTheirCommands();
    void documentMenuOffersEveryCommand();
    void promptsAndToolTips();
    void routingTakesTheFirstLevelThatHandles();
    void disabledCommandsAreIgnored();
    void unhandledCommandsAreDisabled();
    void documentRulesDecideWithoutAnUpdate();
    void toolsAreCheckedForTheActiveTool();
};

void CommandsTest::tableIdsAreUniqueAndComplete()
{
    std::set<int> ids;
    for (const CommandInfo& info : CommandTable()) {
        // Inserting an id that is already present gives false, and the failure names that id.
        QVERIFY2(ids.insert(info.id).second, qPrintable(QString::number(info.id)));
        // Text and prompt must each hold at least one character.
        QVERIFY(*info.text);
        QVERIFY(*info.prompt);
        // FindCommand must return the table entry itself, compared by address, not a copy.
        QCOMPARE(FindCommand(info.id), &info);
    }
    QVERIFY(!FindCommand(12345));
    // Menu texts are kept exactly, including a trailing space and the tab before the shortcut
    // text.
    QCOMPARE(QString(FindCommand(ID_ALPHA_TOGGLE_PALETTE)->text), QString("Toggle Alpha Palette "));
    QCOMPARE(QString(FindCommand(ID_EDIT_UNDO)->text), QString("&Undo\tCtrl+Z"));
    QCOMPARE(QString(FindCommand(ID_VIEW_NORMAL)->text), QString("Normal Viewing (1:1)\t/"));
}

void CommandsTest::acceleratorsReachTheirCommands_data()
{
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<int>("id");
    const std::pair<QKeySequence, int> keys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_C), ID_EDIT_COPY},
        {QKeySequence(Qt::CTRL | Qt::Key_Insert), ID_EDIT_COPY},
        {QKeySequence(Qt::CTRL | Qt::Key_D), ID_WINDOW_DUPLICATE},
        {QKeySequence(Qt::CTRL | Qt::Key_N), ID_FILE_NEW},
        {QKeySequence(Qt::CTRL | Qt::Key_O), ID_FILE_OPEN},
        {QKeySequence(Qt::CTRL | Qt::Key_P), ID_FILE_PRINT},
        {QKeySequence(Qt::CTRL | Qt::Key_S), ID_FILE_SAVE},
        {QKeySequence(Qt::CTRL | Qt::Key_V), ID_EDIT_PASTE},
        {QKeySequence(Qt::SHIFT | Qt::Key_Insert), ID_EDIT_PASTE},
        {QKeySequence(Qt::CTRL | Qt::Key_X), ID_EDIT_CUT},
        {QKeySequence(Qt::SHIFT | Qt::Key_Delete), ID_EDIT_CUT},
        {QKeySequence(Qt::CTRL | Qt::Key_Z), ID_EDIT_UNDO},
        {QKeySequence(Qt::ALT | Qt::Key_Backspace), ID_EDIT_UNDO},
        {QKeySequence(Qt::CTRL | Qt::Key_Y), ID_EDIT_REDO},
        {QKeySequence(Qt::Key_Plus), ID_VIEW_ZOOM_IN},
        {QKeySequence(Qt::Key_Equal), ID_VIEW_ZOOM_IN},
        {QKeySequence(Qt::Key_Minus), ID_VIEW_ZOOM_OUT},
        {QKeySequence(Qt::Key_Slash), ID_VIEW_NORMAL},
        {QKeySequence(Qt::KeypadModifier | Qt::Key_Plus), ID_VIEW_ZOOM_IN},
        {QKeySequence(Qt::KeypadModifier | Qt::Key_Minus), ID_VIEW_ZOOM_OUT},
        {QKeySequence(Qt::KeypadModifier | Qt::Key_Slash), ID_VIEW_NORMAL},
        {QKeySequence(Qt::Key_F6), ID_NEXT_PANE},
        {QKeySequence(Qt::SHIFT | Qt::Key_F6), ID_PREV_PANE},
        // Browsing the folder: plain keys, each bound once (Alt+Backspace stays Undo's).
        {QKeySequence(Qt::Key_PageDown), ID_FILE_NEXT_IMAGE},
        {QKeySequence(Qt::Key_Space), ID_FILE_NEXT_IMAGE},
        {QKeySequence(Qt::Key_PageUp), ID_FILE_PREV_IMAGE},
        {QKeySequence(Qt::Key_Backspace), ID_FILE_PREV_IMAGE},
        {QKeySequence(Qt::Key_F11), ID_VIEW_FULLSCREEN},
        {QKeySequence(Qt::Key_F), ID_VIEW_FIT_WINDOW},
        {QKeySequence(Qt::CTRL | Qt::Key_0), ID_VIEW_FIT_WINDOW},
    };
    // Each row is named after the key's text and carries the id the key must reach.
    for (const auto& [key, id] : keys) QTest::newRow(qPrintable(key.toString())) << key << id;
}

void CommandsTest::acceleratorsReachTheirCommands()
{
    QFETCH(QKeySequence, key);
    QFETCH(int, id);
    int found = 0;
    // Each command's shortcuts field is split at ';' and parsed as portable text.
    for (const CommandInfo& info : CommandTable())
        for (const QString& text : QString(info.shortcuts).split(';', Qt::SkipEmptyParts))
            if (QKeySequence::fromString(text, QKeySequence::PortableText) == key) found = found ? -1 : info.id;
    QCOMPARE(found, id);
}

// Menu 129 holds every command except those reached only by the tool bar or a key.
void CommandsTest::documentMenuOffersEveryCommand()
{
    std::set<int> ids;
    std::set<std::string> popups;
    CollectIds(DocumentMenu(), ids, popups);
    for (const CommandInfo& info : CommandTable()) {
        // These four ids must be missing from the menu, and every other command must be in it.
        const bool keyOnly = info.id == ID_FILE_NEW || info.id == ID_FILE_PRINT_DIRECT || info.id == ID_NEXT_PANE ||
                             info.id == ID_PREV_PANE;
        QVERIFY2(ids.count(info.id) == !keyOnly, info.text);
    }
    // Popup titles are compared exactly, trailing space included.
    for (const char* popup : {"Alpha Channel", "Histogram", "Linear", "Non Linear", "CircleTransform ", "Split"})
        QVERIFY2(popups.count(popup), popup);

    std::set<int> noDocument;
    // The popups set is reused here, and only the ids of the menu shown without a document are
    // checked against the table.
    CollectIds(NoDocumentMenu(), noDocument, popups);
    for (int id : noDocument) QVERIFY(FindCommand(id));
    QVERIFY(noDocument.count(ID_FILE_OPEN) && !noDocument.count(ID_IMAGE_MIRROR));
    // The view's context menu must start with the entry titled "Corvane".
    QCOMPARE(std::string(ViewContextMenu().front().title), std::string("Corvane"));
}

void CommandsTest::promptsAndToolTips()
{
    const CommandInfo& select = *FindCommand(ID_TOOL_SELECT);
    // The select tool's prompt and tool tip are different strings, while the bathroom filter gives
    // the same string for both.
    QCOMPARE(CommandPrompt(select),
             std::string_view("Left = Free Hand /  Left+Shift = Rect --> Right = Rotate / Right+CTRL = Move"));
    QCOMPARE(CommandToolTip(select), std::string_view("Select"));
    QCOMPARE(CommandPrompt(*FindCommand(ID_FILTER_BATHROOM)), std::string_view("bathroom"));
    QCOMPARE(CommandToolTip(*FindCommand(ID_FILTER_BATHROOM)), std::string_view("bathroom"));
}

void CommandsTest::routingTakesTheFirstLevelThatHandles()
{
    Routed routed;
    // An update rule that always enables is needed for the application-level handlers set below.
    const auto always = [](const CommandContext&, CommandState& state) { state.enabled = true; };
    // Execute returns true only when a handler ran.
    routed.router.SetHandler(ID_FILE_OPEN, CommandLevel::Application, [&](const CommandContext&) { routed.ran = 1; }, always);
    QVERIFY(routed.router.Execute(ID_FILE_OPEN, routed.Context()));
    QCOMPARE(routed.ran, 1);

    // A hook at the document's level comes before the document's own handling.
    routed.doc.image = std::make_unique<LmImage>(2, 2, 24);
    routed.router.SetHandler(ID_IMAGE_MIRROR, CommandLevel::Document, [&](const CommandContext&) { routed.ran = 2; });
    QVERIFY(routed.router.Execute(ID_IMAGE_MIRROR, routed.Context()));
    QCOMPARE(routed.ran, 2);
    QVERIFY(!routed.doc.IsBusy());

    // Without a document the document level is skipped and the application's handler runs.
    routed.router.SetHandler(ID_WINDOW_CLOSE_ALL, CommandLevel::Application, [&](const CommandContext&) { routed.ran = 3; },
                             always);
    // Without a document the context holds a null document, and the application handler still
    // runs.
    QVERIFY(routed.router.Execute(ID_WINDOW_CLOSE_ALL, routed.Context(false)));
    QCOMPARE(routed.ran, 3);
}

void CommandsTest::disabledCommandsAreIgnored()
{
    Routed routed;
    // The update rule disables the command, so Execute returns false and the handler's counter
    // stays 0.
    routed.router.SetHandler(
        ID_VIEW_ZOOM_IN, CommandLevel::Document, [&](const CommandContext&) { routed.ran = 1; },
        [](const CommandContext&, CommandState& state) { state.enabled = false; });
    QVERIFY(!routed.router.Execute(ID_VIEW_ZOOM_IN, routed.Context()));
    QCOMPARE(routed.ran, 0);
    // The document's own job command is refused while it has no image.
    QVERIFY(!routed.router.Execute(ID_IMAGE_MIRROR, routed.Context()));
    QVERIFY(!routed.doc.IsBusy());
}

void CommandsTest::unhandledCommandsAreDisabled()
{
    Routed routed;
    // Even with an image present, none of these ids gets a handler here. The last id, 12345, is
    // not in the table at all.
    routed.doc.image = std::make_unique<LmImage>(2, 2, 24);
    for (int id : {int(ID_FILTER_GAMMA), int(ID_EDIT_CUT), int(ID_FILE_SAVE), int(ID_EDIT_PASTE), 12345}) {
        QVERIFY2(!routed.router.Evaluate(id, routed.Context()).enabled, qPrintable(QString::number(id)));
        QVERIFY(!routed.router.Execute(id, routed.Context()));
    }
}

void CommandsTest::documentRulesDecideWithoutAnUpdate()
{
    Routed routed;
    int cropped = 0;
    // No update rule is given, so the enable state comes from the document's own rule. The command
    // stays disabled without an image, stays disabled without a selection, and runs once a
    // rectangle is selected.
    routed.router.SetHandler(ID_IMAGE_CROP, CommandLevel::Document, [&](const CommandContext&) { cropped++; });
    QVERIFY(!routed.router.Evaluate(ID_IMAGE_CROP, routed.Context()).enabled);  // no image
    routed.doc.image = std::make_unique<LmImage>(10, 10, 24);
    QVERIFY(!routed.router.Evaluate(ID_IMAGE_CROP, routed.Context()).enabled);  // no selection
    routed.doc.image->SelectionAddRect(RECT{1, 8, 5, 2});
    QVERIFY(routed.router.Execute(ID_IMAGE_CROP, routed.Context()));
    QCOMPARE(cropped, 1);
}

void CommandsTest::toolsAreCheckedForTheActiveTool()
{
    Routed routed;
    // No handler is set, so the document's own tool handling makes tool 4 active.
    QVERIFY(routed.router.Execute(ID_TOOL_TRACKER, routed.Context()));
    QCOMPARE(routed.doc.activeTool, 4);
    // Only the active tool's command is checked, while the other tools stay enabled but unchecked.
    const CommandState tracker = routed.router.Evaluate(ID_TOOL_TRACKER, routed.Context());
    QVERIFY(tracker.enabled && tracker.checked);
    const CommandState move = routed.router.Evaluate(ID_TOOL_MOVE, routed.Context());
    QVERIFY(move.enabled && !move.checked);
}

QTEST_GUILESS_MAIN(CommandsTest)
#include "commands_test.moc"
