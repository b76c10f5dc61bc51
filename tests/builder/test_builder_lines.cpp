// Composing every line form, reading stored lines back, and putting a line into the list.

#include "builder/changemode.h"
#include "builder/commandlayout.h"
#include "builder/lineforms.h"
#include "testsupport.h"

using namespace builder;

namespace {

// Checks the builder's line forms from three sides. compose turns filled-in inputs into one
// bar-separated line plus the fields to reset. load reads a stored line back into pop-up rows and
// field texts. placeLine appends or replaces a line in a list under a ChangeMode. The compose test
// also loads each line it composes and composes it again through applied, so compose and load must
// agree on every form. The none text marks, in the data columns and in comparisons, an optional
// that holds nothing.
const QString none = "<none>";

// The builder's fields filled with one value each, so the line shows which field went where.
Inputs filled(const QString& command, const QString& subcommand) {
    // number1 is 10 and number2 is 4, so a line such as GET|INVNR|MID|10|4 shows their order;
    // variable and variable2 differ in the same way.
    Inputs in;
    in.command = command;
    in.subcommand = subcommand;
    in.variable = "INVNR";
    in.variable2 = "INVDATE";
    in.text = "Factuur nr";
    in.text2 = "EURO";
    in.number1 = "10";
    in.number2 = "4";
    return in;
}

// Joins the argName of each Arg with commas in list order. An empty list gives an empty string,
// and the data rows can write expected resets as, for example, TFgetal1,TFgetal2.
QString names(const std::vector<Arg>& args) {
    QStringList out;
    for (const Arg a : args)
        out << argName(a);
    return out.join(u',');
}

// Renders a Loaded as the command word, the sub-command word and name=value for each field, joined
// by spaces. QList::value returns its default for an index outside the list, so a line with no
// sub-command row shows "-", as in "NEXT -". A MIDVAR line gives "GET MIDVAR CBvariabele=A
// CBvariabele2=B TFgetal1=1 TFgetal2=2".
QString describe(const Loaded& l) {
    const QString command = commandRows().value(l.commandRow);
    const QString sub = subcommandRows(command).value(l.subcommandRow, "-");
    QStringList out{command, sub};
    for (const auto& [a, v] : l.fields)
        out << argName(a) + u'=' + v;
    return out.join(u' ');
}

// Writes a loaded line into builder inputs as the window does: pop-up rows, then field texts.
Inputs applied(const Loaded& l) {
    Inputs in;
    in.command = commandRows().value(l.commandRow);
    // Without a default, value gives an empty QString for a row outside the list, so a loaded line
    // with no sub-command row leaves subcommand empty.
    in.subcommand = subcommandRows(in.command).value(l.subcommandRow);
    for (const auto& [a, v] : l.fields)
        in.field(a) = v;
    return in;
}

} // namespace

