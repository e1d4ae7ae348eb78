#include "wine/files.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>

#include "platform/process.h"

namespace wine {

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsProgram(const std::string& path)
{
    return IsFile(path) && ::access(path.c_str(), X_OK) == 0;
}

std::string Absolute(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
    std::string text = p.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

std::string ResolvedPath(const std::string& path)
{
    if (path.empty())
        return {};
    char* r = ::realpath(path.c_str(), nullptr);
    if (!r)
        return {};
    std::string out(r);
    std::free(r);
    return out;
}

std::string ParentOf(const std::string& path)
{
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    const size_t slash = p.rfind('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? std::string("/") : p.substr(0, slash);
}

bool SameFolder(const std::string& a, const std::string& b)
{
    const std::string ra = ResolvedPath(a);
    return !ra.empty() && ra == ResolvedPath(b);
}

bool InsideFolder(const std::string& path, const std::string& folder)
{
    const std::string rp = ResolvedPath(path);
    const std::string rf = ResolvedPath(folder);
    if (rp.empty() || rf.empty())
        return false;
    if (rp == rf)
        return true;
    const std::string base = rf == "/" ? rf : rf + "/";
    return rp.compare(0, base.size(), base) == 0;
}

std::string Trimmed(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.pop_back();
    const size_t b = s.find_first_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b);
}

std::string FindProgramIn(const std::string& name, const std::string& searchPath)
{
    // Only absolute folders: the current folder is no place to pick a
    // program from.
    return platform::FindOnPath(name, searchPath, false);
}

namespace {

// A group only the player is in: the user's own group of the same name,
// listing no one else (the usual set-up with a umask of 002).
bool PlayersOwnGroup(gid_t gid)
{
    const uid_t me = ::geteuid();
    if (gid != ::getegid())
        return false;
    const passwd* pw = ::getpwuid(me);
    const std::string user = pw && pw->pw_name ? pw->pw_name : "";
    const group* gr = ::getgrgid(gid);
    if (user.empty() || !gr || !gr->gr_name || user != gr->gr_name)
        return false;
    for (char** m = gr->gr_mem; m && *m; ++m)
        if (user != *m)
            return false;
    return true;
}

// The ownership rule for anything discovery leads to: the player owns it
// (or root, where allowRoot) and no one else may write it. Empty when it
// holds, or when the path does not exist.
std::string OwnershipProblem(const std::string& path, bool allowRoot)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    if (st.st_uid != ::geteuid() && !(allowRoot && st.st_uid == 0))
        return "owned by another user";
    if ((st.st_mode & S_IWOTH) || ((st.st_mode & S_IWGRP) && !PlayersOwnGroup(st.st_gid)))
        return "writable by others";
    return {};
}

} // namespace

std::string PrefixUnsafeReason(const std::string& prefixFolder)
{
    for (const std::string& p : {prefixFolder, prefixFolder + "/system.reg"})
        if (std::string why = OwnershipProblem(p, false); !why.empty())
            return why;
    return {};
}

std::string BuildUnsafeReason(const std::vector<std::string>& paths)
{
    for (const std::string& p : paths)
        if (std::string why = OwnershipProblem(p, true); !why.empty())
            return p + " is " + why;
    return {};
}

std::string ProgramUnsafeReason(const std::string& program)
{
    // root's programs are the system's own Wine and umu: whoever is root
    // owns the machine already.
    for (const std::string& p : {ParentOf(program), program})
        if (std::string why = OwnershipProblem(p, true); !why.empty())
            return why;
    return {};
}

} // namespace wine
