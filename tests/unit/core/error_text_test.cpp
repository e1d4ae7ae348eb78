#include <gtest/gtest.h>

#include <cerrno>

#include "core/globals.h"
#include "core/ini_access.h"
#include "platform/error.h"
#include "support/temp_install.h"

namespace {

TEST(ErrorText, ReasonsInTheInterfaceLanguageWithTheSystemTextAsFallback)
{
    zemtest::TempInstall inst;
    modZEM_Setup_Main::GuiLanguage = "German";
    const struct {
        int code;
        const char* key;
    } mapped[] = {{ENOENT, "NotFound.Message"}, {EACCES, "AccessDenied.Message"}, {ENOSPC, "DiskFull.Message"},
                  {EROFS, "ReadOnly.Message"},  {EEXIST, "Exists.Message"},       {EISDIR, "IsFolder.Message"},
                  {zem::ErrBadLine, "BadLine.Message"}};
    for (const auto& m : mapped) {
        const std::string expected = modZEM_Setup_Main::Text(m.key);
        ASSERT_FALSE(expected.empty()) << m.key;
        EXPECT_EQ(modZEM_Setup_Main::ReasonText(zem::Error("f", "system text", m.code)), expected) << m.key;
    }
    EXPECT_EQ(modZEM_Setup_Main::ReasonText(zem::Error("f", "system text", EIO)), "system text");
}

TEST(ErrorText, NamesTheMessageTheFileAndTheReason)
{
    zemtest::TempInstall inst;
    modZEM_Setup_Main::GuiLanguage = "German";
    const std::string text = modZEM_Setup_Main::ErrorMessageText(
        "SaveFailed.Message", zem::SystemError("/games/q/queldata/save/global/settings.cfg", ENOSPC));
    EXPECT_EQ(text, modZEM_Setup_Main::Text("SaveFailed.Message") + "\n\n" + modZEM_Setup_Main::Text("File.Message") +
                        " /games/q/queldata/save/global/settings.cfg\n" + modZEM_Setup_Main::Text("Reason.Message") +
                        " " + modZEM_Setup_Main::Text("DiskFull.Message"));
}

} // namespace
