#pragma once
#include <string>
#include <string_view>
#include <vector>

// Steam's KeyValues files, read as Steam writes them.
//
// Text (libraryfolders.vdf, appmanifest_*.acf, config.vdf,
// compatibilitytool.vdf):
//
//   "libraryfolders"
//   {
//       "0"
//       {
//           "path"      "/home/me/.local/share/Steam"   // a comment
//       }
//   }
//
// Tokens are quoted (with the escapes \\ \" \n \t) or bare up to a blank,
// brace or quote; a bracketed condition after a key or value ([$WIN32]) is
// passed over, as are "//" comments.
//
// Binary (shortcuts.vdf): entries of a type byte, a NUL-ended name and the
// value: 0x00 a block of entries ended by 0x08, 0x01 a NUL-ended text,
// 0x02 a 32-bit little-endian number; the file's outermost entries end with
// one more 0x08.
//
// Malformed input gives an error, never a guess; nothing here throws, and
// nesting is limited so no input runs the stack out.
namespace wine::kv {

enum class Type { Block, Text, Int32, Float32, Pointer, Color, UInt64, Int64 };

struct Node {
    std::string key;
    Type type = Type::Block;
    std::string text;           // Text; a number as the unsigned decimal of its raw bits
    std::vector<Node> children; // Block

    bool isBlock() const { return type == Type::Block; }
    // The first child with this key, compared without regard to case; null when none.
    const Node* find(std::string_view childKey) const;
    // The value of that child when it is not a block; empty otherwise.
    std::string value(std::string_view childKey) const;

    bool operator==(const Node&) const = default;
};

struct Result {
    bool ok = false;
    Node root;         // a block holding the file's outermost entries
    std::string error; // why not, with the byte offset
};

// The entries a reader keeps: paths of keys from the outermost entry down
// ("*" stands for any key, keys compare without regard to case). An entry is
// kept when it lies on the way to a path or inside the entry a path ends at;
// the rest is still checked but not stored, so a large record costs memory
// only for what is kept. No paths: everything is kept.
using KeepPaths = std::vector<std::vector<std::string>>;

Result ParseText(std::string_view text, const KeepPaths& keep = {});
Result ParseBinary(std::string_view bytes, const KeepPaths& keep = {});
// The binary form whose keys are 32-bit little-endian indices into keyTable
// (appinfo.vdf from version 29 on).
Result ParseBinaryIndexed(std::string_view bytes, const std::vector<std::string>& keyTable, const KeepPaths& keep = {});

// The entries of root written back in each form (what the parsers read back
// to the same tree). Numbers are written as texts in the text form.
std::string WriteText(const Node& root);
std::string WriteBinary(const Node& root);

} // namespace wine::kv
