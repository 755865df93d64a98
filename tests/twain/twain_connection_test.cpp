// The connection's state machine against a scripted source manager: the triplets it sends and
// their order for each operation, the transfer loop, the transfer-count fallback, failures of
// every step, and closing while a source is open.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "acquisition/twain_connection.h"
#include "acquisition/twain_window.h"
#include "fake_manager.h"
#include "lmimage.h"

namespace {

using Calls = std::vector<std::string>;

// Test double for the connection: it records the blue of each delivered image's first pixel and
// answers the should-transfer question with a value the test sets.
class RecordingConnection : public TwainConnection {
public:
    // Disconnects while the fake manager library is still loaded, so the closing calls still reach
    // the script.
    ~RecordingConnection() override { DisconnectManager(); }

    std::vector<int> blues;  // the first pixel's blue of every image delivered
    // From the tests' use: 0 transfers the image, 1 skips it (ENDXFER without a transfer), 2
    // cancels all pending transfers (RESET).
    int answer = 0;          // what should-transfer answers

protected:
    int ShouldTransfer(const TW_IMAGEINFO&) override { return answer; }
    // The fake's images are two pixels wide, and the DIB handle must decode into an image whose
    // first pixel carries a per-image blue.
    void DeliverImage(HANDLE dib, const TW_IMAGEINFO& info) override
    {
        EXPECT_EQ(info.ImageWidth, 2);
        LmImage image;
        ASSERT_TRUE(image.CreateFromHANDLE(dib));
        blues.push_back(image.GetPixelColor(0, 0).rgbBlue);
    }
};

// Each test gets a freshly reset script and a connection that is pointed at the fake manager
// through the environment variable.
class TwainConnectionTest : public testing::Test {
protected:
    void SetUp() override
    {
        setenv("LUMORA_TWAIN_DSM", FAKE_MANAGER, 1);
        // The test loads the same fake library itself to reach its script through
        // FakeManagerScriptOf, then resets it so no answers or calls carry over between tests.
        m_module = dlopen(FAKE_MANAGER, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_module, nullptr) << dlerror();
        script = reinterpret_cast<FakeManagerScript* (*)()>(dlsym(m_module, "FakeManagerScriptOf"))();
        *script = FakeManagerScript{};
    }
    void TearDown() override
    {
        // The disconnect must come before dlclose: closing the manager still calls into the fake,
        // and its script lives in that library.
        connection.DisconnectManager();
        dlclose(m_module);
        unsetenv("LUMORA_TWAIN_DSM");
    }

    // Connects and forgets the calls made so far.
    void Connect()
    {
        ASSERT_TRUE(connection.ConnectManager(&window));
        // Later expectations then list only the calls made by the operation under test.
        script->calls.clear();
    }

    // Feeds events until the source closes or has nothing more to say.
    void Pump()
    {
        // Stops once the source is disabled or an event is not the source's (HandleWindowMessage
        // returns false), so a source that never closes cannot loop forever.
        while (connection.SourceEnabled() && connection.HandleWindowMessage(nullptr)) {
        }
    }

