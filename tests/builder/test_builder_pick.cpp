// Clicks in the sample text filling the builder's fields.

#include "builder/samplepick.h"
#include "testsupport.h"

using namespace builder;

namespace {

// Drives click, which turns a click in the sample text into a value for the focused builder field,
// and gotFocus, which sets that field and arms a two-click pair. A PickState carries the focus,
// whether the next text click is the first of a pair, and the stored first click between calls, so
// clicks are read in order after a gotFocus. Text fields take the span between two clicks on one
// line; number fields take a value from one click. Columns and lines count from 1 in characters.
// After a pair ends or a number is written the focus is cleared.
const QStringList sample = {
    "Factuur 2024-001",
    "Datum:  12-03-2024",
    "    Factuurnummer   INV-42   end",
    "abcdefghijklmnopqrstuvwxyz0123456789ABCDEF", // 42 characters
    "\U0001F381 Cadeau 2,50",                     // 13 characters, 14 UTF-16 units
};

// Runs the clicks "column,line;column,line" and lists what they wrote, "field=value;...".
QString run(PickState& st, const QString& command, const QString& sub, const QString& getal1,
            const QString& clicks) {
    QStringList written;
    // Clicks are split on ; and each one into column and line with QString::section; toLongLong
    // gives 0 for a part that is not a number.
    for (const QString& c : clicks.split(u';', Qt::SkipEmptyParts)) {
        const Pick p = click(st, sample, command, sub, getal1, c.section(u',', 0, 0).toLongLong(),
                             c.section(u',', 1, 1).toLongLong());
        // Only clicks that write a field are listed, so the first click of a pair or a click that
        // fits no form leaves no entry.
        if (p.field)
            written << argName(*p.field) + u'=' + p.value;
    }
    return written.join(u';');
}

} // namespace

