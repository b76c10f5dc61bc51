#pragma once

// The state of one run of the interpreter: made when the run starts, dropped when it ends.

#include "runlimits.h"

#include <QList>
#include <QString>
#include <QStringList>

struct RunState {
    // A loop whose test never holds ends after this many passes.
    static constexpr qint64 passLimit = 1000;

    bool preview = false;
    bool stop = false;
    bool cancelled = false; // the turn callback asked to stop
    runlimits::Work work;
    QString limitReached;    // why the run was ended by one of the run limits; "" while it runs
    qint64 lineCursor = 0;   // 0-based index into the text lines; may stand outside them
    qint64 commandIndex = 0; // 0-based index into the command lines

    // Every command line cut at "|" once, the command each names (-1 for none) and its length.
    QList<QStringList> lines;
    QList<qsizetype> commands;
    QList<qint64> lineChars;
    QStringList fields; // the fields of the line being executed

    // Extraction: the column separator width and the columns of the last SPLIT.
    qint64 columnWidth = 3;
    QStringList columns;

    // Loops and conditions: parallel loop stacks (pass number, index of the LOOP line) and the
    // outcomes of the open IF blocks.
    QList<qint64> loopCounters;
    QList<qint64> loopStarts;
    QList<bool> conditions;

    // The longest text line, for the work of a preview mark (a mark never reaches beyond it).
    qint64 longestLine = 0;

    RunState(qint64 workLimit, std::function<bool()> keepGoing)
        : work(workLimit, std::move(keepGoing)) {}

    // A field of the current command line; a field the line does not have reads as "".
    QString field(qsizetype i) const { return i < fields.size() ? fields[i] : QString(); }
};
