// The command listing of lumora --list-commands: menu paths from the menu layouts, texts without
// their marks, shortcuts, and every command of the table once.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/core/commandlisting.h"
#include "app/core/jobs.h"

TEST(CommandListing, MenuPathsFollowTheMenus)
{
    const std::pair<int, const char*> cases[] = {
        {ID_ALPHA_REMOVE, "Image > Alpha Channel > Remove"},
        {ID_FILTER_BATHROOM, "Filters > CircleTransform > Bathroom"},
        {ID_FILE_OPEN, "File > Open..."},
        {ID_SPLIT_CMYK, "Filters > Split > Split to CMYK"},
        {ID_FILTER_JPEG_COMPRESSION, "Filters > JPEG compression ..."},
        {ID_NEXT_PANE, ""},  // a key alone
    };
    for (const auto& [id, path] : cases) EXPECT_EQ(MenuPath(id), path) << id;
}

TEST(CommandListing, LinesCarryIdTextShortcutsAndState)
{
    EXPECT_EQ(CommandListHeading(), "ID\tMENU\tTEXT\tSHORTCUT\tENABLED");
    EXPECT_EQ(CommandListLine(*FindCommand(ID_EDIT_UNDO), false), "57643\tEdit > Undo\tUndo\tCtrl+Z, Alt+Backspace\tno");
    EXPECT_EQ(CommandListLine(*FindCommand(ID_IMAGE_RESIZE), true), "32794\tImage > Resize...\tResize...\t\tyes");
    std::set<int> ids;
    for (const CommandInfo& info : CommandTable()) EXPECT_TRUE(ids.insert(info.id).second) << info.id;
}

// Each image command of the menus that runs as a job binds through the operation table.
TEST(CommandListing, JobCommandsResolveThroughTheOperationTable)
{
    int jobs = 0;
    for (const CommandInfo& info : CommandTable()) {
        if (!IsJobCommand(info.id)) continue;
        jobs++;
        lm::OperationCall call;
        std::string reason;
        const JobArguments args = info.id == ID_IMAGE_RESIZE   ? JobArguments{10, 10, 2, 0, 0}
                                  : info.id == ID_IMAGE_DECREASE_BPP ? JobArguments{4, 1, 0, 16, 0}
                                  : info.id == ID_IMAGE_INCREASE_BPP ? JobArguments{24, 0, 0, 0, 0}
                                  : info.id == ID_FILTER_GAMMA       ? JobArguments{1230, 0, 0, 0, 0}
                                                                     : JobArguments{};
        EXPECT_TRUE(BindJob(info.id, args, call, reason)) << info.id << ": " << reason;
        EXPECT_FALSE(MenuPath(info.id).empty()) << info.id;
    }
    EXPECT_EQ(jobs, 45);
}
