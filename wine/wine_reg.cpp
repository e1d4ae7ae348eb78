/*
 * Runs Wine's "reg" tool in a game's prefix so machine registry values can be read and written
 * while that prefix's wineserver is running, and decides whether the build that would do it may
 * talk to that server. RunReg builds the command through WineCommand using the server's build from
 * ServerWine, wraps it in bubblewrap when the server lives behind a sandboxed /tmp, and captures
 * its output under a timeout. QueryWithWine parses the query output into RegData. WriteWithWine
 * adds a value and then queries it back to confirm it. ServerBuildProblem, GuardedServer and
 * ServerBuildError check that build and phrase the refusal for the player.
 */
#include "wine/wine_reg.h"

#include <unistd.h>

#include <cerrno>

#include "platform/path.h"
#include "platform/reg_syntax.h"
#include "wine/files.h"
#include "wine/launchers/table.h"

namespace wine {

// The operating system services this room builds on.
using namespace platform;

namespace {

// Limit for each "wine reg" run, passed to RunCaptured; a run that exceeds it becomes an error in
// RunReg.
constexpr int kWineTimeoutMs = 60000;

std::string ViewOption(const GameWine& g)
{
    // A wow64 game or a 32-bit prefix uses the 32-bit registry view; everything else uses the
    // 64-bit view.
    return g.wow64View || g.prefixBits == Bits::Bits32 ? "/reg:32" : "/reg:64";
}

// Keeps a wine message to one line, e.g. "  bad key\r\nmore" becomes "bad key".
std::string FirstLine(const std::string& text)
{
    std::string t = Trimmed(text);
    size_t nl = t.find_first_of("\r\n");
    return nl == std::string::npos ? t : t.substr(0, nl);
}

// Runs "wine reg ..." in the prefix; the output, or the error.
struct RegRun {
    CapturedRun run;
    std::optional<zem::Error> error;
};

// Runs "wine reg ..." in the prefix, next to its running server: a server
// in a Flatpak sandbox is reached from inside the same /tmp (a bubblewrap
// sandbox that has the app's /tmp as its own), since a wine outside would
// not find it and start a second server on the same prefix.
RegRun RunReg(const GameWine& g, const Server& server, std::vector<std::string> args)
{
    RegRun r;
    // With no build at all, the error names the player's chosen wine, or "wine" when none was
    // chosen.
    if (ServerWine(g).empty()) {
        r.error = zem::Error(g.choice.wine.empty() ? "wine" : g.choice.wine, "wine was not found", ErrNoWine);
        return r;
    }
    args.insert(args.begin(), "reg");
    // The build the server belongs to, which may differ from the one the
    // next start uses.
    GameWine server_g = g;
    // WineCommand always runs wineProgram, so a copy with the server's build swapped in keeps the
    // prefix environment but changes the program.
    server_g.wineProgram = ServerWine(g);
    ExactProgram prog = WineCommand(server_g, std::move(args));
    // Silences Wine's debug output so the captured output holds only what reg prints.
    prog.environment.emplace_back("WINEDEBUG", "-all");
    if (!server.sandboxTmp.empty()) {
        const std::string bwrap = FindOnPath("bwrap");
        if (bwrap.empty()) {
            r.error = zem::Error("bwrap", "bwrap (bubblewrap) is needed to reach the Wine running in the Flatpak "
                                          "sandbox of " + server.flatpakApp + ", and it was not found", ENOENT);
            return r;
        }
        // Binds the host root, then lays the sandbox's /tmp over /tmp so wine finds the server
        // there; the wine command and its arguments follow "--".
        std::vector<std::string> wrapped = {"--dev-bind", "/", "/", "--bind", server.sandboxTmp, "/tmp", "--",
                                            prog.program};
        wrapped.insert(wrapped.end(), prog.args.begin(), prog.args.end());
        prog.program = bwrap;
        prog.args = std::move(wrapped);
        prog.environment.emplace_back("TMPDIR", "/tmp");
    }
    r.run = RunCaptured(prog, kWineTimeoutMs);
    // A non-zero exit status is not turned into an error here; callers check run.status
    // themselves.
    if (!r.run.started)
        r.error = zem::Error(ServerWine(g), r.run.reason, r.run.error);
    else if (r.run.timedOut)
        r.error = zem::Error(ServerWine(g), "wine reg " + r.run.reason);
    return r;
}

// The value in the output of "wine reg query KEY /v NAME":
//     NAME    REG_DWORD    0x1
std::optional<RegData> ParseQuery(const std::string& out, const std::string& valueName)
{
    // Walks the output one line at a time, accepting both "\n" and "\r\n" endings.
    size_t pos = 0;
    while (pos < out.size()) {
        size_t nl = out.find('\n', pos);
        std::string line = out.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? out.size() : nl + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t b = line.find_first_not_of(' ');
        if (b == std::string::npos)
            continue;
        line = line.substr(b);
        const std::string sep = "    ";
        // The line must start with the value name, in any case, then exactly four spaces and more
        // text; for "Foo", "foo    REG_DWORD    0x1" matches but "Foobar    REG_SZ    x" does not.
        if (line.size() <= valueName.size() + sep.size() || !EqualsNoCase(line.substr(0, valueName.size()), valueName) ||
            line.compare(valueName.size(), sep.size(), sep) != 0)
            continue;
        std::string rest = line.substr(valueName.size() + sep.size());
        // The type runs to the next four spaces; data is the rest, or empty when nothing follows.
        size_t typeEnd = rest.find(sep);
        std::string type = rest.substr(0, typeEnd);
        std::string data = typeEnd == std::string::npos ? std::string() : rest.substr(typeEnd + sep.size());
        if (type == "REG_DWORD") {
            // Dword data must carry the "0x" prefix; the digits after it are parsed and turned
            // into the value's bytes.
            if (data.rfind("0x", 0) != 0)
                return std::nullopt;
            auto v = regsyntax::ParseDwordDigits(data.substr(2));
            if (!v)
                return std::nullopt;
            return RegData{RegDword, regsyntax::DwordBytes(*v)};
        }
        if (type == "REG_SZ")
            return RegData{RegSz, data + '\0'};
        // The first matching line decides: any other type gives nothing instead of searching
        // further lines.
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::string ServerWine(const GameWine& g)
{
    return g.serverWineProgram.empty() ? g.wineProgram : g.serverWineProgram;
}

ExactProgram WineCommand(const GameWine& g, std::vector<std::string> args)
{
    ExactProgram prog;
    prog.program = g.wineProgram;
    prog.args = std::move(args);
    // Without a prefix WINEPREFIX is left unset.
    if (g.hasPrefix())
        prog.environment.emplace_back("WINEPREFIX", g.prefix.folder);
    return prog;
}

std::optional<RegData> QueryWithWine(const GameWine& g, const Server& server, const std::string& subKey,
                                     const std::string& valueName, std::string* failure)
{
    RegRun r = RunReg(g, server, {"query", "HKLM\\" + subKey, "/v", valueName, ViewOption(g)});
    // A run error and a non-zero exit both return nothing; failure gets the error's reason or the
    // status text.
    if (r.error || r.run.status != 0) {
        if (failure)
            *failure = r.error ? r.error->reason() : "wine reg query ended with status " + std::to_string(r.run.status);
        return std::nullopt;
    }
    return ParseQuery(r.run.out, valueName);
}

std::optional<zem::Error> WriteWithWine(const GameWine& g, const Server& server, const std::string& subKey,
                                        const std::string& valueName, const RegData& value)
{
    std::string type;
    std::string data;
    // Accepts only a four-byte dword, or a string whose only NUL is its last byte: "abc\0" is
    // written as "abc", while "a\0b\0" is refused.
    if (value.type == RegDword && value.data.size() == 4) {
        type = "REG_DWORD";
        // The dword goes to reg as the decimal text of its value.
        data = std::to_string(regsyntax::DwordFromBytes(value.data));
    } else if (value.type == RegSz && !value.data.empty() && value.data.find('\0') == value.data.size() - 1) {
        type = "REG_SZ";
        data = value.data.substr(0, value.data.size() - 1);
    } else {
        return zem::Error(g.prefix.folder, "only numbers and single texts can be written while Wine is running");
    }
    // /f replaces an existing value without asking.
    RegRun r = RunReg(g, server, {"add", "HKLM\\" + subKey, "/v", valueName, "/t", type, "/d", data, "/f", ViewOption(g)});
    if (r.error)
        return r.error;
    if (r.run.status != 0) {
        // The reason comes from the first line of stderr, or of stdout when stderr is empty.
        std::string why = FirstLine(r.run.err.empty() ? r.run.out : r.run.err);
        return zem::Error(g.prefix.folder, "wine reg add ended with status " + std::to_string(r.run.status) +
                                               (why.empty() ? std::string() : ": " + why));
    }
    std::string failure;
    // Reads the value back through the same view; a failed query reports its own reason, and a
    // value that reads back different reports a mismatch.
    auto back = QueryWithWine(g, server, subKey, valueName, &failure);
    if (!back || *back != value)
        return zem::Error(g.prefix.folder, failure.empty() ? "the value read back from Wine differs" : failure);
    return std::nullopt;
}

std::string ServerBuildProblem(const GameWine& g)
{
    const std::string wine = ServerWine(g);
    if (wine.empty())
        return "was not found";
    // A launcher's running build is preferred over its configured one; empty when there is no
    // launcher.
    const std::string launcherBuild = !g.launcher                                ? std::string()
                                      : !g.launcher->runningWineProgram.empty() ? g.launcher->runningWineProgram
                                                                                 : g.launcher->wineProgram;
    // Only when the player chose no build and a launcher build is known must the server build
    // resolve to the same absolute path.
    if (g.choice.wine.empty() && !launcherBuild.empty() && Absolute(launcherBuild) != Absolute(wine))
        return "is not the one found (" + wine + ")";
    if (!IsFile(wine))
        return "was not found";
    // Checks that the current user may execute the file.
    if (::access(wine.c_str(), X_OK) != 0)
        return "cannot be run";
    return {};
}

bool GuardedServer(const GameWine& g, const Server& server)
{
    return g.launcher.has_value() || !server.sandboxTmp.empty();
}

zem::Error ServerBuildError(const GameWine& g, const Server& server, const std::string& problem)
{
    // Names the launcher, else the Flatpak app, else just "Wine".
    const std::string who = g.launcher ? LauncherText(g.launcher->launcher)
                            : !server.flatpakApp.empty() ? server.flatpakApp
                                                         : std::string("Wine");
    // Name and program both come from the running build when the launcher reports one, else from
    // its configured build, so they describe the same build.
    const bool running = g.launcher && !g.launcher->runningWineProgram.empty();
    const std::string launcherName = !g.launcher ? std::string()
                                     : running   ? g.launcher->runningWineName
                                                 : g.launcher->wineName;
    const std::string launcherProgram = !g.launcher ? std::string()
                                        : running   ? g.launcher->runningWineProgram
                                                    : g.launcher->wineProgram;
    std::string build = !launcherName.empty() ? launcherName : "wine";
    const std::string program = !launcherProgram.empty() ? launcherProgram : ServerWine(g);
    // Falls back to the prefix folder when no program is known, and tags the error with
    // ErrServerBuild and who.
    return zem::Error(program.empty() ? g.prefix.folder : program,
                      "the game's Wine is running, and " + who + "'s Wine build for it (" + build + ") " + problem +
                          "; close the game in " + who + " and try again (nothing was changed)",
                      ErrServerBuild, who);
}

} // namespace wine
