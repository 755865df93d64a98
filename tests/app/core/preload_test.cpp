// The background decoder of the files the program opens: a decode per file with an extension,
// its end seen without waiting and told to a callback, its image taken once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>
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

// The program opens a file as soon as it hears of the end of its decode: by then the image is
// ready to be taken, and each decode is told once, with its own path.
TEST(Preload, TellsTheEndOfEachDecodeWhenItsImageIsReady)
{
    const std::vector<std::string> paths = {kFixtures + "/bmp/rgb24.bmp", kFixtures + "/damaged/png_truncated.png"};
    std::mutex mutex;
    std::vector<std::string> told;
    std::promise<void> bothTold;
    ImagePreloader preloader;
    preloader.SetOnDecoded([&](const std::string& path) {
        const std::lock_guard<std::mutex> lock(mutex);
        told.push_back(path);
        if (told.size() == 2) bothTold.set_value();
    });
    preloader.Start(paths);
    bothTold.get_future().wait();
    std::sort(told.begin(), told.end());
    EXPECT_EQ(told, (std::vector<std::string>{paths[0], paths[1]}));
    for (const std::string& path : paths) EXPECT_TRUE(preloader.IsDecoded(path)) << path;
}

// The program starts its decodes before it has a window and hands them to its application
// object, which listens from then on.
TEST(Preload, DecodesGoOnInThePreloaderTheyAreMovedTo)
{
    const std::string path = kFixtures + "/bmp/rgb24.bmp";
    ImagePreloader early;
    ASSERT_TRUE(early.Start(path));
    ImagePreloader adopted;
    adopted = std::move(early);
    adopted.SetOnDecoded([](const std::string&) {});
    EXPECT_TRUE(adopted.Start(path));  // running already: not started twice
    float seconds = -1;
    const std::unique_ptr<LmImage> image = adopted.Take(path, seconds);
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->IsValid());
    EXPECT_GE(seconds, 0.0f);
}
