#pragma once

// Whether a message the user reads is in one language: the words in it that belong to another of
// the interface's languages. Names and paths (a word with a dot or a slash in it) are not words
// of a language. The lists hold words of the program's own messages that occur in one language
// only ("de", "er", "en", "is", "kan" and "of" are words in more than one of them).

#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

namespace languagecheck {

inline const QSet<QString>& englishWords() {
    static const QSet<QString> words{
        "the",     "cannot",  "does",  "not",     "while",     "exists", "missing",  "locked",
        "another", "process", "wrong", "damaged", "encrypted", "key",    "file",     "read",
        "create",  "folder",  "rows",  "row",     "errors",    "error",  "could",    "written",
        "log",     "was",     "were",  "found",   "shows",     "only",   "that",     "this",
        "be",      "or",      "and",   "by",      "no",        "with",   "settings", "database's"};
    return words;
}

inline const QSet<QString>& dutchWords() {
    static const QSet<QString> words{"het",
                                     "een",
                                     "niet",
                                     "worden",
                                     "terwijl",
                                     "bestaat",
                                     "ontbreekt",
                                     "sleutel",
                                     "databasesleutel",
                                     "bestand",
                                     "map",
                                     "geen",
                                     "regels",
                                     "regel",
                                     "fouten",
                                     "fout",
                                     "logboek",
                                     "instellingendatabase",
                                     "kon",
                                     "konden",
                                     "zijn",
                                     "wel",
                                     "alleen",
                                     "toont",
                                     "geschreven",
                                     "vergrendeld",
                                     "beschadigd",
                                     "versleuteld",
                                     "gelezen",
                                     "gemaakt",
                                     "verkeerde",
                                     "opent",
                                     "door",
                                     "ander",
                                     "programma",
                                     "dit",
                                     "opgeslagen",
                                     "sleutelbestand",
                                     "gegevensmap",
                                     "geconstateerd",
                                     "instellingen",
                                     "maskers"};
    return words;
}

inline const QSet<QString>& danishWords() {
    static const QSet<QString> words{
        "ikke",      "og",      "databasen",     "nøglen",     "databasenøglen",
        "filen",     "mangler", "findes",        "selvom",     "låst",
        "rækker",    "række",   "fejl",          "kørsel",     "logbogen",
        "skrives",   "kunne",   "forkert",       "eller",      "beskadiget",
        "krypteret", "læses",   "oprettes",      "nøglefilen", "viser",
        "kun",       "blev",    "fundet",        "andet",      "indstillingsdatabasen",
        "åbnes",     "åbner",   "indstillinger", "masker",     "tilgængelige",
        "intet"};
    return words;
}

// The words of text that belong to another language than language ("NL", "EN" or "DK").
inline QStringList foreignWords(const QString& text, const QString& language) {
    QList<const QSet<QString>*> others;
    if (language != "EN")
        others << &englishWords();
    if (language != "NL")
        others << &dutchWords();
    if (language != "DK")
        others << &danishWords();
    QStringList found;
    static const QRegularExpression blank("\\s+");
    for (QString word : text.split(blank, Qt::SkipEmptyParts)) {
        // Strip the punctuation around a word; a name or a path keeps a dot or a slash inside.
        static const QRegularExpression edges("^[^\\w/]+|[^\\w]+$");
        word.remove(edges);
        if (word.contains(u'/') || word.contains(u'.'))
            continue;
        const QString lower = word.toLower();
        for (const QSet<QString>* words : others) {
            if (words->contains(lower))
                found << word;
        }
    }
    return found;
}

} // namespace languagecheck
