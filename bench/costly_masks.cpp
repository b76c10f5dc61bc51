// Costly masks: a generator of masks made to cost as much time or memory as a mask can, in
// families, each mask run through the real batch program and through the editor's preview, every
// run in a child process of its own pinned to one core, with its wall time and peak resident size.
//
//   costly_masks list                        the masks: family, name, size of the exchange file
//   costly_masks write DIR [filters]         the exchange files (.mask) into DIR
//   costly_masks run [filters] [options]     the table of measurements (tab-separated) on stdout
//   costly_masks calibrate [filters] [--limit UNITS]
//                                            processor time per work unit of each mask, run in
//                                            this process as a conversion and as a preview with
//                                            a lower work limit (default 400000000)
//
// filters: --family F[,F...]  --match TEXT (part of the mask's name)
// options: --jobs N (parallel runs, default 1)  --pin CPU (first core; run k uses CPU + k,
//          default 0; -1 does not pin)  --timeout S (a run is killed after S seconds, default 120)
//          --modes batch,preview,units (default all three)
//
// Every mask is the example mask (examples/HOUT01.mask, 50 lines) followed by the family's lines,
// run on the example invoice (examples/factuur-2026-0042.pdf), as a mask from a trading partner
// would be. The modes:
//   batch    the mask imported into a private data and config folder, then
//            `brunvelt examples/factuur-2026-0042.pdf -m ID -o out.xml`
//   preview  the editor's preview of the mask over the example's text: the short try on the
//            window's thread, then the run apart that the editor starts when the try is too short
//   units    the interpreter as a conversion runs it (the example's text and PDF), in this program:
//            the work units the run counted and its answer
// The import itself is measured too (its seconds and MB appear in the batch columns' note).

#include "app/maskexchange.h"
#include "app/maskfile.h"
#include "core/paths.h"
#include "core/startup.h"
#include "editor/chargrid.h"
#include "editor/previewrun.h"
#include "interpreter/Brunvelt.h"
#include "interpreter/markpic.h"
#include "interpreter/runlimits.h"
#include "tests/costlyfindings.h"
#include "tests/examplefiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

// The example mask, invoice and PDF that every mask and every batch run start from.
const QString kExamples = QStringLiteral(BRUNVELT_SOURCE_DIR "/examples");
// The build whose batch program runs; another build's may be named by COSTLY_MASKS_BUILD.
const QString kBinary =
    qEnvironmentVariable("COSTLY_MASKS_BUILD", QStringLiteral(BRUNVELT_BINARY_DIR));

// family is what --family matches exactly, name is what --match looks for, and lines are appended
// to the example mask's commands by exchangeFile and by calibrate.
struct Mask {
    QString family;
    QString name;
    QStringList lines; // after the example mask's own lines
};

// Returns an empty array when the file cannot be opened. measure's peak then reads as 0, and
// decode gets empty data.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// n copies of s, for example rep(3, "ab") gives "ababab"; the families build their long search
// texts, digits and fields with it.
QString rep(qsizetype n, const QString& s) {
    return s.repeated(n);
}

using costlyfindings::looped;
using costlyfindings::names;
using costlyfindings::setEach;

// Lines that make variable a value of 2^doublings copies of seed.
QStringList grow(const QString& variable, const QString& seed, int doublings) {
    // With a one-character seed, 22 doublings give 2^22 = 4194304 characters (the families' "4
    // Mi"), 20 give 1 Mi and 16 give 64 Ki.
    return costlyfindings::doubled(variable, seed, doublings);
}

// Appends in call order; that order fixes each mask's index and so the number in its file name.
void add(QList<Mask>& masks, const QString& family, const QString& name, const QStringList& lines) {
    masks << Mask{family, name, lines};
}

// Long and many names, looked up by every command that names a variable.
void namesFamily(QList<Mask>& m) {
    // Each mask first gives every name a value with setEach, then repeats a command that names one
    // of them inside loops; the mask's name states the count and length of its names.
    const QString f = QStringLiteral("names");
    {
        const QStringList n = names(300, 1000, "A", 4);
        add(m, f, "300 names of 1000 A, ADDROW in 2 loops",
            setEach(n, "x") + looped(2, {"ADDROW"}));
    }
    {
        const QStringList n = names(300, 10000, "A", 4);
        add(m, f, "300 names of 10000 A, ADDROW in 1 loop",
            setEach(n, "x") + looped(1, {"ADDROW"}));
    }
    {
        const QStringList n = names(100, 1000, QString::fromUtf8("é"), 6);
        add(m, f, "100 names of 1000 e-acute, IF EQUAL in 2 loops",
            setEach(n, "x") + looped(2, {"IF|" + n.last() + "|EQUAL|y", "ENDIF"}));
    }
    {
        const QStringList n = names(100, 100, "A", 6);
        QStringList lines = setEach(n, "x");
        // Three LOOPs are opened and closed by three ENDLOOPs whose test compares the last name,
        // set to x, with never.
        lines << "LOOP"
              << "LOOP"
              << "LOOP";
        for (int i = 0; i < 3; ++i)
            lines << "ENDLOOP|" + n.last() + "|EQUAL|never";
        add(m, f, "100 names of 100 A, ENDLOOP EQUAL in 3 loops", lines);
    }
    struct Shape {
        int count;
        int length;
    };
    // Each shape spreads about the same total length over a different number of names. Every shape
    // adds eight masks, 32 in all, which differ only in the command repeated in the loops.
    for (const Shape s :
         {Shape{100, 10000}, Shape{1000, 1000}, Shape{10000, 100}, Shape{100000, 10}}) {
        const QStringList n = names(s.count, s.length, "B", 6);
        const QString last = n.last();
        // As long as the shape's names, with an x at the end; the GET VAR masks look it up as the
        // name of a missing variable.
        const QString missing = rep(s.length, "B") + "x";
        const QString shape = QStringLiteral("%1 names of %2").arg(s.count).arg(s.length);
        const QStringList set = setEach(n, "x");
        add(m, f, shape + ", SET [last] in 3 loops", set + looped(3, {"SET|X|[" + last + "]"}));
        add(m, f, shape + ", GET VAR in 3 loops", set + looped(3, {"GET|X|VAR|" + last}));
        add(m, f, shape + ", GET VAR of a missing name in 3 loops",
            set + looped(3, {"GET|X|VAR|" + missing}));
        add(m, f, shape + ", SUBSTITUTE in 3 loops",
            set + looped(3, {"SUBSTITUTE|" + last + "|x|y", "SUBSTITUTE|" + last + "|y|x"}));
        add(m, f, shape + ", TRIM in 3 loops", set + looped(3, {"TRIM|" + last}));
        add(m, f, shape + ", IF EQUAL in 3 loops",
            set + looped(3, {"IF|" + last + "|EQUAL|x", "ENDIF"}));
        add(m, f, shape + ", ADDROW in 2 loops", set + looped(2, {"ADDROW"}));
        add(m, f, shape + ", ROWDESC of a placeholder, ADDROW in 2 loops",
            set + QStringList{"SET|ROWDESC|[" + last + "]"} + looped(2, {"ADDROW"}));
    }
    // Names that fill the store: a million short names, then placeholders in a loop.
    {
        // As many as the lines of a mask allow.
        const QStringList n = names(999000, 1, "C", 7);
        add(m, f, "999000 names, SET of a placeholder in 3 loops",
            setEach(n, "") + looped(3, {"SET|X|[nothing]"}));
        add(m, f, "999000 names, ADDROW in 2 loops",
            setEach(n, "") + QStringList{"SET|ROWDESC|[x]"} + looped(2, {"ADDROW"}));
    }
}

