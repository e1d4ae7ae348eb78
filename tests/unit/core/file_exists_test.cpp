#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "core/file_exists.h"
#include "support/temp_install.h"

namespace {

TEST(FileExists, AnswersForOrdinaryFilesOnly)
{
    zemtest::TempDir d;
    std::filesystem::create_directories(d.path("queldata/maps"));
    zemtest::WriteAll(d.path("quel.exe"), "x");
    zemtest::WriteAll(d.path("readonly.txt"), "x");
    ::chmod(d.path("readonly.txt").c_str(), 0444);
    zemtest::WriteAll(d.path(".hidden"), "x");
    zemtest::WriteAll(d.path("queldata/maps/harbor-dusk.bsp"), "x");
    std::filesystem::create_symlink("quel.exe", d.path("link-to-file"));
    std::filesystem::create_directory_symlink("queldata", d.path("link-to-folder"));

    const std::string ad = d.dir();
    struct Case {
        std::string path;
        bool exists;
    } cases[] = {
        {ad + "\\quel.exe", true},
        {ad + "\\Quel.exe", true},
        {ad + "\\QUEL.EXE", true},
        {ad + "\\readonly.txt", true},
        {ad + "\\queldata", false},
        {ad + "\\.hidden", false},
        {ad + "\\missing\\quel.exe", false},
        {ad + "\\nothing.txt", false},
        {ad + "\\Queldata\\Maps\\*.bsp", true},
        {ad + "\\queldata\\maps\\*.cfg", false},
        {ad + "\\q?el.exe", true},
        {ad + "\\link-to-file", true},
        {ad + "\\link-to-folder", false},
        {ad + "\\", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(modFileOps::FileExists(c.path), c.exists) << c.path;
}

} // namespace
