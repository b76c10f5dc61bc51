#pragma once

// Finding one text in another in time that grows with the two lengths added, never multiplied.
// Qt's own search compares a long search text over and over against a text made to defeat it
// (a long run of one letter, and a search text that matches it but for one letter near its
// start): a mask run that searches such a value cannot be allowed minutes for one step. Search
// texts of a few characters keep Qt's search, which is fast and cannot be led far astray by them.

#include <QString>
#include <QStringView>
#include <vector>

namespace textsearch {

// text with each UTF-16 unit case-folded as Qt folds it when it ignores letter case (a surrogate
// with its partner). Two texts are equal ignoring letter case (QString::compare with
// Qt::CaseInsensitive) exactly when their folded forms are equal, unit for unit.
QString folded(QStringView text);

// Index of the first occurrence of needle in text at or after from; -1 when there is none or
// needle is empty. Letter case ignored (cs Qt::CaseInsensitive) compares as Qt does: each
// character case-folded on its own.
qsizetype indexOf(QStringView text, QStringView needle, qsizetype from, Qt::CaseSensitivity cs);

// The number of occurrences of needle in text, overlapping ones included; 0 for an empty needle.
qsizetype count(QStringView text, QStringView needle, Qt::CaseSensitivity cs);

// text with every occurrence of what, from left to right and not overlapping, replaced by with;
// text itself when what is empty.
QString replaceAll(const QString& text, const QString& what, const QString& with,
                   Qt::CaseSensitivity cs);

// A search text prepared once for a search through many texts, letter case ignored: the same
// answers as indexOf(text, needle, from, Qt::CaseInsensitive), without folding the search text
// again for every text it is tried on.
// The search text is prepared when it is first tried on a text long enough to hold it: a search
// text longer than every text costs nothing beyond itself.
class CaseBlindNeedle {
public:
    explicit CaseBlindNeedle(const QString& needle) : m_needle(needle) {}
    qsizetype indexIn(QStringView text, qsizetype from = 0);
    qsizetype size() const { return m_needle.size(); }

private:
    QString m_needle;
    QString m_folded;
    std::vector<qsizetype> m_border;
};

} // namespace textsearch