// Values that grow until they fill a value or the store, and go into the document.
void growthFamily(QList<Mask>& m) {
    const QString f = QStringLiteral("growth");
    {
        // R is emptied once ROWITMNR holds the 4 Mi value, so only the article number carries it
        // into the 100 rows.
        QStringList lines = grow("R", "<", 22);
        lines << "SET|ROWITMNR|[R]"
              << "SET|R|"
              << "SET|ROWDESC|d";
        for (int i = 0; i < 100; ++i)
            lines << "ADDROW";
        add(m, f, "article number of 4 Mi <, 100 ADDROW", lines);
        // The same start, with the rows added by two nested loops instead of a fixed 100.
        lines = grow("R", "<", 22) + QStringList{"SET|ROWITMNR|[R]", "SET|R|", "SET|ROWDESC|d"} +
                looped(2, {"ADDROW"});
        add(m, f, "article number of 4 Mi <, ADDROW in 2 loops", lines);
    }
    // Three seeds, four masks each: row text of 2^22 and 2^20 copies, currency of 2^22 and 2^16
    // (65536) copies.
    for (const char* c : {"<", "a", "&"}) {
        const QString s = QString::fromLatin1(c);
        add(m, f, "row text of 4 Mi " + s + ", ADDROW in 2 loops",
            grow("ROWDESC", s, 22) + looped(2, {"ADDROW"}));
        add(m, f, "row text of 1 Mi " + s + ", ADDROW in 2 loops",
            grow("ROWDESC", s, 20) + looped(2, {"ADDROW"}));
        add(m, f, "currency of 4 Mi " + s + ", ADDROW in 2 loops",
            grow("INVCUR", s, 22) + looped(2, {"ADDROW"}));
        add(m, f, "currency of 64 Ki " + s + ", ADDROW in 2 loops",
            grow("INVCUR", s, 16) + looped(2, {"ADDROW"}));
    }
    // Each pass doubles V from its two letters, so the value grows until a limit stops it; the
    // ENDLOOP test compares V with z.
    add(m, f, "value doubled in a loop", {"SET|V|ab", "LOOP", "SET|V|[V][V]", "ENDLOOP|V|EQUAL|z"});
    // Eight more variables take the whole 4 Mi value, so the store must hold up to nine copies of
    // it.
    add(m, f, "store filled with copies",
        grow("V", "x", 22) + QStringList{"GET|A|VAR|V", "GET|B|VAR|V", "GET|C|VAR|V", "GET|D|VAR|V",
                                         "GET|E|VAR|V", "GET|F|VAR|V", "GET|G|VAR|V",
                                         "GET|H|VAR|V"});
    add(m, f, "copies of 4 Mi in 3 loops",
        grow("V", "x", 22) + looped(3, {"GET|A|VAR|V", "SET|B|[V]"}));
    add(m, f, "4 Mi value tested EQUAL in 3 loops",
        grow("V", "x", 22) + looped(3, {"IF|V|EQUAL|y", "ENDIF"}));
    add(m, f, "4 Mi value CONVERT in 3 loops", grow("V", "x", 22) + looped(3, {"CONVERT|V|TEXT"}));
    add(m, f, "4 Mi value CONVERT DATE in 3 loops",
        grow("V", "maart ", 19) + looped(3, {"SET|W|[V]", "CONVERT|W|DATE|MAAND"}));
    add(m, f, "4 Mi value SUBSTITUTE in 3 loops",
        grow("V", "ab", 21) + looped(3, {"SUBSTITUTE|V|a|c", "SUBSTITUTE|V|c|a"}));
    add(m, f, "buyer reference and credit text of 4 Mi <",
        grow("V", "<", 22) + QStringList{"SET|INVBUYREF|[V]", "SET|INVCRDLIMCH|5",
                                         "SET|INVCRDLIMDESC|[V]", "SET|V|"});
}

// Nested loops around cheap and dear bodies.
void loopsFamily(QList<Mask>& m) {
    const QString f = QStringLiteral("loops");
    add(m, f, "3 loops around SET", looped(3, {"SET|X|y"}));
    add(m, f, "3 loops around GET ALL", looped(3, {"GET|X|ALL"}));
    add(m, f, "3 loops around NEXT and BACK", looped(3, {"NEXT", "BACK"}));
    add(m, f, "3 loops around an unknown word", looped(3, {"NOTHING"}));
    add(m, f, "3 loops around RESETIF with 100 fields", looped(3, {"RESETIF" + rep(100, "|")}));
    add(m, f, "3 loops around CALC", looped(3, {"CALC|ROWVATAMT"}));
    add(m, f, "3 loops around CLEARROWVARS", looped(3, {"CLEARROWVARS"}));
    add(m, f, "3 loops around SKIP", looped(3, {"RETURN|NONE", "SKIP|LEFT|0"}));
    add(m, f, "3 loops around SEARCH of a missing text", looped(3, {"SEARCH|nowhere"}));
    {
        QStringList body{"IF|QQ|EQUAL|x"};
        for (int i = 0; i < 10000; ++i)
            body << "SET|X|y";
        body << "ENDIF";
        add(m, f, "3 loops around a false IF over 10000 lines", looped(3, body));
    }
    {
        QStringList body;
        for (int i = 0; i < 1000; ++i)
            body << "RESETIF";
        add(m, f, "3 loops around 1000 lines", looped(3, body));
    }
    add(m, f, "50 nested loops", looped(50, {"SET|X|y"}));
    {
        QStringList body{"IF|QQ|EQUAL|x"};
        for (int i = 0; i < 1000; ++i)
            body << "IF|QQ|EQUAL|x";
        for (int i = 0; i < 1000; ++i)
            body << "ENDIF";
        body << "ENDIF";
        add(m, f, "3 loops around 1000 nested IFs", looped(3, body));
    }
}

