// The language restore reading a switch listing, run in a scratch
// installation. Input: the listing's text; "$APP" stands for the
// installation folder. Properties of one restore:
// - nothing outside the installation's data folder changes (the listing
//   aside): not the program's files, not a sibling folder whose name begins
//   like the data folder, not the files that links in the data folder point
//   at;
// - it ends normally or with the tool's own error, and a restore that ends
//   normally leaves the listing empty (lines it cannot undo make it fail).
//
// Safety of the machine running it: every listing line must start with the
// scratch installation and may not climb above the scratch folder by "..",
// so even a faulty restore can only touch the scratch folder.
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "content/language_switch.h"
#include "fuzz_common.h"
#include "platform/error.h"
#include "platform/path.h"

using namespace zemfuzz;

namespace {

std::string g_root; // the scratch folder
std::string g_app;  // the installation in it

void Put(const std::string& rel, const std::string& bytes)
{
    const std::string path = g_root + "/" + rel;
    for (size_t p = path.find('/', g_root.size() + 1); p != std::string::npos; p = path.find('/', p + 1))
        ::mkdir(path.substr(0, p).c_str(), 0755);
    std::ofstream(path, std::ios::binary) << bytes;
}

int RemoveEntry(const char* path, const struct stat*, int, FTW*)
{
    return ::remove(path);
}

void MakeInstallation()
{
    ::nftw(g_root.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    ::mkdir(g_root.c_str(), 0700);
    Put("outside/keep.txt", "outside the installation\n");
    Put("outside/sub/deep.txt", "deeper outside\n");
    Put("outside/sub/deep.txt.zem", "a backup outside the data folder\n");
    Put("game/quel.exe", "MZ stand-in\n");
    Put("game/ZEM Setup.ini", "[GUI_Language]\r\nLanguage=English\r\n");
    Put("game/queldata/version.quel", "[Version]\r\nLanguage=German\r\n");
    Put("game/queldata/Text/menu.txt", "Menue\r\n");
    Put("game/queldata/Text/menu.txt.zem", "Menu\r\n");
    Put("game/queldata/SAVE/GLOBAL/Settings.cfg", "set gl_driver \"opengl32\"\r\n");
    Put("game/queldata/SAVE/GLOBAL/Settings.cfg.zem", "set gl_driver \"metagl\"\r\n");
    Put("game/queldata2/other.txt", "a sibling folder\n");
    Put("game/quelger/text/MENU.TXT", "Menue\r\n");
    ::symlink("../../outside", (g_root + "/game/queldata/link_out").c_str());
    ::symlink("../../../outside/keep.txt", (g_root + "/game/queldata/Text/keep_link.txt").c_str());
    ::symlink("../outside/keep.txt", (g_root + "/game/queldata2/keep.txt.zem").c_str());
    platform::ClearPathCache();
}

// What the scratch folder holds outside the data folder: path -> kind and content.
std::map<std::string, std::string> g_snapshot;

int Record(const char* path, const struct stat* st, int type, FTW*)
{
    std::string rel = std::string(path).substr(g_root.size());
    if (rel.starts_with("/game/queldata/") || rel == "/game/queldata" || rel == "/game/filelist.quel")
        return 0;
    std::string& entry = g_snapshot[rel];
    if (type == FTW_SL || type == FTW_SLN) {
        char target[4096];
        ssize_t n = ::readlink(path, target, sizeof target);
        entry = "link " + std::string(target, n > 0 ? static_cast<size_t>(n) : 0);
    } else if (type == FTW_F) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        entry = "file " + std::to_string(st->st_mode & 07777) + " " + bytes.str();
    } else {
        entry = "folder " + std::to_string(st->st_mode & 07777);
    }
    return 0;
}

std::map<std::string, std::string> Snapshot()
{
    g_snapshot.clear();
    ::nftw(g_root.c_str(), Record, 16, FTW_PHYS);
    return g_snapshot;
}

// The listing with "$APP" replaced; nothing when a line could leave the
// scratch folder.
bool BuildListing(const std::string& input, std::string& listing)
{
    size_t pos = 0;
    while (pos <= input.size()) {
        size_t end = input.find('\n', pos);
        if (end == std::string::npos)
            end = input.size();
        std::string line = input.substr(pos, end - pos);
        pos = end + 1;
        std::string probe = line;
        if (!probe.empty() && probe.back() == '\r')
            probe.pop_back();
        if (!probe.empty()) {
            if (!probe.starts_with("$APP") || probe.find('%') != std::string::npos ||
                probe.find('\0') != std::string::npos)
                return false;
            // "$APP" is one level below the scratch folder.
            int depth = 1;
            size_t i = 4;
            while (i < probe.size()) {
                size_t j = probe.find_first_of("\\/", i);
                if (j == std::string::npos)
                    j = probe.size();
                std::string part = probe.substr(i, j - i);
                if (part == "..")
                    --depth;
                else if (!part.empty() && part != ".")
                    ++depth;
                if (depth < 0)
                    return false;
                i = j + 1;
            }
            line = g_app + line.substr(4);
        }
        listing += line;
        if (end < input.size())
            listing += '\n';
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string templ = std::string(base) + "/zem-fuzz-restore-XXXXXX";
    if (!::mkdtemp(templ.data()))
        Fail("no scratch folder");
    g_root = templ;
    g_app = g_root + "/game";
    std::atexit([] { ::nftw(g_root.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string listing;
    if (!BuildListing(std::string(reinterpret_cast<const char*>(data), size), listing))
        return 0;
    MakeInstallation();
    Put("game/filelist.quel", listing);
    const auto before = Snapshot();
    bool failed = false;
    try {
        modLanguage::RestoreBaseLanguage(g_app);
    } catch (const zem::Error&) {
        failed = true; // reported to the user by the callers
    }
    const auto after = Snapshot();
    if (after != before) {
        std::string detail;
        for (const auto& [path, entry] : before)
            if (!after.count(path) || after.at(path) != entry)
                detail += "changed or gone: " + path + "\n";
        for (const auto& [path, entry] : after)
            if (!before.count(path))
                detail += "new: " + path + "\n";
        Fail("the restore changed something outside the data folder", detail + "listing: " + Show(listing));
    }
    struct stat st{};
    if (!failed)
        Check(::stat((g_app + "/filelist.quel").c_str(), &st) == 0 && st.st_size == 0,
              "a restore that ended normally left lines in the listing", "listing: " + Show(listing));
    return 0;
}
