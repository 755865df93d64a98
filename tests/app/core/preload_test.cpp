// The background decoder of the files the program opens: a decode per file with an extension,
// its end seen without waiting, its image taken once.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "app/core/preload.h"

namespace {

const std::string kFixtures = LUMORA_FIXTURES;

// Waits for the decode to end; the test's time limit stops a decode that never does.
void WaitUntilDecoded(const ImagePreloader& preloader, const std::string& path)
{
    while (!preloader.IsDecoded(path)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

}  // namespace

TEST(Preload, DecodesOnItsOwnAndHandsTheImageOverOnce)
{
    const std::string path = kFixtures + "/bmp/rgb24.bmp";
    ImagePreloader preloader;
    EXPECT_FALSE(preloader.IsDecoded(path));  // not started
    ASSERT_TRUE(preloader.Start(path));
    EXPECT_TRUE(preloader.Start(path));  // started once, running already
    WaitUntilDecoded(preloader, path);

    float seconds = -1;
    const std::unique_ptr<LmImage> image = preloader.Take(path, seconds);
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->IsValid());
    EXPECT_GE(seconds, 0.0f);
    EXPECT_FALSE(preloader.IsDecoded(path));
    EXPECT_FALSE(preloader.Take(path, seconds));
}

TEST(Preload, AFailedDecodeKeepsItsReason)
{
    const std::string path = kFixtures + "/damaged/png_truncated.png";
    ImagePreloader preloader;
    preloader.Start(std::vector<std::string>{path});
    WaitUntilDecoded(preloader, path);
    float seconds = 0;
    const std::unique_ptr<LmImage> image = preloader.Take(path, seconds);
    ASSERT_TRUE(image);
    EXPECT_FALSE(image->IsValid());
    EXPECT_STRNE(image->GetLastError(), "");
}

TEST(Preload, FilesWithoutAnExtensionAreLeftAlone)
{
    ImagePreloader preloader;
    EXPECT_FALSE(preloader.Start(kFixtures + "/README"));
    EXPECT_FALSE(preloader.IsDecoded(kFixtures + "/README"));
    float seconds = 0;
    EXPECT_FALSE(preloader.Take(kFixtures + "/README", seconds));
}