// Each slot named X_data fills a QTest table, and the slot X then runs once per row of it.
class TestBuilderLines : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Columns are the chosen command and sub-command, the expected line (none when compose gives
    // no line) and the expected reset fields as a comma list. The row helper names each row after
    // command and sub-command, writing - for an empty one, e.g. "GET LEFT" or "SET -".
    void compose_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("subcommand");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("resets");

        auto row = [](const QString& c, const QString& s, const QString& line,
                      const QString& resets) {
            QTest::addRow("%s %s", qPrintable(c.isEmpty() ? "-" : c),
                          qPrintable(s.isEmpty() ? "-" : s))
                << c << s << line << resets;
        };
        // Every expected reset list names only text and number fields (TFtext, TFtext2, TFgetal1,
        // TFgetal2), never a variable pop-up.
        row("SET", "", "SET|INVNR|Factuur nr", "TFtext");
        row("SEARCH", "", "SEARCH|Factuur nr", "TFtext");
        row("SUBSTITUTE", "", "SUBSTITUTE|INVNR|Factuur nr|EURO", "TFtext,TFtext2");
        row("GET", "ALL", "GET|INVNR|ALL", "");
        row("GET", "LEFT", "GET|INVNR|LEFT|10", "TFgetal1");
        row("GET", "MID", "GET|INVNR|MID|10|4", "TFgetal1,TFgetal2");
        row("GET", "RIGHT", "GET|INVNR|RIGHT|10", "TFgetal1");
        row("GET", "RIGHTFROM", "GET|INVNR|RIGHTFROM|Factuur nr", "TFtext");
        row("GET", "LEFTFROM", "GET|INVNR|LEFTFROM|Factuur nr", "TFtext");
        row("GET", "LEFTVAR", "GET|INVNR|LEFTVAR|INVDATE|10", "TFgetal1");
        row("GET", "RIGHTVAR", "GET|INVNR|RIGHTVAR|INVDATE|10", "TFgetal1");
        row("GET", "MIDVAR", "GET|INVNR|MIDVAR|INVDATE|10|4", "TFgetal1,TFgetal2");
        row("GET", "VAR", "GET|INVNR|VAR|INVDATE", "");
        // LOCATION writes no field after its sub-command, yet the line keeps a trailing bar.
        row("GET", "LOCATION", "GET|INVNR|LOCATION|", "");
        row("GET", "SPLIT", "GET|INVNR|SPLIT|10", "TFgetal1");
        row("SKIP", "LEFT", "SKIP|LEFT|10", "TFgetal1");
        row("SKIP", "MID", "SKIP|MID|10|4", "TFgetal1,TFgetal2");
        for (const char* s : {"CONTAINS", "EQUAL", "NOTEQUAL"})
            row("IF", s, QString("IF|INVNR|%1|Factuur nr").arg(s), "TFtext");
        for (const char* s : {"EMPTY", "NOTEMPTY", "CONTAINSNMBR"})
            row("IF", s, QString("IF|INVNR|%1|").arg(s), "TFtext");
        for (const char* s : {"CONTAINS", "EQUAL"})
            row("ENDLOOP", s, QString("ENDLOOP|INVNR|%1|Factuur nr").arg(s), "TFtext");
        for (const char* c : {"RETURN", "SPLIT", "TRIM"})
            row(c, "", QString("%1|INVNR").arg(c), "");
        row("SPLITSPACES", "", "SPLITSPACES|10", "");
        for (const char* s : {"ROWSUBAMT", "ROWVATAMT", "ROWTOTAMT", "ROWVATPER"})
            row("CALC", s, QString("CALC|%1").arg(s), "");
        // CALC with no choice still composes, ending on an empty field.
        row("CALC", "", "CALC|", "");
        // The first six bare command words reset TFtext even though their line carries no text.
        for (const char* c : {"NEXT", "BACK", "LOOP", "ELSEIFNOT", "ENDIF", "CHECKVAT"})
            row(c, "", c, "TFtext");
        for (const char* c : {"ADDROW", "RESETIF"})
            row(c, "", c, "");
        // No form: nothing is composed and nothing reset.
        row("", "", none, "");
        // These commands need a sub-command, so an empty one composes nothing.
        for (const char* c : {"GET", "SKIP", "IF", "ENDLOOP"})
            row(c, "", none, "");
        // Sub-command words must match in case here: left is refused by compose, while load
        // accepts it.
        row("GET", "left", none, "");
        // Sub-commands valid only for another command are refused: CONTAINS belongs to IF, RIGHT
        // to GET but not SKIP, NOTEQUAL to IF but not ENDLOOP, and LEFT to GET and SKIP but not
        // IF.
        row("GET", "CONTAINS", none, "");
        row("SKIP", "RIGHT", none, "");
        row("ENDLOOP", "NOTEQUAL", none, "");
        row("IF", "LEFT", none, "");
        // A command word that has no form gives no line.
        row("CONVERT", "", none, "");
    }

    void compose() {
        QFETCH(QString, command);
        QFETCH(QString, subcommand);
        QFETCH(QString, line);
        QFETCH(QString, resets);

        const Composed c = builder::compose(filled(command, subcommand));
        // value_or maps an absent line onto the none text so it can be compared with the data
        // column.
        QCOMPARE(c.line.value_or(none), line);
        QCOMPARE(names(c.resets), resets);
        // Each field compose asks to reset must have a reset value of "0" when it holds a number
        // and an empty text otherwise.
        for (const Arg a : c.resets)
            QCOMPARE(resetValue(a), isNumberField(a) ? "0" : "");

        // A sub-command that a command without sub-commands does not read changes nothing.
        if (subcommandRows(command).isEmpty() && !command.isEmpty()) {
            const Composed other = builder::compose(filled(command, "LEFT"));
            QCOMPARE(other.line.value_or(none), line);
        }

        // Compose, load, compose: the same line again.
        if (c.line) {
            // Every composed line must load, and its command word must map back to the pop-up row
            // it was composed from.
            const std::optional<Loaded> l = builder::load(*c.line);
            QVERIFY(l);
            QCOMPARE(l->commandRow, commandRows().indexOf(command));
            // applied writes the loaded rows and fields back as the window does, so any field that
            // load drops or misplaces changes the recomposed line.
            QCOMPARE(builder::compose(applied(*l)).line.value_or(none), line);
        }
    }

    // Field texts go into the line with no trimming and no escaping.
    void textsGoInAsTheyStand() {
        Inputs in;
        in.command = "SET";
        in.variable = " invnr ";
        in.text = "a|b ";
        // A bar inside a text becomes an extra separator; loading SET|INVNR|a|b keeps only a as
        // TFtext.
        QCOMPARE(*builder::compose(in).line, "SET| invnr |a|b ");
        in = {};
        in.command = "GET";
        in.subcommand = "LEFT";
        // An empty variable and an empty number still keep their bar-delimited positions.
        QCOMPARE(*builder::compose(in).line, "GET||LEFT|");
        in.number1 = "abc";
        // Number fields are not checked: abc is written as it stands.
        QCOMPARE(*builder::compose(in).line, "GET||LEFT|abc");
        // Right after the window opens SET stands chosen with empty fields.
        in = {};
        in.command = "SET";
        QCOMPARE(*builder::compose(in).line, "SET||");
    }

    // Expected results use describe's format, so each row shows the pop-up rows chosen and every
    // field that load filled.
    void load_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("loaded"); // <none>: the builder cannot read it

        QTest::newRow("SET") << "SET|INVNR|2024"
                             << "SET - CBvariabele=INVNR TFtext=2024";
        // Anything past the fields SET reads is dropped, so the text stops at the next bar.
        QTest::newRow("SET content with a bar") << "SET|INVNR|a|b"
                                                << "SET - CBvariabele=INVNR TFtext=a";
        // Missing trailing fields still appear, loaded as empty texts.
        QTest::newRow("SET short") << "SET|INVNR"
                                   << "SET - CBvariabele=INVNR TFtext=";
        QTest::newRow("SET alone") << "SET"
                                   << "SET - CBvariabele= TFtext=";
        QTest::newRow("NEXT") << "NEXT"
                              << "NEXT -";
        QTest::newRow("ADDROW") << "ADDROW"
                                << "ADDROW -";
        // An extra field after a bare command word is ignored rather than refused.
        QTest::newRow("NEXT with a field") << "NEXT|1"
                                           << "NEXT -";
        // Command and sub-command words match in any case and load as the upper-case pop-up rows;
        // field values keep their case.
        QTest::newRow("lower case set") << "set|invnr|x"
                                        << "SET - CBvariabele=invnr TFtext=x";
        QTest::newRow("lower case get") << "get|invnr|left|5"
                                        << "GET LEFT CBvariabele=invnr TFgetal1=5";
        QTest::newRow("mixed case midvar")
            << "Get|A|MidVar|B|1|2"
            << "GET MIDVAR CBvariabele=A CBvariabele2=B TFgetal1=1 TFgetal2=2";
        // Forms whose comparison takes no text load without a TFtext field, with or without the
        // last bar.
        QTest::newRow("IF without the last bar") << "if|a|empty"
                                                 << "IF EMPTY CBvariabele=a";
        QTest::newRow("IF CONTAINSNMBR") << "IF|A|CONTAINSNMBR|"
                                         << "IF CONTAINSNMBR CBvariabele=A";
        QTest::newRow("IF text") << "IF|A|notequal|x"
                                 << "IF NOTEQUAL CBvariabele=A TFtext=x";
        QTest::newRow("ENDLOOP") << "endloop|A|equal|x"
                                 << "ENDLOOP EQUAL CBvariabele=A TFtext=x";
        // SKIP reads no variable: its numbers follow the sub-command directly.
        QTest::newRow("SKIP MID") << "skip|mid|5|3"
                                  << "SKIP MID TFgetal1=5 TFgetal2=3";
        QTest::newRow("SKIP LEFT short") << "SKIP|LEFT"
                                         << "SKIP LEFT TFgetal1=";
        QTest::newRow("GET LOCATION without the last bar") << "GET|A|LOCATION"
                                                           << "GET LOCATION CBvariabele=A";
        QTest::newRow("SUBSTITUTE") << "substitute|A|x|"
                                    << "SUBSTITUTE - CBvariabele=A TFtext=x TFtext2=";
        QTest::newRow("SPLITSPACES") << "splitspaces|4"
                                     << "SPLITSPACES - TFgetal1=4";
        QTest::newRow("trim") << "trim|A"
                              << "TRIM - CBvariabele=A";
        QTest::newRow("CALC") << "calc|rowvatamt"
                              << "CALC ROWVATAMT";
        // CALC with an empty or missing choice loads with no sub-command row, shown as -.
        QTest::newRow("CALC without choice") << "CALC|"
                                             << "CALC -";
        QTest::newRow("CALC alone") << "CALC"
                                    << "CALC -";
        QTest::newRow("resetif") << "resetif"
                                 << "RESETIF -";
        QTest::newRow("checkvat") << "CheckVat"
                                  << "CHECKVAT -";
        // Lines the builder never writes, or sub-commands its pop-up does not offer.
        QTest::newRow("CONVERT") << "CONVERT|A|DATE|DD-MM-YY" << none;
        QTest::newRow("SEARCHRIGHT") << "SEARCHRIGHT|x" << none;
        QTest::newRow("CLEARROWVARS") << "CLEARROWVARS" << none;
        QTest::newRow("empty") << "" << none;
        // A leading blank is not trimmed, so the command word does not match.
        QTest::newRow("blank before the word") << " GET|A|ALL" << none;
        QTest::newRow("GET without sub-command") << "GET|A" << none;
        // Sub-command words match whole: LEFTFROMX is not taken as LEFTFROM.
        QTest::newRow("GET unknown sub-command") << "GET|A|LEFTFROMX|x" << none;
        QTest::newRow("SKIP unknown sub-command") << "SKIP|RIGHT|3" << none;
        QTest::newRow("ENDLOOP NOTEQUAL") << "ENDLOOP|A|NOTEQUAL|x" << none;
        QTest::newRow("CALC unknown") << "CALC|ROWSUM" << none;
        // A lone bar leaves an empty command word.
        QTest::newRow("bar only") << "|" << none;
    }

    void load() {
        QFETCH(QString, line);
        QFETCH(QString, loaded);

        const std::optional<Loaded> l = builder::load(line);
        // describe renders a loaded result; an empty optional becomes the none text.
        QCOMPARE(l ? describe(*l) : none, loaded);
    }

    // Loading maps command and sub-command onto pop-up rows, so recomposing writes the rows'
    // upper-case words while the variable invnr keeps its lower case.
    void loadedLowerCaseLinesComposeInTheBuildersCase() {
        const std::optional<Loaded> l = builder::load("get|invnr|left|5");
        QVERIFY(l);
        QCOMPARE(*builder::compose(applied(*l)).line, "GET|invnr|LEFT|5");
    }

    // changing and row fill a ChangeMode, line is the composed text, before and after are comma
    // lists of the list's lines, and placed is the expected Placed value.
    void place_data() {
        QTest::addColumn<bool>("changing");
        QTest::addColumn<qint64>("row");
        QTest::addColumn<QString>("line"); // <none>: nothing composed
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("placed");

        // The Placed values are held as ints so the QTest columns and QCOMPARE can store and print
        // them.
        const int nothing = int(Placed::Nothing), appended = int(Placed::Appended),
                  replaced = int(Placed::Replaced), outside = int(Placed::AppendedOutOfRange);
        // Outside change mode the row is ignored and the line is appended, even with row -1 on an
        // empty list.
        QTest::newRow("append") << false << qint64(1) << "X"
                                << "A,B,C"
                                << "A,B,C,X" << appended;
        QTest::newRow("append to empty") << false << qint64(-1) << "X"
                                         << ""
                                         << "X" << appended;
        // In change mode a row within 0..size-1 is replaced in place.
        QTest::newRow("replace middle") << true << qint64(1) << "X"
                                        << "A,B,C"
                                        << "A,X,C" << replaced;
        QTest::newRow("replace first") << true << qint64(0) << "X"
                                       << "A,B,C"
                                       << "X,B,C" << replaced;
        QTest::newRow("replace last") << true << qint64(2) << "X"
                                      << "A,B,C"
                                      << "A,B,X" << replaced;
        // In change mode a row at or past the size, or -1, appends instead and reports
        // AppendedOutOfRange; on an emptied list even row 0 is out of range.
        QTest::newRow("row past the end") << true << qint64(3) << "X"
                                          << "A,B,C"
                                          << "A,B,C,X" << outside;
        QTest::newRow("no row") << true << qint64(-1) << "X"
                                << "A,B,C"
                                << "A,B,C,X" << outside;
        QTest::newRow("list emptied") << true << qint64(0) << "X"
                                      << ""
                                      << "X" << outside;
        // With no composed line the list is left alone in either mode.
        QTest::newRow("nothing composed in change mode") << true << qint64(1) << none << "A,B,C"
                                                         << "A,B,C" << nothing;
        QTest::newRow("nothing composed") << false << qint64(1) << none << "A,B,C"
                                          << "A,B,C" << nothing;
    }

    void place() {
        QFETCH(bool, changing);
        QFETCH(qint64, row);
        QFETCH(QString, line);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(int, placed);

        // SkipEmptyParts turns an empty before text into an empty list rather than a list holding
        // one empty line.
        QStringList lines = before.split(u',', Qt::SkipEmptyParts);
        ChangeMode mode{changing, row};
        const std::optional<QString> composed =
            line == none ? std::nullopt : std::optional<QString>(line);
        // placeLine edits lines in place and returns the Placed value, compared here as an int.
        QCOMPARE(int(placeLine(lines, composed, mode)), placed);
        QCOMPARE(lines.join(u','), after);
        // Every case, including Nothing and out-of-range rows, must leave change mode switched
        // off.
        QVERIFY(!mode.bWijzig);
    }
};

// The Q_OBJECT test class is declared in this .cpp file, so the generated .moc file is included
// after it.
BRUNVELT_TEST_MAIN(TestBuilderLines)
#include "test_builder_lines.moc"