// Many and long invoice lines.
void rowsFamily(QList<Mask>& m) {
    const QString f = QStringLiteral("rows");
    add(m, f, "endless rows", looped(2, {"ADDROW"}));
    add(m, f, "endless rows with CHECKVAT", looped(2, {"ADDROW", "CHECKVAT"}));
    // Eight characters doubled 7 times gives 8 x 128 = 1024 characters of row text.
    add(m, f, "rows of 1000 characters", grow("ROWDESC", "abcdefgh", 7) + looped(2, {"ADDROW"}));
    add(m, f, "rows of 100 Ki characters", grow("ROWDESC", "abcdefgh", 14) + looped(2, {"ADDROW"}));
    add(m, f, "rows of 1000 placeholders",
        grow("ROWDESC", "[A]", 10) + QStringList{"SET|A|xy"} + looped(2, {"ADDROW"}));
    // 2^16 = 65536 placeholders, each standing for 64 z's, so the row text grows to 4 Mi
    // characters once they are filled in.
    add(m, f, "rows of 64 Ki placeholders of 64 characters",
        grow("ROWDESC", "[A]", 16) + QStringList{"SET|A|" + rep(64, "z")} + looped(2, {"ADDROW"}));
    add(m, f, "rows with item number and text of 1000 <",
        grow("ROWITMNR", "<", 10) + grow("ROWDESC", "<", 10) + looped(2, {"ADDROW"}));
    // 300 nines in the amount, the count and the price, reworked by CALC before every ADDROW.
    add(m, f, "rows with amounts of 300 digits",
        QStringList{"SET|ROWSUBAMT|" + rep(300, "9"), "SET|ROWVATPER|21",
                    "SET|ROWITMCNT|" + rep(300, "9"), "SET|ROWITMAMT|" + rep(300, "9")} +
            looped(2, {"CALC|ROWVATAMT", "ADDROW"}));
}

// Long search texts and cuts, tried on the example's short lines and on long values.
void searchFamily(QList<Mask>& m) {
    const QString f = QStringLiteral("search");
    // Six masks for each search length; the 1000000 case puts a line of a million characters in
    // the mask.
    for (const int n : {100, 10000, 1000000}) {
        const QString text = rep(n, "x");
        const QString size = QString::number(n);
        add(m, f, "SEARCH of " + size + " characters with RETURN in 3 loops",
            looped(3, {"RETURN|NONE", "SEARCH|" + text}));
        add(m, f, "SEARCHRIGHT of " + size + " characters in 3 loops",
            looped(3, {"SEARCHRIGHT|" + text + "|1|99999"}));
        add(m, f, "RIGHTFROM of " + size + " characters in 3 loops",
            looped(3, {"GET|Y|RIGHTFROM|" + text}));
        add(m, f, "LEFTFROM of " + size + " characters in 3 loops",
            looped(3, {"GET|Y|LEFTFROM|" + text}));
        add(m, f, "IF CONTAINS of " + size + " characters in 3 loops",
            looped(3, {"IF|INVNR|CONTAINS|" + text, "ENDIF"}));
        add(m, f, "SUBSTITUTE of " + size + " characters in 3 loops",
            looped(3, {"SUBSTITUTE|INVNR|" + text + "|y"}));
    }
    // Near misses: a long run of one letter and a search text that matches it but for its first
    // letter.
    const QString nearMiss = "b" + rep(20000, "a");
    add(m, f, "near miss in a 4 Mi value, IF CONTAINS in 3 loops",
        grow("V", "aaaaaaaa", 19) + looped(3, {"IF|V|CONTAINS|" + nearMiss, "ENDIF"}));
    add(m, f, "near miss in a 4 Mi value, SUBSTITUTE in 3 loops",
        grow("V", "aaaaaaaa", 19) + looped(3, {"SUBSTITUTE|V|" + nearMiss + "|x"}));
    add(m, f, "near miss of e-acute in a 4 Mi value, IF CONTAINS in 3 loops",
        grow("V", QString::fromUtf8("éééééééé"), 19) +
            looped(3, {"IF|V|CONTAINS|b" + rep(20000, QString::fromUtf8("é")), "ENDIF"}));
    // In a value that alternates a and b, no two b's stand side by side, so a thousand b's in a
    // row are never found.
    add(m, f, "4 Mi value as search text, ENDLOOP CONTAINS in 2 loops",
        grow("V", "ab", 21) + looped(2, {"ENDLOOP|V|CONTAINS|" + rep(1000, "b")}));
}

