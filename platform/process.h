#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Starting other programs: a program named exactly with its arguments (what
// the game start uses), or one unquoted command line read the way the
// game's platform reads such a line; and running helper programs with their
// output captured.
namespace platform {

// Error code beyond errno: the program is a Windows program and no "wine"
// was found on the PATH.
constexpr int ErrNoWine = -2;

struct CommandLine {
    bool found = false;             // a prefix of the line names an existing file
    std::string program;            // disk path of that file; the first word when none was found
    std::vector<std::string> args;  // the rest of the line, split at blanks
};

// The program is the shortest blank-separated prefix of the line that names
// an existing regular file (resolved without regard to letter case, '\' and
// '/' both separating folders); the rest, split at runs of blanks (space,
// tab), gives the arguments. Quotes have no meaning. Leading blanks are skipped.
CommandLine SplitCommandLine(const std::string& line);

// True when the file begins with "MZ", the mark of a Windows program.
bool IsWindowsProgram(const std::string& nativePath);

// The first executable regular file called name in the folders of PATH, or
// the empty text. Empty PATH entries stand for the current folder.
std::string FindOnPath(const std::string& name);
// The same in the folders of searchPath (a PATH value); relative folders,
// the empty entry among them, are searched only when relativeToo.
std::string FindOnPath(const std::string& name, const std::string& searchPath, bool relativeToo);

struct StartedProcess {
    bool ok = false;
    std::string program; // what the line named (the disk path when it was found)
    int error = 0;       // errno of the failed start, or ErrNoWine
    std::string reason;  // readable text for error
    int pid = 0;         // process id of the started program (ok only)
};

// Starts the program of the line as an independent process: its own session,
// not a child of this process (it never becomes our zombie), the current
// environment and current folder, no inherited descriptors beyond 0, 1 and 2.
// A Windows program runs as "wine <program> <args...>". A failed start (no
// such file, not executable, no wine) comes back with ok false and the reason.
//
// Then waits: 0 returns at once, a positive value waits until the process
// ends or that many milliseconds have passed, a negative value waits until it
// ends. An expired wait is not reported.
StartedProcess StartProcess(const std::string& commandLine, int32_t waitMilliseconds);

// A program named exactly: no search, no splitting, no quoting.
struct ExactProgram {
    std::string program;           // the file executed (argv[0] too)
    std::vector<std::string> args; // argv[1...]
    // Set on top of the inherited environment (replacing a variable of the
    // same name).
    std::vector<std::pair<std::string, std::string>> environment;
    std::string workingDir; // empty: the current folder
    bool operator==(const ExactProgram&) const = default;
};

// StartProcess for a program given exactly: same independence, descriptors
// and wait; a working folder that cannot be entered fails the start.
StartedProcess StartProgram(const ExactProgram& prog, int32_t waitMilliseconds);

struct CapturedRun {
    bool started = false;
    int error = 0;       // errno of a failed start
    std::string reason;  // readable text for error, or "timed out"
    bool timedOut = false;
    int status = -1;     // exit status; -1 when it did not exit normally
    std::string out;     // standard output
    std::string err;     // standard error
};

// Runs a helper program as our child with standard input from /dev/null and
// both outputs captured, and waits for it; after timeoutMilliseconds it is
// killed.
CapturedRun RunCaptured(const ExactProgram& prog, int timeoutMilliseconds);

} // namespace platform
