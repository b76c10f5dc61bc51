// The mask interpreter's commands one by one: GET, SET, columns, the line cursor and searches,
// letter case, loops and conditions, the variable store, and columns counted in characters.

#include "interpreter/Brunvelt.h"
#include "maskrun.h"
#include "testsupport.h"

using namespace maskrun;

namespace {

// Builds the expected value for the loop rows, whose body adds one letter per pass; 1000 letters
// show that the pass limit was reached.
QString repeated(int n, char c) {
    return QString(n, QLatin1Char(c));
}

} // namespace

// Each data row runs a mask over a text with runMask, which ends with CreateUBL, so the store
// always also holds INVDATE and INVDUEDATE from the end of the run.
class TestInterpreter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void run_data();
    void run();
    void variableStore();
    void unknownSubCommandCreatesNothing();
    void missingVariableIsCreatedEmpty();
    void noTextRunsNoCommand();
    void charactersNotUnits_data();
    void charactersNotUnits();
};

// The columns are the text lines, the mask's command lines, the variable to read after the run,
// and its expected value.
void TestInterpreter::run_data() {
    QTest::addColumn<QStringList>("text");
    QTest::addColumn<QStringList>("mask");
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("expected");

    // Columns count from 1, so on "ABCDEFGHIJ" column 5 is E.
    const QStringList abc = invoiceLine;
    const QStringList datum = {QStringLiteral("Datum: 12-03-2016")};
    const QStringList five = {"line 0", "line 1", "line 2", "line 3", "line 4"};
    const QStringList table = {QStringLiteral("Omschrijving   12    4,50")};

    // GET on the current line.
    QTest::newRow("MID") << abc << QStringList{"GET|V|MID|5|3"} << "V"
                         << "EFG";
    // MID|5|3 starts at E and takes three characters, giving EFG. A length of 0, a length that is
    // not a number or a missing length all take the rest of the line.
    QTest::newRow("MID length 0 takes the rest") << abc << QStringList{"GET|V|MID|5|0"} << "V"
                                                 << "EFGHIJ";
    QTest::newRow("MID length not a number") << abc << QStringList{"GET|V|MID|5|x"} << "V"
                                             << "EFGHIJ";
    QTest::newRow("MID length missing") << abc << QStringList{"GET|V|MID|5"} << "V"
                                        << "EFGHIJ";
    // A start of 0 or below is taken as column 1.
    QTest::newRow("MID start 0 counts as 1") << abc << QStringList{"GET|V|MID|0|3"} << "V"
                                             << "ABC";
    QTest::newRow("MID start below 0 counts as 1") << abc << QStringList{"GET|V|MID|-4|3"} << "V"
                                                   << "ABC";
    // A negative length gives nothing, and so does a start past the end (20 on a line of 10
    // characters).
    QTest::newRow("MID negative length") << abc << QStringList{"GET|V|MID|2|-1"} << "V"
                                         << "";
    QTest::newRow("MID past the end") << abc << QStringList{"GET|V|MID|20|3"} << "V"
                                      << "";
    // A length too large for a 64-bit number still just takes the rest: from column 9 that is IJ.
    QTest::newRow("MID huge length")
        << abc << QStringList{"GET|V|MID|9|99999999999999999999"} << "V"
        << "IJ";
    // "ab   cd   ef" from column 3 for 6 characters is "   cd ", trimmed to "cd".
    QTest::newRow("MID trims") << QStringList{"ab   cd   ef"} << QStringList{"GET|V|MID|3|6"} << "V"
                               << "cd";
    QTest::newRow("ALL trims") << QStringList{"  123 "} << QStringList{"GET|V|ALL"} << "V"
                               << "123";
    // Unlike MID, LEFT with a length that is not a number, or a negative one, gives empty; a
    // length past the line gives the whole line.
    QTest::newRow("LEFT") << abc << QStringList{"GET|V|LEFT|3"} << "V"
                          << "ABC";
    QTest::newRow("LEFT more than the line") << abc << QStringList{"GET|V|LEFT|50"} << "V"
                                             << "ABCDEFGHIJ";
    QTest::newRow("LEFT not a number") << abc << QStringList{"GET|V|LEFT|x"} << "V"
                                       << "";
    QTest::newRow("LEFT negative") << abc << QStringList{"GET|V|LEFT|-2"} << "V"
                                   << "";
    QTest::newRow("RIGHT") << abc << QStringList{"GET|V|RIGHT|3"} << "V"
                           << "HIJ";
    QTest::newRow("RIGHT negative") << abc << QStringList{"GET|V|RIGHT|-2"} << "V"
                                    << "";
    // RIGHTFROM takes what follows the search text, found in any letter case and then trimmed; a
    // search text that is not found, or an empty one, gives empty.
    QTest::newRow("RIGHTFROM") << datum << QStringList{"GET|V|RIGHTFROM|:"} << "V"
                               << "12-03-2016";
    QTest::newRow("RIGHTFROM ignores case") << datum << QStringList{"GET|V|rightfrom|DATUM:"} << "V"
                                            << "12-03-2016";
    QTest::newRow("RIGHTFROM not found") << datum << QStringList{"GET|V|RIGHTFROM|#"} << "V"
                                         << "";
    QTest::newRow("RIGHTFROM empty text") << datum << QStringList{"GET|V|RIGHTFROM|"} << "V"
                                          << "";
    // LEFTFROM takes what comes before the match; a match at column 1 ("dat" in "Datum") leaves
    // nothing before it.
    QTest::newRow("LEFTFROM") << datum << QStringList{"GET|V|LEFTFROM|:"} << "V"
                              << "Datum";
    QTest::newRow("LEFTFROM not found") << datum << QStringList{"GET|V|LEFTFROM|#"} << "V"
                                        << "";
    QTest::newRow("LEFTFROM at column 1") << datum << QStringList{"GET|V|LEFTFROM|dat"} << "V"
                                          << "";

    // GET from variables: not trimmed.
    QTest::newRow("LEFTVAR keeps blanks")
        << abc << QStringList{"SET|S|  AB", "GET|V|LEFTVAR|S|3"} << "V"
        << "  A";
    QTest::newRow("RIGHTVAR") << abc << QStringList{"SET|S|ABCDE", "GET|V|RIGHTVAR|S|2"} << "V"
                              << "DE";
    QTest::newRow("RIGHTVAR negative")
        << abc << QStringList{"SET|S|ABCDE", "GET|V|RIGHTVAR|S|-1"} << "V"
        << "";
    // The variable name is found in any case ("s" reads S), and blanks in the value are kept; an
    // unset variable reads empty.
    QTest::newRow("VAR") << abc << QStringList{"SET|S|  x  ", "GET|V|VAR|s"} << "V"
                         << "  x  ";
    QTest::newRow("VAR of an unset variable") << abc << QStringList{"GET|V|VAR|NONE"} << "V"
                                              << "";
    // On S = ABCDE, MIDVAR from 2 for 2 gives BC; a length of 0 takes the rest (BCDE), and a start
    // of 0 counts as 1 (AB).
    QTest::newRow("MIDVAR") << abc << QStringList{"SET|S|ABCDE", "GET|V|MIDVAR|S|2|2"} << "V"
                            << "BC";
    QTest::newRow("MIDVAR length 0")
        << abc << QStringList{"SET|S|ABCDE", "GET|V|MIDVAR|S|2|0"} << "V"
        << "BCDE";
    QTest::newRow("MIDVAR start 0")
        << abc << QStringList{"SET|S|ABCDE", "GET|V|MIDVAR|S|0|2"} << "V"
        << "AB";
    // The line cursor counts from 0, unlike columns.
    QTest::newRow("LOCATION on the first line") << five << QStringList{"GET|V|LOCATION"} << "V"
                                                << "0";

    // Columns.
    const QStringList splitRow = {"GET|R|ALL", "SPLIT|R"};
    // splitRow reads the whole line into R and cuts it into columns. "Omschrijving   12    4,50"
    // has runs of three and four blanks, so it gives three columns, of which the second is 12.
    QTest::newRow("SPLIT column 2") << table << splitRow + QStringList{"GET|V|SPLIT|2"} << "V"
                                    << "12";
    QTest::newRow("SPLIT column 3") << table << splitRow + QStringList{"GET|V|SPLIT|3"} << "V"
                                    << "4,50";
    // SPLIT leaves its column count in the variable SPLITCOLCOUNT.
    QTest::newRow("SPLIT column count") << table << splitRow << "SPLITCOLCOUNT"
                                        << "3";
    // A column past the last one reads empty, and so does column 0, which is taken as column 100.
    QTest::newRow("SPLIT column past the end")
        << table << splitRow + QStringList{"GET|V|SPLIT|4"} << "V"
        << "";
    QTest::newRow("SPLIT column 0 is column 100")
        << table << splitRow + QStringList{"GET|V|SPLIT|0"} << "V"
        << "";
    // SPLIT does not change R itself; GET SPLIT before any SPLIT reads empty.
    QTest::newRow("SPLIT keeps the value") << table << splitRow << "R"
                                           << "Omschrijving   12    4,50";
    QTest::newRow("GET SPLIT before any SPLIT") << table << QStringList{"GET|V|SPLIT|1"} << "V"
                                                << "";
    // By default the two blanks in "A  B" do not cut; they stay in column 1, shrunk to one blank.
    QTest::newRow("SPLIT two blanks stay in the column")
        << abc << QStringList{"SET|R|A  B", "SPLIT|R", "GET|V|SPLIT|1"} << "V"
        << "A B";
    // SPLITSPACES sets the run of blanks that cuts. With 2, "A  B" gives A and B; with 1, "A B  C"
    // gives three columns; with 0 nothing is cut and the value comes out trimmed with its blanks
    // shrunk.
    QTest::newRow("SPLITSPACES 2 cuts at two blanks")
        << abc << QStringList{"SPLITSPACES|2", "SET|R|A  B", "SPLIT|R", "GET|V|SPLIT|2"} << "V"
        << "B";
    QTest::newRow("SPLITSPACES 1")
        << abc << QStringList{"SPLITSPACES|1", "SET|R|A B  C", "SPLIT|R"} << "SPLITCOLCOUNT"
        << "3";
    QTest::newRow("SPLITSPACES 0 never cuts")
        << abc << QStringList{"SPLITSPACES|0", "SET|R|  A     B  ", "SPLIT|R", "GET|V|SPLIT|1"}
        << "V"
        << "A B";
    // Trailing blanks after the last text still cut, so "A   B     " gives a third, empty column.
    // An unset R gives one column.
    QTest::newRow("SPLIT trailing blanks give an empty column")
        << abc << QStringList{"SET|R|A   B     ", "SPLIT|R"} << "SPLITCOLCOUNT"
        << "3";
    QTest::newRow("SPLIT of an empty value") << abc << QStringList{"SPLIT|R"} << "SPLITCOLCOUNT"
                                             << "1";

    // Rewriting variables.
    QTest::newRow("SET unknown placeholder stays")
        << abc << QStringList{"SET|INVNR|2016-001", "SET|V|[INVNR]/[X]"} << "V"
        << "2016-001/[X]";
    // [NAME] placeholders in a SET value are filled in any letter case, while an unknown one such
    // as [X] stays as written.
    QTest::newRow("SET ignores case")
        << abc << QStringList{"SET|INVNR|7", "SET|V|nr [invnr]"} << "V"
        << "nr 7";
    // These three rows trace the order. A holds "[B]" and C holds "[B]" read from the text before
    // B is set: both end up as "b". A C read after SET|B keeps "[B]".
    QTest::newRow("SET later variable sees earlier text")
        << abc << QStringList{"SET|A|[B]", "SET|B|b", "SET|V|[A]"} << "V"
        << "b";
    QTest::newRow("SET brings text to later variables")
        << QStringList{"[B]"} << QStringList{"GET|C|ALL", "SET|B|b", "SET|V|[C]"} << "V"
        << "b";
    QTest::newRow("SET brings no text to earlier variables")
        << QStringList{"[B]"} << QStringList{"SET|B|b", "GET|C|ALL", "SET|V|[C]"} << "V"
        << "[B]";
    // [T] inside T's own SET sees the old value: x becomes xy.
    QTest::newRow("SET uses its own old value")
        << abc << QStringList{"SET|T|x", "SET|T|[T]y"} << "T"
        << "xy";
    // Every match is replaced, found in any case; an empty search text leaves the value as it was.
    QTest::newRow("SUBSTITUTE") << abc << QStringList{"SET|V|1,234,50", "SUBSTITUTE|V|,|."} << "V"
                                << "1.234.50";
    QTest::newRow("SUBSTITUTE ignores case")
        << abc << QStringList{"SET|V|ABC", "SUBSTITUTE|V|b|x"} << "V"
        << "AxC";
    QTest::newRow("SUBSTITUTE empty text")
        << abc << QStringList{"SET|V|ABC", "SUBSTITUTE|V||x"} << "V"
        << "ABC";
    QTest::newRow("TRIM") << abc << QStringList{"SET|V|  a b  ", "TRIM|V"} << "V"
                          << "a b";
    // DATE conversion gives yyyy-MM-dd. "1 mei 2016" becomes 2016-05-01, and "31-12-15" with
    // DD-MM-YY becomes 2015-12-31.
    QTest::newRow("CONVERT month name")
        << abc << QStringList{"SET|D|1 mei 2016", "CONVERT|D|DATE|D MAAND J"} << "D"
        << "2016-05-01";
    QTest::newRow("CONVERT december")
        << abc << QStringList{"SET|D|31 december 2015", "CONVERT|D|DATE|maand"} << "D"
        << "2015-12-31";
    QTest::newRow("CONVERT DD-MM-YY")
        << abc << QStringList{"SET|D|31-12-15", "CONVERT|D|DATE|DD-MM-YY"} << "D"
        << "2015-12-31";
    QTest::newRow("CONVERT day month year")
        << abc << QStringList{"SET|D|31-12-2015", "convert|D|date|DD-MM-YYYY"} << "D"
        << "2015-12-31";
    // An empty value gives "--", just the two hyphens of the empty year-month-day form.
    QTest::newRow("CONVERT empty date") << abc << QStringList{"CONVERT|D|DATE|"} << "D"
                                        << "--";
    // A type other than DATE upper-cases the value: abc becomes ABC.
    QTest::newRow("CONVERT other type")
        << abc << QStringList{"SET|D|abc", "CONVERT|D|AMOUNT"} << "D"
        << "ABC";

    // Line cursor and search.
    const QStringList where = {"GET|POS|LOCATION"};
    // Each NEXT moves one line down: two of them from 0 give 2.
    QTest::newRow("NEXT") << five << QStringList{"NEXT", "NEXT"} + where << "POS"
                          << "2";
    QTest::newRow("BACK then NEXT at line 0")
        << five << QStringList{"BACK", "NEXT"} + where << "POS"
        << "0";
    QTest::newRow("BACK leaves the text") << five << QStringList{"BACK"} + where << "POS"
                                          << "-1";
    QTest::newRow("line above the text reads empty")
        << five << QStringList{"BACK", "GET|V|ALL"} << "V"
        << "";
    // RETURN jumps to the line number held in the named variable.
    QTest::newRow("RETURN") << five << QStringList{"SET|L|3", "RETURN|L"} + where << "POS"
                            << "3";
    QTest::newRow("RETURN to LOCATION")
        << five << QStringList{"NEXT", "NEXT", "GET|L|LOCATION", "NEXT", "RETURN|L", "GET|V|ALL"}
        << "V"
        << "line 2";
    QTest::newRow("RETURN without a number")
        << five << QStringList{"NEXT", "SET|L|x3", "RETURN|L"} + where << "POS"
        << "0";
    QTest::newRow("RETURN to a line number")
        << five << QStringList{"NEXT", "RETURN|3"} + where << "POS"
        << "0";
    QTest::newRow("RETURN without field") << five << QStringList{"NEXT", "RETURN"} + where << "POS"
                                          << "0";
    // A line far below the text reads empty.
    QTest::newRow("line below the text reads empty")
        << five << QStringList{"SET|L|500", "RETURN|L", "GET|V|ALL"} << "V"
        << "";
    QTest::newRow("RETURN far out then SEARCH")
        << five << QStringList{"SET|L|-9000000000000000000", "RETURN|L", "SEARCH|line 3"} + where
        << "POS"
        << "3";
    // After a RETURN beyond the 64-bit range, the SET following NEXT never runs, so V stays empty.
    QTest::newRow("RETURN to the end of the range then NEXT")
        << five << QStringList{"SET|L|99999999999999999999", "RETURN|L", "NEXT", "SET|V|ran"} << "V"
        << "";
    // SEARCH finds its text in any case, moves the cursor to that line and sets SEARCHFOUND to
    // TRUE or FALSE.
    QTest::newRow("SEARCH below") << five << QStringList{"SEARCH|LINE 3"} + where << "POS"
                                  << "3";
    QTest::newRow("SEARCH found") << five << QStringList{"SEARCH|line 3"} << "SEARCHFOUND"
                                  << "TRUE";
    QTest::newRow("SEARCH on the current line")
        << five << QStringList{"NEXT", "SEARCH|line"} + where << "POS"
        << "1";
    QTest::newRow("SEARCH only above")
        << five << QStringList{"NEXT", "NEXT", "SEARCH|line 1"} + where << "POS"
        << "2";
    QTest::newRow("SEARCH only above not found")
        << five << QStringList{"NEXT", "NEXT", "SEARCH|line 1"} << "SEARCHFOUND"
        << "FALSE";
    QTest::newRow("SEARCH empty text") << five << QStringList{"SEARCH|"} << "SEARCHFOUND"
                                       << "FALSE";
    QTest::newRow("SEARCH keeps blanks") << five << QStringList{"SEARCH| 4"} + where << "POS"
                                         << "4";
    // SEARCHRIGHT|text|count|width looks within the last width characters of the line and does not
    // move the cursor. "EUR" near the end is found within 40, "Totaal" at the start is not, and a
    // count of 0 finds nothing.
    QTest::newRow("SEARCHRIGHT count 0")
        << five << QStringList{"SEARCHRIGHT|line|0|40"} << "SEARCHFOUND"
        << "FALSE";
    QTest::newRow("SEARCHRIGHT within width")
        << QStringList{"Totaal                                         EUR 12,00"}
        << QStringList{"SEARCHRIGHT|eur|1|40"} << "SEARCHFOUND"
        << "TRUE";
    QTest::newRow("SEARCHRIGHT outside width")
        << QStringList{"Totaal                                         EUR 12,00"}
        << QStringList{"SEARCHRIGHT|totaal|1|40"} << "SEARCHFOUND"
        << "FALSE";
    QTest::newRow("SEARCHRIGHT does not move")
        << five << QStringList{"NEXT", "SEARCHRIGHT|line 1|1|40", "SEARCHRIGHT|line 4|1|40"} + where
        << "POS"
        << "1";
    QTest::newRow("SKIP LEFT over blank lines")
        << QStringList{"", "   ", "text"} << QStringList{"SKIP|LEFT|10"} + where << "POS"
        << "2";
    QTest::newRow("SKIP does not move on text")
        << QStringList{"Some text on this line", ""} << QStringList{"SKIP|LEFT|20"} + where << "POS"
        << "0";
    // SKIP MID|5|5 tests only columns 5 to 9. They are blank on "abc      " but hold "def" on the
    // next line, so the cursor stops at 1.
    QTest::newRow("SKIP MID tests only its columns")
        << QStringList{"abc      ", "      def"} << QStringList{"SKIP|MID|5|5"} + where << "POS"
        << "1";
    QTest::newRow("SKIP other word does nothing")
        << QStringList{"", "x"} << QStringList{"SKIP|RIGHT|5"} + where << "POS"
        << "0";
    QTest::newRow("SKIP from above the text")
        << QStringList{"", "x"} << QStringList{"BACK", "BACK", "SKIP|LEFT|5"} + where << "POS"
        << "1";

    // Letter case and malformed lines.
    QTest::newRow("command word in small letters") << five << QStringList{"next"} + where << "POS"
                                                   << "1";
    // Command words match in any case, but "next " with a trailing blank is unknown. Unknown
    // words, empty lines and a lone bar are passed over, and the run goes on.
    QTest::newRow("command word with a blank") << five << QStringList{"next "} + where << "POS"
                                               << "0";
    QTest::newRow("unknown word") << five << QStringList{"JUMP|3", "SET|V|after"} << "V"
                                  << "after";
    QTest::newRow("empty command line") << five << QStringList{"", "SET|V|after"} << "V"
                                        << "after";
    // An empty field after a trailing bar is ignored.
    QTest::newRow("bar at the end") << five << QStringList{"GET|V|ALL|"} << "V"
                                    << "line 0";
    QTest::newRow("only a bar") << five << QStringList{"|", "SET|V|after"} << "V"
                                << "after";
    // "Inv" and "INV" are the same variable: a, then ab.
    QTest::newRow("variable names ignore case")
        << five << QStringList{"SET|Inv|a", "SET|INV|[inv]b"} << "inv"
        << "ab";

    // Loops.
    const QStringList count = {"SET|C|", "LOOP", "SET|C|[C]x"};
    // The ENDLOOP test comes after the body, so the body runs once even when the test is already
    // met (N = X equals x in any case).
    QTest::newRow("LOOP body runs once when already met")
        << five << QStringList{"SET|N|X"} + count + QStringList{"ENDLOOP|N|EQUAL|x"} << "C"
        << "x";
    // A test that is never met stops after 1000 passes, and the run carries on after ENDLOOP.
    QTest::newRow("LOOP hits the pass limit")
        << five << count + QStringList{"ENDLOOP|N|EQUAL|never", "SET|AFTER|yes"} << "C"
        << repeated(1000, 'x');
    QTest::newRow("LOOP goes on after the pass limit")
        << five << count + QStringList{"ENDLOOP|N|EQUAL|never", "SET|AFTER|yes"} << "AFTER"
        << "yes";
    // An unknown comparison word such as SAME is never met, and neither is CONTAINS with an empty
    // text; both run to the limit.
    QTest::newRow("ENDLOOP other word runs the limit")
        << five << QStringList{"SET|N|X"} + count + QStringList{"ENDLOOP|N|SAME|X"} << "C"
        << repeated(1000, 'x');
    QTest::newRow("ENDLOOP CONTAINS ignores case")
        << five << QStringList{"SET|N|xxABCxx"} + count + QStringList{"ENDLOOP|N|CONTAINS|abc"}
        << "C"
        << "x";
    QTest::newRow("ENDLOOP CONTAINS empty text is never met")
        << five << QStringList{"SET|N|abc"} + count + QStringList{"ENDLOOP|N|CONTAINS|"} << "C"
        << repeated(1000, 'x');
    QTest::newRow("LOOP over text lines")
        << five << QStringList{"SET|C|",     "LOOP", "GET|L|ALL",
                               "SET|C|[C]x", "NEXT", "ENDLOOP|L|EQUAL|LINE 2"}
        << "C"
        << "xxx";
    QTest::newRow("nested loops restart the inner counter") << five
                                                            << QStringList{"SET|T|",
                                                                           "LOOP",
                                                                           "NEXT",
                                                                           "GET|L|ALL",
                                                                           "LOOP",
                                                                           "SET|T|[T]t",
                                                                           "ENDLOOP|T|EQUAL|never",
                                                                           "ENDLOOP|L|EQUAL|line 2"}
                                                            << "T" << repeated(2000, 't');
    // An ENDLOOP with no open LOOP, or with no fields, is ignored.
    QTest::newRow("ENDLOOP without LOOP")
        << five << QStringList{"ENDLOOP|N|EQUAL|x", "SET|V|next"} << "V"
        << "next";
    QTest::newRow("ENDLOOP without fields") << five << QStringList{"ENDLOOP", "SET|V|next"} << "V"
                                            << "next";
    // Five lines give five passes; the fifth NEXT leaves the text and ends the loop well before
    // the limit.
    QTest::newRow("NEXT past the text ends a loop")
        << five << QStringList{"SET|C|", "LOOP", "SET|C|[C]x", "NEXT", "ENDLOOP|N|EQUAL|never"}
        << "C"
        << "xxxxx";

    // Conditions.
    auto ifRow = [&](const char* name, const QString& value, const QString& test) {
        // ifRow expects the IF body to run and set R to yes; ifNotRow below expects it skipped,
        // leaving R empty.
        QTest::newRow(name) << five
                            << QStringList{"SET|V|" + value, "IF|V|" + test, "SET|R|yes", "ENDIF"}
                            << "R"
                            << "yes";
    };
    auto ifNotRow = [&](const char* name, const QString& value, const QString& test) {
        QTest::newRow(name) << five
                            << QStringList{"SET|V|" + value, "IF|V|" + test, "SET|R|yes", "ENDIF"}
                            << "R"
                            << "";
    };
    // CONTAINSNMBR holds for "A-010" but not for "A-000" or an empty value.
    ifRow("CONTAINSNMBR A-010", "A-010", "CONTAINSNMBR|");
    ifNotRow("CONTAINSNMBR A-000", "A-000", "CONTAINSNMBR|");
    ifNotRow("CONTAINSNMBR empty", "", "CONTAINSNMBR|");
    // EQUAL and NOTEQUAL compare in any case. CONTAINS with an empty text does not hold, and EQUAL
    // with no text compares with empty.
    ifRow("EQUAL ignores case", "abc", "equal|ABC");
    ifNotRow("NOTEQUAL ignores case", "ABC", "NOTEQUAL|abc");
    ifRow("NOTEQUAL", "ABD", "NOTEQUAL|abc");
    ifRow("CONTAINS", "xxABCxx", "CONTAINS|bc");
    ifNotRow("CONTAINS empty text", "abc", "CONTAINS|");
    ifRow("EMPTY", "", "EMPTY|");
    ifNotRow("EMPTY with a value", "a", "EMPTY|");
    ifRow("NOTEMPTY", "a", "NOTEMPTY");
    ifRow("EQUAL missing text on empty", "", "EQUAL");
    // A variable never set counts as empty.
    QTest::newRow("EMPTY of a variable never set")
        << five << QStringList{"IF|NEVER|EMPTY|", "SET|R|yes", "ENDIF"} << "R"
        << "yes";
    // A false IF with no ENDIF skips everything after it, so S is never set.
    QTest::newRow("false IF without ENDIF skips the rest")
        << five << QStringList{"IF|A|EQUAL|X", "SET|R|yes", "SET|S|yes"} << "S"
        << "";
    QTest::newRow("false IF runs the ELSEIFNOT branch")
        << five << QStringList{"IF|A|EQUAL|X", "SET|R|then", "ELSEIFNOT", "SET|R|else", "ENDIF"}
        << "R"
        << "else";
    // A true IF runs its branch, then skips from ELSEIFNOT to ENDIF. The unknown-word IF after it
    // runs, which shows no block was left open.
    QTest::newRow("true IF skips the ELSEIFNOT branch")
        << five << QStringList{"IF|A|EMPTY", "SET|R|then", "ELSEIFNOT",
                               "SET|R|else", "ENDIF",      "SET|S|after"}
        << "R"
        << "then";
    QTest::newRow("true IF leaves the stack empty")
        << five << QStringList{"IF|A|EMPTY", "SET|R|then", "ELSEIFNOT",  "SET|R|else",
                               "ENDIF",      "IF|A|BOGUS", "SET|S|after"}
        << "S"
        << "after";
    // The inner IF inside the skipped part is counted, so its ELSEIFNOT and ENDIF do not end the
    // skip; the outer ELSEIFNOT then runs and sets R to ran.
    const QStringList example = {"IF|A|EQUAL|X", "IF|B|EQUAL|Y", "ELSEIFNOT", "ENDIF",
                                 "ELSEIFNOT",    "SET|R|ran",    "ENDIF"};
    QTest::newRow("nested skip stops at the outer ELSEIFNOT") << five << example << "R"
                                                              << "ran";
    QTest::newRow("nested skip leaves the stack empty")
        << five << example + QStringList{"IF|A|BOGUS", "SET|S|after"} << "S"
        << "after";
    QTest::newRow("nested false IF inside a false block")
        << five << QStringList{"IF|A|NOTEMPTY", "IF|A|EMPTY", "SET|R|inner", "ENDIF",
                               "SET|R|outer",   "ENDIF",      "SET|S|after"}
        << "S"
        << "after";
    // The inner IF is false inside a true block, so the inner ELSEIFNOT branch runs.
    QTest::newRow("nested block inside a true block")
        << five << QStringList{"IF|A|EMPTY", "IF|A|NOTEMPTY", "SET|R|inner", "ELSEIFNOT",
                               "SET|R|else", "ENDIF",         "ENDIF"}
        << "R"
        << "else";
    // An IF with an unknown word inside a skipped branch stays skipped with it; outside any block
    // the same word lets the body run, as does an IF with no fields.
    QTest::newRow("unknown condition word follows the enclosing false block")
        << five << QStringList{"IF|A|NOTEMPTY", "SET|R|then", "ELSEIFNOT",  "IF|A|BOGUS",
                               "SET|R|inner",   "ENDIF",      "SET|S|after"}
        << "R"
        << "";
    QTest::newRow("unknown condition word with no block runs")
        << five << QStringList{"IF|A|BOGUS|x", "SET|R|yes", "ENDIF"} << "R"
        << "yes";
    QTest::newRow("IF without fields runs") << five << QStringList{"IF", "SET|R|yes"} << "R"
                                            << "yes";
    // A false IF runs its ELSEIFNOT branch, where a true IF opens one more block. RESETIF then
    // clears both, so the later unknown-word IF runs as if outside any block.
    QTest::newRow("RESETIF empties the condition stack")
        << five << QStringList{"IF|A|NOTEMPTY", "ELSEIFNOT",  "IF|A|EMPTY", "RESETIF",
                               "ENDIF",         "IF|A|BOGUS", "SET|R|yes"}
        << "R"
        << "yes";
    // An ELSEIFNOT with no IF skips to the next ENDIF, and the run goes on after it.
    QTest::newRow("ELSEIFNOT without IF skips to ENDIF")
        << five << QStringList{"ELSEIFNOT", "SET|R|skipped", "ENDIF", "SET|S|after"} << "S"
        << "after";
    QTest::newRow("ELSEIFNOT without IF skipped lines")
        << five << QStringList{"ELSEIFNOT", "SET|R|skipped", "ENDIF", "SET|S|after"} << "R"
        << "";
    // The LOOP inside the false IF is skipped and opens no loop, so the later ENDLOOP has none to
    // return to and the x is added once.
    QTest::newRow("skipped LOOP pushes nothing")
        << five << QStringList{"SET|C|", "IF|A|NOTEMPTY", "LOOP",
                               "ENDIF",  "SET|C|[C]x",    "ENDLOOP|A|EQUAL|never"}
        << "C"
        << "x";
    QTest::newRow("IF inside a loop")
        << five << QStringList{"LOOP",  "GET|L|ALL", "IF|L|CONTAINS|3",       "SET|R|[L]",
                               "ENDIF", "NEXT",      "ENDLOOP|L|EQUAL|line 4"}
        << "R"
        << "line 3";
}