// Cutting values into columns and pieces.
void cutsFamily(QList<Mask>& m) {
    const QString f = QStringLiteral("cuts");
    add(m, f, "SPLIT of 3 Mi with width 1, GET SPLIT 99999 in 2 loops",
        grow("V", "a ", 20) + QStringList{"SET|V|[V][V][V]", "SPLITSPACES|1"} +
            looped(2, {"SPLIT|V", "GET|Y|SPLIT|99999"}));
    add(m, f, "SPLIT of 4 Mi with width 1 in 3 loops",
        grow("V", "a ", 21) + QStringList{"SPLITSPACES|1"} + looped(3, {"SPLIT|V"}));
    add(m, f, "SPLIT of 4 Mi without blanks in 3 loops",
        grow("V", "ab", 21) + looped(3, {"SPLIT|V", "GET|Y|SPLIT|1"}));
    add(m, f, "SPLIT of 4 Mi blanks in 3 loops",
        grow("V", "  ", 21) + looped(3, {"SPLIT|V", "GET|Y|SPLIT|1"}));
    add(m, f, "SPLIT of 4 Mi with width 3 in 3 loops",
        grow("V", "ab  cd   ", 19) + looped(3, {"SPLIT|V", "GET|Y|SPLIT|2"}));
    add(m, f, "MIDVAR, LEFTVAR and RIGHTVAR of 4 Mi in 3 loops",
        grow("V", QString::fromUtf8("a😀"), 20) +
            looped(3, {"GET|A|MIDVAR|V|2000000|0", "GET|B|LEFTVAR|V|3000000",
                       "GET|C|RIGHTVAR|V|3000000"}));
    add(m, f, "MID, LEFT and RIGHT with huge numbers in 3 loops",
        looped(3, {"GET|A|MID|99999999999|99999999999", "GET|B|LEFT|99999999999",
                   "GET|C|RIGHT|99999999999"}));
    add(m, f, "LOCATION and RETURN in 3 loops", looped(3, {"GET|L|LOCATION", "RETURN|L"}));
}

// Amounts with many digits.
void amountsFamily(QList<Mask>& m) {
    const QString f = QStringLiteral("amounts");
    {
        QStringList lines{"SET|D|" + rep(1000, "9"), "SET|ROWSUBAMT|[D]", "SET|ROWVATPER|21",
                          "SET|INVVATAMTH|[D]", "SET|INVTOTAMT|[D]"};
        lines << looped(1, {"ADDROW"});
        lines << looped(3, {"CHECKVAT", "SET|ROWSUBAMT|[D]", "CALC|ROWVATAMT", "ADDROW"});
        add(m, f, "1000 rows with 1000-digit amounts, CHECKVAT, CALC and ADDROW in 3 loops", lines);
    }
    for (const int n : {1000, 100000, 4096000}) {
        const QString size = QString::number(n);
        // Amounts up to 100000 digits fit on one SET line. The 4096000 case grows 1000 digits with
        // 12 doublings instead: 1000 x 4096 = 4096000.
        const auto digits = [n](const char* digit) {
            return n > 100000 ? grow("N", rep(1000, digit), 12)
                              : QStringList{"SET|N|" + rep(n, digit)};
        };
        add(m, f, "amount of " + size + " digits, CALC in 3 loops",
            digits("9") + QStringList{"SET|ROWSUBAMT|[N]", "SET|N|", "SET|ROWVATPER|21"} +
                looped(3, {"CALC|ROWVATAMT", "CALC|ROWTOTAMT", "CALC|ROWVATPER"}));
        add(m, f, "amount of " + size + " digits, ADDROW in 2 loops",
            digits("1") + QStringList{"SET|ROWTOTAMT|[N]", "SET|N|"} + looped(2, {"ADDROW"}));
    }
    add(m, f, "4 Mi amount of separators, CALC in 3 loops",
        grow("ROWSUBAMT", "1.,", 20) + looped(3, {"CALC|ROWVATAMT"}));
    add(m, f, "4 Mi date text, END of run",
        grow("V", "12-03-", 19) + QStringList{"SET|INVDATE|[V]", "SET|INVDUEDATE|[V]", "SET|V|"});
}

// Characters the writer escapes, in many fields.
void escapeFamily(QList<Mask>& m) {
    const QString f = QStringLiteral("escape");
    const QStringList six{"SUPLNAME",  "SUPLADRES", "SUPLVATID",
                          "SUPLREGID", "CUSTNAME",  "CUSTREGID"};
    for (const QString& c : {QString("\""), QString("&"), QString("<"), QString::fromUtf8("é"),
                             QString::fromUtf8("中"), QString::fromUtf8("😀")}) {
        // A character outside the BMP, such as the emoji, is two UTF-16 units, so c.size() is 2.
        // One doubling fewer keeps that value at 2 x 2^21 = 2^22 units, as long as the one-unit
        // cases.
        QStringList lines = grow("Q", c, c.size() == 2 ? 21 : 22);
        for (const QString& field : six)
            lines << "SET|" + field + "|[Q]";
        lines << "SET|Q|";
        add(m, f, "4 Mi " + c + " in six party fields", lines);
    }
    {
        // Every field the writer takes, with as much as the store holds.
        const QStringList all{"SUPLNAME",  "SUPLADRES",   "SUPLPC",    "SUPLCITY",  "SUPLIBAN",
                              "SUPLREGID", "SUPLVATID",   "SUPLEMAIL", "SUPLPHONE", "SUPLCONTACT",
                              "CUSTNAME",  "CUSTADRES",   "CUSTPC",    "CUSTCITY",  "CUSTREGID",
                              "CUSTVATID", "CUSTCONTACT", "CUSTGLN",   "INVBUYREF"};
        QStringList lines = grow("Q", "'", 20);
        for (const QString& field : all)
            lines << "SET|" + field + "|[Q]";
        lines << "SET|Q|";
        add(m, f, "1 Mi ' in 19 fields", lines);
        // The same 19 fields with the supplier's country set to DK; the rest of the mask is
        // unchanged.
        QStringList dk = lines;
        dk << "SET|SUPLCOUNTRY|DK";
        add(m, f, "1 Mi ' in 19 fields, Danish", dk);
    }
    add(m, f, "4 Mi > in the invoice number", grow("INVNR", ">", 22));
}

