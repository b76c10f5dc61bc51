// Runs of the mask interpreter: a run that is stopped, one run after another on one object,
// objects on two threads at once, a cancel from the turn callback, and random masks that must end
// normally.

#include "core/Declaraties.h"
#include "core/previewpicture.h"
#include "interpreter/Brunvelt.h"
#include "interpreter/markpic.h"
#include "maskrun.h"
#include "testsupport.h"

#include <QImage>
#include <thread>

using namespace maskrun;

// Each slot runs Brunvelt masks through CreateUBL or runMask and then checks only the variables,
// invoice fields and callback counts that the run leaves behind.
class TestInterpreterRuns : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void stopEndsTheRunAtOnce_data();
    void stopEndsTheRunAtOnce();
    void runsDoNotCarryOver();
    void objectsOnTwoThreads();
    void turnCallbackCancels();
    void randomMasksNeverFail();
};

void TestInterpreterRuns::stopEndsTheRunAtOnce_data() {
    QTest::addColumn<QStringList>("text");
    QTest::addColumn<QStringList>("mask");
    QTest::newRow("NEXT on the last line")
        << QStringList{"a", "b"} << QStringList{"NEXT", "NEXT", "SET|V|ran", "ENDLOOP"};
    QTest::newRow("SKIP LEFT 0 runs to the end")
        << QStringList{"a", "b", "c"} << QStringList{"SKIP|LEFT|0", "SET|V|ran"};
    QTest::newRow("SKIP on a blank last line")
        << QStringList{"a", "  "} << QStringList{"NEXT", "SKIP|LEFT|5", "SET|V|ran"};
    QTest::newRow("SKIP below the text")
        << QStringList{"a"} << QStringList{"SET|L|7", "RETURN|L", "SKIP|MID|1|3", "SET|V|ran"};
    QTest::newRow("NEXT inside a false IF's else branch")
        << QStringList{"a"}
        << QStringList{"IF|A|NOTEMPTY", "ELSEIFNOT", "NEXT", "SET|V|ran", "ENDIF", "SET|V|ran"};
}

// runMask runs the row's mask over its text; the only check is that no SET|V|ran was reached.
void TestInterpreterRuns::stopEndsTheRunAtOnce() {
    QFETCH(QStringList, text);
    QFETCH(QStringList, mask);
    const Brunvelt b = runMask(text, mask);
    QVERIFY(!b.sVars.contains("V"));
}

// Runs two masks on one object. The first leaves a split width of 2, a variable, an open LOOP, an
// open IF and three invoice lines. The second checks that none of this survives into the next
// CreateUBL.
void TestInterpreterRuns::runsDoNotCarryOver() {
    Brunvelt b;
    b.sRegels = {"A  B", "x"};
    b.sCommando = {"SPLITSPACES|2", "GET|R|ALL", "SPLIT|R",      "GET|X|SPLIT|1",
                   "NEXT",          "LOOP",      "IF|Q|NOTEMPTY"};
    // The object holds three default invoice lines and a count of 3 before the run; the count is 0
    // afterwards, so CreateUBL resets it.
    b.Factuurregel = QList<FACTREGclass>(3);
    b.FactuurRegtel = 3;
    b.CreateUBL(false);
    // With split width 2, the two spaces in "A  B" end column 1, so column 1 is "A".
    QCOMPARE(b.GETdata("X"), QStringLiteral("A"));
    QCOMPARE(b.FactuurRegtel, 0);

    // The second run starts with no variables, width 3, the cursor on line 0, no open blocks and
    // no open loops.
    b.sCommando = {
        "GET|P|LOCATION", "GET|R|ALL",  "SPLIT|R",    "GET|Y|SPLIT|1", "GET|Z|X",
        "SET|K|",         "IF|A|BOGUS", "SET|K|[K]k", "ENDIF",         "ENDLOOP|A|EQUAL|never"};
    b.CreateUBL(false);
    QCOMPARE(b.GETdata("P"), QStringLiteral("0"));
    QCOMPARE(b.GETdata("Y"), QStringLiteral("A B"));
    QVERIFY(!b.sVars.contains("X"));
    QCOMPARE(b.GETdata("K"), QStringLiteral("k"));
    QVERIFY(b.Factuurregel.isEmpty());
}

// Each thread builds and runs 20 objects in turn. A round whose result differs from the previous
// one writes "differs" and stops that thread, so variables leaking between threads show as a wrong
// or unstable result. Each thread writes only its own QString, which is read after both joins.
void TestInterpreterRuns::objectsOnTwoThreads() {
    // Both masks loop long enough to overlap; each must see only its own variables.
    auto work = [](const QString& tag, QString* result) {
        for (int round = 0; round < 20; ++round) {
            Brunvelt b;
            b.sRegels = {tag + " 1", tag + " 2", "total " + tag};
            b.sCommando = {"SET|C|",
                           "LOOP",
                           "SET|C|[C]" + tag,
                           "GET|L|ALL",
                           "ENDLOOP|C|EQUAL|never",
                           "SEARCH|total",
                           "GET|T|RIGHTFROM|total",
                           "SPLIT|C",
                           "SET|R|[T]:[SPLITCOLCOUNT]"};
            b.CreateUBL(false);
            // R holds T, the text right of "total" on the third line, and the split column count
            // of C; C's length follows the slash.
            const QString r = b.GETdata("R") + "/" + QString::number(b.GETdata("C").size());
            if (round > 0 && r != *result) {
                *result = "differs";
                return;
            }
            *result = r;
        }
    };
    QString a, b;
    std::thread first(work, QStringLiteral("a"), &a);
    std::thread second(work, QStringLiteral("bb"), &b);
    first.join();
    second.join();
    // C has 1000 characters for tag "a" and 2000 for "bb", which is 1000 passes either way. So the
    // loop still ends after 1000 passes even though C never equals "never". C has no spaces, so it
    // splits into one column.
    QCOMPARE(a, QStringLiteral("a:1/1000"));
    QCOMPARE(b, QStringLiteral("bb:1/2000"));
}