void TestInterpreter::run() {
    QFETCH(QStringList, text);
    QFETCH(QStringList, mask);
    QFETCH(QString, variable);
    QFETCH(QString, expected);
    const Brunvelt b = runMask(text, mask);
    QCOMPARE(b.GETdata(variable), expected);
    // sVars and sData are parallel lists of names and values; every row also checks that they kept
    // the same length.
    QCOMPARE(b.sVars.size(), b.sData.size());
}

// Names match in any case but keep their first spelling (INVNR). Setting a name again changes its
// value in place without moving it, and an unknown name reads empty.
void TestInterpreter::variableStore() {
    Brunvelt b;
    QCOMPARE(b.GETdata("X"), QString());
    b.ADDdata("INVNR", "7");
    b.ADDdata("invnr", "1");
    QCOMPARE(b.sVars, QStringList{"INVNR"});
    QCOMPARE(b.GETdata("InvNr"), QStringLiteral("1"));
    b.ADDdata("A", "a");
    b.ADDdata("B", "b");
    b.ADDdata("C", "c");
    b.ADDdata("A", "new");
    QCOMPARE(b.sVars, (QStringList{"INVNR", "A", "B", "C"}));
    QCOMPARE(b.sData, (QStringList{"1", "new", "b", "c"}));
    QVERIFY(b.sPDFdata.isEmpty());
}

