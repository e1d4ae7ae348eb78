// libFuzzer target: Steam's KeyValues reader. The input is read both as text
// and as binary. Checks properties, not just "no crash":
// - a read either gives a tree or an error naming the byte, never both;
// - a text tree written back reads back to the same tree, and writing that
//   again gives the same bytes;
// - a binary tree written back gives exactly the bytes read (the binary form
//   has one spelling);
// - every cut of a binary file that was read is refused;
// - a read that keeps only some paths (as the Steam reader does) accepts and
//   refuses exactly what the full read does, and keeps exactly the full
//   tree's entries on those paths.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_common.h"
#include "wine/launchers/keyvalues.h"

namespace kv = wine::kv;
using zemfuzz::Check;
using zemfuzz::Show;

namespace {

const kv::KeepPaths kKeep = {{"libraryfolders", "*", "path"}, {"AppState", "installdir"}, {"shortcuts", "*", "Exe"}};

// The full tree cut down to the kept paths, as the keeping read should give it.
kv::Node Pruned(const kv::Node& node, const std::vector<std::string>& path)
{
    kv::Node out = node;
    out.children.clear();
    for (const kv::Node& child : node.children) {
        std::vector<std::string> below = path;
        below.push_back(child.key);
        bool keep = false;
        for (const auto& p : kKeep) {
            bool match = true;
            for (size_t i = 0; i < below.size() && i < p.size() && match; ++i) {
                std::string a = p[i], b = below[i];
                for (char& c : a)
                    c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
                for (char& c : b)
                    c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
                match = a == "*" || a == b;
            }
            keep = keep || match;
        }
        if (keep)
            out.children.push_back(Pruned(child, below));
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const kv::Result text = kv::ParseText(input);
    Check(text.ok == text.error.empty(), "text: either a tree or an error", text.error);
    if (text.ok) {
        const std::string written = kv::WriteText(text.root);
        const kv::Result again = kv::ParseText(written);
        Check(again.ok, "text written back reads", again.error + "\n" + Show(written));
        Check(again.root == text.root, "text written back reads the same", Show(written));
        Check(kv::WriteText(again.root) == written, "writing is stable", Show(written));
    } else {
        Check(text.root.children.empty(), "a refused text gives no tree");
    }

    const kv::Result textKept = kv::ParseText(input, kKeep);
    Check(textKept.ok == text.ok, "text: keeping paths accepts what the full read does", textKept.error);
    if (text.ok)
        Check(textKept.root == Pruned(text.root, {}), "text: the kept entries are the full tree's", Show(input));

    const kv::Result binary = kv::ParseBinary(input);
    Check(binary.ok == binary.error.empty(), "binary: either a tree or an error", binary.error);
    if (binary.ok) {
        Check(kv::WriteBinary(binary.root) == input, "binary written back is the input", Show(input));
        const size_t cut = size > 0 ? data[0] % size : 0;
        Check(!kv::ParseBinary(input.substr(0, cut)).ok, "a cut binary file is refused", Show(input.substr(0, cut)));
    }
    const kv::Result binaryKept = kv::ParseBinary(input, kKeep);
    Check(binaryKept.ok == binary.ok, "binary: keeping paths accepts what the full read does", binaryKept.error);
    if (binary.ok)
        Check(binaryKept.root == Pruned(binary.root, {}), "binary: the kept entries are the full tree's", Show(input));
    return 0;
}
