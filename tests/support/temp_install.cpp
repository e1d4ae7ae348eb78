#include "support/temp_install.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "core/globals.h"
#include "wine/wine.h"

namespace fs = std::filesystem;

namespace zemtest {

namespace {

std::string MakeTempFolder()
{
    std::string pattern = (fs::temp_directory_path() / "zemtest-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data()))
        throw std::runtime_error("mkdtemp failed");
    return buf.data();
}

void RemoveTree(const std::string& dir)
{
    std::error_code ec;
    // Read-only files and folders left by a test must not keep the tree alive.
    for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_symlink())
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(dir, ec);
}

constexpr const char* kSettingsCfg =
    "// Quellmark user settings\r\n"
    "set gl_driver \"opengl32\"\r\n"
    "set u_vid_fullscreen \"1.0\"\r\n"
    "set u_gl_mode \"3\"\r\n"
    "set u_gl_gamma \"1.3\"\r\n"
    "set u_usefancy2dgraphics \"1.0\"\r\n"
    "set u_msound_ambientvolume \"0.5\"\r\n"
    "set u_msound_dialogvolume \"0.7\"\r\n"
    "set u_msound_interfacevolume \"0.5\"\r\n"
    "set u_msound_mastervolume \"0.8\"\r\n"
    "set u_msound_musicvolume \"0.4\"\r\n"
    "set u_msound_3d_provider \"0\"\r\n"
    "bind w \"+forward\"\r\n";

constexpr const char* kDefaultCfg =
    "// Quellmark defaults\r\n"
    "set debug 0\r\n"
    "set sv_maxclients 1\r\n";

constexpr const char* kVersion = "[Version]\r\nLanguage=English\r\nRevision=1.12 build 3407\r\n";

} // namespace

TempInstall::TempInstall(Layout layout) : dir_(MakeTempFolder())
{
    if (layout == Layout::Demo) {
        fs::copy(ZEM_DEMO_DIR, dir_, fs::copy_options::recursive);
    } else if (layout == Layout::Minimal) {
        write("ZEM Setup.ini", ReadAll(std::string(ZEM_ASSETS_DIR) + "/ZEM Setup.ini"));
        write("quel.exe", "#!/bin/sh\nexit 0\n");
        ::chmod(path("quel.exe").c_str(), 0755);
        write("queldata/SAVE/GLOBAL/Settings.cfg", kSettingsCfg);
        write("queldata/CONFIGS/Default.cfg", kDefaultCfg);
        write("queldata/version.quel", kVersion);
    }
    if (layout == Layout::Demo && fs::exists(std::string(ZEM_ASSETS_DIR) + "/ZEM Setup.ini"))
        fs::copy_file(std::string(ZEM_ASSETS_DIR) + "/ZEM Setup.ini", dir_ + "/ZEM Setup.ini",
                      fs::copy_options::overwrite_existing);
    modZEM_Setup_Main::SetPathGlobals(dir_);
    // The machine's own Wine prefixes ($WINEPREFIX, ~/.wine) stay out of
    // tests; a test that wants a prefix names it.
    wine::SetEnvironmentForTests(wine::Environment{});
    modZEM_Setup_Main::GuiLanguage = "English";
}

TempInstall::~TempInstall()
{
    RemoveTree(dir_);
}

std::string TempInstall::path(std::string_view rel) const
{
    return dir_ + "/" + std::string(rel);
}

void TempInstall::write(std::string_view rel, std::string_view bytes) const
{
    const std::string p = path(rel);
    fs::create_directories(fs::path(p).parent_path());
    WriteAll(p, bytes);
}

std::string TempInstall::read(std::string_view rel) const
{
    return ReadAll(path(rel));
}

bool TempInstall::exists(std::string_view rel) const
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(path(rel), ec));
}

void TempInstall::remove(std::string_view rel) const
{
    std::error_code ec;
    fs::remove(path(rel), ec);
}

TempDir::TempDir() : dir_(MakeTempFolder()) {}

TempDir::~TempDir()
{
    RemoveTree(dir_);
}

std::string ReadAll(const std::string& nativePath)
{
    std::ifstream in(nativePath, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + nativePath);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteAll(const std::string& nativePath, std::string_view bytes)
{
    std::ofstream out(nativePath, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("cannot write " + nativePath);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string SnapshotTree(const std::string& nativeDir)
{
    std::vector<std::string> rows;
    for (const auto& entry : fs::recursive_directory_iterator(nativeDir)) {
        const std::string rel = fs::relative(entry.path(), nativeDir).string();
        if (entry.is_symlink())
            rows.push_back("L " + rel + " -> " + fs::read_symlink(entry.path()).string());
        else if (entry.is_directory())
            rows.push_back("D " + rel);
        else
            rows.push_back("F " + rel + " " + std::to_string(entry.file_size()) + "\n" + ReadAll(entry.path().string()));
    }
    std::sort(rows.begin(), rows.end());
    std::string out;
    for (const auto& r : rows)
        out += r + "\n";
    return out;
}

} // namespace zemtest