class TestBuilderPick : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Columns are the command and sub-command chosen, the focused field (empty for none), the
    // current TFgetal1 text, the clicks, what they write, and the focus left afterwards.
    void clicks_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("sub");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("getal1");
        QTest::addColumn<QString>("clicks");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("focusAfter");

        const QString t = focus::text, g1 = focus::getal1, g2 = focus::getal2;
        QTest::newRow("SET pair, then nothing") << "SET"
                                                << "" << t << ""
                                                << "5,3;12,3;14,3"
                                                << "TFtext=Factuurn"
                                                << "";
        // Columns 1..18 run from the four leading blanks to one blank after the word, and the text
        // is trimmed to Factuurnummer.
        QTest::newRow("pair trims") << "SET"
                                    << "" << t << ""
                                    << "1,3;18,3"
                                    << "TFtext=Factuurnummer"
                                    << "";
        // Two clicks on one column give the one character there.
        QTest::newRow("same cell") << "SET"
                                   << "" << t << ""
                                   << "5,1;5,1"
                                   << "TFtext=u"
                                   << "";
        // A second click on another line writes nothing, yet the focus is still cleared, as in
        // every failed pair below.
        QTest::newRow("other line") << "SET"
                                    << "" << t << ""
                                    << "5,1;5,2"
                                    << ""
                                    << "";
        // A second click left of the first writes nothing.
        QTest::newRow("left of the first") << "SET"
                                           << "" << t << ""
                                           << "8,1;5,1"
                                           << ""
                                           << "";
        // A first click at column 0 reads from column 1, so 0..7 gives Factuur.
        QTest::newRow("first in the margin") << "SET"
                                             << "" << t << ""
                                             << "0,1;7,1"
                                             << "TFtext=Factuur"
                                             << "";
        // When both clicks lie in the margin nothing is written.
        QTest::newRow("both in the margin") << "SET"
                                            << "" << t << ""
                                            << "-1,1;0,1"
                                            << ""
                                            << "";
        QTest::newRow("past the end of the line") << "SET"
                                                  << "" << t << ""
                                                  << "40,1;45,1"
                                                  << "TFtext="
                                                  << "";
        // A second click past the end stops at the end: columns 9..16 give 2024-001.
        QTest::newRow("pair running past the end") << "SET"
                                                   << "" << t << ""
                                                   << "9,1;99,1"
                                                   << "TFtext=2024-001"
                                                   << "";
        QTest::newRow("below the text") << "SET"
                                        << "" << t << ""
                                        << "1,9;3,9"
                                        << ""
                                        << "";
        QTest::newRow("line 0") << "SET"
                                << "" << t << ""
                                << "1,0;3,0"
                                << ""
                                << "";
        QTest::newRow("SEARCH pair") << "SEARCH"
                                     << "" << t << ""
                                     << "1,2;6,2"
                                     << "TFtext=Datum:"
                                     << "";
        QTest::newRow("GET RIGHTFROM pair") << "GET"
                                            << "RIGHTFROM" << t << ""
                                            << "21,3;26,3"
                                            << "TFtext=INV-42"
                                            << "";
        QTest::newRow("GET LEFTFROM pair") << "GET"
                                           << "LEFTFROM" << t << ""
                                           << "9,1;12,1"
                                           << "TFtext=2024"
                                           << "";
        // A number field takes one click, so 17 is written and the focus cleared before the click
        // at 3.
        QTest::newRow("GET LEFT") << "GET"
                                  << "LEFT" << g1 << ""
                                  << "17,1;3,1"
                                  << "TFgetal1=17"
                                  << "";
        // For LEFT the column is written as clicked, with no check against the margin or the
        // number of lines.
        QTest::newRow("GET LEFT margin 0") << "GET"
                                           << "LEFT" << g1 << ""
                                           << "0,1"
                                           << "TFgetal1=0"
                                           << "";
        QTest::newRow("GET LEFT margin -1") << "GET"
                                            << "LEFT" << g1 << ""
                                            << "-1,2"
                                            << "TFgetal1=-1"
                                            << "";
        QTest::newRow("GET LEFT below the text") << "GET"
                                                 << "LEFT" << g1 << ""
                                                 << "4,20"
                                                 << "TFgetal1=4"
                                                 << "";
        // RIGHT writes the line length minus the column: 42 - 30 = 12.
        QTest::newRow("GET RIGHT") << "GET"
                                   << "RIGHT" << g1 << ""
                                   << "30,4"
                                   << "TFgetal1=12"
                                   << "";
        // Columns count characters: the emoji takes column 1 though it is two UTF-16 units, so
        // 3..8 is Cadeau.
        QTest::newRow("SET pair after an emoji") << "SET"
                                                 << "" << t << ""
                                                 << "3,5;8,5"
                                                 << "TFtext=Cadeau"
                                                 << "";
        // 13 characters minus 9 gives 4; counting UTF-16 units would give 5.
        QTest::newRow("GET RIGHT after an emoji") << "GET"
                                                  << "RIGHT" << g1 << ""
                                                  << "9,5"
                                                  << "TFgetal1=4"
                                                  << "";
        // Past the end the result goes negative: 42 - 50 = -8.
        QTest::newRow("GET RIGHT past the end") << "GET"
                                                << "RIGHT" << g1 << ""
                                                << "50,4"
                                                << "TFgetal1=-8"
                                                << "";
        // RIGHT needs the clicked line to exist; below the text nothing is written and the focus
        // stays.
        QTest::newRow("GET RIGHT below the text waits") << "GET"
                                                        << "RIGHT" << g1 << ""
                                                        << "5,9"
                                                        << "" << g1;
        // MID with focus on TFgetal1 writes the start column as clicked.
        QTest::newRow("GET MID start") << "GET"
                                       << "MID" << g1 << ""
                                       << "7,1"
                                       << "TFgetal1=7"
                                       << "";
        // For the length, the column minus the TFgetal1 start is written: 25 - 10 = 15.
        QTest::newRow("GET MID length") << "GET"
                                        << "MID" << g2 << "10"
                                        << "25,1"
                                        << "TFgetal2=15"
                                        << "";
        // An empty or non-numeric start counts as 0, so the column itself is written.
        QTest::newRow("GET MID length, no start") << "GET"
                                                  << "MID" << g2 << ""
                                                  << "25,1"
                                                  << "TFgetal2=25"
                                                  << "";
        QTest::newRow("GET MID length, start no number") << "GET"
                                                         << "MID" << g2 << "abc"
                                                         << "25,1"
                                                         << "TFgetal2=25"
                                                         << "";
        // A decimal start is read and the difference truncated toward zero: 10 - 2.5 = 7.5 gives
        // 7, and 10 - 12.5 = -2.5 gives -2.
        QTest::newRow("GET MID length truncated") << "GET"
                                                  << "MID" << g2 << "2.5"
                                                  << "10,1"
                                                  << "TFgetal2=7"
                                                  << "";
        QTest::newRow("GET MID length negative truncated") << "GET"
                                                           << "MID" << g2 << "12.5"
                                                           << "10,1"
                                                           << "TFgetal2=-2"
                                                           << "";
        // A length before the start is written negative: 25 - 30 = -5.
        QTest::newRow("GET MID length before start") << "GET"
                                                     << "MID" << g2 << "30"
                                                     << "25,1"
                                                     << "TFgetal2=-5"
                                                     << "";
        // SKIP with focus on TFgetal1 writes the column for LEFT, MID and an empty sub-command
        // alike.
        QTest::newRow("SKIP LEFT") << "SKIP"
                                   << "LEFT" << g1 << ""
                                   << "9,2"
                                   << "TFgetal1=9"
                                   << "";
        QTest::newRow("SKIP MID start") << "SKIP"
                                        << "MID" << g1 << ""
                                        << "9,2"
                                        << "TFgetal1=9"
                                        << "";
        QTest::newRow("SKIP without sub-command") << "SKIP"
                                                  << "" << g1 << ""
                                                  << "9,2"
                                                  << "TFgetal1=9"
                                                  << "";
        // Combinations without a row change nothing and keep the focus.
        QTest::newRow("SKIP MID length") << "SKIP"
                                         << "MID" << g2 << ""
                                         << "9,2"
                                         << "" << g2;
        // A click writes nothing for LEFTVAR or SPLIT, although their composed lines carry
        // TFgetal1.
        QTest::newRow("GET LEFTVAR") << "GET"
                                     << "LEFTVAR" << g1 << ""
                                     << "9,2"
                                     << "" << g1;
        QTest::newRow("GET SPLIT") << "GET"
                                   << "SPLIT" << g1 << ""
                                   << "9,2"
                                   << "" << g1;
        // Focus on TFtext under GET LEFT, SUBSTITUTE or IF CONTAINS reads no pair, although
        // SUBSTITUTE and IF lines carry TFtext.
        QTest::newRow("GET LEFT text") << "GET"
                                       << "LEFT" << t << ""
                                       << "1,1;5,1"
                                       << "" << t;
        // TFgetal2 takes a click under GET MID; with LEFT it does not.
        QTest::newRow("GET MID length as first") << "GET"
                                                 << "LEFT" << g2 << ""
                                                 << "9,2"
                                                 << "" << g2;
        QTest::newRow("SUBSTITUTE") << "SUBSTITUTE"
                                    << "" << t << ""
                                    << "1,1;5,1"
                                    << "" << t;
        QTest::newRow("IF") << "IF"
                            << "CONTAINS" << t << ""
                            << "1,1;5,1"
                            << "" << t;
        QTest::newRow("SET number") << "SET"
                                    << "" << g1 << ""
                                    << "1,1"
                                    << "" << g1;
        // Without a gotFocus call the state has no focus and every click is ignored.
        QTest::newRow("no focus") << "SET"
                                  << ""
                                  << ""
                                  << ""
                                  << "1,1;5,1"
                                  << ""
                                  << "";
        // Command words match in case here, so set is not taken as SET.
        QTest::newRow("lower case command") << "set"
                                            << "" << t << ""
                                            << "1,1;5,1"
                                            << "" << t;
    }

    void clicks() {
        QFETCH(QString, command);
        QFETCH(QString, sub);
        QFETCH(QString, focus);
        QFETCH(QString, getal1);
        QFETCH(QString, clicks);
        QFETCH(QString, written);
        QFETCH(QString, focusAfter);

        PickState st;
        // An empty focus column skips gotFocus and leaves the default state.
        if (!focus.isEmpty())
            gotFocus(st, focus);
        QCOMPARE(run(st, command, sub, getal1, clicks), written);
        // The focus is cleared once a pair ends or a number is written, and kept when the
        // combination reads nothing.
        QCOMPARE(st.sFocus, focusAfter);
    }

    void focusArmsAPair() {
        PickState st;
        gotFocus(st, focus::text);
        QCOMPARE(st.sFocus, focus::text);
        // A fresh focus arms a first click with no stored position, -1 in both coordinates.
        QVERIFY(st.bFirst);
        QCOMPARE(st.storeX, -1);
        QCOMPARE(st.storeY, -1);

        // Leaving for another control and coming back (or moving to TFtext2) keeps the first
        // click.
        QCOMPARE(run(st, "SET", "", "", "5,1"), "");
        gotFocus(st, focus::text);
        // Regaining the same focus keeps the stored click at 5, so 5..7 gives uur.
        QCOMPARE(run(st, "SET", "", "", "7,1"), "TFtext=uur");

        // Another field in between discards it.
        gotFocus(st, focus::text);
        QCOMPARE(run(st, "SET", "", "", "5,1"), "");
        // Focusing a different field drops the stored click, so the pending pair is lost.
        gotFocus(st, focus::getal1);
        gotFocus(st, focus::text);
        QCOMPARE(run(st, "SET", "", "", "7,1"), "");
        // The pending click was dropped: 7 starts a new pair.
        QCOMPARE(run(st, "SET", "", "", "9,1"), "TFtext=r 2");
    }

    // With an empty sample neither a text pair nor RIGHT reads anything, and a number focus that
    // wrote nothing stays set.
    void noSampleReadsNothing() {
        PickState st;
        gotFocus(st, focus::text);
        QCOMPARE(click(st, {}, "SET", "", "", 1, 1).field.has_value(), false);
        QCOMPARE(click(st, {}, "SET", "", "", 3, 1).field.has_value(), false);
        gotFocus(st, focus::getal1);
        QCOMPARE(click(st, {}, "GET", "RIGHT", "", 3, 1).field.has_value(), false);
        QCOMPARE(st.sFocus, focus::getal1);
    }
};

// The Q_OBJECT test class is declared in this .cpp file, so the generated .moc file is included
// after it.
BRUNVELT_TEST_MAIN(TestBuilderPick)
#include "test_builder_pick.moc"
