/*
 * Reads Steam's KeyValues text and binary forms into a tree of Node and writes a tree back in
 * either form. TextReader and BinaryReader each walk the input once, recursing per nested block up
 * to kMaxDepth. Both ask a shared Keeper whether each entry lies on a kept path. Keeper tracks the
 * keys of the enclosing blocks through paired enter/leave calls around every recursion. Any
 * failure records a message with a byte offset, and run() then returns an empty root. The writers
 * recurse over children in order and escape or encode values so the readers parse them back.
 */
#include "wine/launchers/keyvalues.h"

#include <cstdint>

#include "platform/path.h"

namespace wine::kv {
namespace {

// Deeper than any file Steam writes; keeps hostile input off the stack's end.
constexpr int kMaxDepth = 64;

// Suffix for error messages, e.g. At(12) gives " at byte 12".
std::string At(size_t offset)
{
    return " at byte " + std::to_string(offset);
}

// Which entries are stored, by their path of keys.
class Keeper {
public:
    // Holds a reference, so the KeepPaths passed to a reader must outlive that reader.
    explicit Keeper(const KeepPaths& keep) : keep_(keep) {}

    // Whether the entry key, below the entries entered so far, is kept.
    bool keeps(std::string_view key) const
    {
        if (keep_.empty())
            return true;
        // path_ holds the keys of the blocks currently entered, so its size is the depth of the
        // key being asked about.
        const size_t depth = path_.size(); // key sits at this index
        for (const std::vector<std::string>& p : keep_) {
            bool match = true;
            // The loop stops at the shorter of the current path and the pattern. A pattern longer
            // than the path matches entries on the way to it; a shorter one, fully matched by
            // path_, keeps everything inside its last entry. With {{"AppState","*"}}, "appstate"
            // at depth 0 is kept, any key at depth 1 is kept, and anything deeper is kept too.
            for (size_t i = 0; i <= depth && i < p.size() && match; ++i)
                match = Matches(p[i], i == depth ? key : std::string_view(path_[i]));
            if (match)
                return true;
        }
        return false;
    }
    // Called for every block, kept or not, so path_ stays in step with the nesting during
    // validation-only passes.
    void enter(std::string_view key) { path_.emplace_back(key); }
    void leave() { path_.pop_back(); }

private:
    static bool Matches(const std::string& pattern, std::string_view key)
    {
        return pattern == "*" || platform::EqualsNoCase(pattern, key);
    }

    const KeepPaths& keep_;
    std::vector<std::string> path_;
};

class TextReader {
public:
    TextReader(std::string_view s, const KeepPaths& keep) : s_(s), keeper_(keep)
    {
        // Skips a UTF-8 byte order mark so it does not become part of the first key.
        if (s_.substr(0, 3) == "\xEF\xBB\xBF")
            pos_ = 3;
    }

    Result run()
    {
        Result r;
        // Top level: depth 0, not nested (ends at end of input), storing on.
        r.ok = entries(r.root, 0, false, true);
        if (!r.ok) {
            // A failed parse never hands back a partial tree.
            r.root = {};
            r.error = error_;
        }
        return r;
    }

private:
    // at is the token's first byte (the opening quote when quoted), used in error messages.
    struct Token {
        std::string text;
        bool quoted = false;
        size_t at = 0;
    };

    bool fail(const std::string& why, size_t at)
    {
        error_ = why + At(at);
        return false;
    }

    void skipBlanks()
    {
        while (pos_ < s_.size()) {
            const char c = s_[pos_];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                ++pos_;
            } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '/') {
                const size_t nl = s_.find('\n', pos_);
                pos_ = nl == std::string_view::npos ? s_.size() : nl + 1;
            } else {
                break;
            }
        }
    }

    bool atEnd()
    {
        skipBlanks();
        return pos_ >= s_.size();
    }

    char peek() const { return s_[pos_]; }

