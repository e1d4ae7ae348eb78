// The one value the tool needs from a Wine prefix's system.reg, read three
// ways: the whole file parsed into lines (the reading the edits use), one pass
// over the file in memory, and one pass reading the file a block at a time
// (what the tool does). Medians of ROUNDS, in milliseconds.
//   bench_wine_hive SYSTEM_REG [ROUNDS]
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "wine/wine_hive.h"

namespace {

using Clock = std::chrono::steady_clock;
const char* const kKey = "Software\\Palimor Interactive\\Quellmark";
const char* const kName = "Swearing Off";

double MedianMs(int rounds, const std::function<void()>& work)
{
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        const auto t0 = Clock::now();
        work();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

std::string ReadWhole(const char* path)
{
    std::string bytes;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    char block[65536];
    ssize_t n;
    while ((n = ::read(fd, block, sizeof block)) > 0)
        bytes.append(block, static_cast<size_t>(n));
    ::close(fd);
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_wine_hive SYSTEM_REG [ROUNDS]\n");
        return 2;
    }
    const char* path = argv[1];
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 21;
    bool found = false;
    const double parsed = MedianMs(rounds, [&] { found = wine::hive::LookupParsed(ReadWhole(path), kKey, kName).has_value(); });
    const double scanned = MedianMs(rounds, [&] { wine::hive::Lookup(ReadWhole(path), kKey, kName); });
    const double blocks = MedianMs(rounds, [&] {
        wine::hive::Scanner scan(kKey, kName);
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        char block[32768];
        ssize_t n;
        while ((n = ::read(fd, block, sizeof block)) > 0)
            scan.Feed(std::string_view(block, static_cast<size_t>(n)));
        ::close(fd);
        scan.Finish();
    });
    std::printf("%s: value %s\n", path, found ? "found" : "absent");
    std::printf("whole file parsed into lines : %8.2f ms\n", parsed);
    std::printf("one pass, file in memory     : %8.2f ms\n", scanned);
    std::printf("one pass, 32 KiB blocks      : %8.2f ms\n", blocks);
    return 0;
}
