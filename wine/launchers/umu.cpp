#include "wine/launchers/umu.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "wine/launchers/common.h"

namespace wine {
namespace {

// A run of digits or of other characters, starting at i.
std::string Piece(const std::string& s, size_t& i)
{
    const bool digits = std::isdigit(static_cast<unsigned char>(s[i])) != 0;
    const size_t from = i;
    while (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) != 0) == digits)
        ++i;
    return s.substr(from, i - from);
}

bool IsDigits(const std::string& s)
{
    return !s.empty() && std::isdigit(static_cast<unsigned char>(s[0]));
}

} // namespace

bool NaturalLess(const std::string& a, const std::string& b)
{
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const std::string pa = Piece(a, i);
        const std::string pb = Piece(b, j);
        if (IsDigits(pa) && IsDigits(pb)) {
            // Numbers of any length: without leading zeros, the longer is larger.
            const std::string na = pa.substr(std::min(pa.find_first_not_of('0'), pa.size() - 1));
            const std::string nb = pb.substr(std::min(pb.find_first_not_of('0'), pb.size() - 1));
            if (na.size() != nb.size())
                return na.size() < nb.size();
            if (na != nb)
                return na < nb;
            continue;
        }
        if (IsDigits(pa) != IsDigits(pb))
            return IsDigits(pa);
        const std::string la = LowerAscii(pa), lb = LowerAscii(pb);
        if (la != lb)
            return la < lb;
    }
    return a.size() - i < b.size() - j;
}

std::string FindUmuRun(const std::vector<std::string>& firstFolders, const Environment& env,
                       const std::vector<std::string>& lastFolders)
{
    auto inFolders = [](const std::vector<std::string>& folders) -> std::string {
        for (const std::string& folder : folders) {
            if (folder.empty())
                continue;
            for (const char* entry : {"umu-run", "umu_run.py"}) {
                const std::string path = folder + "/" + entry;
                if (IsProgram(path))
                    return path;
            }
        }
        return {};
    };
    if (std::string found = inFolders(firstFolders); !found.empty())
        return found;
    if (std::string found = FindProgramIn("umu-run", env.path); !found.empty())
        return found;
    return inFolders(lastFolders);
}

std::string UmuOfflineGeProton(const std::string& dataHome)
{
    if (dataHome.empty())
        return {};
    for (const std::string& folder : {dataHome + "/umu/compatibilitytools", dataHome + "/Steam/compatibilitytools.d"}) {
        std::string newest;
        for (const std::string& name : SubFolders(folder))
            if (name.compare(0, 9, "GE-Proton") == 0 && (newest.empty() || NaturalLess(newest, name)))
                newest = name;
        if (!newest.empty())
            return folder + "/" + newest;
    }
    return {};
}

std::string ProtonBuildWine(const std::string& buildFolder)
{
    for (const char* sub : {"/files/bin/wine", "/dist/bin/wine"})
        if (IsFile(buildFolder + sub))
            return buildFolder + sub;
    return {};
}

} // namespace wine
