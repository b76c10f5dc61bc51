#include "textcase.h"

namespace textcase {

bool equals(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

qsizetype indexOf(const QString& text, const QString& needle, qsizetype from) {
    if (needle.isEmpty() || from < 0 || from >= text.size())
        return -1;
    return text.indexOf(needle, from, Qt::CaseInsensitive);
}

bool contains(const QString& text, const QString& needle) {
    return indexOf(text, needle) >= 0;
}

QString replaceAll(const QString& text, const QString& what, const QString& with) {
    if (what.isEmpty())
        return text;
    QString result = text;
    result.replace(what, with, Qt::CaseInsensitive);
    return result;
}

qsizetype indexInList(const QStringList& list, const QString& value) {
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (equals(list[i], value))
            return i;
    }
    return -1;
}

} // namespace textcase
