#include "ui/mnemonics.h"

#include <functional>
#include <map>
#include <set>
#include <vector>

namespace zemui {

namespace {

// Index of the character after the marker, or -1.
qsizetype MarkedIndex(const QString& caption)
{
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != QLatin1Char('&'))
            continue;
        if (caption[i + 1] == QLatin1Char('&')) {
            ++i; // a literal "&"
            continue;
        }
        return i + 1;
    }
    return -1;
}

// The stripped text with "&&" kept, so that a marker can be set into it.
QString WithoutMarker(const QString& caption)
{
    const qsizetype at = MarkedIndex(caption);
    return at < 0 ? caption : caption.left(at - 1) + caption.mid(at);
}

bool Usable(QChar c)
{
    return c.isLetterOrNumber();
}

} // namespace

QString StripMnemonic(const QString& caption)
{
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size())
            ++i; // "&x" shows x, "&&" shows "&"
        out += caption[i];
    }
    return out;
}

QChar MnemonicOf(const QString& caption)
{
    const qsizetype at = MarkedIndex(caption);
    return at < 0 ? QChar() : caption[at].toLower();
}

QStringList UniqueMnemonics(const QStringList& captions)
{
    // A character the texts mark is kept by the first caption marking it.
    // The others' candidate positions, best first: the starts of their
    // words, then the rest; one per character, none that is kept.
    const qsizetype n = captions.size();
    std::vector<QString> texts(static_cast<size_t>(n));
    std::vector<qsizetype> own(static_cast<size_t>(n), -1);
    std::set<char16_t> kept;
    for (qsizetype i = 0; i < n; ++i) {
        const qsizetype at = MarkedIndex(captions[i]);
        texts[static_cast<size_t>(i)] = WithoutMarker(captions[i]);
        if (at > 0 && Usable(captions[i][at]) && kept.insert(captions[i][at].toLower().unicode()).second)
            own[static_cast<size_t>(i)] = at - 1;
    }
    std::vector<std::vector<qsizetype>> candidates(static_cast<size_t>(n));
    for (qsizetype i = 0; i < n; ++i) {
        const QString& text = texts[static_cast<size_t>(i)];
        auto& list = candidates[static_cast<size_t>(i)];
        if (own[static_cast<size_t>(i)] >= 0) {
            list.push_back(own[static_cast<size_t>(i)]);
            continue;
        }
        std::set<char16_t> seen;
        auto add = [&](qsizetype k) {
            const char16_t c = text[k].toLower().unicode();
            if (Usable(text[k]) && !(k > 0 && text[k - 1] == QLatin1Char('&')) && kept.count(c) == 0 &&
                seen.insert(c).second)
                list.push_back(k);
        };
        for (qsizetype k = 0; k < text.size(); ++k)
            if (k == 0 || !text[k - 1].isLetterOrNumber())
                add(k);
        for (qsizetype k = 0; k < text.size(); ++k)
            add(k);
    }
    // A matching of captions to characters, as large as it can be; captions
    // earlier in the list keep theirs when a later one needs a free one.
    std::map<char16_t, qsizetype> owner;
    std::vector<qsizetype> chosen(static_cast<size_t>(n), -1);
    std::function<bool(qsizetype, std::set<char16_t>&)> augment = [&](qsizetype i, std::set<char16_t>& visited) {
        for (qsizetype k : candidates[static_cast<size_t>(i)]) {
            const char16_t c = texts[static_cast<size_t>(i)][k].toLower().unicode();
            if (!visited.insert(c).second)
                continue;
            const auto it = owner.find(c);
            if (it == owner.end() || augment(it->second, visited)) {
                owner[c] = i;
                chosen[static_cast<size_t>(i)] = k;
                return true;
            }
        }
        return false;
    };
    for (qsizetype i = 0; i < n; ++i) {
        std::set<char16_t> visited;
        augment(i, visited);
    }
    QStringList out;
    for (qsizetype i = 0; i < n; ++i) {
        const QString& text = texts[static_cast<size_t>(i)];
        const qsizetype k = chosen[static_cast<size_t>(i)];
        out << (k < 0 ? text : text.left(k) + QLatin1Char('&') + text.mid(k));
    }
    return out;
}

} // namespace zemui
