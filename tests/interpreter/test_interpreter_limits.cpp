// The limits of a mask run: masks that run away, grow values without end or touch large values
// over and over end quickly as a failure with the reason, and a large real run stays within them.

#include "core/Declaraties.h"
#include "core/previewpicture.h"
#include "costlyfindings.h"
#include "examplefiles.h"
#include "interpreter/Brunvelt.h"
#include "interpreter/markpic.h"
#include "interpreter/runlimits.h"
#include "maskrun.h"
#include "testsupport.h"

#include <QImage>

using namespace maskrun;

class TestInterpreterLimits : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void runawayMaskEnds_data();
    void runawayMaskEnds();
    void costlyMaskStops_data();
    void costlyMaskStops();
    void lookupCostsTheName();
    void costlyFindingsStop_data();
    void costlyFindingsStop();
    void lowerWorkLimit();
    void realRunStaysWithinLimits();
};

// Masks that would run for hours or grow until memory runs out end quickly, as a failure with
// the reason, whichever way they run away.
void TestInterpreterLimits::runawayMaskEnds_data() {
    QTest::addColumn<QStringList>("mask");
    QTest::addColumn<QString>("reason");
    const QString steps = runlimits::tooMuchWork(runlimits::kMaxWork);
    const QString value =
        QStringLiteral("a value of more than %1 characters").arg(runlimits::kMaxValueChars);
    QTest::newRow("three nested endless loops") << QStringList{"SET|INVNR|1",
                                                               "LOOP",
                                                               "LOOP",
                                                               "LOOP",
                                                               "SET|X|y",
                                                               "ENDLOOP|X|EQUAL|z",
                                                               "ENDLOOP|X|EQUAL|z",
                                                               "ENDLOOP|X|EQUAL|z"}
                                                << steps;
    QTest::newRow("searching in nested loops") << QStringList{"LOOP",
                                                              "LOOP",
                                                              "LOOP",
                                                              "SEARCH|nowhere",
                                                              "ENDLOOP|X|EQUAL|z",
                                                              "ENDLOOP|X|EQUAL|z",
                                                              "ENDLOOP|X|EQUAL|z"}
                                               << steps;
    QTest::newRow("value doubled in a loop")
        << QStringList{"SET|V|ab", "LOOP", "SET|V|[V][V]", "ENDLOOP|V|EQUAL|z"} << value;
    QTest::newRow("one SET that multiplies a large value")
        << QStringList{"SET|V|0123456789", "LOOP", "SET|V|[V][V][V][V][V][V][V][V][V][V]",
                       "ENDLOOP|V|EQUAL|z"}
        << value;
    QTest::newRow("SUBSTITUTE that grows the value")
        << QStringList{"SET|V|aaaa", "LOOP", "SUBSTITUTE|V|a|aaaaaaaaaaaaaaaa", "ENDLOOP|V|EQUAL|z"}
        << value;
    QTest::newRow("invoice line text doubled")
        << QStringList{"SET|ROWDESC|x", "LOOP", "SET|ROWDESC|[ROWDESC][ROWDESC]", "ADDROW",
                       "ENDLOOP|V|EQUAL|z"}
        << value;
    // Five copies of a value of 4 Mi characters and the line text leave no room for the text of
    // the first invoice line.
    QStringList megaRows{"SET|V|x"};
    for (int i = 0; i < 22; ++i)
        megaRows << "SET|V|[V][V]";
    megaRows << "GET|A|VAR|V"
             << "GET|B|VAR|V"
             << "GET|C|VAR|V"
             << "GET|D|VAR|V"
             << "GET|E|VAR|V"
             << "SET|ROWDESC|[V]"
             << "LOOP"
             << "ADDROW"
             << "ENDLOOP|V|EQUAL|z";
    QTest::newRow("invoice lines of 4 Mi characters each")
        << megaRows
        << QStringLiteral("values of more than %1 characters in all")
               .arg(runlimits::kMaxStoreChars);
    QTest::newRow("endless invoice lines")
        << QStringList{"LOOP", "LOOP", "ADDROW", "ENDLOOP|X|EQUAL|z", "ENDLOOP|X|EQUAL|z"}
        << QStringLiteral("more than %1 invoice lines").arg(runlimits::kMaxInvoiceLines);
    QTest::newRow("invoice lines checked over and over") << QStringList{"LOOP",
                                                                        "LOOP",
                                                                        "ADDROW",
                                                                        "CHECKVAT",
                                                                        "ENDLOOP|X|EQUAL|z",
                                                                        "ENDLOOP|X|EQUAL|z"}
                                                         << steps;
}

