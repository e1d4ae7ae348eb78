// Our entry in Steam's shortcuts.vdf: added once, every other entry kept
// byte for byte, taken out again without touching the others.
#include <gtest/gtest.h>

#include <string>

#include "support/steam_shortcuts.h"
#include "wine/launchers/keyvalues.h"
#include "wine/launchers/steam_shortcut.h"

namespace {

namespace w = wine;
using namespace std::string_literals;

using zemtest::PlayerShortcut;
using zemtest::ShortcutsFile;

const std::string kTwo = ShortcutsFile(PlayerShortcut("0", "Emulator", "\"/opt/emu/run\"") +
                                       PlayerShortcut("1", "Other Game", "/usr/bin/other"));

// The program and start folder are given bare; the first test shows them stored quoted, and the
// start folder gains a trailing slash.
const w::ShortcutSpec kSpec{"Quellmark Setup", "/games/Quellmark/zem-setup", "/games/Quellmark",
                            "/home/p/.local/share/icons/hicolor/48x48/apps/zem-setup.png"};

TEST(SteamShortcut, AddKeepsEveryOtherEntryAndWritesOursAsSteamDoes)
{
    const w::ShortcutEdit edit = w::AddShortcut(kTwo, kSpec);
    ASSERT_TRUE(edit.ok) << edit.error;
    EXPECT_EQ(edit.change, w::ShortcutChange::Added);
    // The old entries are the new file's first bytes, unchanged; ours follows
    // (before the ends of the list and of the file).
    const std::string kept = kTwo.substr(0, kTwo.size() - 2);
    // Every byte of kTwo but its last two (the ends of the list and of the file) must open the new
    // file unchanged, so the other entries are proven untouched byte for byte, not just equal once
    // parsed.
    ASSERT_EQ(edit.bytes.substr(0, kept.size()), kept);

    const w::kv::Result r = w::kv::ParseBinary(edit.bytes);
    ASSERT_TRUE(r.ok) << r.error;
    // The root's one child is the "shortcuts" list; its children are the entries, keyed by index
    // as text.
    const w::kv::Node& list = r.root.children.at(0);
    ASSERT_EQ(list.children.size(), 3u);
    const w::kv::Node& ours = list.children[2];
    // The two old entries hold keys "0" and "1", so ours is expected under "2".
    EXPECT_EQ(ours.key, "2");
    EXPECT_EQ(ours.value("AppName"), "Quellmark Setup");
    EXPECT_EQ(ours.value("Exe"), "\"/games/Quellmark/zem-setup\"");
    EXPECT_EQ(ours.value("StartDir"), "\"/games/Quellmark/\"");
    EXPECT_EQ(ours.value("icon"), kSpec.icon);
    EXPECT_EQ(ours.value("LaunchOptions"), "");
    // crc32 of "\"/games/Quellmark/zem-setup\"Quellmark Setup" with the top
    // bit set, stored as a 32-bit number.
    ASSERT_NE(ours.find("appid"), nullptr);
    EXPECT_EQ(ours.find("appid")->type, w::kv::Type::Int32);
    // The stored value reads back as unsigned text; 3878181214 is above 2147483648, which shows
    // the top bit set.
    EXPECT_EQ(ours.value("appid"), "3878181214");
    EXPECT_EQ(w::ShortcutAppId(kSpec), 3878181214u);
}

// Add is idempotent and remove is its exact inverse: taking ours out of the added file must give
// back kTwo byte for byte.
TEST(SteamShortcut, ASecondAddChangesNothingAndRemoveTakesOnlyOurs)
{
    const w::ShortcutEdit first = w::AddShortcut(kTwo, kSpec);
    ASSERT_TRUE(first.ok) << first.error;
    const w::ShortcutEdit second = w::AddShortcut(first.bytes, kSpec);
    ASSERT_TRUE(second.ok) << second.error;
    EXPECT_EQ(second.change, w::ShortcutChange::Unchanged);
    EXPECT_EQ(second.bytes, first.bytes);
    EXPECT_TRUE(w::HasShortcut(first.bytes, kSpec));

    const w::ShortcutEdit removed = w::RemoveShortcut(first.bytes, kSpec);
    ASSERT_TRUE(removed.ok) << removed.error;
    EXPECT_EQ(removed.change, w::ShortcutChange::Removed);
    EXPECT_EQ(removed.bytes, kTwo);
    EXPECT_FALSE(w::HasShortcut(removed.bytes, kSpec));

    // Removing from a file without our entry is still a success: change Absent, bytes returned as
    // given.
    const w::ShortcutEdit again = w::RemoveShortcut(kTwo, kSpec);
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(again.change, w::ShortcutChange::Absent);
    EXPECT_EQ(again.bytes, kTwo);
}

TEST(SteamShortcut, OursAmongOthersIsFoundByItsProgramAndKeptUpToDate)
{
    // Ours in the middle, with an old icon and Steam's later fields: only the
    // icon changes; the entry keeps its place, key and play time.
    w::ShortcutSpec old = kSpec;
    // An empty icon makes the stored entry differ from kSpec in the icon alone, so the later add
    // must recognise it by its program.
    old.icon = "";
    const w::ShortcutEdit withOld =
        w::AddShortcut(ShortcutsFile(PlayerShortcut("0", "Emulator", "\"/opt/emu/run\"")), old);
    ASSERT_TRUE(withOld.ok);
    // Strips the two end bytes, appends a player entry keyed "7", then closes the list and file
    // again, which puts ours in the middle of three.
    const std::string middle = withOld.bytes.substr(0, withOld.bytes.size() - 2) +
                               PlayerShortcut("7", "Other Game", "/usr/bin/other") + "\x08\x08"s;
    const w::ShortcutEdit updated = w::AddShortcut(middle, kSpec);
    ASSERT_TRUE(updated.ok) << updated.error;
    EXPECT_EQ(updated.change, w::ShortcutChange::Updated);
    const w::kv::Result r = w::kv::ParseBinary(updated.bytes);
    ASSERT_TRUE(r.ok);
    const auto& list = r.root.children.at(0).children;
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].value("icon"), kSpec.icon);
    // The entry after ours keeps key "7": an update renumbers nothing.
    EXPECT_EQ(list[2].key, "7");

    const w::ShortcutEdit removed = w::RemoveShortcut(updated.bytes, kSpec);
    ASSERT_TRUE(removed.ok);
    // After removal the survivors keep keys "0" and "7"; the gap is not closed.
    EXPECT_EQ(removed.bytes, ShortcutsFile(PlayerShortcut("0", "Emulator", "\"/opt/emu/run\"") +
                                           PlayerShortcut("7", "Other Game", "/usr/bin/other")));
}