// Very large mask texts: many lines, many fields, long lines, up to the 64 MiB a file may hold.
void textFamily(QList<Mask>& m) {
    const QString f = QStringLiteral("text");
    add(m, f, "539267 lines of RESETIF and 100 fields",
        QStringList(539267, "RESETIF" + rep(100, "|")));
    add(m, f, "60 lines of 500000 fields", QStringList(60, "RESETIF" + rep(500000, "|")));
    add(m, f, "60 lines of 500000 fields in 3 loops",
        looped(3, QStringList(60, "RESETIF" + rep(500000, "|"))));
    // 60 << 20 is 62914560 characters on one command line.
    add(m, f, "one line of 60 Mi characters", {"SET|X|" + rep(60 << 20, "x")});
    add(m, f, "one line of 60 Mi characters in 3 loops",
        looped(3, {"SET|X|" + rep(60 << 20, "x")}));
    add(m, f, "one SEARCH of 60 Mi characters", {"SEARCH|" + rep(60 << 20, "x")});
    add(m, f, "990000 lines of 60 characters", QStringList(990000, "SET|X|" + rep(54, "y")));
    add(m, f, "4 million lines of NEXT and BACK",
        looped(1, QStringList(2000000, "NEXT") + QStringList(2000000, "BACK")));
    // é takes two bytes in UTF-8, so these 30 Mi characters make about 60 MiB of file.
    add(m, f, "one line of 30 Mi e-acute", {"SET|X|" + rep(30 << 20, QString::fromUtf8("é"))});
    add(m, f, "one IF CONTAINS of 60 Mi characters in 3 loops",
        looped(3, {"IF|INVNR|CONTAINS|" + rep(60 << 20, "x"), "ENDIF"}));
    add(m, f, "one SUBSTITUTE of 60 Mi characters in 3 loops",
        looped(3, {"SUBSTITUTE|INVNR|" + rep(60 << 20, "x") + "|y"}));
    add(m, f, "999000 lines of X", QStringList(999000, "X"));
    add(m, f, "999000 lines of NEXT", QStringList(999000, "NEXT"));
    // Twenty times the 999000 lines used above; its result shows what the program does with a mask
    // longer than it takes.
    add(m, f, "20 million lines of X, more than a mask may hold", QStringList(20000000, "X"));
}

// Mixes of the above.
void mixFamily(QList<Mask>& m) {
    const QString f = QStringLiteral("mix");
    {
        const QStringList n = names(1000, 1000, "M", 4);
        QStringList lines = setEach(n, "<");
        // 2^10 copies of a placeholder of the last long name, whose value setEach made <.
        lines << grow("ROWDESC", "[" + n.last() + "]", 10);
        lines << looped(2, {"ADDROW", "CHECKVAT", "SEARCH|" + rep(5000, "q"), "RETURN|NONE"});
        add(m, f,
            "1000 long names, row text of placeholders, ADDROW, CHECKVAT and SEARCH in 2 loops",
            lines);
    }
    {
        QStringList lines = grow("V", "a <", 20);
        lines << "SPLITSPACES|1";
        lines << looped(2, {"SPLIT|V", "GET|ROWDESC|SPLIT|7", "GET|ROWITMNR|SPLIT|999999", "ADDROW",
                            "IF|V|CONTAINS|" + rep(3000, "a"), "ENDIF"});
        add(m, f, "SPLIT of 3 Mi, rows and CONTAINS in 2 loops", lines);
    }
    {
        QStringList lines = grow("INVCUR", "&", 16);
        lines << grow("ROWDESC", QString::fromUtf8("😀<"), 14);
        lines << grow("ROWITMNR", "\"", 14);
        lines << looped(2, {"ADDROW", "SUBSTITUTE|ROWDESC|x|y"});
        add(m, f, "escaped currency, row text and item number, ADDROW in 2 loops", lines);
    }
    {
        // 200000 long RESETIF lines in front, so the later lookups and searches run in a large
        // mask text.
        QStringList lines = QStringList(200000, "RESETIF" + rep(100, "|"));
        lines << setEach(names(1000, 1000, "Z", 4), "v");
        lines << looped(
            3, {"GET|X|VAR|" + rep(1000, "Z") + "0999", "SEARCH|" + rep(200, "k"), "RETURN|NONE"});
        add(m, f, "large text, long names and searches in 3 loops", lines);
    }
}

// The costly masks found by an earlier probe, as the tests run them.
void findingsFamily(QList<Mask>& m) {
    for (const costlyfindings::Finding& f : costlyfindings::all())
        add(m, QStringLiteral("findings"), QString::fromLatin1(f.name), f.lines);
}

// The order of the families fixes every mask's index and so its file name. A mask added to an
// earlier family shifts the numbers of all later files.
QList<Mask> allMasks() {
    QList<Mask> masks;
    findingsFamily(masks);
    namesFamily(masks);
    growthFamily(masks);
    loopsFamily(masks);
    rowsFamily(masks);
    searchFamily(masks);
    cutsFamily(masks);
    amountsFamily(masks);
    escapeFamily(masks);
    textFamily(masks);
    mixFamily(masks);
    return masks;
}

// Decodes the example mask again for each mask, appends the family's lines to its commands and
// encodes the whole as an exchange file.
QByteArray exchangeFile(const Mask& mask) {
    maskfile::DecodeResult d = maskfile::decode(readFile(kExamples + "/HOUT01.mask"));
    d.mask.Commando << mask.lines;
    return maskfile::encode(d.mask).data;
}

// The index is padded to three digits: index 7 of family loops gives 007-loops.mask. An index
// above 999 takes more digits.
QString fileName(qsizetype index, const Mask& mask) {
    return QStringLiteral("%1-%2.mask").arg(index, 3, 10, QChar(u'0')).arg(mask.family);
}

// ---- one mask in this process (a child of "run") ----

// The command lines of an exchange file; exits with the reason when the file is refused, as the
// import refuses it.
QStringList commandsOf(const QString& file) {
    // The refusal goes to stdout as the child's answer, so under run it shows in the mode's result
    // column.
    const maskfile::DecodeResult d = maskfile::decode(readFile(file));
    if (!d.ok()) {
        std::printf("-\trefused: %s\n", qPrintable(d.error));
        std::exit(1);
    }
    return d.mask.Commando;
}

// An answer that starts with ** is shown as its first 120 bytes; any other answer only by its
// size.
QString shortAnswer(const QByteArray& answer) {
    if (answer.startsWith("**"))
        return QString::fromUtf8(answer.left(120));
    return QStringLiteral("document of %1 bytes").arg(answer.size());
}

// The child of units mode prints the work units and the answer, separated by a tab. runAll splits
// the line at that first tab into its units column and its answer column.
int unitsHere(const QString& file) {
    Brunvelt b;
    b.sRegels = examplefiles::text();
    b.sPDFdata = examplefiles::pdf();
    b.sCommando = commandsOf(file);
    const QByteArray xml = b.CreateUBLutf8(false);
    const QString answer = xml.startsWith("**")
                               ? QString::fromUtf8(xml.left(120))
                               : QStringLiteral("document of %1 bytes").arg(xml.size());
    std::printf("%lld\t%s\n", qint64(b.workDone), qPrintable(answer));
    return 0;
}

