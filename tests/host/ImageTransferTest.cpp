#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdio>

#include "ImageTransfer.h"
#include "ProgressBar.h"
#include "support/SimulatedWindows.h"

namespace {

using namespace support;
using tool::downloadImageFile;
using tool::uploadImageFile;

// 4096 pages of two units.
constexpr std::size_t kSectors = 8192;

class ImageTransfer : public testing::Test {
protected:
    ~ImageTransfer() override { EXPECT_TRUE(windows.allReleased()); }

    bool download(int block = 264) {
        return downloadImageFile("E", file.path(), false, block, false);
    }
    bool upload(int block = 264) { return uploadImageFile("E", file.path(), false, block, false); }

    SimulatedWindows windows;
    SimulatedDrive& drive = windows.attachMeter('E', kSectors);
    TemporaryFile file{randomBytes(kSectors * 264, 1)};
};

TEST_F(ImageTransfer, CopiesUnitsOrWholeSectorsByBlockOrByPage) {
    std::uint32_t seed = 0;
    for (const int block : {264, 512}) {
        for (const bool pageMode : {false, true}) {
            SCOPED_TRACE(testing::Message() << block << ' ' << pageMode);
            const ByteVector image = randomBytes(kSectors * block, ++seed);
            file.write(image);
            drive.counts = {};
            ASSERT_TRUE(downloadImageFile("E", file.path(), false, block, pageMode));
            EXPECT_TRUE((block == 264 ? drive.memory() : drive.sectors()) == image);

            const TemporaryFile copy;
            ASSERT_TRUE(uploadImageFile("E", copy.path(), false, block, pageMode));
            EXPECT_TRUE(copy.read() == image);
            EXPECT_EQ(drive.counts.writes, pageMode ? 4096 : 8192);
            EXPECT_EQ(drive.counts.reads, drive.counts.writes);
        }
    }
}

TEST_F(ImageTransfer, WritesNothingFromAFileThatCannotFillTheMemory) {
    EXPECT_FALSE(download(512));
    EXPECT_FALSE(download(0));
    file.write(ByteVector(kSectors * 264 - 1));
    EXPECT_FALSE(download());
    EXPECT_FALSE(downloadImageFile("E", file.path() + ".none", false, 264, false));
    EXPECT_EQ(drive.counts.writes, 0);
}

TEST_F(ImageTransfer, ADriveThatDoesNotOpenLeavesTheFileAlone) {
    const ByteVector before = file.read();
    drive.pluggedIn = false;
    EXPECT_FALSE(download());
    EXPECT_FALSE(upload());
    EXPECT_TRUE(file.read() == before);
}

TEST_F(ImageTransfer, StopsAtTheFirstPieceThatFails) {
    drive.faults.badTransfer = {.goodTransfersBefore = 100};
    EXPECT_FALSE(download());
    EXPECT_EQ(drive.counts.writes, 101);

    drive.faults.badTransfer = {.goodTransfersBefore = 100};
    EXPECT_FALSE(upload());
    EXPECT_EQ(file.read().size(), 100 * 264);
}

TEST_F(ImageTransfer, AnUploadFailsWithItsFile) {
    EXPECT_FALSE(uploadImageFile("E", file.path() + "/none", false, 264, false));
    EXPECT_FALSE(uploadImageFile("E", "/dev/full", false, 264, false));
    EXPECT_LT(drive.counts.reads, kSectors);

    // Only the last byte does not fit, which shows when the file is closed.
    rlimit usual{};
    getrlimit(RLIMIT_FSIZE, &usual);
    const rlimit tight{kSectors * 264 - 1, usual.rlim_max};
    std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &tight);
    const bool uploaded = upload();
    setrlimit(RLIMIT_FSIZE, &usual);
    EXPECT_FALSE(uploaded);
}

TEST_F(ImageTransfer, AVerboseTransferShowsItsProgressAndAFiniteSpeed) {
    const std::string bar = '[' + std::string(27, '.') + "100%" + std::string(28, '.') + "]\n";
    const auto expectScreen = [&](const std::string& heading, auto transfer) {
        windows.console.emplace();
        const bool done = transfer("E", file.path(), true, 264, true);
        const std::string screen = windows.console->screen();
        windows.console.reset();

        EXPECT_TRUE(done);
        const int seconds =
            std::stoi(screen.substr(screen.find_first_of("0123456789", screen.find("Done"))));
        char speed[32];
        std::snprintf(speed, sizeof speed, "%.1f", 2162.688 / std::max(seconds, 1));
        EXPECT_EQ(screen, heading + rawDiskGreeting() + "Device geometry 4096 528 2\n" + bar +
                              "\nDone in time " + std::to_string(seconds) + " s, at " + speed +
                              " kBps\n");
    };
    expectScreen("File " + file.path() + " to device E\n", downloadImageFile);
    expectScreen("Device E to file " + file.path() + '\n', uploadImageFile);
}

TEST(ProgressBar, GrowsInPlaceAndNeedsAConsole) {
    SimulatedWindows windows;
    EXPECT_EQ(outputOf([] { tool::drawProgressBar(0); }), "");

    windows.console.emplace();
    for (int step = 0; step <= 10; ++step) tool::drawProgressBar(step);
    const std::string screen = windows.console->screen();
    windows.console.reset();
    EXPECT_EQ(screen, "[..........                 16%                             ]");
}

}  // namespace