    // A bracketed condition such as [$WIN32] or [!$X360]: passed over.
    bool skipCondition()
    {
        skipBlanks();
        if (pos_ >= s_.size() || peek() != '[')
            return true;
        const size_t close = s_.find(']', pos_);
        const size_t nl = s_.find('\n', pos_);
        // A condition must close on its own line; a ']' only on a later line is an error.
        if (close == std::string_view::npos || (nl != std::string_view::npos && nl < close))
            return fail("unclosed condition", pos_);
        pos_ = close + 1;
        return true;
    }

    bool token(Token& t)
    {
        skipBlanks();
        t = {};
        t.at = pos_;
        if (pos_ >= s_.size())
            return fail("unexpected end of file", pos_);
        if (peek() == '"') {
            t.quoted = true;
            ++pos_;
            while (true) {
                if (pos_ >= s_.size())
                    return fail("unterminated quoted text", t.at);
                const char c = s_[pos_++];
                if (c == '"')
                    return true;
                // Raw bytes, newlines included, are taken as they are until a closing quote.
                if (c != '\\') {
                    t.text += c;
                    continue;
                }
                if (pos_ >= s_.size())
                    return fail("unterminated quoted text", t.at);
                const char e = s_[pos_++];
                switch (e) {
                case '\\':
                case '"':
                    t.text += e;
                    break;
                case 'n':
                    t.text += '\n';
                    break;
                case 't':
                    t.text += '\t';
                    break;
                default:
                    // Not an escape: both characters stay.
                    t.text += '\\';
                    t.text += e;
                    break;
                }
            }
        }
        // A bare token never starts with a brace, so a stray '{' or '}' in a value position is
        // reported here. After skipBlanks and the quote check, a bare token has at least one
        // character.
        if (peek() == '{' || peek() == '}')
            return fail(std::string("unexpected '") + peek() + "'", pos_);
        while (pos_ < s_.size()) {
            const char c = peek();
            // A quote ends a bare token without being consumed, so the next token starts quoted.
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '{' || c == '}' || c == '"')
                break;
            t.text += c;
            ++pos_;
        }
        return true;
    }

    // Entries up to the closing brace (nested) or the end of the file (top);
    // stored in block only when store is set and the keeper keeps them.
    bool entries(Node& block, int depth, bool nested, bool store)
    {
        // The check runs before the block is read, so blocks nested 65 deep fail while 64 pass.
        if (depth > kMaxDepth)
            return fail("nesting too deep", pos_);
        while (true) {
            if (atEnd()) {
                if (nested)
                    return fail("missing '}'", pos_);
                return true;
            }
            if (peek() == '}') {
                if (!nested)
                    return fail("unexpected '}'", pos_);
                ++pos_;
                return true;
            }
            Token key;
            if (!token(key) || !skipCondition())
                return false;
            // A key followed only by blanks or comments until the end of input has no value.
            if (atEnd())
                return fail("key \"" + key.text + "\" without a value", key.at);
            // Once a block is dropped, store stays false for everything inside it, yet its
            // contents are still tokenized and checked.
            const bool keep = store && keeper_.keeps(key.text);
            Node child;
            child.key = std::move(key.text);
            if (peek() == '{') {
                ++pos_;
                child.type = Type::Block;
                // enter and leave bracket the recursion so siblings see the same path whether or
                // not the child parsed.
                keeper_.enter(child.key);
                const bool ok = entries(child, depth + 1, true, keep);
                keeper_.leave();
                if (!ok)
                    return false;
            } else {
                Token value;
                if (!token(value))
                    return false;
                child.type = Type::Text;
                child.text = std::move(value.text);
            }
            if (!skipCondition())
                return false;
            // The child is still fully parsed when dropped, so its errors are reported either way.
            if (keep)
                block.children.push_back(std::move(child));
        }
    }

    std::string_view s_;
    size_t pos_ = 0;
    std::string error_;
    Keeper keeper_;
};