// An unknown GET word such as MIDDLE, or a GET with no word, creates no variable.
void TestInterpreter::unknownSubCommandCreatesNothing() {
    const Brunvelt b = runMask(invoiceLine, {"GET|V|MIDDLE|1|2", "GET|W"});
    // Only the end of the run adds its two dates.
    QCOMPARE(b.sVars, (QStringList{"INVDATE", "INVDUEDATE"}));
}

// TRIM, SUBSTITUTE and CONVERT on missing variables create them empty, in command order, ahead of
// the two end-of-run dates.
void TestInterpreter::missingVariableIsCreatedEmpty() {
    const Brunvelt b = runMask(invoiceLine, {"TRIM|T", "SUBSTITUTE|S|a|b", "CONVERT|C|TEXT"});
    QCOMPARE(b.sVars, (QStringList{"T", "S", "C", "INVDATE", "INVDUEDATE"}));
    QCOMPARE(b.sData, (QStringList{"", "", "", "", ""}));
}

// Without text lines the commands do not run, and without commands only the two dates appear.
void TestInterpreter::noTextRunsNoCommand() {
    Brunvelt b = runMask({}, {"SET|V|x", "GET|W|LOCATION"});
    QCOMPARE(b.sVars, (QStringList{"INVDATE", "INVDUEDATE"}));
    b = runMask({"line"}, {});
    QCOMPARE(b.sVars, (QStringList{"INVDATE", "INVDUEDATE"}));
}

