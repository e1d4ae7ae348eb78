// libFuzzer target: the reader of Steam's appinfo.vdf. The input is the
// file. Checks properties, not just "no crash":
// - a read either gives the wanted apps or an error, never both;
// - only wanted apps come back, each once;
// - reading the file in pieces of a few bytes (as from a slow file) gives
//   exactly what reading it whole gives, so the stream reader never depends
//   on where its reads end;
// - a file of its header alone (no end marker) is refused.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_common.h"
#include "wine/launchers/steam_appinfo.h"

namespace ai = wine::appinfo;
using zemfuzz::Check;
using zemfuzz::Show;

namespace {

// Hands out at most `piece` bytes per read.
class Trickle : public ai::Source {
public:
    Trickle(std::string_view bytes, size_t piece) : bytes_(bytes), piece_(piece) {}
    size_t Read(uint64_t offset, char* out, size_t n) override
    {
        if (offset >= bytes_.size())
            return 0;
        const size_t take = std::min({n, piece_, static_cast<size_t>(bytes_.size() - offset)});
        std::memcpy(out, bytes_.data() + offset, take);
        return take;
    }

private:
    std::string_view bytes_;
    size_t piece_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The tool's own question, and the first entry's app id of a version 28
    // file, so that both found and missing apps are asked for.
    std::vector<uint32_t> wanted = {891390};
    if (size >= 12) {
        uint32_t first = 0;
        std::memcpy(&first, data + 8, 4);
        if (first != 891390)
            wanted.push_back(first);
    }

    const ai::Result whole = ai::ReadBytes(input, wanted);
    Check(whole.ok == whole.error.empty(), "either apps or an error", whole.error);
    Check(whole.ok || whole.apps.empty(), "a refused file gives no apps");
    for (size_t i = 0; i < whole.apps.size(); ++i) {
        Check(std::find(wanted.begin(), wanted.end(), whole.apps[i].id) != wanted.end(), "only wanted apps");
        for (size_t j = 0; j < i; ++j)
            Check(whole.apps[i].id != whole.apps[j].id, "each app once");
    }

    Trickle slow(input, 1 + (size ? data[0] % 7 : 0));
    const ai::Result pieces = ai::Read(slow, wanted);
    Check(pieces.ok == whole.ok && pieces.error == whole.error, "read in pieces gives the same outcome",
          whole.error + " / " + pieces.error + "\n" + Show(input));
    Check(pieces.apps.size() == whole.apps.size(), "read in pieces gives the same apps");
    for (size_t i = 0; i < whole.apps.size(); ++i)
        Check(pieces.apps[i].id == whole.apps[i].id && pieces.apps[i].tree == whole.apps[i].tree,
              "read in pieces gives the same trees");

    // An 8-byte header alone never ends in the end marker.
    if (size >= 8)
        Check(!ai::ReadBytes(input.substr(0, 8), wanted).ok, "a file of its header alone is refused");
    return 0;
}
