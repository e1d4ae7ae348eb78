// Language switch against rsync doing the same copies, and the restore
// against deleting the same files and renaming the backups back.
//
// A generated pack of N files (three folder levels, names in another letter
// case than the data folder's) is applied over a data folder in which half of
// the pack's files exist, then restored. rsync gets the same pack spelled as
// the data folder spells it, so it replaces the same files and keeps the same
// ".zem" backups: `rsync -a --backup --suffix=.zem PACK/ DATA/`, then one
// syncfs. The restore's floor is measured on rsync's result: unlink every
// copy, rename every backup back, one syncfs.
//
// Usage: bench_language_switch [files] [rounds] [--switch-only]   (default 10000 5)
// Runs the given size and twice that size; the temporary folder comes from
// TMPDIR (default /tmp). With --switch-only, only the switch and the restore
// run, each size on its own tree with nothing else in the folder: the
// scaling of our own work, without rsync's copies beside it.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "content/language_switch.h"
#include "platform/path.h"
#include "platform/ui_hooks.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string Flip(std::string s)
{
    for (char& c : s) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

void Write(const fs::path& p, const std::string& bytes)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void Run(const std::string& cmd)
{
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", cmd.c_str());
        std::exit(1);
    }
}

void SyncFs(const fs::path& p)
{
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    ::syncfs(fd);
    ::close(fd);
}

struct Tree {
    fs::path root;       // the installation
    fs::path base;       // pristine data folder
    fs::path rsyncData;  // rsync's data folder
    fs::path rsyncPack;  // the pack as the data folder spells it
    size_t bytes = 0;
};

// 10 x 10 x 5 leaf folders, files spread evenly; sizes 0..20 KB (mean 10 KB).
Tree Generate(const fs::path& root, size_t files)
{
    Tree t;
    t.root = root;
    t.base = root / "base";
    t.rsyncData = root / "rsync-data";
    t.rsyncPack = root / "rsync-pack";
    std::mt19937 rng(1);
    std::vector<std::string> leaves;
    for (int a = 0; a < 10; ++a)
        for (int b = 0; b < 10; ++b)
            for (int c = 0; c < 5; ++c)
                leaves.push_back("Area" + std::to_string(a) + "/Zone" + std::to_string(b) + "/Set" +
                                 std::to_string(c));
    std::string chunk(20000, '\0');
    for (char& ch : chunk)
        ch = static_cast<char>('a' + rng() % 26);
    for (size_t i = 0; i < files; ++i) {
        const std::string rel = leaves[i % leaves.size()] + "/Text_" + std::to_string(i) + ".Dat";
        const size_t size = rng() % 20001;
        const std::string packBytes = chunk.substr(rng() % 1000, std::min<size_t>(size, 19000));
        t.bytes += packBytes.size();
        Write(root / "quelger" / Flip(rel), packBytes);
        Write(t.rsyncPack / rel, packBytes);
        if ((i / leaves.size()) % 2 == 0)
            Write(t.base / rel, "base " + std::to_string(i));
    }
    Write(root / "quelger/version.quel", "[Version]\r\nLanguage=German\r\n");
    Write(t.rsyncPack / "version.quel", "[Version]\r\nLanguage=German\r\n");
    Write(t.base / "version.quel", "[Version]\r\nLanguage=English\r\n");
    Run("cp -a '" + t.base.string() + "' '" + (root / "queldata").string() + "'");
    SyncFs(root);
    return t;
}

struct Figures {
    double rsync, rsyncSync, apply, restore, undo, pumpShare; // pumpShare: time in the pump / switch time
    size_t pumps;
};

// The paths rsync wrote (relative, as the data folder spells them) and the
// backups it made.
struct RsyncResult {
    std::vector<std::string> copies;
    std::vector<std::string> backups; // without the ".zem"
};

RsyncResult Written(const Tree& t)
{
    RsyncResult r;
    for (const auto& e : fs::recursive_directory_iterator(t.rsyncPack))
        if (e.is_regular_file()) {
            const std::string rel = fs::relative(e.path(), t.rsyncPack).string();
            r.copies.push_back((t.rsyncData / rel).string());
            if (fs::exists(t.base / rel))
                r.backups.push_back((t.rsyncData / rel).string());
        }
    return r;
}

// Deleting the copies and renaming the backups back, with one sync.
double Undo(const Tree& t, const RsyncResult& r)
{
    const auto t0 = Clock::now();
    for (const std::string& p : r.copies)
        ::unlink(p.c_str());
    for (const std::string& p : r.backups)
        ::rename((p + ".zem").c_str(), p.c_str());
    SyncFs(t.root);
    return Seconds(Clock::now() - t0);
}

// CPU time (user and system) this process has used, in seconds.
double CpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

struct SwitchOnly {
    double apply, restore, applyCpu, restoreCpu; // medians
};

