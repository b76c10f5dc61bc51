/*
 * Provides case-blind comparison, search and replace. Each one either compares with
 * Qt::CaseInsensitive or hands the work to textsearch with it, and key returns textsearch's folded
 * form.
 */
#include "textcase.h"

#include "textsearch.h"

namespace textcase {

bool equals(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

qsizetype indexOf(const QString& text, const QString& needle, qsizetype from) {
    // For example, when from equals text.size(), the result is -1 before any search is made.
    if (needle.isEmpty() || from < 0 || from >= text.size())
        return -1;
    return textsearch::indexOf(text, needle, from, Qt::CaseInsensitive);
}

bool contains(const QString& text, const QString& needle) {
    return indexOf(text, needle) >= 0;
}

QString replaceAll(const QString& text, const QString& what, const QString& with) {
    return textsearch::replaceAll(text, what, with, Qt::CaseInsensitive);
}

QString key(const QString& text) {
    return textsearch::folded(text);
}

// A linear scan, so with duplicate entries the lowest index is returned.
qsizetype indexInList(const QStringList& list, const QString& value) {
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (equals(list[i], value))
            return i;
    }
    return -1;
}

} // namespace textcase