TEST(SteamShortcut, AMissingFileGetsAListWithOurEntryOnly)
{
    // An empty input counts as no file at all: a fresh "shortcuts" list is made holding only ours,
    // keyed "0".
    const w::ShortcutEdit edit = w::AddShortcut("", kSpec);
    ASSERT_TRUE(edit.ok) << edit.error;
    const w::kv::Result r = w::kv::ParseBinary(edit.bytes);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.root.children.size(), 1u);
    EXPECT_EQ(r.root.children[0].key, "shortcuts");
    ASSERT_EQ(r.root.children[0].children.size(), 1u);
    EXPECT_EQ(r.root.children[0].children[0].key, "0");
}

struct BadFile {
    const char* name;
    std::string bytes;
};

class SteamShortcutBadFile : public ::testing::TestWithParam<BadFile> {};

TEST_P(SteamShortcutBadFile, IsRefusedNeverRewritten)
{
    // Add and remove must both refuse, and an empty bytes result leaves the caller nothing to
    // write over the player's file.
    for (const bool add : {true, false}) {
        const w::ShortcutEdit edit = add ? w::AddShortcut(GetParam().bytes, kSpec)
                                         : w::RemoveShortcut(GetParam().bytes, kSpec);
        EXPECT_FALSE(edit.ok) << (add ? "add" : "remove");
        EXPECT_FALSE(edit.error.empty());
        EXPECT_TRUE(edit.bytes.empty());
    }
}

// Each row breaks one rule: cut halfway, a byte after the end, an outer block not named
// "shortcuts", and a second outer block.
const BadFile kBad[] = {
    {"cut off", kTwo.substr(0, kTwo.size() / 2)},
    {"data after the end", kTwo + "x"},
    {"another outer block", "\x00other\x00\x08\x08"s},
    {"two outer blocks", "\x00shortcuts\x00\x08\x00shortcuts\x00\x08\x08"s},
};

// Rows are named by index because their names contain spaces, which a test name cannot hold.
INSTANTIATE_TEST_SUITE_P(Table, SteamShortcutBadFile, ::testing::ValuesIn(kBad),
                         [](const auto& row) { return std::to_string(row.index); });

} // namespace