class BinaryReader {
public:
    BinaryReader(std::string_view s, const std::vector<std::string>* keys, const KeepPaths& keep)
        : s_(s), keys_(keys), keeper_(keep)
    {
    }

    Result run()
    {
        Result r;
        // The outermost list ends with its own 0x08, and nothing may follow it.
        r.ok = entries(r.root, 0, true) && end();
        if (!r.ok) {
            r.root = {};
            r.error = error_;
        }
        return r;
    }

private:
    bool fail(const std::string& why, size_t at)
    {
        error_ = why + At(at);
        return false;
    }

    bool end()
    {
        if (pos_ != s_.size())
            return fail("data after the end", pos_);
        return true;
    }

    bool cstring(std::string& out)
    {
        const size_t nul = s_.find('\0', pos_);
        if (nul == std::string_view::npos)
            return fail("text cut off", pos_);
        out.assign(s_.substr(pos_, nul - pos_));
        pos_ = nul + 1;
        return true;
    }

    // A key: its text, or in a file with a key table the table's entry
    // named by a 32-bit index.
    bool key(std::string& out)
    {
        if (!keys_)
            return cstring(out);
        // pos_ never exceeds the size, so this subtraction cannot wrap.
        if (s_.size() - pos_ < 4)
            return fail("key cut off", pos_);
        uint32_t index = 0;
        // Little-endian: bytes 05 01 00 00 give index 261.
        for (size_t i = 0; i < 4; ++i)
            index |= static_cast<uint32_t>(static_cast<unsigned char>(s_[pos_ + i])) << (8 * i);
        if (index >= keys_->size())
            return fail("key " + std::to_string(index) + " is not in the key table", pos_);
        out = (*keys_)[index];
        pos_ += 4;
        return true;
    }

    // The value is kept as the unsigned decimal of its raw bits. An Int32 stored as FF FF FF FF
    // becomes "4294967295", and float bits likewise become an integer string.
    bool number(size_t width, std::string& out)
    {
        if (s_.size() - pos_ < width)
            return fail("number cut off", pos_);
        uint64_t v = 0;
        for (size_t i = 0; i < width; ++i)
            v |= static_cast<uint64_t>(static_cast<unsigned char>(s_[pos_ + i])) << (8 * i);
        pos_ += width;
        out = std::to_string(v);
        return true;
    }

    // Entries up to and including their 0x08; stored as in the text form.
    bool entries(Node& block, int depth, bool store)
    {
        if (depth > kMaxDepth)
            return fail("nesting too deep", pos_);
        while (true) {
            if (pos_ >= s_.size())
                return fail("missing end of block", pos_);
            const size_t at = pos_;
            // at points to the type byte, so an unknown type is reported where it starts.
            const auto type = static_cast<unsigned char>(s_[pos_++]);
            // 0x08 ends the current block; at the top it is the file's final terminator.
            if (type == 0x08)
                return true;
            Node child;
            if (!key(child.key))
                return false;
            const bool keep = store && keeper_.keeps(child.key);
            bool ok = true;
            switch (type) {
            case 0x00:
                child.type = Type::Block;
                keeper_.enter(child.key);
                ok = entries(child, depth + 1, keep);
                keeper_.leave();
                break;
            case 0x01:
                child.type = Type::Text;
                ok = cstring(child.text);
                break;
            case 0x02:
                child.type = Type::Int32;
                ok = number(4, child.text);
                break;
            case 0x03:
                child.type = Type::Float32;
                ok = number(4, child.text);
                break;
            case 0x04:
                child.type = Type::Pointer;
                ok = number(4, child.text);
                break;
            case 0x06:
                child.type = Type::Color;
                ok = number(4, child.text);
                break;
            case 0x07:
                child.type = Type::UInt64;
                ok = number(8, child.text);
                break;
            case 0x0A:
                child.type = Type::Int64;
                ok = number(8, child.text);
                break;
            default:
                // 0x05 and any unlisted byte land here.
                return fail("unknown entry type " + std::to_string(type), at);
            }
            if (!ok)
                return false;
            if (keep)
                block.children.push_back(std::move(child));
        }
    }

