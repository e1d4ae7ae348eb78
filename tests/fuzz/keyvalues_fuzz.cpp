// libFuzzer target: Steam's KeyValues reader. The input is read both as text
// and as binary. Checks properties, not just "no crash":
// - a read either gives a tree or an error naming the byte, never both;
// - a text tree written back reads back to the same tree, and writing that
//   again gives the same bytes;
// - a binary tree written back gives exactly the bytes read (the binary form
//   has one spelling);
// - every cut of a binary file that was read is refused.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_common.h"
#include "wine/keyvalues.h"

namespace kv = wine::kv;
using zemfuzz::Check;
using zemfuzz::Show;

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

    const kv::Result binary = kv::ParseBinary(input);
    Check(binary.ok == binary.error.empty(), "binary: either a tree or an error", binary.error);
    if (binary.ok) {
        Check(kv::WriteBinary(binary.root) == input, "binary written back is the input", Show(input));
        const size_t cut = size > 0 ? data[0] % size : 0;
        Check(!kv::ParseBinary(input.substr(0, cut)).ok, "a cut binary file is refused", Show(input.substr(0, cut)));
    }
    return 0;
}
