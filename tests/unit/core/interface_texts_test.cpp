#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/ini.h"
#include "support/temp_install.h"

namespace {

// Every key the tool looks up, in every language section of the shipped file.
const char* const kKeys[] = {
    "QuelMissing.Message", "Form.Caption", "Video.Caption", "Audio.Caption", "Misc.Caption", "ZEMSetup.Caption",
    "GUILanguage.Caption", "GameLanguage.Caption", "GUILanguage.English", "GUILanguage.German", "GUILanguage.Czech", "GUILanguage.French",
    "Random.Caption", "GLDriver.Caption", "Fullscreen.Caption", "Windowed.Caption", "Resolution.Caption",
    "Gamma.Caption", "FancyMenu.Caption", "FancyMenu.Off", "FancyMenu.On", "MasterVolume.Caption",
    "AmbientVolume.Caption", "InterfaceVolume.Caption", "CinematicVolume.Caption", "MusicVolume.Caption",
    "3DSoundOptions.Caption", "SoundDefaults.Caption", "GraphicDefaults.Caption", "Set.Caption", "Additions.Caption",
    "Additions.1", "Additions.2", "Additions.3", "Additions.4", "Other.Caption", "Other.1", "Other.2",
    "TestMap.Caption", "StartTestMap.Caption", "OK.Caption", "Cancel.Caption", "Quel.Caption", "About.Caption",
    "Sound.Option.1", "Sound.Option.4", "NoPack.Tooltip", "NotWithLanguage.Tooltip", "NotYet.Tooltip",
    "GraphicDefaults.Message", "SoundDefaults.Message",
    "LanguageMissing.Message", "Set.Message", "Success.Message", "AboutOK.Caption",
    // failures reported by this tool
    "LoadFailed.Message", "ReadFailed.Message", "SaveFailed.Message", "StartFailed.Message", "SetFailed.Message", "CopyFailed.Message",
    "RenameFailed.Message", "DeleteFailed.Message", "File.Message", "Reason.Message", "NotFound.Message",
    "AccessDenied.Message", "DiskFull.Message", "ReadOnly.Message", "BadLine.Message", "NoWine.Message",
    "Exists.Message", "IsFolder.Message", "RegistryFailed.Message",
};

TEST(InterfaceTexts, EveryKeyInEveryLanguageOfBothShippedEncodings)
{
    for (const char* file : {"/ZEM Setup.ini", "/ZEM Setup.cp1252.ini"}) {
        const std::string bytes = zemtest::ReadAll(std::string(ZEM_ASSETS_DIR) + file);
        for (const char* lang : {"English", "German", "Czech", "French"}) {
            std::set<std::string> texts;
            for (const char* key : kKeys) {
                const std::string text = platform::ProfileLookup(bytes, lang, key);
                EXPECT_FALSE(text.empty()) << file << " [" << lang << "] " << key;
            }
        }
        EXPECT_EQ(platform::ProfileLookup(bytes, "GUI_Language", "Language"), "English");
        EXPECT_EQ(platform::ProfileLookup(bytes, "System", "Random.Clock"), "1");
        EXPECT_EQ(platform::ProfileLookup(bytes, "System", "Random.Image"), "0");
    }
}

// The texts about the game's Wine set-up: in every language of the shipped
// file (the older-release copy predates them; the tool says them in English
// then).
TEST(InterfaceTexts, WineTextsInEveryLanguage)
{
    const std::string bytes = zemtest::ReadAll(std::string(ZEM_ASSETS_DIR) + "/ZEM Setup.ini");
    for (const char* lang : {"English", "German", "Czech", "French"})
        for (const char* key : {"Wine.Registry", "Wine.OwnRegistry", "Wine.Prefix", "Wine.FromChoice", "Wine.FromAbove",
                                "Wine.NonSteamGame", "Wine.Start", "Wine.Through", "Wine.Direct", "Wine.Native",
                                "Wine.LauncherMissing", "Wine.LauncherNoPrefix", "WineBusy.Message", "Wine.Reading",
                                "Wine.StartReading", "Wine.Unread", "WineReading.Message", "WineUnread.Message"}) {
            const std::string text = platform::ProfileLookup(bytes, lang, key);
            EXPECT_FALSE(text.empty()) << "[" << lang << "] " << key;
            // Each placeholder the code fills is there.
            const std::string k = key;
            if (k != "Wine.OwnRegistry" && k != "Wine.FromChoice" && k != "Wine.FromAbove" && k != "Wine.NonSteamGame" &&
                k != "Wine.Native" && k != "Wine.Reading" && k != "Wine.StartReading" && k != "WineReading.Message") {
                EXPECT_NE(text.find("%1"), std::string::npos) << "[" << lang << "] " << key;
            }
            if (k == "Wine.LauncherMissing") {
                EXPECT_NE(text.find("%2"), std::string::npos) << "[" << lang << "] " << key;
            }
        }
}

// Keys added after the Windows-1252 copy was made: in every language of the
// current file.
TEST(InterfaceTexts, NewerKeysInEveryLanguage)
{
    const std::string bytes = zemtest::ReadAll(std::string(ZEM_ASSETS_DIR) + "/ZEM Setup.ini");
    for (const char* lang : {"English", "German", "Czech", "French"})
        for (const char* key : {"NotSwitched.Message", "NotSwitchedBase.Message"})
            EXPECT_FALSE(platform::ProfileLookup(bytes, lang, key).empty()) << " [" << lang << "] " << key;
}

TEST(InterfaceTexts, OlderWindows1252FileShowsTheSameGermanTexts)
{
    const std::string utf8 = zemtest::ReadAll(std::string(ZEM_ASSETS_DIR) + "/ZEM Setup.ini");
    const std::string cp1252 = zemtest::ReadAll(std::string(ZEM_ASSETS_DIR) + "/ZEM Setup.cp1252.ini");
    ASSERT_FALSE(platform::IsValidUtf8(cp1252)) << "the old-release copy must really be Windows-1252";
    for (const char* key : kKeys)
        EXPECT_EQ(platform::ProfileLookup(cp1252, "German", key), platform::ProfileLookup(utf8, "German", key)) << key;
}

} // namespace