    std::string_view s_;
    const std::vector<std::string>* keys_ = nullptr;
    size_t pos_ = 0;
    std::string error_;
    Keeper keeper_;
};

// Produces exactly the escapes TextReader undoes, so text round-trips.
std::string Quoted(const std::string& s)
{
    std::string out = "\"";
    for (char c : s) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += c;
        }
    }
    return out + '"';
}

void WriteTextEntries(const Node& block, int depth, std::string& out)
{
    const std::string indent(static_cast<size_t>(depth), '\t');
    for (const Node& child : block.children) {
        // Keys are always quoted, so empty keys and keys with spaces survive.
        out += indent + Quoted(child.key);
        if (child.isBlock()) {
            out += "\n" + indent + "{\n";
            WriteTextEntries(child, depth + 1, out);
            out += indent + "}\n";
        } else {
            // Numeric types are written as their decimal text, so they come back from the text
            // form as Text.
            out += "\t\t" + Quoted(child.text) + "\n";
        }
    }
}

// Reads only digit characters, ignoring others, and wraps modulo 2^64 on overflow. The result is
// written little-endian and cut to width bytes, e.g. "258" with width 4 gives 02 01 00 00.
void Number(std::string& out, const std::string& decimal, size_t width)
{
    uint64_t v = 0;
    for (char c : decimal)
        if (c >= '0' && c <= '9')
            v = v * 10 + static_cast<uint64_t>(c - '0');
    for (size_t i = 0; i < width; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void WriteBinaryEntries(const Node& block, std::string& out)
{
    for (const Node& child : block.children) {
        // Indexed by the enum's declaration order, which must stay aligned with Type.
        static constexpr unsigned char kTypeByte[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x06, 0x07, 0x0A};
        out += static_cast<char>(kTypeByte[static_cast<int>(child.type)]);
        // Keys are always written as NUL-ended text, so the output is in the form ParseBinary
        // reads, not ParseBinaryIndexed.
        out += child.key;
        out += '\0';
        switch (child.type) {
        case Type::Block:
            WriteBinaryEntries(child, out);
            break;
        case Type::Text:
            out += child.text;
            out += '\0';
            break;
        case Type::Int32:
        case Type::Float32:
        case Type::Pointer:
        case Type::Color:
            Number(out, child.text, 4);
            break;
        case Type::UInt64:
        case Type::Int64:
            Number(out, child.text, 8);
            break;
        }
    }
    // Closes each block; the root's own call emits the file's trailing 0x08.
    out += '\x08';
}

} // namespace

// A linear scan returning the first match, so a later duplicate key is never found.
const Node* Node::find(std::string_view childKey) const
{
    for (const Node& c : children)
        if (platform::EqualsNoCase(c.key, childKey))
            return &c;
    return nullptr;
}

// Both a missing child and a block child give an empty string, which cannot be told from an empty
// value.
std::string Node::value(std::string_view childKey) const
{
    const Node* c = find(childKey);
    return c && !c->isBlock() ? c->text : std::string();
}

Result ParseText(std::string_view text, const KeepPaths& keep)
{
    return TextReader(text, keep).run();
}

Result ParseBinary(std::string_view bytes, const KeepPaths& keep)
{
    // A null key table makes keys NUL-ended text.
    return BinaryReader(bytes, nullptr, keep).run();
}

Result ParseBinaryIndexed(std::string_view bytes, const std::vector<std::string>& keyTable, const KeepPaths& keep)
{
    return BinaryReader(bytes, &keyTable, keep).run();
}

std::string WriteText(const Node& root)
{
    std::string out;
    WriteTextEntries(root, 0, out);
    return out;
}

// Writes root's children only; root's own key and type are not written.
std::string WriteBinary(const Node& root)
{
    std::string out;
    WriteBinaryEntries(root, out);
    return out;
}

} // namespace wine::kv
