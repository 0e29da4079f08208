/*
 * Runs the command line tool in this process with simulated drives and compares its exit code and
 * all it prints. `run` builds the arguments, resets the library and the option parser, and
 * captures the output, so each call behaves like a new process. The tests cover the options, the
 * number of meters, texts at their full width and the device test.
 */
#include <getopt.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "FreshLibrary.h"
#include "FrontEnd.h"
#include "support/SimulatedWindows.h"

namespace {

using namespace support;

// The exit code, and what was printed.
using Outcome = std::pair<int, std::string>;

// The expected text lies next to this source file, whose path is fixed at compile time, so the
// sources must still be there when the test runs.
std::string helpText() {
    std::ifstream file(std::filesystem::path(__FILE__).replace_filename("tool-help.txt"));
    return {std::istreambuf_iterator<char>(file), {}};
}

Outcome run(const std::string& commandLine) {
    std::istringstream line("pellwick " + commandLine);
    // Words are split at white space, so an argument cannot contain any.
    std::vector<std::string> words(std::istream_iterator<std::string>(line), {});
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    // `argv` ends with a null pointer, as it does for a real `main`.
    argv.push_back(nullptr);

    const FreshLibrary library;
    // `getopt` keeps its position in a global; 0 makes the GNU version start afresh, without which
    // a second run would go on where the first one stopped.
    optind = 0;
    tool::ExitCode code{};
    const std::string printed =
        outputOf([&] { code = tool::runFrontEnd(std::ssize(words), argv.data()); });
    return {static_cast<int>(code), printed};
}

TEST(FrontEnd, AnswersEachCommandLineWithOneMeterAttached) {
    SimulatedWindows windows;
    const SimulatedDrive& first = windows.attachMeter('E', kSmallMeterSectors);
    windows.attachLun('F', first, 1);
    const std::string meter = "vn ACME\npn METER\nr  1.00\nsn SN-E\nd  EF\n";
    const std::string both = "Can't upload & download at same time!\n";
    const std::string block = "Invalid block size!\nExpected 264 or 512\n";
    // Options act from left to right. `-v -u a -d b` reports the upload before it fails, `--help`
    // ends the run before the bad `-V` is seen, and `-b 256` fails before `-h` is reached. A later
    // `--brief` silences the meter's data, but not the line already printed.
    const struct {
        const char* commandLine;
        Outcome outcome;
    } cases[] = {{"", {3, "Nothing to do!\n"}},
                 {"-p --page -b 264 -D 9", {3, "Nothing to do!\n"}},
                 {"-t --help -V", {0, helpText()}},
                 {"-d a -d b", {0, ""}},
                 {"-v -d a", {0, "Download dataflash file `a'\n" + meter}},
                 {"--verbose --upload a --disk 1 --block 512x",
                  {0, "Upload dataflash file `a'\nDisk 1\nBlock size 512x\n" + meter}},
                 {"-D 0 -v --download a --brief -b 264", {0, "Download dataflash file `a'\n"}},
                 {"-d a -u b", {1, both}},
                 {"-v -u a -d b", {1, "Upload dataflash file `a'\n" + both}},
                 {"-v -b 256 -h", {1, block}},
                 {"-t -D 2", {1, "Disk not available!\n"}},
                 {"-t -D -1", {1, "Disk not available!\n"}},
                 {"-t -V", {1, ""}},
                 {"-t --unknown", {1, ""}},
                 {"-t -d", {1, ""}}};
    for (const auto& c : cases) EXPECT_EQ(run(c.commandLine), c.outcome) << c.commandLine;
    // Neither download nor upload touches the drive: they only print.
    EXPECT_EQ(first.counts.reads + first.counts.writes, 0);
}

TEST(FrontEnd, InsistsOnExactlyOneMeterExceptForTheHelp) {
    SimulatedWindows windows;
    windows.attachStick('D');
    EXPECT_EQ(run(""), Outcome(1, "No meter found!\n"));
    EXPECT_EQ(run("-h"), Outcome(0, helpText()));
    windows.attachMeter('E', 1);
    windows.attachMeter('F', 1);
    EXPECT_EQ(run(""), Outcome(2, "Found more then one meter!\n"));
}

TEST(FrontEnd, PrintsFieldsThatFillTheirBuffersAndNothingMore) {
    SimulatedWindows windows;
    SimulatedDrive& first = windows.attachMeter('E', 1);
    // Each field is one character longer than its buffer: 9 for 8, 17 for 16, 5 for 4 and 17 for
    // 16.
    first.diskId =
        LR"(USBSTOR\DISK&VEN_VENDOR789&PROD_PRODUCT8901234567&REV_12345\SERIAL78901234567&0)";
    for (int lun = 1; lun < 9; ++lun) windows.attachLun(static_cast<char>('E' + lun), first, lun);
    EXPECT_EQ(run("-d a -D 7 -v"),
              Outcome(0,
                      "vn VENDOR78\npn PRODUCT890123456\nr  1234\nsn SERIAL7890123456\n"
                      "d  EFGHIJKL\n"));
    // Nine drives are attached, but disks are chosen among the eight listed letters, so 7 is the
    // last valid index.
    EXPECT_EQ(run("-d a -D 8"), Outcome(1, "Disk not available!\n"));
}

TEST(FrontEnd, TestsEveryDriveOfTheMeterWithoutWriting) {
    SimulatedWindows windows;
    const SimulatedDrive& first = windows.attachMeter('E');
    // With so small a claimed size the drive is still greeted, but no geometry follows.
    windows.attachLun('F', first, 1).claimedBytes = 512;
    windows.attachLun('G', first, 2);
    const std::string start =
        ":/\nvn ACME\npn METER\nr  1.00\nsn SN-E\nd  EFG\n" + rawDiskGreeting();
    EXPECT_EQ(run("--test"),
              Outcome(0, "Testing device E" + start + "Device geometry 8192 1056 4\nRamDisk 8\n\n" +
                             "Testing device F" + start + "\n" +  //
                             "Testing device G" + start + "Device geometry 2048 264 1\n\n"));
    EXPECT_EQ(first.counts.reads, 1);
    EXPECT_EQ(first.counts.writes, 0);
    EXPECT_TRUE(windows.allReleased());
}

}  // namespace
