// What a large Steam libraryfolders.vdf costs the Steam reader: time and
// peak memory of each reading, each in a child process of its own (its peak
// resident size, from wait4). The file is written as Steam writes it: one
// block per library, each with its "apps" list of app id and size.
//   bench_steam_records [MEGABYTES...]        (default: 4 15 63)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "wine/launchers/common.h"
#include "wine/launchers/keyvalues.h"
#include "wine/launchers/table.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A libraryfolders.vdf of about megabytes MB naming the Steam folder as its
// first library.
void WriteLibraryFolders(const std::string& path, const std::string& steam, size_t megabytes)
{
    std::ofstream out(path, std::ios::binary);
    out << "\"libraryfolders\"\n{\n";
    const size_t target = megabytes << 20;
    size_t written = 0;
    for (int lib = 0; written < target; ++lib) {
        std::string block = "\t\"" + std::to_string(lib) + "\"\n\t{\n\t\t\"path\"\t\t\"" +
                            (lib == 0 ? steam : "/mnt/games" + std::to_string(lib)) +
                            "\"\n\t\t\"label\"\t\t\"\"\n\t\t\"contentid\"\t\t\"4711\"\n\t\t\"totalsize\"\t\t\"0\"\n"
                            "\t\t\"apps\"\n\t\t{\n";
        for (int app = 0; app < 2000; ++app)
            block += "\t\t\t\"" + std::to_string(100000 + app) + "\"\t\t\"" + std::to_string(12345678901LL + app) +
                     "\"\n";
        block += "\t\t}\n\t}\n";
        out << block;
        written += block.size();
    }
    out << "}\n";
}

struct Measured {
    double ms = 0;
    long peakKb = 0;
    int status = 0;
};

// work in a child; its wall time and peak resident size.
Measured InChild(const std::function<int()>& work)
{
    const auto t0 = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(work());
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    Measured m;
    m.ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    m.peakKb = usage.ru_maxrss;
    m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return m;
}

void Print(const char* what, size_t megabytes, const Measured& m)
{
    std::printf("%-44s %4zu MB file: %9.1f ms  peak %7.1f MB  (exit %d)\n", what, megabytes, m.ms, m.peakKb / 1024.0,
                m.status);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<size_t> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(static_cast<size_t>(std::atoi(argv[i])));
    if (sizes.empty())
        sizes = {4, 15, 63};

    const fs::path home = fs::temp_directory_path() / ("steam-records-bench-" + std::to_string(::getpid()));
    const std::string steam = (home / ".local/share/Steam").string();
    const std::string game = steam + "/steamapps/common/Quellmark";
    fs::create_directories(game);
    std::ofstream(game + "/quel.exe") << "MZ";
    std::ofstream(steam + "/steamapps/appmanifest_2400.acf")
        << "\"AppState\"\n{\n\t\"appid\"\t\t\"2400\"\n\t\"installdir\"\t\t\"Quellmark\"\n}\n";
    const std::string file = steam + "/steamapps/libraryfolders.vdf";
    wine::Environment env;
    env.home = home.string();

    Print("(the bench program itself, idle)", 0, InChild([] { return 0; }));
    for (const size_t mb : sizes) {
        WriteLibraryFolders(file, steam, mb);
        // The whole file read and parsed into one tree: the reading before
        // per-record caps and kept paths.
        Print("whole tree (every entry kept)", mb, InChild([&] {
                  std::vector<wine::Ignored> ignored;
                  const auto text = wine::ReadLauncherFile(file, ignored, size_t{1} << 30);
                  return text && wine::kv::ParseText(*text).ok ? 0 : 1;
              }));
        Print("only the library paths kept", mb, InChild([&] {
                  std::vector<wine::Ignored> ignored;
                  const auto text = wine::ReadLauncherFile(file, ignored, size_t{1} << 30);
                  return text && wine::kv::ParseText(*text, {{"libraryfolders", "*", "path"}}).ok ? 0 : 1;
              }));
        // What every command and the window do now (exit 0: the game found).
        Print("Steam reader", mb, InChild([&] {
                  std::vector<wine::Ignored> ignored;
                  const auto g = wine::FindGameIn(wine::Launcher::Steam, game, env, ignored);
                  return g && g->id == "2400" ? 0 : 1;
              }));
    }
    fs::remove_all(home);
    return 0;
}
