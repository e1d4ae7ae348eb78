#pragma once
#include <string>
#include <string_view>

namespace zemtest {

// A temporary game installation: a fresh folder that is removed again in the
// destructor. By default it holds "ZEM Setup.ini" (the shipped one), quel.exe,
// queldata/SAVE/GLOBAL/Settings.cfg, queldata/CONFIGS/Default.cfg and
// queldata/version.quel, and the path globals point into it.
class TempInstall {
public:
    enum class Layout { Empty, Minimal, Demo };
    explicit TempInstall(Layout layout = Layout::Minimal);
    ~TempInstall();
    TempInstall(const TempInstall&) = delete;
    TempInstall& operator=(const TempInstall&) = delete;

    const std::string& dir() const { return dir_; }
    // Native path of a file below the installation ("queldata/x.cfg").
    std::string path(std::string_view rel) const;
    void write(std::string_view rel, std::string_view bytes) const; // creates folders
    std::string read(std::string_view rel) const;                   // throws if missing
    bool exists(std::string_view rel) const;
    void remove(std::string_view rel) const;

private:
    std::string dir_;
};

// A fresh empty temporary folder, removed in the destructor.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& dir() const { return dir_; }
    std::string path(std::string_view rel) const { return dir_ + "/" + std::string(rel); }

private:
    std::string dir_;
};

// Whole-file helpers on native paths.
std::string ReadAll(const std::string& nativePath);
void WriteAll(const std::string& nativePath, std::string_view bytes);

// Byte-for-byte snapshot of a folder tree (relative path -> content; folders
// and links recorded by kind), for "nothing changed" assertions.
std::string SnapshotTree(const std::string& nativeDir);

} // namespace zemtest
