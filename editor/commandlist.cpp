/*
 * Edits the mask editor's command list in place. Each move or removal first asks names whether the
 * rows it touches exist, so a stale or -1 selection changes nothing and answers false. The two
 * text functions carry the list to the plain-text editor and back.
 */
#include "editor/commandlist.h"

namespace commandlist {

namespace {

// True only for an index inside the list, so -1 (no click yet) and indexes left behind by a
// removal both fail.
bool names(const QStringList& lines, qint64 index) {
    return index >= 0 && index < lines.size();
}

} // namespace

bool moveUp(QStringList& lines, qint64& selected, bool highlighted) {
    if (!highlighted || selected <= 0 || !names(lines, selected))
        return false;
    lines.swapItemsAt(selected - 1, selected);
    --selected;
    return true;
}

bool moveDown(QStringList& lines, qint64& selected, bool highlighted) {
    // The check on selected < 0 is needed because -1 + 1 = 0 would otherwise pass names on any
    // non-empty list.
    if (!highlighted || selected < 0 || !names(lines, selected + 1))
        return false;
    lines.swapItemsAt(selected, selected + 1);
    ++selected;
    return true;
}

bool removeLine(QStringList& lines, qint64 selected) {
    if (!names(lines, selected))
        return false;
    lines.removeAt(selected);
    return true;
}

bool dropLine(QStringList& lines, qint64 from, qint64 to) {
    if (!names(lines, from))
        return false;
    if (to < 0)
        to = 0;
    if (to >= lines.size())
        to = lines.size() - 1;
    if (to == from)
        return false;
    lines.move(from, to);
    return true;
}

QString joinForEditor(const QStringList& lines) {
    QString text;
    for (const QString& line : lines) {
        if (!text.isEmpty())
            text += QStringLiteral("\r\n");
        text += line;
    }
    return text;
}

QStringList splitFromEditor(const QString& text) {
    QString crOnly = text;
    // CR LF first becomes a lone CR, so splitting on CR leaves no empty piece between the CR and
    // the LF: "A\r\nB\rC" gives A, B, C.
    crOnly.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    QStringList lines = crOnly.split(QLatin1Char('\r'));
    lines.removeAll(QString());
    return lines;
}

} // namespace commandlist