    TwainWindow window;
    RecordingConnection connection;
    FakeManagerScript* script = nullptr;

private:
    void* m_module = nullptr;
};

// One image: its description, the native transfer (XFERDONE is not success: the status follows), its end.
const Calls kImage = {"IMAGEINFO/GET", "IMAGENATIVEXFER/GET", "STATUS/GET", "PENDINGXFERS/ENDXFER"};
// The source's close request: the event is processed, then the connection disables the user
// interface and closes the source, in that order.
const Calls kCloseRequest = {"EVENT/PROCESSEVENT", "USERINTERFACE/DISABLEDS", "IDENTITY/CLOSEDS"};

Calls Join(std::initializer_list<Calls> parts)
{
    Calls all;
    for (const Calls& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A second ConnectManager succeeds without sending another OPENDSM, and the identity the
// application presents is fully filled in.
TEST_F(TwainConnectionTest, ConnectsOnceWithItsIdentity)
{
    ASSERT_TRUE(connection.ConnectManager(&window));
    EXPECT_TRUE(connection.ConnectManager(&window));
    EXPECT_EQ(script->calls, (Calls{"PARENT/OPENDSM"}));
    EXPECT_TRUE(connection.ManagerOpen());
    const TW_IDENTITY& app = connection.ApplicationIdentity();
    EXPECT_EQ(app.Version.MajorNum, 3);
    EXPECT_EQ(app.Version.MinorNum, 5);
    EXPECT_EQ(app.Version.Language, TWLG_USA);
    EXPECT_EQ(app.Version.Country, TWCY_USA);
    EXPECT_STREQ(app.Version.Info, "3.5");
    EXPECT_EQ(app.ProtocolMajor, 1);
    EXPECT_EQ(app.ProtocolMinor, 8);
    EXPECT_EQ(app.SupportedGroups, DG_CONTROL | DG_IMAGE);
    EXPECT_STREQ(app.Manufacturer, "Velmor");
    EXPECT_STREQ(app.ProductFamily, "Generic");
    EXPECT_STREQ(app.ProductName, "Zivid Odud");
}

// A null window, a pointer that is not a window, a library path that does not exist and a library
// that is not a manager are all refused before any triplet reaches the script.
TEST_F(TwainConnectionTest, RefusesWhatIsNotAManagerOrNotAWindow)
{
    EXPECT_FALSE(connection.ConnectManager(nullptr));
    int notAWindow = 0;
    EXPECT_FALSE(connection.ConnectManager(&notAWindow));
    for (const char* library : {"/nonexistent/liblumora_twain_dsm.so", "libm.so.6"}) {
        setenv("LUMORA_TWAIN_DSM", library, 1);
        EXPECT_FALSE(connection.ConnectManager(&window)) << library;
        EXPECT_FALSE(connection.IsConnected()) << library;
    }
    EXPECT_TRUE(script->calls.empty());
    // Without a manager every call fails and the commands do nothing.
    EXPECT_FALSE(connection.ChooseSource());
    EXPECT_FALSE(connection.StartAcquisition());
    // The last return code reads as a failure even though no triplet was sent.
    EXPECT_EQ(connection.ReturnCode(), TWRC_FAILURE);
}

// With no source selected yet, the default is fetched first and shown to the user; a cancel reads
// the status and leaves the default's identity in place without marking it selected.
TEST_F(TwainConnectionTest, SelectSourcePreselectsTheDefaultAndKeepsItOnCancel)
{
    Connect();
    script->userSelect = TWRC_CANCEL;
    EXPECT_FALSE(connection.ChooseSource());
    EXPECT_EQ(script->calls, (Calls{"IDENTITY/GETDEFAULT", "IDENTITY/USERSELECT", "STATUS/GET"}));
    EXPECT_STREQ(connection.SourceIdentity().ProductName, "Default");
    EXPECT_FALSE(connection.SourceSelected());

    script->calls.clear();
    script->userSelect = TWRC_SUCCESS;
    EXPECT_TRUE(connection.ChooseSource());
    EXPECT_STREQ(connection.SourceIdentity().ProductName, "Chosen");
    // Once a source is selected the default is not asked again, and a cancelled choice keeps it.
    script->calls.clear();
    script->userSelect = TWRC_CANCEL;
    EXPECT_TRUE(connection.ChooseSource());
    // GETDEFAULT is missing here because a source is already selected.
    EXPECT_EQ(script->calls, (Calls{"IDENTITY/USERSELECT", "STATUS/GET"}));
    EXPECT_STREQ(connection.SourceIdentity().ProductName, "Chosen");
    script->calls.clear();
    ASSERT_TRUE(connection.OpenDataSource());
    // Opening uses the identity already chosen, so OPENDS is the only call.
    EXPECT_EQ(script->calls, (Calls{"IDENTITY/OPENDS"}));
}

TEST_F(TwainConnectionTest, AcquireOpensTheDefaultAndDeliversThreeImages)
{
    Connect();
    script->images = 3;
    // A count of -1 asks for any number of transfers; stored as a 16-bit integer it reads 0xFFFF,
    // which is what the source receives.
    ASSERT_TRUE(connection.StartAcquisition(-1));
    EXPECT_EQ(script->calls,
              (Calls{"IDENTITY/GETDEFAULT", "IDENTITY/OPENDS", "CAPABILITY/SET", "USERINTERFACE/ENABLEDS"}));
    EXPECT_EQ(script->countsSet, (std::vector<std::pair<TW_UINT16, TW_UINT16>>{{TWTY_INT16, 0xFFFF}}));
    EXPECT_TRUE(connection.SourceEnabled());
    EXPECT_EQ(connection.TransferCount(), -1);
    script->calls.clear();
    Pump();
    // Three images are transferred within the first event, then a further event brings the close
    // request.
    EXPECT_EQ(script->calls, Join({{"EVENT/PROCESSEVENT"}, kImage, kImage, kImage, kCloseRequest}));
    EXPECT_EQ(connection.blues, (std::vector<int>{10, 20, 30}));
    EXPECT_FALSE(connection.SourceOpen());
    EXPECT_FALSE(connection.SourceEnabled());
    // After the source closes, its identity stays with the connection.
    EXPECT_STREQ(connection.SourceIdentity().ProductName, "Default");
}

// When setting the count as INT16 fails, the connection reads the status and the source's own
// count (4), then sets 4 back as UINT16, and keeps 4 as its transfer count.
TEST_F(TwainConnectionTest, ASourceThatRefusesTheCountGetsItsOwnBack)
{
    Connect();
    script->countNeedsUnsigned = true;
    script->ownCount = 4;
    ASSERT_TRUE(connection.StartAcquisition(-1));
    EXPECT_EQ(script->calls,
              (Calls{"IDENTITY/GETDEFAULT", "IDENTITY/OPENDS", "CAPABILITY/SET", "STATUS/GET", "CAPABILITY/GET",
                     "CAPABILITY/SET", "USERINTERFACE/ENABLEDS"}));
    EXPECT_EQ(script->countsSet, (std::vector<std::pair<TW_UINT16, TW_UINT16>>{{TWTY_INT16, 0xFFFF}, {TWTY_UINT16, 4}}));
    EXPECT_EQ(connection.TransferCount(), 4);
}

// A source that reports a modeless interface is recorded as such, while a failed ENABLEDS reports
// modal and leaves the source open.
TEST_F(TwainConnectionTest, ModalAnswerIsKeptAndAFailedEnableIsModal)
{
    Connect();
    script->modal = TW_FALSE;
    ASSERT_TRUE(connection.StartAcquisition());
    EXPECT_FALSE(connection.ModalInterface());
    Pump();
    script->failing = "USERINTERFACE/ENABLEDS";
    EXPECT_FALSE(connection.StartAcquisition());
    EXPECT_FALSE(connection.SourceEnabled());
    EXPECT_TRUE(connection.ModalInterface());
    EXPECT_TRUE(connection.SourceOpen());
}

// A source that fails one step: what the connection sends afterwards, whether an image arrives.
struct FailingStep {
    const char* step;
    TW_UINT16 code;
    Calls after;  // the calls from the first event on
    int images;
    // Defaults to true, so only a case that leaves the source open needs to say so.
    bool closed = true;  // whether the source ended closed
};

// Test names show the case, not its bytes.
void PrintTo(const FailingStep& c, std::ostream* out) { *out << c.step; }

// Runs the same acquisition with one step of the fake made to fail, once per parameter.
class TwainFailingStepTest : public TwainConnectionTest, public testing::WithParamInterface<FailingStep> {};

TEST_P(TwainFailingStepTest, LeavesCodesAndEndsTheTransfers)
{
    const FailingStep& step = GetParam();
    Connect();
    script->failing = step.step;
    script->failCode = step.code;
    script->failCondition = TWCC_OPERATIONERROR;
    connection.StartAcquisition();
    // A step that fails before the source is enabled must leave the source's condition code
    // readable, and no event follows.
    if (!connection.SourceEnabled()) {
        EXPECT_EQ(connection.ConditionCode(), TWCC_OPERATIONERROR);
        return;
    }
    script->calls.clear();
    Pump();
    EXPECT_EQ(script->calls, step.after);
    EXPECT_EQ(static_cast<int>(connection.blues.size()), step.images);
    EXPECT_EQ(connection.SourceOpen(), !step.closed);
}

// After a failed IMAGEINFO or transfer, the pending transfers are reset, while a cancelled
// transfer ends normally with ENDXFER; a failed ENDXFER is followed by a status read and no close
// request, so one image is kept and the source stays open.
INSTANTIATE_TEST_SUITE_P(
    Steps, TwainFailingStepTest,
    testing::Values(
        FailingStep{"IDENTITY/OPENDS", TWRC_FAILURE, {}, 0},
        FailingStep{"USERINTERFACE/ENABLEDS", TWRC_FAILURE, {}, 0},
        FailingStep{"IMAGEINFO/GET", TWRC_FAILURE,
                    Join({{"EVENT/PROCESSEVENT", "IMAGEINFO/GET", "STATUS/GET", "PENDINGXFERS/RESET"}, kCloseRequest}),
                    0},
        FailingStep{"IMAGENATIVEXFER/GET", TWRC_FAILURE,
                    Join({{"EVENT/PROCESSEVENT", "IMAGEINFO/GET", "IMAGENATIVEXFER/GET", "STATUS/GET",
                           "PENDINGXFERS/RESET"},
                          kCloseRequest}),
                    0},
        FailingStep{"IMAGENATIVEXFER/GET", TWRC_CANCEL,
                    Join({{"EVENT/PROCESSEVENT", "IMAGEINFO/GET", "IMAGENATIVEXFER/GET", "STATUS/GET",
                           "PENDINGXFERS/ENDXFER"},
                          kCloseRequest}),
                    0},
        FailingStep{"PENDINGXFERS/ENDXFER", TWRC_FAILURE,
                    {"EVENT/PROCESSEVENT", "IMAGEINFO/GET", "IMAGENATIVEXFER/GET", "STATUS/GET", "PENDINGXFERS/ENDXFER", "STATUS/GET",
                     "EVENT/PROCESSEVENT"},
                    1, false}),
    [](const testing::TestParamInfo<FailingStep>& info) {
        // IMAGENATIVEXFER/GET appears twice, so the cancel case gets a suffix to keep the names
        // distinct, and the slash, which a test name cannot hold, becomes an underscore.
        std::string name = std::string(info.param.step) + (info.param.code == TWRC_CANCEL ? "Cancel" : "");
        for (char& c : name)
            if (c == '/') c = '_';
        return name;
    });

// Skipped images get ENDXFER without IMAGENATIVEXFER; cancelling on the first image resets the
// rest, so no image reaches DeliverImage in either run.
TEST_F(TwainConnectionTest, SkippedAndCancelledImagesAreNotDelivered)
{
    Connect();
    script->images = 2;
    connection.answer = 1;  // skip each
    ASSERT_TRUE(connection.StartAcquisition());
    script->calls.clear();
    Pump();
    EXPECT_EQ(script->calls, Join({{"EVENT/PROCESSEVENT", "IMAGEINFO/GET", "PENDINGXFERS/ENDXFER", "IMAGEINFO/GET",
                                    "PENDINGXFERS/ENDXFER"},
                                   kCloseRequest}));
    connection.answer = 2;  // cancel all
    ASSERT_TRUE(connection.StartAcquisition());
    script->calls.clear();
    Pump();
    EXPECT_EQ(script->calls, Join({{"EVENT/PROCESSEVENT", "IMAGEINFO/GET", "PENDINGXFERS/RESET"}, kCloseRequest}));
    EXPECT_TRUE(connection.blues.empty());
}

TEST_F(TwainConnectionTest, ClosingWhileOpenDisablesAndClosesTheSourceFirst)
{
    Connect();
    ASSERT_TRUE(connection.StartAcquisition());
    script->calls.clear();
    connection.DisconnectManager();
    // With the source enabled, disconnecting first disables the interface and closes the source,
    // and only then closes the manager.
    EXPECT_EQ(script->calls, (Calls{"USERINTERFACE/DISABLEDS", "IDENTITY/CLOSEDS", "PARENT/CLOSEDSM"}));
    EXPECT_FALSE(connection.IsConnected());
    EXPECT_FALSE(connection.SourceOpen());
    // With no manager left, no event is claimed.
    EXPECT_FALSE(connection.HandleWindowMessage(nullptr));
}

TEST_F(TwainConnectionTest, EventsThatAreNotTheSourcesPassThrough)
{
    Connect();
    // With no source enabled, an event is not offered to the manager at all.
    EXPECT_FALSE(connection.HandleWindowMessage(nullptr));  // not enabled: nothing is sent
    EXPECT_TRUE(script->calls.empty());
    script->images = 0;  // the source asks to be closed at once
    ASSERT_TRUE(connection.StartAcquisition());
    // With no images, the first event is the close request; it is claimed and closes the source,
    // and the connection can start again afterwards.
    EXPECT_TRUE(connection.HandleWindowMessage(nullptr));
    EXPECT_FALSE(connection.SourceOpen());
    ASSERT_TRUE(connection.StartAcquisition());
    EXPECT_TRUE(connection.HandleWindowMessage(nullptr));
}

// When the manager has no default source, GETDEFAULT fails, the status is read, and the no-source
// condition is kept for the caller.
TEST_F(TwainConnectionTest, NoDefaultSourceLeavesItsCondition)
{
    Connect();
    script->hasDefault = false;
    EXPECT_FALSE(connection.StartAcquisition());
    EXPECT_EQ(connection.ConditionCode(), TWCC_NODS);
    EXPECT_EQ(script->calls, (Calls{"IDENTITY/GETDEFAULT", "STATUS/GET"}));
}

}  // namespace
