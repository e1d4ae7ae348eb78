#pragma once
#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/temp_install.h"

namespace zemtest {

struct CliRun {
    int status = -1; // exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Runs the built zem-setup-cli (or another copy of it) with the arguments,
// the registry file under configHome, and waits for it.
CliRun RunCli(const std::vector<std::string>& args, const std::string& configHome,
              const std::string& program = ZEM_CLI_BIN);

// A temporary installation for the command-line tool with its own registry
// folder; the Demo layout gets a game program that records its arguments.
class CliInstall {
public:
    explicit CliInstall(TempInstall::Layout layout = TempInstall::Layout::Minimal);
    TempInstall& inst() { return inst_; }
    // The installation folder as the program names it (links resolved).
    std::string appDir() const;
    // Runs "--dir <installation> args...".
    CliRun run(std::vector<std::string> args) const;
    // Everything in the installation and the registry folder.
    std::string snapshot() const;
    const std::string& configHome() const { return config_.dir(); }
    // Waits for the game program's record of its arguments; "(not started)"
    // when none came.
    std::string gameArguments(std::chrono::milliseconds wait = std::chrono::seconds(5)) const;

private:
    TempInstall inst_;
    TempDir config_;
};

// A test-case name from a parameter's text: its index, then letters and
// digits with everything else as "_".
std::string CaseName(std::size_t index, const std::string& text);

// The twelve settings lines of `show` for the Minimal layout's files.
extern const char* const kMinimalShow;

// The JSON a command printed, parsed with its members in order; duplicate
// names the first member name that appears twice in one object (most
// readers keep only one of them). Throws nlohmann::json::parse_error when
// the text is no JSON.
nlohmann::ordered_json ParseCliJson(const std::string& text, std::string& duplicate);

} // namespace zemtest