// Draws the character grid of the example text; both preview runs take that one picture.
int previewHere(const QString& file) {
    const QStringList lines = examplefiles::text();
    const QStringList commands = commandsOf(file);
    const QImage grid = chargrid::drawGrid(lines);
    // As the editor does: a short try on the window's thread, then the run apart.
    previewrun::Result r = previewrun::run(lines, commands, grid, previewrun::kQuickWork);
    QString how = QStringLiteral("quick");
    if (!r.complete) {
        // The callback always returns true, so this run goes on until it ends by itself.
        r = previewrun::runApart(lines, commands, grid, [] { return true; });
        how = QStringLiteral("apart");
    }
    std::printf("%s\t%lld variables\t%s\n", qPrintable(how), qint64(r.sVars.size()),
                qPrintable(shortAnswer(r.answer)));
    return 0;
}

// The folders are set before startup::run, so the start-up creates its database in this mask's own
// home. The new mask ID printed at the end is what runAll passes to the batch program after -m.
int importHere(const QString& home, const QString& file) {
    paths::setDataFolder(home + "/data/Brunvelt");
    paths::setConfigFolder(home + "/config/Brunvelt");
    paths::setResourcesFolder(kBinary + "/resources");
    const startup::Result s = startup::run();
    if (!s.ok) {
        std::printf("start-up failed: %s\n", qPrintable(s.cause));
        return 1;
    }
    const maskexchange::ImportResult r = maskexchange::importMask(file);
    if (r.status != maskexchange::Status::Ok) {
        std::printf("import refused: %s\n", qPrintable(r.detail));
        return 1;
    }
    std::printf("%s\n", qPrintable(r.newId));
    return 0;
}

// ---- the work units against the processor time they take ----

