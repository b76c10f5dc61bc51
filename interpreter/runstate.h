#pragma once

// The state of one run of the interpreter: made when the run starts, dropped when it ends.

#include "runlimits.h"
#include "textpieces.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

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

    // The command each command line names (-1 for none), found once when the run starts: the
    // skips of IF and ELSEIFNOT look at the command of every line they pass.
    std::vector<qint8> commands;
    // The fields of the line being executed, cut when it is executed: only as many as a command
    // reads, so a line of many fields costs no more than a line of few.
    static constexpr qsizetype fieldsRead = 6;
    QStringList fields;
    // The cuts of lines executed lately, by line index: a loop executes the same few lines over
    // and over. Short lines have slots of their own; a long line shares one slot with the other
    // long lines, so the cuts hold little beside the command lines.
    static constexpr qsizetype cutSlots = 256;
    static constexpr qsizetype cutLineChars = 1024;
    struct Cut {
        qint64 line = -1;
        qsizetype chars = 0; // the characters cutting went through
        QStringList fields;
    };
    std::vector<Cut> cuts = std::vector<Cut>(cutSlots);
    Cut longCut;

    // Extraction: the column separator width and the columns of the last SPLIT.
    qint64 columnWidth = 3;
    textpieces::Columns columns;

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
