#include "config/cfg_file.h"

#include <cerrno>
#include <charconv>
#include <cmath>

#include "platform/error.h"
#include "platform/fs.h"
#include "platform/path.h"

namespace modZEM_Setup_Main {
namespace {

// Walks the lines of a file's bytes. A line ends at CR, CR LF or LF (a file
// saved by a Linux editor has LF alone; taking it as part of the line would
// let one rewrite drop everything after the first matching value); text
// after the last line end is a line of its own when it is not empty.
class LineCursor {
public:
    explicit LineCursor(std::string_view bytes) : bytes_(bytes) {}

    bool next(std::string_view& line) {
        if (pos_ >= bytes_.size())
            return false;
        const std::size_t cr = bytes_.find_first_of("\r\n", pos_);
        if (cr == std::string_view::npos) {
            line = bytes_.substr(pos_);
            pos_ = bytes_.size();
        } else {
            line = bytes_.substr(pos_, cr - pos_);
            pos_ = cr + 1;
            if (bytes_[cr] == '\r' && pos_ < bytes_.size() && bytes_[pos_] == '\n')
                ++pos_;
        }
        ++number_;
        return true;
    }

    std::size_t number() const { return number_; } // 1-based number of the last line returned

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
    std::size_t number_ = 0;
};

// Index of the character that starts the value: the first double quote, or
// the space that ends the variable name (searched from the fifth character,
// just past "set ").
std::size_t FindSeparator(std::string_view line, bool plain) {
    return plain ? line.find(' ', 4) : line.find('"');
}

// The file is named as "path:line", so that the box, whose reason text is
// the interface language's, still points at the line.
zem::Error BadLineError(std::string_view origin, std::size_t lineNumber, std::string_view key, bool plain) {
    return zem::Error(std::string(origin) + ":" + std::to_string(lineNumber),
                      "line " + std::to_string(lineNumber) + " of the setting \"" + std::string(key) + "\" has no " +
                          (plain ? "space before its value" : "opening quote"),
                      zem::ErrBadLine);
}

} // namespace

std::string CfgLookup(std::string_view bytes, std::string_view key, bool plain) {
    LineCursor lines(bytes);
    std::string_view line;
    while (lines.next(line)) {
        if (!line.starts_with(key))
            continue;
        const std::size_t sep = FindSeparator(line, plain);
        std::string value(sep == std::string_view::npos ? line : line.substr(sep + 1));
        // The quoted form drops the last character, taken to be the closing quote.
        if (!plain && !value.empty())
            value.pop_back();
        // Values written under a decimal-comma locale ("0,5") read as "0.5".
        if (value.size() >= 2 && value.find(',') != std::string::npos)
            value[1] = '.';
        return value;
    }
    return {};
}

std::string CfgRewrite(std::string_view bytes, std::string_view key, std::string_view value, bool plain,
                       std::string_view origin) {
    std::string out;
    out.reserve(bytes.size() + 64);
    LineCursor lines(bytes);
    std::string_view line;
    while (lines.next(line)) {
        if (!line.starts_with(key)) {
            out.append(line);
        } else {
            const std::size_t sep = FindSeparator(line, plain);
            if (sep == std::string_view::npos)
                throw BadLineError(origin, lines.number(), key, plain);
            out.append(line.substr(0, sep));
            if (plain) {
                out += ' ';
                out.append(value);
            } else {
                out += '"';
                out.append(value);
                out += '"';
            }
        }
        out += "\r\n";
    }
    return out;
}

std::string ReadCfgSetting(const std::string& path, const std::string& key, bool plain) {
    return CfgLookup(platform::ReadFile(path), key, plain);
}

void CheckCfgReplaceable(const std::string& path) {
    const long attributes = platform::GetAttributes(path);
    if (attributes >= 0 && (attributes & platform::AttrReadOnly))
        throw zem::SystemError(path, EACCES);
}

void ReplaceCfgFile(const std::string& path, const std::string& bytes) {
    platform::WriteFileAtomic(path, bytes, platform::Durability::Flush);
}

void WriteCfgSetting(const std::string& path, const std::string& key, const std::string& value, bool plain) {
    const std::string bytes = CfgRewrite(platform::ReadFile(path), key, value, plain, platform::ResolvePath(path));
    CheckCfgReplaceable(path);
    ReplaceCfgFile(path, bytes);
}

std::string FormatDecimal(double value) {
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-Infinity" : "Infinity";

    // Shortest decimal form that reads back as the same double, without
    // exponent and independent of any locale; then round it as decimal text.
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));

    const bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    const std::size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);

    // Digits of the result without the point: whole part, then one decimal.
    std::string digits(whole.empty() ? std::string_view("0") : whole);
    digits += fraction.empty() ? '0' : fraction[0];
    if (fraction.size() >= 2 && fraction[1] >= '5') { // half away from zero
        std::size_t i = digits.size();
        while (i > 0 && digits[i - 1] == '9')
            digits[--i] = '0';
        if (i == 0)
            digits.insert(digits.begin(), '1');
        else
            ++digits[i - 1];
    }

    std::string out;
    if (negative && digits.find_first_not_of('0') != std::string::npos)
        out += '-';
    out.append(digits, 0, digits.size() - 1);
    out += '.';
    out += digits.back();
    return out;
}

} // namespace modZEM_Setup_Main