void TestInterpreterLimits::runawayMaskEnds() {
    QFETCH(QStringList, mask);
    QFETCH(QString, reason);
    for (const bool preview : {false, true}) {
        Brunvelt b;
        b.sRegels = {"Factuur 1", "regel 2"};
        b.sCommando = mask;
        b.previewMarker = &Functies::MarkPIC;
        // The limit counts work: the answer shows the run was cut short, on any machine.
        const QString answer = b.CreateUBL(preview);
        QCOMPARE(answer, "**MASK LIMIT: " + reason);
        QCOMPARE(b.sVars.size(), b.sData.size());
        for (const QString& v : std::as_const(b.sData))
            QVERIFY(v.size() <= runlimits::kMaxValueChars);
    }
}

// Masks that touch large values or long lines over and over: each step reads or writes
// millions of characters, so a count of steps alone would let them run for hours. They end within
// seconds, as a failure.
void TestInterpreterLimits::costlyMaskStops_data() {
    QTest::addColumn<QStringList>("text");
    QTest::addColumn<QStringList>("mask");
    QTest::addColumn<bool>("preview");

    // V becomes 4 Mi characters (the most a value may hold), in words without digits.
    QStringList large = {"SET|V|abc defgh ijklm "};
    for (int i = 0; i < 6; ++i)
        large << "SET|V|[V][V][V][V][V][V][V][V]";
    const auto looped = [](QStringList before, const QStringList& body) {
        before << "LOOP"
               << "LOOP" << body << "ENDLOOP|NONE|EQUAL|x"
               << "ENDLOOP|NONE|EQUAL|x";
        return before;
    };
    const QStringList shortText = {"Factuur 1", "regel 2"};
    const QStringList longLine = {QString(1 << 20, u'a') + "Totaal", "regel 2"};
    const QStringList longText(2000, QString(2000, u'b'));
    QStringList blankText(100, QString(100000, u' '));
    blankText << "x";
    QStringList manyVariables;
    for (int i = 0; i < 3000; ++i)
        manyVariables << QStringLiteral("SET|N%1|x").arg(i);

    QTest::newRow("large value tested with CONTAINS")
        << shortText << looped(large, {"IF|V|CONTAINS|zz", "ENDIF", "ENDLOOP|V|CONTAINS|zz"})
        << false;
    QTest::newRow("large value tested with EQUAL")
        << shortText << looped(large, {"IF|V|EQUAL|zz", "ENDIF"}) << false;
    QTest::newRow("large value tested with NOTEQUAL")
        << shortText << looped(large, {"IF|V|NOTEQUAL|zz", "ENDIF"}) << false;
    QTest::newRow("large value tested for a number")
        << shortText << looped(large, {"IF|V|CONTAINSNMBR|", "ENDIF"}) << false;
    QTest::newRow("SUBSTITUTE over a large value")
        << shortText << looped(large, {"SUBSTITUTE|V|q|Q"}) << false;
    QTest::newRow("SPLIT of a large value") << shortText << looped(large, {"SPLIT|V"}) << false;
    QTest::newRow("CONVERT of a large value")
        << shortText << looped(large, {"CONVERT|V|TEXT"}) << false;
    QTest::newRow("CONVERT of a large value as a date")
        << shortText << looped(large, {"SET|W|[V]", "CONVERT|W|DATE|MAAND"}) << false;
    QTest::newRow("large value read as an amount")
        << shortText << looped(large, {"SET|ROWSUBAMT|[V]", "CALC|ROWVATAMT"}) << false;
    QTest::newRow("large value copied")
        << shortText << looped(large, {"GET|W|VAR|V", "GET|W|LEFTVAR|V|3"}) << false;
    QTest::newRow("long SEARCH over a long text")
        << longText << looped({}, {"SEARCH|nowhere"}) << false;
    QTest::newRow("SEARCHRIGHT on a very long line")
        << longLine << looped({}, {"SEARCHRIGHT|zz|1|99999999"}) << false;
    QTest::newRow("GET from a very long line")
        << longLine << looped({}, {"GET|X|LEFT|1", "GET|Y|RIGHTFROM|Totaal"}) << false;
    QTest::newRow("SKIP over long blank lines")
        << blankText << looped({}, {"RETURN|NONE", "SKIP|LEFT|999999999"}) << false;
    QTest::newRow("SET among thousands of variables")
        << shortText << looped(manyVariables, {"SET|T|[none]"}) << false;
    // Texts made to defeat a quick search: a long run of one letter, and a search text that
    // matches it but for one letter far from its end.
    const QString nearMiss = "b" + QString(20000, u'a');
    QStringList run = {"SET|V|aaaaaaaa"};
    for (int i = 0; i < 6; ++i)
        run << "SET|V|[V][V][V][V][V][V][V][V]";
    const QStringList runLine = {QString(1 << 20, u'a'), "regel 2"};
    QTest::newRow("large value tested for a near miss")
        << shortText << looped(run, {"IF|V|CONTAINS|" + nearMiss, "ENDIF"}) << false;
    QTest::newRow("SEARCH for a near miss on a long line")
        << runLine << looped({}, {"RETURN|NONE", "SEARCH|" + nearMiss}) << false;
    QTest::newRow("SUBSTITUTE of a near miss")
        << shortText << looped(run, {"SUBSTITUTE|V|" + nearMiss + "|x"}) << false;
    QTest::newRow("SUBSTITUTE of a growing near miss")
        << shortText << looped(run, {"SUBSTITUTE|V|" + nearMiss.left(5000) + "|" + nearMiss})
        << false;
    QTest::newRow("marks across a long line in the preview")
        << QStringList{QString(20000, u'c'), "regel 2"} << looped({}, {"GET|X|ALL"}) << true;
}

