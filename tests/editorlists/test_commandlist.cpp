// The command list rules of the mask editor on small lists: arrows at both ends, drops both
// ways and on themselves, removal, and a stale selection that names no line.

#include "editor/commandlist.h"
#include "testsupport.h"

#include <QTest>

using commandlist::dropLine;
using commandlist::moveDown;
using commandlist::moveUp;
using commandlist::removeLine;

// Checks the free functions of commandlist on bare QStringLists, with no widget: each row gives
// the lines, the selection before and after the call, and whether the call must report a change.
class TestCommandList : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void operations_data();
    void operations();
    void downThreeTimesCarriesTheFirstLineToTheEnd();
    void editorText_data();
    void editorText();
    void editorRoundTripKeepsEveryNonEmptyLine();
};

// Makes one single-letter line per character, so L("abc") gives {"a", "b", "c"} and L("") gives an
// empty list; each char becomes one QChar, so only single-byte letters give whole lines.
static QStringList L(const char* letters) {
    QStringList out;
    for (const char* p = letters; *p; ++p)
        out << QString(QChar(*p));
    return out;
}

// The selection is passed by reference and compared after the call; highlighted is read only by up
// and down, and to only by drop, so the other rows leave them at true or 0.
void TestCommandList::operations_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("op");
    QTest::addColumn<qint64>("selected");
    QTest::addColumn<bool>("highlighted");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<qint64>("expectedSelected");
    QTest::addColumn<bool>("changed");

    // clang-format off
    QTest::newRow("up middle")          << L("abcd") << "up"   << 2LL  << true  << 0LL << L("acbd") << 1LL  << true;
    QTest::newRow("up last")            << L("abcd") << "up"   << 3LL  << true  << 0LL << L("abdc") << 2LL  << true;
    // At either end, with no click (-1), without a highlight, or with a selection past the end,
    // nothing moves, the selection keeps its value and the call returns false.
    QTest::newRow("up first")           << L("abcd") << "up"   << 0LL  << true  << 0LL << L("abcd") << 0LL  << false;
    QTest::newRow("up no click")        << L("abcd") << "up"   << -1LL << true  << 0LL << L("abcd") << -1LL << false;
    QTest::newRow("up not highlighted") << L("abcd") << "up"   << 2LL  << false << 0LL << L("abcd") << 2LL  << false;
    QTest::newRow("up past end")        << L("ab")   << "up"   << 5LL  << true  << 0LL << L("ab")   << 5LL  << false;
    QTest::newRow("up empty list")      << L("")     << "up"   << 0LL  << true  << 0LL << L("")     << 0LL  << false;
    QTest::newRow("down first")         << L("abcd") << "down" << 0LL  << true  << 0LL << L("bacd") << 1LL  << true;
    QTest::newRow("down before last")   << L("abcd") << "down" << 2LL  << true  << 0LL << L("abdc") << 3LL  << true;
    QTest::newRow("down last")          << L("abcd") << "down" << 3LL  << true  << 0LL << L("abcd") << 3LL  << false;
    QTest::newRow("down no click")      << L("abcd") << "down" << -1LL << true  << 0LL << L("abcd") << -1LL << false;
    QTest::newRow("down not highlighted") << L("abcd") << "down" << 1LL << false << 0LL << L("abcd") << 1LL << false;
    QTest::newRow("down past end")      << L("ab")   << "down" << 4LL  << true  << 0LL << L("ab")   << 4LL  << false;
    QTest::newRow("down single line")   << L("a")    << "down" << 0LL  << true  << 0LL << L("a")    << 0LL  << false;
    // Removal ignores the highlight and keeps the selection's index, so it then names the line
    // that moved up into it; removing the only line still counts as a change.
    QTest::newRow("remove middle")      << L("abcde") << "remove" << 2LL << false << 0LL << L("abde") << 2LL << true;
    QTest::newRow("remove first")       << L("abc")  << "remove" << 0LL << true  << 0LL << L("bc")   << 0LL  << true;
    QTest::newRow("remove last")        << L("abc")  << "remove" << 2LL << true  << 0LL << L("ab")   << 2LL  << true;
    QTest::newRow("remove no click")    << L("abc")  << "remove" << -1LL << true << 0LL << L("abc")  << -1LL << false;
    QTest::newRow("remove past end")    << L("abc")  << "remove" << 3LL << true  << 0LL << L("abc")  << 3LL  << false;
    QTest::newRow("remove only line")   << L("a")    << "remove" << 0LL << true  << 0LL << L("")     << 0LL  << true;
    // Here to is the index the line ends up at, as QList::move counts it: "d" from 3 is taken out
    // of abcde, leaving abce, and put back at 1, giving adbce. A drop never changes the selection.
    QTest::newRow("drop up")            << L("abcde") << "drop" << 3LL << true << 1LL << L("adbce") << 3LL << true;
    QTest::newRow("drop down")          << L("abcde") << "drop" << 1LL << true << 3LL << L("acdbe") << 1LL << true;
    QTest::newRow("drop last to first") << L("abcde") << "drop" << 4LL << true << 0LL << L("eabcd") << 4LL << true;
    QTest::newRow("drop first to last") << L("abcde") << "drop" << 0LL << true << 4LL << L("bcdea") << 0LL << true;
    // A target past the end puts the line last: "b" from 1 with to 5 gives acdeb, the same as to 4
    // would.
    QTest::newRow("drop past end")      << L("abcde") << "drop" << 1LL << true << 5LL << L("acdeb") << 1LL << true;
    QTest::newRow("drop on itself")     << L("abcde") << "drop" << 2LL << true << 2LL << L("abcde") << 2LL << false;
    QTest::newRow("drop no click")      << L("abc")  << "drop" << -1LL << true << 1LL << L("abc")  << -1LL << false;
    // A selection of 7 in a three-line list names no line, so the drop does nothing and returns
    // false.
    QTest::newRow("drop stale click")   << L("abc")  << "drop" << 7LL << true  << 0LL << L("abc")  << 7LL  << false;
    // clang-format on
}