// The switch and the restore alone, rounds times.
SwitchOnly MeasureSwitchOnly(const Tree& t, int rounds)
{
    const std::string app = t.root.string();
    std::vector<double> ap, re, apCpu, reCpu;
    for (int r = 0; r < rounds; ++r) {
        SyncFs(t.root);
        platform::ClearPathCache();
        const double c0 = CpuSeconds();
        const auto t0 = Clock::now();
        modLanguage::ApplyLanguagePack(app, "ger");
        const auto t1 = Clock::now();
        const double c1 = CpuSeconds();
        modLanguage::RestoreBaseLanguage(app);
        const auto t2 = Clock::now();
        const double c2 = CpuSeconds();
        ap.push_back(Seconds(t1 - t0));
        re.push_back(Seconds(t2 - t1));
        apCpu.push_back(c1 - c0);
        reCpu.push_back(c2 - c1);
    }
    return {Median(ap), Median(re), Median(apCpu), Median(reCpu)};
}

Figures Measure(const Tree& t, int rounds)
{
    const std::string app = t.root.string();
    std::vector<double> rs, rss, ap, re, un, app2;
    size_t pumps = 0;
    const RsyncResult written = Written(t);
    for (int r = 0; r < rounds; ++r) {
        // rsync, from the pristine data folder each time.
        Run("rm -rf '" + t.rsyncData.string() + "' && cp -a '" + t.base.string() + "' '" + t.rsyncData.string() +
            "'");
        SyncFs(t.root);
        auto t0 = Clock::now();
        Run("rsync -a --backup --suffix=.zem '" + t.rsyncPack.string() + "/' '" + t.rsyncData.string() + "/'");
        auto t1 = Clock::now();
        SyncFs(t.root);
        auto t2 = Clock::now();
        rs.push_back(Seconds(t1 - t0));
        rss.push_back(Seconds(t2 - t0));
        un.push_back(Undo(t, written));

        // Our switch and its restore (the switch includes its closing sync).
        SyncFs(t.root);
        platform::ClearPathCache();
        t0 = Clock::now();
        modLanguage::ApplyLanguagePack(app, "ger");
        t1 = Clock::now();
        modLanguage::RestoreBaseLanguage(app);
        t2 = Clock::now();
        ap.push_back(Seconds(t1 - t0));
        re.push_back(Seconds(t2 - t1));

        // The same switch with a window pump that costs 0.5 ms per call
        // (a full repaint of the window): the share of the time spent in it.
        size_t calls = 0;
        Clock::duration inPump{};
        auto previous = platform::SetPumpHandler([&calls, &inPump] {
            ++calls;
            const auto start = Clock::now();
            const auto until = start + std::chrono::microseconds(500);
            while (Clock::now() < until) {
            }
            inPump += Clock::now() - start;
        });
        SyncFs(t.root);
        t0 = Clock::now();
        modLanguage::ApplyLanguagePack(app, "ger");
        t1 = Clock::now();
        platform::SetPumpHandler(previous);
        modLanguage::RestoreBaseLanguage(app);
        app2.push_back(Seconds(inPump) / Seconds(t1 - t0));
        pumps = calls;
    }
    return {Median(rs), Median(rss), Median(ap), Median(re), Median(un), Median(app2), pumps};
}

} // namespace

int main(int argc, char** argv)
{
    const size_t files = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const bool switchOnly = argc > 3 && std::string(argv[3]) == "--switch-only";
    const fs::path top = fs::temp_directory_path() / ("zem-langbench-" + std::to_string(::getpid()));
    if (switchOnly) {
        std::printf("%8s %9s %9s %9s %9s\n", "files", "apply s", "restore", "apply cpu", "rest. cpu");
        SwitchOnly first{};
        for (size_t n : {files, files * 2}) {
            const Tree t = Generate(top / std::to_string(n), n);
            const SwitchOnly f = MeasureSwitchOnly(t, rounds);
            std::printf("%8zu %9.3f %9.3f %9.3f %9.3f\n", n, f.apply, f.restore, f.applyCpu, f.restoreCpu);
            fs::remove_all(t.root);
            if (first.apply == 0) {
                first = f;
            } else {
                std::printf("twice the files: switch %.2fx, restore %.2fx the time; CPU time %.2fx and %.2fx\n",
                            f.apply / first.apply, f.restore / first.restore, f.applyCpu / first.applyCpu,
                            f.restoreCpu / first.restoreCpu);
            }
        }
        fs::remove_all(top);
        return 0;
    }

    std::printf("%8s %7s %9s %11s %9s %9s %9s %8s %9s %9s %6s\n", "files", "MB", "rsync s", "rsync+sync",
                "apply s", "undo s", "restore", "ap/rs", "ap/rs+s", "re/undo", "pump%");
    double first = 0, firstRestore = 0;
    for (size_t n : {files, files * 2}) {
        const Tree t = Generate(top / std::to_string(n), n);
        const Figures f = Measure(t, rounds);
        std::printf("%8zu %7.1f %9.3f %11.3f %9.3f %9.3f %9.3f %8.2f %9.2f %9.2f %6.1f  (%zu pumps)\n", n,
                    static_cast<double>(t.bytes) / 1e6, f.rsync, f.rsyncSync, f.apply, f.undo, f.restore,
                    f.apply / f.rsync, f.apply / f.rsyncSync, f.restore / f.undo, 100.0 * f.pumpShare, f.pumps);
        std::fflush(stdout);
        if (first == 0) {
            first = f.apply;
            firstRestore = f.restore;
        } else {
            std::printf("twice the files: switch %.2fx, restore %.2fx the time\n", f.apply / first,
                        f.restore / firstRestore);
        }
        fs::remove_all(t.root);
    }
    fs::remove_all(top);
    return 0;
}
