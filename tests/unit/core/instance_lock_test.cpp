// The installation's single-instance lock as a start takes it: what it does
// with whatever lies in the lock file's place, and who meets whom when only
// part of the installation may be written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>

#include "core/startup.h"
#include "platform/app.h"
#include "support/as_user.h"
#include "support/temp_install.h"

namespace {

namespace fs = std::filesystem;
using platform::kInstanceLockFileName;

// What one start found, as a child's exit status.
enum Outcome { InUse = 0, Held = 1, NotWriter = 2, Blocked = 3, Unlocked = 4 };

const char* OutcomeName(int outcome)
{
    static const char* const names[] = {"in use", "held", "not a writer", "refused", "unlocked"};
    return outcome >= 0 && outcome <= 4 ? names[outcome] : "did not end (hung or died)";
}

// The user the starts run as: a plain user id when the test can switch
// (root would pass every permission check), otherwise the test's own.
uid_t Player()
{
    return zemtest::RunningAsRoot() ? zemtest::kPlayerId : ::geteuid();
}

// Takes the lock as the tool's start does; the outcome and, when refused,
// the reason it gives.
int OutcomeOf(bool inUse)
{
    using S = platform::InstanceLockState;
    switch (platform::CurrentInstanceLockState()) {
    case S::Held:
        return Held;
    case S::NotWriter:
        return NotWriter;
    case S::InUse:
        return InUse;
    case S::Blocked:
        return Blocked;
    case S::None:
        return inUse ? InUse : Unlocked;
    }
    return -1;
}

struct Start {
    int outcome = -1;
    std::string problem;
};

// A start as uid, in a child process that ends as the tool does (which lets
// the lock and its files go); ends within 30 s or counts as hung.
Start StartAs(uid_t uid, const std::string& dir)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {};
    const int outcome = zemtest::InChildAs(uid, uid, [&] {
        ::close(pipeFds[0]);
        const bool inUse = modZEM_Setup_Main::InstallationInUse(dir);
        const std::string problem = platform::InstanceLockProblem();
        (void)!::write(pipeFds[1], problem.data(), problem.size());
        ::close(pipeFds[1]);
        platform::EndProcessNow(OutcomeOf(inUse));
        return -1;
    });
    ::close(pipeFds[1]);
    Start start{outcome, {}};
    char buf[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;)
        start.problem.append(buf, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    return start;
}

// A run of the tool as uid that holds whatever lock it got until killed.
class Holder {
public:
    Holder(uid_t uid, const std::string& dir)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            char c = 'x';
            if (::geteuid() == uid || (::setgroups(0, nullptr) == 0 && ::setresgid(uid, uid, uid) == 0 &&
                                       ::setresuid(uid, uid, uid) == 0))
                c = static_cast<char>('0' + OutcomeOf(modZEM_Setup_Main::InstallationInUse(dir)));
            (void)!::write(ready[1], &c, 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char c = 0;
        if (::read(ready[0], &c, 1) == 1 && c >= '0' && c <= '9')
            outcome_ = c - '0';
        ::close(ready[0]);
    }
    ~Holder()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    int outcome() const { return outcome_; }

private:
    pid_t pid_ = -1;
    int outcome_ = -1;
};

void ChownTree(const std::string& dir, uid_t uid)
{
    ::lchown(dir.c_str(), uid, uid);
    for (const auto& e : fs::recursive_directory_iterator(dir))
        ::lchown(e.path().c_str(), uid, uid);
}

constexpr uid_t kNobodyHolds = static_cast<uid_t>(-1);

struct PlaceCase {
    const char* name;
    bool needsRoot;
    // Puts something in the lock's place of the installation inst (top is
    // the folder above it, where a row may keep things of its own); false
    // when this machine cannot make it.
    std::function<bool(const std::string& inst, const std::string& top)> setUp;
    uid_t holder; // a run of the tool that starts first and keeps running
    int expected; // what the player's start finds
    // What must hold after the player's start ended ("" when all is well).
    std::function<std::string(const std::string& inst, const std::string& top, const Start&)> check;
};

std::string Lock(const std::string& folder)
{
    return folder + "/" + kInstanceLockFileName;
}

// An entry the player may open, as one the player (or a fellow writer) made.
bool OpenToAll(const std::string& inst)
{
    return ::lchown(Lock(inst).c_str(), Player(), Player()) == 0 && ::chmod(Lock(inst).c_str(), 0666) == 0;
}

bool Exists(const std::string& path)
{
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0;
}

// The odd entry went, and the start's own lock files with it at its end.
std::string NothingLeft(const std::string& inst, const std::string&, const Start&)
{
    for (const std::string& folder : {inst, inst + "/queldata", inst + "/queldata/SAVE/GLOBAL", inst + "/queldata/CONFIGS"})
        if (Exists(Lock(folder)))
            return Lock(folder) + " is still there";
    return "";
}

std::string NamesTheFile(const std::string& inst, const Start& start, const std::string& what)
{
    if (start.problem.find(Lock(inst)) == std::string::npos || start.problem.find(what) == std::string::npos)
        return "the refusal does not name " + Lock(inst) + " and \"" + what + "\": " + start.problem;
    return "";
}

const PlaceCase kPlaceCases[] = {
    {"an empty folder", false, [](const std::string& inst, const std::string&) { return fs::create_directory(Lock(inst)); },
     kNobodyHolds, Held, NothingLeft},
    {"a folder with a file in it", false,
     [](const std::string& inst, const std::string&) {
         fs::create_directory(Lock(inst));
         zemtest::WriteAll(Lock(inst) + "/keep.txt", "mine");
         return true;
     },
     kNobodyHolds, Blocked,
     [](const std::string& inst, const std::string&, const Start& start) {
         if (zemtest::ReadAll(Lock(inst) + "/keep.txt") != "mine")
             return std::string("the folder's file was touched");
         return NamesTheFile(inst, start, "folder");
     }},
    {"a named pipe", false,
     [](const std::string& inst, const std::string&) { return ::mkfifo(Lock(inst).c_str(), 0666) == 0 && OpenToAll(inst); }, kNobodyHolds, Held,
     NothingLeft},
    {"a socket", false,
     [](const std::string& inst, const std::string&) {
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un addr{};
         addr.sun_family = AF_UNIX;
         std::strncpy(addr.sun_path, Lock(inst).c_str(), sizeof addr.sun_path - 1);
         const bool made = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
         ::close(fd);
         return made && OpenToAll(inst);
     },
     kNobodyHolds, Held, NothingLeft},
    {"a link to a file elsewhere", false,
     [](const std::string& inst, const std::string& top) {
         zemtest::WriteAll(top + "/elsewhere.txt", "untouched");
         return ::symlink((top + "/elsewhere.txt").c_str(), Lock(inst).c_str()) == 0;
     },
     kNobodyHolds, Held,
     [](const std::string& inst, const std::string& top, const Start& start) {
         if (zemtest::ReadAll(top + "/elsewhere.txt") != "untouched")
             return std::string("the link's target was changed");
         return NothingLeft(inst, top, start);
     }},
    {"a device file", true,
     [](const std::string& inst, const std::string&) {
         return ::mknod(Lock(inst).c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 && OpenToAll(inst);
     },
     kNobodyHolds, Held, NothingLeft},
    {"another user's left-over file", true,
     [](const std::string& inst, const std::string&) {
         zemtest::WriteAll(Lock(inst), "");
         ::chown(Lock(inst).c_str(), zemtest::kOtherId, zemtest::kOtherId);
         return ::chmod(Lock(inst).c_str(), 0600) == 0;
     },
     kNobodyHolds, Held, NothingLeft},
    {"another user's left-over file in a shared sticky folder", true,
     [](const std::string& inst, const std::string&) {
         ::chown(inst.c_str(), 0, 0);
         ::chmod(inst.c_str(), 01777);
         zemtest::WriteAll(Lock(inst), "");
         ::chown(Lock(inst).c_str(), zemtest::kOtherId, zemtest::kOtherId);
         return ::chmod(Lock(inst).c_str(), 0600) == 0;
     },
     kNobodyHolds, Blocked,
     [](const std::string& inst, const std::string&, const Start& start) {
         return NamesTheFile(inst, start, "user " + std::to_string(zemtest::kOtherId));
     }},
    {"another user's running tool in a shared sticky folder", true,
     [](const std::string& inst, const std::string&) {
         ::chown(inst.c_str(), 0, 0);
         return ::chmod(inst.c_str(), 01777) == 0;
     },
     zemtest::kOtherId, InUse, nullptr},
    {"read-only installation with a writable data folder: a second start meets the first", false,
     [](const std::string& inst, const std::string&) { return ::chmod(inst.c_str(), 0555) == 0; }, zemtest::kPlayerId, InUse,
     nullptr},
    {"only the game's settings folder writable: a second start meets the first", false,
     [](const std::string& inst, const std::string&) {
         for (const char* folder : {"", "/queldata", "/queldata/CONFIGS", "/queldata/SAVE"})
             ::chmod((inst + folder).c_str(), 0555);
         return true;
     },
     zemtest::kPlayerId, InUse, nullptr},
    {"a user who may write nothing holds nothing", true, nullptr, zemtest::kOtherId, Held, NothingLeft},
};

void PrintTo(const PlaceCase& c, std::ostream* os)
{
    *os << c.name;
}

class LockPlace : public testing::TestWithParam<PlaceCase> {};

TEST_P(LockPlace, IsTakenOverRefusedWithItsNameOrMet)
{
    const PlaceCase& c = GetParam();
    if (c.needsRoot && !zemtest::RunningAsRoot())
        GTEST_SKIP() << "needs root (other users, device files)";
    zemtest::TempDir top;
    ::chmod(top.dir().c_str(), 0755);
    zemtest::TempInstall inst;
    const std::string dir = top.path("inst");
    fs::rename(inst.dir(), dir);
    if (zemtest::RunningAsRoot())
        ChownTree(dir, Player());
    ::chmod(dir.c_str(), 0755);
    if (c.setUp && !c.setUp(dir, top.dir()))
        GTEST_SKIP() << "this machine cannot make " << c.name;
    if (c.holder != kNobodyHolds) {
        // The first run is the player's own when it stands for the player.
        const uid_t first = c.holder == zemtest::kPlayerId ? Player() : c.holder;
        if (first != ::geteuid() && !zemtest::RunningAsRoot())
            GTEST_SKIP() << "needs root (another user)";
        Holder holder(first, dir);
        const int firstExpected = first == zemtest::kOtherId && c.expected == Held ? NotWriter : Held;
        ASSERT_EQ(holder.outcome(), firstExpected) << OutcomeName(holder.outcome());
        const Start start = StartAs(Player(), dir);
        EXPECT_EQ(start.outcome, c.expected) << OutcomeName(start.outcome) << " " << start.problem;
        if (c.check) {
            EXPECT_EQ(c.check(dir, top.dir(), start), "");
        }
    } else {
        const Start start = StartAs(Player(), dir);
        EXPECT_EQ(start.outcome, c.expected) << OutcomeName(start.outcome) << " " << start.problem;
        if (c.check) {
            EXPECT_EQ(c.check(dir, top.dir(), start), "");
        }
    }
    // Back to a state the temporary folders can be removed from.
    ::chmod(dir.c_str(), 0755);
    for (const auto& e : fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied))
        if (e.is_directory() && !e.is_symlink())
            ::chmod(e.path().c_str(), 0755);
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Places, LockPlace, testing::ValuesIn(kPlaceCases),
                         [](const testing::TestParamInfo<PlaceCase>& row) {
                             std::string name = std::to_string(row.index) + "_";
                             for (const char* p = row.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

} // namespace