void TestCommandList::operations() {
    QFETCH(QStringList, lines);
    QFETCH(QString, op);
    QFETCH(qint64, selected);
    QFETCH(bool, highlighted);
    QFETCH(qint64, to);
    QFETCH(QStringList, expected);
    QFETCH(qint64, expectedSelected);
    QFETCH(bool, changed);

    // Stays false if QFAIL fires, so no comparison below runs on an unset result.
    bool result = false;
    if (op == "up")
        result = moveUp(lines, selected, highlighted);
    else if (op == "down")
        result = moveDown(lines, selected, highlighted);
    else if (op == "remove")
        result = removeLine(lines, selected);
    else if (op == "drop")
        result = dropLine(lines, selected, to);
    else
        QFAIL("unknown operation");

    QCOMPARE(lines, expected);
    // The selection is compared as well as the lines, because up and down must carry it along with
    // the moved line.
    QCOMPARE(selected, expectedSelected);
    QCOMPARE(result, changed);
}

// The selection follows the line each time, 0 to 1 to 2 to 3, so "a" ends last; a fourth step from
// the last row returns false.
void TestCommandList::downThreeTimesCarriesTheFirstLineToTheEnd() {
    QStringList lines = L("abcd");
    qint64 selected = 0;
    for (int i = 0; i < 3; ++i)
        QVERIFY(moveDown(lines, selected, true));
    QCOMPARE(lines, L("bcda"));
    QCOMPARE(selected, 3);
    QVERIFY(!moveDown(lines, selected, true));
}

// joinForEditor ends lines with CR LF, keeps empty lines in the middle and at the end, and drops
// those before the first non-empty line. splitFromEditor drops every empty line but keeps lines of
// spaces untrimmed and keeps repeats.
void TestCommandList::editorText_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("back");

    QTest::newRow("empty") << QStringList{} << "" << QStringList{};
    QTest::newRow("empty line in the middle")
        << QStringList{"SET|INVCUR|EUR", "", "NEXT"} << "SET|INVCUR|EUR\r\n\r\nNEXT"
        << QStringList{"SET|INVCUR|EUR", "NEXT"};
    QTest::newRow("empty lines at the head are not carried")
        << QStringList{"", "", "NEXT"} << "NEXT" << QStringList{"NEXT"};
    QTest::newRow("blanks kept, repeats kept")
        << QStringList{"  ", "NEXT", "NEXT", " SET|A|b "} << "  \r\nNEXT\r\nNEXT\r\n SET|A|b "
        << QStringList{"  ", "NEXT", "NEXT", " SET|A|b "};
    QTest::newRow("trailing empty line dropped") << QStringList{"NEXT", ""} << "NEXT\r\n"
                                                 << QStringList{"NEXT"};
}

// Each row checks both directions, so back differs from lines wherever lines holds an empty line.
void TestCommandList::editorText() {
    QFETCH(QStringList, lines);
    QFETCH(QString, text);
    QFETCH(QStringList, back);
    QCOMPARE(commandlist::joinForEditor(lines), text);
    QCOMPARE(commandlist::splitFromEditor(text), back);
}

void TestCommandList::editorRoundTripKeepsEveryNonEmptyLine() {
    // Text handed back with CR alone ends a line as CR LF does; a lone LF stays inside its line.
    QCOMPARE(commandlist::splitFromEditor("a\rb\r\n\rc"), (QStringList{"a", "b", "c"}));
    QCOMPARE(commandlist::splitFromEditor("a\nb\r\nc"), (QStringList{"a\nb", "c"}));
    const QStringList lines{"SET|SUPLNAME|O'Brien & Zoon",
                            "GET|INVNR|RIGHTFROM|Factuur:", "SEARCH|Bedrag €", "IF|INVNR|EMPTY",
                            "ENDIF"};
    // The lines hold no empty line, so the round trip gives them back as they were, with pipes,
    // quotes, an ampersand and a euro sign untouched.
    QCOMPARE(commandlist::splitFromEditor(commandlist::joinForEditor(lines)), lines);
}

BRUNVELT_TEST_MAIN(TestCommandList)
#include "test_commandlist.moc"