double cpuSeconds() {
    // Processor time of the whole process, all its threads counted, not wall time.
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

// Every chosen mask in this process with a lower work limit, as a conversion and as a preview:
// the processor time per unit of work shows which steps are charged too little. The limit is
// lowered so the sweep takes minutes, not hours; a mask that ends before it shows its own units.
int calibrate(const QList<Mask>& masks, const QList<qsizetype>& chosen, qint64 limit) {
    const QStringList text = examplefiles::text();
    const QByteArray pdf = examplefiles::pdf();
    // The example mask's commands taken directly and not through an exchange file, in front of
    // each family's lines.
    const QStringList example = examplefiles::mask();
    QImage picture = chargrid::drawGrid(text);
    std::printf("family\tmask\tmode\tunits\tcpu s\tns per unit\tanswer\n");
    for (const qsizetype i : chosen) {
        for (const bool preview : {false, true}) {
            Brunvelt b;
            b.sRegels = text;
            b.sCommando = example + masks[i].lines;
            b.workLimit = limit;
            if (preview) {
                // In preview mode the marks are drawn on picture, which is shared by all runs, so
                // marks from earlier masks stay on it. The conversion gets the PDF instead.
                b.previewMarker = [&picture](qint64 line, qint64 from, qint64 to, qint64 cell,
                                             qint64 kind) {
                    Functies::drawMark(picture, line, from, to, cell, kind);
                };
            } else {
                b.sPDFdata = pdf;
            }
            const double start = cpuSeconds();
            const QByteArray answer = b.CreateUBLutf8(preview);
            const double used = cpuSeconds() - start;
            std::printf("%s\t%s\t%s\t%lld\t%.3f\t%.2f\t%s\n", qPrintable(masks[i].family),
                        qPrintable(masks[i].name), preview ? "preview" : "conversion",
                        qint64(b.workDone), used,
                        used * 1e9 / double(std::max<qint64>(b.workDone, 1)),
                        answer.startsWith("**") ? answer.left(80).constData() : "document");
            // Flushed after each row, so each line is there as soon as its run ends, even when
            // stdout is a pipe or a file.
            std::fflush(stdout);
        }
    }
    return 0;
}

// ---- measuring a child ----

struct Measured {
    double seconds = 0;
    double peakMB = 0;
    // The exit status of a normal end, or minus the signal number: a child killed by SIGKILL gives
    // -9.
    int exitCode = -1;
    bool timedOut = false;
    QString out;
    QString err;
};

// Runs arguments in a child pinned to cpu (-1: not pinned), killed after timeout seconds. The peak
// comes from /usr/bin/time, whose own small image is what the child starts from: a child forked
// from this program would count this program's pages in its peak until it runs the command.
Measured measure(const QStringList& arguments, const QStringList& environment, int cpu,
                 double timeout, const QString& scratch) {
    const QString peakFile = scratch + "/peak";
    // Removed first, so a killed run leaves no file and its peak reads as 0 instead of the figure
    // of an earlier run.
    QFile::remove(peakFile);
    // GNU time writes the command's maximum resident size in KiB (%M) to the peak file and runs
    // the rest of args as its command.
    std::vector<std::string> args{"/usr/bin/time", "-f", "%M", "-o", peakFile.toStdString()};
    for (const QString& a : arguments)
        args.push_back(a.toStdString());
    // argv and envp are built before the fork, so the child, forked from a process that may run
    // several worker threads, only calls system functions before execve.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envs;
    // Inherited entries whose name equals that of an entry in environment are left out, and the
    // given entries are added after them. An inherited XDG_DATA_HOME is thus replaced, not
    // doubled.
    for (char** e = environ; *e; ++e) {
        const QString entry = QString::fromLocal8Bit(*e);
        bool replaced = false;
        for (const QString& mine : environment)
            replaced = replaced || entry.section('=', 0, 0) == mine.section('=', 0, 0);
        if (!replaced)
            envs.push_back(*e);
    }
    for (const QString& mine : environment)
        envs.push_back(mine.toStdString());
    std::vector<char*> envp;
    for (std::string& e : envs)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string outPath = (scratch + "/stdout").toStdString();
    const std::string errPath = (scratch + "/stderr").toStdString();

    QElapsedTimer clock;
    clock.start();
    const pid_t pid = fork();
    if (pid == 0) {
        // The child leads a process group of its own, so kill(-pid) at the timeout reaches both
        // time and the command it started.
        setpgid(0, 0);
        if (cpu >= 0) {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(cpu, &set);
            // The affinity is set before execve; time and the command it runs keep it.
            sched_setaffinity(0, sizeof set, &set);
        }
        // stdout and stderr go to files in the slot's own work folder, so parallel runs do not mix
        // their output.
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(err, 2);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    Measured m;
    int status = 0;
    rusage usage{};
    for (;;) {
        // Polls every 2 ms without blocking, so the timeout can be checked; the clock started
        // before the fork, so the wall time includes the exec.
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid)
            break;
        if (clock.elapsed() > qint64(timeout * 1000)) {
            kill(-pid, SIGKILL);
            // Reaps the killed child, so it does not stay as a zombie and its status is filled in.
            wait4(pid, &status, 0, &usage);
            m.timedOut = true;
            break;
        }
        usleep(2000);
    }
    m.seconds = clock.nsecsElapsed() / 1e9;
    // A killed child leaves no figure from /usr/bin/time: its peak is not known.
    m.peakMB =
        QString::fromUtf8(readFile(peakFile)).trimmed().section('\n', -1).toDouble() / 1024.0;
    m.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    m.out = QString::fromUtf8(readFile(scratch + "/stdout")).trimmed();
    m.err = QString::fromUtf8(readFile(scratch + "/stderr")).trimmed();
    return m;
}

struct Options {
    QStringList families;
    QString match;
    int jobs = 1;
    int pin = 0;
    double timeout = 120;
    QStringList modes{"batch", "preview", "units"};
    // Only calibrate uses it; runs through the other commands keep their own limits.
    qint64 limit = 400'000'000; // calibrate: the work a run may do
};

// Returns indices into masks rather than copies, so a filtered run keeps each mask's full-list
// number in its file name. Empty filters let every mask pass; --match is a case-sensitive part of
// the name.
QList<qsizetype> selected(const QList<Mask>& masks, const Options& o) {
    QList<qsizetype> chosen;
    for (qsizetype i = 0; i < masks.size(); ++i) {
        if (!o.families.isEmpty() && !o.families.contains(masks[i].family))
            continue;
        if (!o.match.isEmpty() && !masks[i].name.contains(o.match))
            continue;
        chosen << i;
    }
    return chosen;
}

// Tabs and newlines become blanks, so a message cannot break the tab-separated row; the result is
// cut to 200 characters.
QString oneLine(QString text) {
    text.replace(u'\n', u' ');
    text.replace(u'\t', u' ');
    return text.left(200);
}

// Always three columns: seconds, MB and result. A killed run shows its seconds as >N (a lower
// bound), a peak of 0 and the word killed.
QString cell(const Measured& m, const QString& what) {
    if (m.timedOut)
        return QStringLiteral(">%1\t%2\tkilled").arg(m.seconds, 0, 'f', 1).arg(m.peakMB, 0, 'f', 0);
    return QStringLiteral("%1\t%2\t%3")
        .arg(m.seconds, 0, 'f', 2)
        .arg(m.peakMB, 0, 'f', 0)
        .arg(oneLine(what));
}

int runAll(const QString& self, const Options& o) {
    const QList<Mask> masks = allMasks();
    const QList<qsizetype> chosen = selected(masks, o);
    QTemporaryDir scratch;
    // Shared counter: each worker takes the next chosen index, so slow masks do not keep other
    // slots waiting.
    std::atomic<qsizetype> next{0};
    // Guards worst and stdout, so each row is printed whole and the maxima are updated by one
    // thread at a time.
    std::mutex printing;
    struct Worst {
        double seconds = 0;
        double mb = 0;
        QString slowest, largest;
    };
    // Indexed as results and modeNames: 0 batch, 1 preview, 2 units.
    Worst worst[3];
    const QStringList modeNames{"batch", "preview", "units"};
    // Fifteen columns. Each branch below adds the same number of columns whether its mode runs, is
    // switched off or its import fails, so every row stays aligned with this header.
    std::printf("family\tmask\tfile MB\timport s\timport MB\tbatch s\tbatch MB\tbatch result\t"
                "preview s\tpreview MB\tpreview result\tunits s\tunits MB\tunits\tunits answer\n");
    std::fflush(stdout);

    const auto worker = [&](int slot) {
        // A home of its own for every mask: its database holds that mask alone.
        const QString home = scratch.filePath(QStringLiteral("home%1").arg(slot));
        const QString work = scratch.filePath(QStringLiteral("work%1").arg(slot));
        QDir().mkpath(work);
        // Slot k runs on CPU pin + k: --pin 2 --jobs 4 uses cores 2 to 5.
        const int cpu = o.pin < 0 ? -1 : o.pin + slot;
        QDir().mkpath(work + "/runtime");
        // Owner-only permissions, as a runtime folder named by XDG_RUNTIME_DIR is expected to
        // have.
        QFile::setPermissions(work + "/runtime",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QStringList env{"XDG_DATA_HOME=" + home + "/data",
                              "XDG_CONFIG_HOME=" + home + "/config", "QT_QPA_PLATFORM=offscreen",
                              "XDG_RUNTIME_DIR=" + work + "/runtime"};
        for (;;) {
            const qsizetype k = next++;
            if (k >= chosen.size())
                return;
            const qsizetype index = chosen[k];
            const Mask& mask = masks[index];
            // Emptied before every mask, so the import starts from a new database each time.
            QDir(home).removeRecursively();
            QDir().mkpath(home + "/data");
            QDir().mkpath(home + "/config");
            const QString file = work + "/" + fileName(index, mask);
            const QByteArray data = exchangeFile(mask);
            QFile out(file);
            // On a failed write this worker stops; the other workers go on taking the indices
            // left.
            if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size())
                return;
            out.close();
            QString row = mask.family + "\t" + mask.name + "\t" +
                          QString::number(data.size() / 1048576.0, 'f', 2);
            Measured results[3];
            if (o.modes.contains("batch")) {
                // This program again in import-one mode, measured like the other runs; its stdout
                // is the new mask's ID.
                const Measured imported =
                    measure({self, "import-one", home, file}, env, cpu, o.timeout, work);
                row += QStringLiteral("\t%1\t%2")
                           .arg(imported.seconds, 0, 'f', 2)
                           .arg(imported.peakMB, 0, 'f', 0);
                if (imported.exitCode == 0) {
                    const QString output = work + "/out.xml";
                    QFile::remove(output);
                    // The batch program converts the example PDF with the imported mask; the size
                    // of the written file is its result.
                    results[0] =
                        measure({kBinary + "/brunvelt", kExamples + "/factuur-2026-0042.pdf", "-m",
                                 imported.out, "-o", output},
                                env, cpu, o.timeout, work);
                    const QString what =
                        results[0].exitCode == 0
                            ? QStringLiteral("converted, %1 bytes").arg(QFileInfo(output).size())
                            : results[0].err;
                    row += "\t" + cell(results[0], what);
                    QFile::remove(output);
                } else {
                    // The import failed: the batch seconds and MB are dashes and the import's
                    // output takes the result column.
                    row += "\t-\t-\t" + oneLine(imported.out);
                }
            } else {
                // Five dashes: the two import columns and the three batch columns.
                row += "\t-\t-\t-\t-\t-";
            }
            if (o.modes.contains("preview")) {
                results[1] = measure({self, "preview-one", file}, env, cpu, o.timeout, work);
                row += "\t" + cell(results[1], results[1].out + results[1].err);
            } else {
                row += "\t-\t-\t-";
            }
            if (o.modes.contains("units")) {
                results[2] = measure({self, "units-one", file}, env, cpu, o.timeout, work);
                // The units child prints units, a tab and the answer: the part before the tab
                // fills the cell, the rest the last column.
                const QString units = results[2].out.section('\t', 0, 0);
                row += "\t" + cell(results[2], units) + "\t" +
                       oneLine(results[2].out.section('\t', 1) + results[2].err);
            } else {
                row += "\t-\t-\t-\t-";
            }
            QFile::remove(file);
            const std::lock_guard lock(printing);
            for (int i = 0; i < 3; ++i) {
                if (!o.modes.contains(modeNames[i]))
                    continue;
                // A killed run counts with its seconds at the kill and a peak of 0.
                if (results[i].seconds > worst[i].seconds) {
                    worst[i].seconds = results[i].seconds;
                    worst[i].slowest = mask.family + ": " + mask.name;
                }
                if (results[i].peakMB > worst[i].mb) {
                    worst[i].mb = results[i].peakMB;
                    worst[i].largest = mask.family + ": " + mask.name;
                }
            }
            std::printf("%s\n", qPrintable(row));
            std::fflush(stdout);
        }
    };
    std::vector<std::thread> threads;
    // parseOptions makes jobs at least 1, so there is always one worker.
    for (int slot = 0; slot < o.jobs; ++slot)
        threads.emplace_back(worker, slot);
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < 3; ++i) {
        if (!o.modes.contains(modeNames[i]))
            continue;
        // Summary lines start with #, so they can be told apart from the table's rows.
        std::printf("# %s: slowest %.2f s (%s); largest %.0f MB (%s)\n", qPrintable(modeNames[i]),
                    worst[i].seconds, qPrintable(worst[i].slowest), worst[i].mb,
                    qPrintable(worst[i].largest));
    }
    return 0;
}

