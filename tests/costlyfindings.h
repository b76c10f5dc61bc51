#pragma once

// Costly masks that once ran for minutes or took gigabytes: lookups charged per stored name
// whatever the names' length, an article number outside the store's count, a document outside
// every count, a mask text held cut into fields, and steps charged too little. Each is a list of
// command lines that follows the example mask's own on the example invoice, as a mask from a
// trading partner would; the tests run them where users run masks (the interpreter, the batch
// program, the editor's preview).

#include "interpreter/runlimits.h"
#include "ubl/UBL.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace costlyfindings {

struct Finding {
    const char* name;
    QStringList lines;
    // Why the mask is stopped ("" when it converts); for a mask that ends by the work limit,
    // runlimits::tooMuchWork(limit) of the limit the run was given.
    QString reason;
    bool endsByWork = false;

    // What the run answers after "**MASK LIMIT: " ("" when it converts) when given limit work.
    QString reasonAt(qint64 limit) const {
        return endsByWork ? runlimits::tooMuchWork(limit) : reason;
    }
};

// count names: the letter repeated length times and a number of digits digits.
inline QStringList names(int count, int length, const QString& letter, int digits) {
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << letter.repeated(length) + QStringLiteral("%1").arg(i, digits, 10, QChar(u'0'));
    return out;
}

inline QStringList setEach(const QStringList& variables, const QString& value = "x") {
    QStringList lines;
    for (const QString& v : variables)
        lines << "SET|" + v + "|" + value;
    return lines;
}

// body inside depth loops that never end by their test (each ends after the pass limit).
inline QStringList looped(int depth, const QStringList& body) {
    QStringList lines;
    for (int i = 0; i < depth; ++i)
        lines << "LOOP";
    lines << body;
    for (int i = 0; i < depth; ++i)
        lines << "ENDLOOP|QQ|EQUAL|never";
    return lines;
}

inline QStringList doubled(const QString& variable, const QString& seed, int times) {
    QStringList lines{"SET|" + variable + "|" + seed};
    for (int i = 0; i < times; ++i)
        lines << "SET|" + variable + "|[" + variable + "][" + variable + "]";
    return lines;
}

inline QString storeFull() {
    return QStringLiteral("values of more than %1 characters in all")
        .arg(runlimits::kMaxStoreChars);
}

inline QString documentTooLarge() {
    return QStringLiteral("a document of more than %1 bytes").arg(UBL::kMaxTextBytes);
}

inline QString tooManyLines() {
    return QStringLiteral("more than %1 invoice lines").arg(runlimits::kMaxInvoiceLines);
}

// The findings; large maskText ones (a mask text of tens of megabytes) only when asked for.
inline QList<Finding> all(bool largeMaskTexts = true) {
    QList<Finding> findings;
    {
        const QStringList n = names(300, 1000, "A", 4);
        findings << Finding{"300 names of 1000 letters, ADDROW in two loops",
                            setEach(n) + looped(2, {"ADDROW"}), tooManyLines()};
    }
    {
        const QStringList n = names(100, 1000, QStringLiteral("é"), 6);
        findings << Finding{"100 names of 1000 letters outside ASCII, IF EQUAL in two loops",
                            setEach(n) + looped(2, {"IF|" + n.last() + "|EQUAL|y", "ENDIF"}),
                            QString(), true};
    }
    {
        const QStringList n = names(100, 100, "A", 6);
        QStringList lines = setEach(n);
        lines << "LOOP"
              << "LOOP"
              << "LOOP";
        for (int i = 0; i < 3; ++i)
            lines << "ENDLOOP|" + n.last() + "|EQUAL|never";
        findings << Finding{"100 names of 100 letters, ENDLOOP EQUAL in three loops", lines,
                            QString(), true};
    }
    {
        QStringList lines = doubled("R", "<", 22);
        lines << "SET|ROWITMNR|[R]"
              << "SET|R|"
              << "SET|ROWDESC|d";
        for (int i = 0; i < 100; ++i)
            lines << "ADDROW";
        findings << Finding{"article number of 4 Mi characters, 100 ADDROW", lines, storeFull()};
    }
    {
        QStringList lines = doubled("Q", "\"", 22);
        for (const char* field :
             {"SUPLNAME", "SUPLADRES", "SUPLVATID", "SUPLREGID", "CUSTNAME", "CUSTREGID"})
            lines << QStringLiteral("SET|%1|[Q]").arg(QLatin1String(field));
        findings << Finding{"4 Mi quotes in six party fields", lines, documentTooLarge()};
    }
    if (largeMaskTexts) {
        findings << Finding{"539267 lines of RESETIF and 100 fields",
                            QStringList(539267, "RESETIF" + QString(100, u'|')), QString()};
        findings << Finding{"60 lines of 500000 fields",
                            QStringList(60, "RESETIF" + QString(500000, u'|')), QString()};
    }
    findings << Finding{"SEARCH of 10000 characters with RETURN in three loops",
                        looped(3, {"RETURN|NONE", "SEARCH|" + QString(10000, u'x')}), QString(),
                        true};
    findings << Finding{"SPLIT of 3 Mi with SPLITSPACES 1, GET SPLIT 99999 in two loops",
                        doubled("V", "a ", 19) + QStringList{"SET|V|[V][V][V]", "SPLITSPACES|1"} +
                            looped(2, {"SPLIT|V", "GET|Y|SPLIT|99999"}),
                        QString(), true};
    findings << Finding{"RIGHTFROM and LEFTFROM of 10000 characters in three loops",
                        looped(3, {"GET|Y|RIGHTFROM|" + QString(10000, u'x'),
                                   "GET|Z|LEFTFROM|" + QString(10000, u'y')}),
                        QString(), true};
    {
        const QString digits(1000, u'9');
        QStringList lines{"SET|ROWSUBAMT|" + digits, "SET|ROWVATPER|21", "SET|INVVATAMTH|" + digits,
                          "SET|INVTOTAMT|" + digits};
        lines << looped(1, {"ADDROW"});
        lines << looped(3, {"CHECKVAT", "SET|ROWSUBAMT|" + digits, "CALC|ROWVATAMT", "ADDROW"});
        findings << Finding{"1000 rows of 1000-digit amounts, CHECKVAT, CALC and ADDROW in three "
                            "loops",
                            lines, QString(), true};
    }
    return findings;
}

} // namespace costlyfindings