// Columns and counts are characters: one outside the Basic Multilingual Plane is one column.
void TestInterpreter::charactersNotUnits_data() {
    QTest::addColumn<QStringList>("text");
    QTest::addColumn<QStringList>("mask");
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("expected");

    // The present is one character at column 4 though it takes two UTF-16 units. The text begins
    // at 6, so MID|4|18 covers present, blank and the 16 letters of Cadeauverpakking, and "2,50"
    // starts at column 39.
    const QString gift = QStringLiteral("   🎁 Cadeauverpakking          1      2,50");
    const QStringList line = {gift};
    QTest::newRow("MID past an emoji") << line << QStringList{"GET|D|MID|4|18"} << "D"
                                       << "🎁 Cadeauverpakking";
    QTest::newRow("MID right of the emoji") << line << QStringList{"GET|D|MID|6|16"} << "D"
                                            << "Cadeauverpakking";
    QTest::newRow("MID of one emoji") << line << QStringList{"GET|D|MID|4|1"} << "D"
                                      << "🎁";
    QTest::newRow("MID to the end") << line << QStringList{"GET|D|MID|39|0"} << "D"
                                    << "2,50";
    // LEFT|4 ends on the present and keeps it whole; the three leading blanks are trimmed off.
    QTest::newRow("LEFT keeps the emoji whole") << line << QStringList{"GET|D|LEFT|4"} << "D"
                                                << "🎁";
    QTest::newRow("RIGHT") << line << QStringList{"GET|D|RIGHT|4"} << "D"
                           << "2,50";
    // On "Café😀" the last character is the emoji and the last two are é😀.
    QTest::newRow("RIGHTVAR of an emoji")
        << line << QStringList{"SET|S|Café😀", "GET|R|RIGHTVAR|S|1"} << "R"
        << "😀";
    QTest::newRow("RIGHTVAR two") << line << QStringList{"SET|S|Café😀", "GET|R|RIGHTVAR|S|2"} << "R"
                                  << "é😀";
    QTest::newRow("LEFTVAR") << line << QStringList{"SET|S|😀😀x", "GET|R|LEFTVAR|S|2"} << "R"
                             << "😀😀";
    // On "a😀b😀c", from 3 for 2 gives b😀. Characters outside the Basic Multilingual Plane count one
    // each here too.
    QTest::newRow("MIDVAR") << line << QStringList{"SET|S|a😀b😀c", "GET|R|MIDVAR|S|3|2"} << "R"
                            << "b😀";
    QTest::newRow("MIDVAR rest") << line << QStringList{"SET|S|𠀀𠀁𠀂", "GET|R|MIDVAR|S|2|0"} << "R"
                                 << "𠀁𠀂";
    QTest::newRow("RIGHTFROM after an emoji")
        << QStringList{"😀 Nr: F-1"} << QStringList{"GET|R|RIGHTFROM|Nr:"} << "R"
        << "F-1";
    QTest::newRow("LEFTFROM after an emoji")
        << QStringList{"😀 Nr: F-1"} << QStringList{"GET|R|LEFTFROM|Nr:"} << "R"
        << "😀";
    QTest::newRow("SKIP LEFT over an emoji line")
        << QStringList{"     x", "😀", "ab"} << QStringList{"SKIP|LEFT|1", "GET|R|ALL"} << "R"
        << "😀";
    // In "😀 a" column 3 is a, so SKIP stays. In "😀  a" column 3 is blank, so SKIP moves on to "
    // b".
    QTest::newRow("SKIP MID counts the emoji as one")
        << QStringList{"😀 a", "  b"} << QStringList{"SKIP|MID|3|1", "GET|R|ALL"} << "R"
        << "😀 a";
    QTest::newRow("SKIP MID past a line with an emoji")
        << QStringList{"😀  a", "  b"} << QStringList{"SKIP|MID|3|1", "GET|R|ALL"} << "R"
        << "b";
    // "😀😀 EUR" is six characters: width 5 covers "😀 EUR", while "😀😀" needs width 6.
    QTest::newRow("SEARCHRIGHT width in characters")
        << QStringList{"😀😀 EUR"} << QStringList{"SEARCHRIGHT|😀 E|1|5"} << "SEARCHFOUND"
        << "TRUE";
    QTest::newRow("SEARCHRIGHT width of the whole line")
        << QStringList{"😀😀 EUR"} << QStringList{"SEARCHRIGHT|😀😀|1|6"} << "SEARCHFOUND"
        << "TRUE";
    QTest::newRow("SEARCHRIGHT width too small")
        << QStringList{"😀😀 EUR"} << QStringList{"SEARCHRIGHT|😀😀|1|5"} << "SEARCHFOUND"
        << "FALSE";
    // The format cuts by characters, so the non-ASCII first character of the day is carried
    // through as it is.
    QTest::newRow("CONVERT date with DD-MM-YY")
        << line << QStringList{"SET|D|𝟏2-03-16", "CONVERT|D|DATE|DD-MM-YY"} << "D"
        << "2016-03-𝟏2";
    QTest::newRow("CONVERT date of seven characters")
        << line << QStringList{"SET|D|😀032016", "CONVERT|D|DATE|DDMMYYYY"} << "D"
        << "2016-03-0😀";
    // The run of three blanks cuts, and column 2 keeps its trailing emoji: b😀.
    QTest::newRow("SPLIT keeps emoji columns")
        << QStringList{"😀 a   b😀"} << QStringList{"GET|L|ALL", "SPLIT|L", "GET|C|SPLIT|2"} << "C"
        << "b😀";
}

// Unlike run(), only the one variable is checked here.
void TestInterpreter::charactersNotUnits() {
    QFETCH(QStringList, text);
    QFETCH(QStringList, mask);
    QFETCH(QString, variable);
    QFETCH(QString, expected);
    const Brunvelt b = runMask(text, mask);
    QCOMPARE(b.GETdata(variable), expected);
}

BRUNVELT_TEST_MAIN(TestInterpreter)
#include "test_interpreter.moc"