void TestInterpreterLimits::costlyMaskStops() {
    QFETCH(QStringList, text);
    QFETCH(QStringList, mask);
    QFETCH(bool, preview);
    Brunvelt b;
    b.sRegels = text;
    b.sCommando = mask;
    b.previewMarker = &Functies::MarkPIC;
    if (preview)
        Declaraties::PICmain = QImage(6 * 20000 + 20, 32, QImage::Format_RGB32);
    const QString answer = b.CreateUBL(preview);
    Declaraties::PICmain = QImage();
    QCOMPARE(answer, "**MASK LIMIT: " + runlimits::tooMuchWork(runlimits::kMaxWork));
    QVERIFY(b.workDone > runlimits::kMaxWork);
}

// Looking a variable up costs the work of its own name, however many names the store holds and
// however long they are: the lookups of a variable among three and among thousands of long names
// cost the same.
void TestInterpreterLimits::lookupCostsTheName() {
    const auto lookupWork = [](int names, int length) {
        QStringList setUp;
        for (int i = 0; i < names; ++i)
            setUp << QStringLiteral("SET|%1%2|x")
                         .arg(QString(length, u'A'))
                         .arg(i, 6, 10, QChar(u'0'));
        const QString last = setUp.last().section(u'|', 1, 1);
        const QStringList lookups =
            setUp + QStringList{"GET|X|VAR|" + last, "IF|" + last + "|EQUAL|y", "ENDIF",
                                "TRIM|" + last, "SUBSTITUTE|" + last + "|x|x"};
        return runMask(invoiceLine, lookups).workDone - runMask(invoiceLine, setUp).workDone;
    };
    const qint64 few = lookupWork(3, 1000);
    QCOMPARE(lookupWork(3000, 1000), few);
    QVERIFY(few < 100'000);
}

// The costly masks of costlyfindings.h, after the example mask on the example invoice, end as the
// limits say, in a conversion and in a preview, the store never holding more than its limits.
// A mask that ends by the work limit is given a tenth of it, which it reaches within a second.
void TestInterpreterLimits::costlyFindingsStop_data() {
    QTest::addColumn<QStringList>("mask");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<qint64>("workLimit");
    const QStringList example = examplefiles::mask();
    QCOMPARE(example.size(), 50);
    constexpr qint64 tenth = runlimits::kMaxWork / 10;
    for (const costlyfindings::Finding& f : costlyfindings::all()) {
        const qint64 limit = f.endsByWork ? tenth : runlimits::kMaxWork;
        QTest::newRow(f.name) << example + f.lines << f.reasonAt(limit) << limit;
    }
}

void TestInterpreterLimits::costlyFindingsStop() {
    QFETCH(QStringList, mask);
    QFETCH(QString, reason);
    QFETCH(qint64, workLimit);
    const QByteArray pdf = examplefiles::pdf();
    Declaraties::PICmain = QImage(600, 400, QImage::Format_RGB32);
    for (const bool preview : {false, true}) {
        Brunvelt alone;
        alone.sRegels = examplefiles::text();
        alone.sCommando = examplefiles::mask();
        alone.sPDFdata = preview ? QByteArray() : pdf;
        const QByteArray converted = alone.CreateUBLutf8(preview);
        Brunvelt b;
        b.sRegels = examplefiles::text();
        b.sCommando = mask;
        b.workLimit = workLimit;
        if (preview)
            b.previewMarker = &Functies::MarkPIC;
        else
            b.sPDFdata = pdf;
        const QByteArray answer = b.CreateUBLutf8(preview);
        if (reason.isEmpty()) {
            // The mask converts, as the example mask alone does.
            QCOMPARE(answer, converted);
        } else {
            QCOMPARE(QString::fromUtf8(answer), "**MASK LIMIT: " + reason);
        }
        QVERIFY(b.workDone <= workLimit + runlimits::kMaxValueChars * runlimits::kUpperWork);
        qint64 stored = 0;
        for (qsizetype i = 0; i < b.sData.size(); ++i) {
            QVERIFY(b.sData[i].size() <= runlimits::kMaxValueChars);
            stored += b.sVars[i].size() + b.sData[i].size();
        }
        QVERIFY(stored <= runlimits::kMaxStoreChars);
    }
    Declaraties::PICmain = QImage();
}

// A run given less work ends as soon as it has done that much, and says how much it did.
void TestInterpreterLimits::lowerWorkLimit() {
    Brunvelt b;
    b.sRegels = {"Factuur 1"};
    b.sCommando = {"SET|INVNR|1", "SET|INVDATE|01-02-2024", "LOOP", "SET|X|y", "ENDLOOP|X|EQUAL|z"};
    b.workLimit = 100'000;
    QCOMPARE(b.CreateUBL(false), "**MASK LIMIT: " + runlimits::tooMuchWork(100'000));
    QVERIFY(b.workDone > 100'000);
    QVERIFY(b.workDone < 100'000 + 10 * runlimits::kCommandWork);
    b.workLimit = runlimits::kMaxWork;
    QVERIFY(!b.CreateUBL(false).startsWith("**"));
    // A thousand passes of two short lines.
    QVERIFY(b.workDone < 2000 * 3 * runlimits::kCommandWork);
}

// A large but real run: a thousand text lines, each taken into a variable and an invoice line,
// runs to its end.
void TestInterpreterLimits::realRunStaysWithinLimits() {
    Brunvelt b;
    for (int i = 0; i < 1000; ++i)
        b.sRegels << QStringLiteral("Artikel %1    1   2,50").arg(i);
    b.sCommando = {"SET|INVNR|F1",
                   "SET|INVDATE|01-02-2024",
                   "LOOP",
                   "GET|ROWDESC|ALL",
                   "SET|ROWTOTAMT|2,50",
                   "ADDROW",
                   "CHECKVAT",
                   "NEXT",
                   "ENDLOOP|X|EQUAL|z"};
    const QString answer = b.CreateUBL(false);
    QVERIFY2(!answer.startsWith("**"), qPrintable(answer.left(100)));
    QCOMPARE(b.FactuurRegtel, qint64(1000));
}

BRUNVELT_TEST_MAIN(TestInterpreterLimits)
#include "test_interpreter_limits.moc"
