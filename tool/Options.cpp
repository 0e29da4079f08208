#include "Options.h"

#include <getopt.h>

#include <cstdio>
#include <cstdlib>

#include "ImageTransfer.h"

namespace tool {
namespace {

// No short option has this value.
constexpr int kBrief = 0x100;

constexpr const char* kShortOptions = "vphtd:u:D:b:V";
// clang-format off
constexpr option kLongOptions[] = {
    {"verbose",  no_argument,       nullptr, 'v'},
    {"brief",    no_argument,       nullptr, kBrief},
    {"page",     no_argument,       nullptr, 'p'},
    {"help",     no_argument,       nullptr, 'h'},
    {"test",     no_argument,       nullptr, 't'},
    {"download", required_argument, nullptr, 'd'},
    {"upload",   required_argument, nullptr, 'u'},
    {"disk",     required_argument, nullptr, 'D'},
    {"block",    required_argument, nullptr, 'b'},
    {}};
// clang-format on

void printHelp() {
    std::puts("Pellwick help");
    std::puts("Available options:");
    std::puts(
        "  [D] disk\t - device disk number [0, 1, ...], default 0\n"
        "  [b] block\t - image file block size [264, 512], default 264\n"
        "  [p] page\t - page mode, donwload/upload in pages (n * block), default false\n"
        "  [v] verbose\t - print some additional informations, default false\n"
        "  [d] download\t - download disk image file to device\n"
        "  [u] upload\t - upload device disk to file\n"
        "  [h] help\t - display this message");
}

}  // namespace

std::optional<ExitCode> Options::read(int argc, char** argv) {
    int found = 0;
    while ((found = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr)) != -1) {
        if (const std::optional<ExitCode> end = take(found, optarg)) return end;
    }
    return std::nullopt;
}

std::optional<ExitCode> Options::take(int option, const char* argument) {
    // clang-format off
    switch (option) {
        case 'v':    verbose_ = true; break;
        case kBrief: verbose_ = false; break;
        case 'p':    pageMode_ = true; break;
        case 't':    test_ = true; break;
        case 'D':    takeDiskNumber(argument); break;
        case 'b':    return takeBlockSize(argument);
        case 'd':    return takeTransfer(Transfer::Download, argument);
        case 'u':    return takeTransfer(Transfer::Upload, argument);
        case 'h':    printHelp(); return ExitCode::Done;
        default:     return ExitCode::Refused;
    }
    // clang-format on
    return std::nullopt;
}

void Options::takeDiskNumber(const char* number) {
    diskNumber_ = std::atoi(number);
    if (verbose_) std::printf("Disk %s\n", number);
}

std::optional<ExitCode> Options::takeBlockSize(const char* size) const {
    if (!isBlockSize(std::atoi(size))) return endWith("Invalid block size!\nExpected 264 or 512");
    if (verbose_) std::printf("Block size %s\n", size);
    return std::nullopt;
}

std::optional<ExitCode> Options::takeTransfer(Transfer transfer, const char* file) {
    if (transfer_ != Transfer::None && transfer_ != transfer) {
        return endWith("Can't upload & download at same time!");
    }
    transfer_ = transfer;
    if (verbose_) {
        std::printf(transfer == Transfer::Download ? "Download dataflash file `%s'\n"
                                                   : "Upload dataflash file `%s'\n",
                    file);
    }
    return std::nullopt;
}

}  // namespace tool
