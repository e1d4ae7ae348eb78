#pragma once
#include <QChar>
#include <QString>
#include <QStringList>

// Mnemonics ("&" before a letter of a caption) that are unique in a window,
// whatever the texts of the interface language mark.
namespace zemui {

// The caption without its mnemonic marker ("&&" stands for one "&").
QString StripMnemonic(const QString& caption);

// The marked character in lower case; null when the caption has none.
QChar MnemonicOf(const QString& caption);

// The captions, in order of precedence, with mnemonics unique among them:
// a character a caption's text marks stays its own (the first caption
// marking it keeps it); of the others, as many get one as their letters and
// digits allow, earlier ones first, a word's first letter where it can be.
// A caption left without a free character gets none.
QStringList UniqueMnemonics(const QStringList& captions);

} // namespace zemui