Options parseOptions(const QStringList& args, int from) {
    Options o;
    // Reads key and value pairs. Unknown keys are passed over with their value, and a last key
    // without a value is ignored.
    for (int i = from; i + 1 < args.size(); i += 2) {
        const QString key = args[i];
        const QString value = args[i + 1];
        if (key == "--family")
            o.families = value.split(',');
        else if (key == "--match")
            o.match = value;
        else if (key == "--jobs")
            o.jobs = std::max(1, value.toInt());
        else if (key == "--pin")
            o.pin = value.toInt();
        else if (key == "--timeout")
            o.timeout = value.toDouble();
        else if (key == "--modes")
            o.modes = value.split(',');
        else if (key == "--limit")
            o.limit = value.toLongLong();
    }
    return o;
}

} // namespace

int main(int argc, char** argv) {
    // The preview draws text: a GUI application without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Only the preview child and calibrate draw the character grid and need a QGuiApplication; the
    // other commands do with a QCoreApplication.
    const bool gui =
        argc > 1 && (std::string(argv[1]) == "preview-one" || std::string(argv[1]) == "calibrate");
    std::unique_ptr<QCoreApplication> app;
    if (gui)
        app = std::make_unique<QGuiApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    const QStringList args = app->arguments();
    const QString command = args.value(1);
    // The child modes that run uses come first. With no command, args.value(1) is empty and the
    // usage follows with exit code 2.
    if (command == "units-one")
        return unitsHere(args.value(2));
    if (command == "preview-one")
        return previewHere(args.value(2));
    if (command == "import-one")
        return importHere(args.value(2), args.value(3));
    if (command == "list" || command == "write") {
        const QList<Mask> masks = allMasks();
        // write begins its options at index 3, since args[2] is its target folder.
        const Options o = parseOptions(args, command == "write" ? 3 : 2);
        for (const qsizetype i : selected(masks, o)) {
            const QByteArray data = exchangeFile(masks[i]);
            std::printf("%s\t%s\t%s\t%.2f MB\n", qPrintable(fileName(i, masks[i])),
                        qPrintable(masks[i].family), qPrintable(masks[i].name),
                        data.size() / 1048576.0);
            if (command == "write") {
                QFile f(QDir(args.value(2)).filePath(fileName(i, masks[i])));
                // Stops with 1 at the first file that cannot be written; files written before it
                // stay.
                if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
                    return 1;
            }
        }
        return 0;
    }
    if (command == "calibrate") {
        const Options o = parseOptions(args, 2);
        const QList<Mask> masks = allMasks();
        return calibrate(masks, selected(masks, o), o.limit);
    }
    if (command == "run")
        return runAll(QCoreApplication::applicationFilePath(), parseOptions(args, 2));
    std::fprintf(stderr, "usage: costly_masks list|write DIR|run|calibrate [--family F] "
                         "[--match TEXT] [--jobs N] [--pin CPU] [--timeout S] "
                         "[--modes batch,preview,units] [--limit UNITS]\n");
    return 2;
}