// The callback returns true for turns 1 to 49 and false on the 50th call. turns staying at exactly
// 50 shows that no turn is asked for after a false. AFTER missing shows that the whole run ends,
// not just the loops.
void TestInterpreterRuns::turnCallbackCancels() {
    Brunvelt b;
    b.sRegels = {"a"};
    // Three nested loops that never end would run 10^9 passes.
    b.sCommando = {"SET|C|",  "LOOP",    "LOOP",    "LOOP",         "SET|C|[C]x",
                   "ENDLOOP", "ENDLOOP", "ENDLOOP", "SET|AFTER|yes"};
    int turns = 0;
    b.onTurn = [&turns] { return ++turns < 50; };
    b.CreateUBL(false);
    QCOMPARE(turns, 50);
    QVERIFY(!b.sVars.contains("AFTER"));
    // Fewer than 50 x's means the innermost SET ran fewer times than the callback was called.
    QVERIFY(b.GETdata("C").size() < 50);

    // A cancel during a search ends the run with the search not found.
    Brunvelt s;
    s.sRegels = QStringList(100, QStringLiteral("x"));
    s.sCommando = {"SEARCH|y", "SET|V|ran"};
    turns = 0;
    s.onTurn = [&turns] { return ++turns < 10; };
    s.CreateUBL(false);
    QCOMPARE(s.GETdata("SEARCHFOUND"), QStringLiteral("FALSE"));
    QVERIFY(!s.sVars.contains("V"));
}

// Runs 400 seeded random masks and checks one invariant after each: sVars and sData, the variable
// names and their values, keep the same length.
void TestInterpreterRuns::randomMasksNeverFail() {
    // Masks pieced together from every command word with odd fields: a run may produce anything
    // but must end normally. The turn callback bounds masks whose nested loops would run for long.
    const QStringList words = {
        "GET",          "LOOP",   "ENDLOOP",   "SPLITSPACES", "TRIM",       "SPLIT",   "CALC",
        "RESETIF",      "IF",     "ELSEIFNOT", "ENDIF",       "SET",        "SKIP",    "NEXT",
        "BACK",         "RETURN", "SEARCH",    "SEARCHRIGHT", "SUBSTITUTE", "CONVERT", "CHECKVAT",
        "CLEARROWVARS", "ADDROW", "",          "next"};
    const QStringList values = {"",
                                "V",
                                "W",
                                "ALL",
                                "MID",
                                "LEFT",
                                "RIGHT",
                                "RIGHTFROM",
                                "LEFTFROM",
                                "LEFTVAR",
                                "RIGHTVAR",
                                "VAR",
                                "MIDVAR",
                                "LOCATION",
                                "SPLIT",
                                "EQUAL",
                                "CONTAINS",
                                "EMPTY",
                                "NOTEMPTY",
                                "CONTAINSNMBR",
                                "DATE",
                                "MAAND",
                                "DD-MM-YY",
                                "0",
                                "1",
                                "-1",
                                "3",
                                "-9223372036854775808",
                                "99999999999999999999",
                                " ",
                                "[V]",
                                "a",
                                "line"};
    Declaraties::PICmain = QImage(200, 60, QImage::Format_RGB32); // preview rounds draw here
    // A fixed seed gives the same 400 masks on every run, so a failing round can be reproduced.
    RandomPicks pick(12345);
    for (int round = 0; round < 400; ++round) {
        Brunvelt b;
        b.sRegels = {"line 0   a  b", "", "  line 2 [V]", "Datum: 1 mei 2016"};
        const int length = 1 + pick.next(14);
        for (int i = 0; i < length; ++i)
            b.sCommando << pick.line(words[pick.next(int(words.size()))], values);
        int turns = 0;
        // Each round gets its own counter, and the 20000th call returns false.
        b.onTurn = [&turns] { return ++turns < 20000; };
        b.previewMarker = &Functies::MarkPIC;
        // Odd rounds run as a preview and draw on PICmain through MarkPIC; even rounds convert.
        b.CreateUBL(round % 2 == 1);
        QCOMPARE(b.sVars.size(), b.sData.size());
    }
    // Leaves PICmain null again for whatever runs next in the process.
    Declaraties::PICmain = QImage();
}

BRUNVELT_TEST_MAIN(TestInterpreterRuns)
#include "test_interpreter_runs.moc"
