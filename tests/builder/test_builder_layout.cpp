// Which fields every command and every sub-command shows, where and under which label.

#include "builder/commandlayout.h"
#include "testsupport.h"

#include <map>

using namespace builder;

namespace {

// The builder's argument controls as a window would hold them: visible, top and label text.
struct Control {
    // Starts hidden, so a fresh Form shows nothing until a Layout's show list names the control;
    // visible() lists only controls whose flag is set.
    bool visible = false;
    // Set only through a Layout's tops; visible() prints it after '@', so a shown control that no
    // layout placed appears as "@0".
    int top = 0;
    // visible() prints it only for names starting with "LB", after '='; other controls keep it
    // empty.
    QString text;
};

// Accumulates the effect of commandLayout and subcommandLayout results applied one after another,
// so the tests can check what a sequence of choices leaves shown, where and under which label.
struct Form {
    // One entry per Arg of allArgs, made by the constructor, so controls.at in visible() finds
    // every key.
    std::map<Arg, Control> controls;
    QStringList subcodes;
    // Counts the Layouts with addVariabelen set; tests compare it, or its difference across one
    // apply, with 0 or 1.
    int variableRebuilds = 0;

    Form() {
        for (const Arg a : allArgs)
            controls[a] = {};
        // The seven labels start with their texts so a test can see a later command put them back,
        // e.g. LBtext "Oud" after SUBSTITUTE becoming "Inhoud" again after SET.
        controls[Arg::LBvar1].text = "Variabele";
        controls[Arg::LBvar2].text = "Variabele";
        controls[Arg::LBtext].text = "Inhoud";
        controls[Arg::LBtext2].text = "Inhoud";
        controls[Arg::LBsubcode].text = "Subcode";
        controls[Arg::LBgetal1].text = "Getal1";
        controls[Arg::LBgetal2].text = "Getal2";
    }

    void apply(const Layout& l) {
        // Hide runs first and show last, so a control named in both ends visible; labels and tops
        // are set whether or not the control ends shown.
        for (const Arg a : l.hide)
            controls[a].visible = false;
        if (l.addVariabelen)
            ++variableRebuilds;
        for (const LabelText& t : l.labels)
            controls[t.label].text = t.text;
        for (const Placement& p : l.tops)
            controls[p.control].top = p.top;
        // Replaces the whole list, so a refill cannot grow it; a Layout without refillSubcodes
        // leaves the previous rows.
        if (l.refillSubcodes)
            subcodes = l.subcodes;
        for (const Arg a : l.show)
            controls[a].visible = true;
    }

    // The visible controls in the builder's order: "name@top", labels with "=text".
    QString visible() const {
        QStringList out;
        for (const Arg a : allArgs) {
            const Control& c = controls.at(a);
            if (!c.visible)
                continue;
            QString s = argName(a) + u'@' + QString::number(c.top);
            if (argName(a).startsWith("LB"))
                s += u'=' + c.text;
            out << s;
        }
        // Sorting makes the result independent of allArgs order, so expected strings may list
        // items in any order once passed through sorted().
        out.sort();
        return out.join(u',');
    }
};

// The same set of "name@top" items in any order, for comparing with Form::visible.
QString sorted(const QString& items) {
    // SkipEmptyParts turns "" into an empty list, which joins to "" and matches a Form with
    // nothing visible.
    QStringList l = items.split(u',', Qt::SkipEmptyParts);
    l.sort();
    return l.join(u',');
}

// The sub-command pop-up and its label with the command pop-up at 171: each row below a pop-up
// lies 32 lower, so 171 gives rows at 203, 235, 267 and 299.
const QString subRow = "LBsubcode@203=Subcode,PMsubcode@203";

} // namespace

class TestBuilderLayout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void commandRowsStandWhereLoadingExpectsThem() {
        const QStringList rows = commandRows();
        QCOMPARE(rows.size(), 20);
        // The join fixes the order of all 20 rows; these three checks pin SET at 0, NEXT at 4 and
        // ADDROW at 7 on their own.
        QCOMPARE(rows.indexOf("SET"), 0);
        QCOMPARE(rows.indexOf("NEXT"), 4);
        QCOMPARE(rows.indexOf("ADDROW"), 7);
        QCOMPARE(rows.join(' '),
                 "SET GET SKIP SEARCH NEXT BACK SUBSTITUTE ADDROW LOOP ENDLOOP IF ELSEIFNOT "
                 "ENDIF CALC RETURN SPLIT SPLITSPACES TRIM CHECKVAT RESETIF");
    }

    void command_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("visible");
        QTest::addColumn<bool>("rebuildsVariables");
        QTest::addColumn<QString>("subcodes"); // "-": PMsubcode keeps its rows

        const QString var = "CBvariabele@203,LBvar1@203=Variabele";
        // SET shows its target variable on the first row (203) and its content on the second
        // (235), asks for a variable rebuild and keeps the sub-command list.
        QTest::newRow("SET") << "SET" << var + ",LBtext@235=Inhoud,TFtext@235" << true << "-";
        // Twelve entries, the size aCommandChoiceRefillsTheSubcommandsOnce expects after GET.
        QTest::newRow("GET") << "GET" << subRow << false
                             << "ALL MID LEFT RIGHT RIGHTFROM LEFTFROM LEFTVAR RIGHTVAR MIDVAR VAR "
                                "LOCATION SPLIT";
        QTest::newRow("SKIP") << "SKIP" << subRow << false << "LEFT MID";
        QTest::newRow("SEARCH") << "SEARCH"
                                << "LBtext@203=Zoektekst,TFtext@203" << false << "-";
        QTest::newRow("SUBSTITUTE")
            << "SUBSTITUTE" << var + ",LBtext@235=Oud,TFtext@235,LBtext2@267=Nieuw,TFtext2@267"
            << true << "-";
        QTest::newRow("ENDLOOP") << "ENDLOOP" << subRow << false << "CONTAINS EQUAL";
        QTest::newRow("IF") << "IF" << subRow << false
                            << "CONTAINS EQUAL NOTEQUAL EMPTY NOTEMPTY CONTAINSNMBR";
        QTest::newRow("CALC") << "CALC" << subRow << false
                              << "ROWSUBAMT ROWVATAMT ROWTOTAMT ROWVATPER";
        for (const char* c : {"RETURN", "SPLIT", "TRIM"})
            QTest::newRow(c) << c << var << true << "-";
        QTest::newRow("SPLITSPACES") << "SPLITSPACES"
                                     << "LBgetal1@203=Spaties,TFgetal1@203" << false << "-";
        // These commands show nothing below the pop-up and keep the list.
        for (const char* c :
             {"NEXT", "BACK", "ADDROW", "LOOP", "ELSEIFNOT", "ENDIF", "CHECKVAT", "RESETIF"})
            QTest::newRow(c) << c << "" << false << "-";
        // An empty choice, an unknown name and lower case all hide everything and keep the old
        // list: commandLayout matches names exactly.
        QTest::newRow("no choice") << ""
                                   << "" << false << "-";
        QTest::newRow("unknown") << "CONVERT"
                                 << "" << false << "-";
        QTest::newRow("lower case is no row") << "set"
                                              << "" << false << "-";
    }

    void command() {
        QFETCH(QString, command);
        QFETCH(QString, visible);
        QFETCH(bool, rebuildsVariables);
        QFETCH(QString, subcodes);

        Form form;
        // Everything shown and a sub-command list present: the choice must hide what it does
        // not show and leave the list alone unless it refills it.
        for (auto& [a, c] : form.controls)
            c.visible = true;
        form.subcodes = QStringList{"OLD"};
        // From everything shown, any Arg left out of hide would stay visible and spoil the
        // comparison, hence hide must name all of them.
        const Layout l = commandLayout(command, 171);
        QCOMPARE(l.hide.size(), allArgs.size());
        form.apply(l);
        QCOMPARE(form.visible(), sorted(visible));
        QCOMPARE(form.variableRebuilds, rebuildsVariables ? 1 : 0);
        // "OLD" survives only when the layout does not refill; subcommandRows must give the same
        // rows a refill puts in, and nothing when there is none.
        QCOMPARE(form.subcodes.join(' '), subcodes == "-" ? "OLD" : subcodes);
        QCOMPARE(subcommandRows(command).join(' '), subcodes == "-" ? "" : subcodes);
    }

    void rowsFollowTheCommandPopUp() {
        Form form;
        form.apply(commandLayout("SUBSTITUTE", 100));
        // With the command pop-up at 100 the three rows land at 132, 164 and 196.
        QCOMPARE(form.visible(), sorted("CBvariabele@132,LBvar1@132=Variabele,LBtext@164=Oud,"
                                        "TFtext@164,LBtext2@196=Nieuw,TFtext2@196"));
        form.apply(commandLayout("GET", 100));
        // GET put PMsubcode at 100 + 32 = 132; MIDVAR puts its numbers three rows lower, 132 + 96
        // = 228, just as it puts them at 299 under a pop-up at 203.
        form.apply(subcommandLayout("GET", "MIDVAR", form.controls[Arg::PMsubcode].top));
        QCOMPARE(form.controls[Arg::TFgetal2].top, 132 + 96);
    }

    void labelsComeBackAfterAnotherCommand() {
        Form form;
        form.apply(commandLayout("SUBSTITUTE", 171));
        form.apply(commandLayout("SET", 171));
        // SUBSTITUTE renamed LBtext "Oud" and showed TFtext2; SET must restore the label and hide
        // that field.
        QCOMPARE(form.controls[Arg::LBtext].text, "Inhoud");
        QVERIFY(!form.controls[Arg::TFtext2].visible);
        form.apply(commandLayout("SEARCH", 171));
        QCOMPARE(form.visible(), sorted("LBtext@203=Zoektekst,TFtext@203"));
    }

    void subcommand_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("subcommand");
        QTest::addColumn<QString>("visible");
        QTest::addColumn<bool>("rebuildsVariables");

        // Rows count from the sub-command pop-up at 203: the variable at 235, a second variable
        // labelled "Bron var." at 267, number or text fields at 267 or 299 depending on how many
        // variables come first.
        const QString var = subRow + ",CBvariabele@235,LBvar1@235=Variabele";
        const QString vars = var + ",CBvariabele2@267,LBvar2@267=Bron var.";
        auto row = [](const char* c, const char* s, const QString& v, bool rebuilds) {
            QTest::addRow("%s %s", c, s) << c << s << v << rebuilds;
        };
        row("GET", "ALL", var, true);
        row("GET", "LEFT", var + ",LBgetal1@267=Tot kolom,TFgetal1@267", true);
        row("GET", "RIGHT", var + ",LBgetal1@267=Aant. kol.,TFgetal1@267", true);
        row("GET", "MID", var + ",LBgetal1@267=vanaf,LBgetal2@267=lengte,TFgetal1@267,TFgetal2@267",
            true);
        row("GET", "RIGHTFROM", var + ",LBtext@267=Zoektekst,TFtext@267", true);
        row("GET", "LEFTFROM", var + ",LBtext@267=Zoektekst,TFtext@267", true);
        for (const char* s : {"LEFTVAR", "RIGHTVAR"})
            row("GET", s, vars + ",LBgetal1@299=Tekens,TFgetal1@299", true);
        row("GET", "VAR", vars, true);
        row("GET", "MIDVAR",
            vars + ",LBgetal1@299=Vanaf,LBgetal2@299=Lengte,TFgetal1@299,TFgetal2@299", true);
        row("GET", "LOCATION", var, true);
        row("GET", "SPLIT", var + ",LBgetal1@267=Sectienr.,TFgetal1@267", true);
        for (const char* c : {"IF", "ENDLOOP"}) {
            row(c, "CONTAINS", var + ",LBtext@267=Bevat,TFtext@267", true);
            row(c, "EQUAL", var + ",LBtext@267=Gelijk aan,TFtext@267", true);
        }
        row("IF", "NOTEQUAL", var + ",LBtext@267=Niet gelijk aan,TFtext@267", true);
        for (const char* s : {"EMPTY", "NOTEMPTY", "CONTAINSNMBR"})
            row("IF", s, var, true);
        row("SKIP", "LEFT", subRow + ",LBgetal1@235=Tot kol.,TFgetal1@235", false);
        row("SKIP", "MID",
            subRow + ",LBgetal1@235=Vanaf,LBgetal2@267=Lengte,TFgetal1@235,TFgetal2@267", false);
        // Pairs without a case show nothing below the pop-up.
        for (const char* s : {"ROWSUBAMT", "ROWVATAMT", "ROWTOTAMT", "ROWVATPER"})
            row("CALC", s, subRow, false);
        // Pairs no case matches, including names valid for another command (NOTEQUAL exists for
        // IF, ALL for GET), leave only the pop-up row and ask for no rebuild.
        row("GET", "", subRow, false);
        row("GET", "left", subRow, false);
        row("GET", "LEFTFROMX", subRow, false);
        row("ENDLOOP", "NOTEQUAL", subRow, false);
        row("SKIP", "ALL", subRow, false);
    }

    void subcommand() {
        QFETCH(QString, command);
        QFETCH(QString, subcommand);
        QFETCH(QString, visible);
        QFETCH(bool, rebuildsVariables);

        Form form;
        form.apply(commandLayout(command, 171));
        // The sub-command layout is given this top, so every expected top of the data rows assumes
        // 203.
        QCOMPARE(form.controls[Arg::PMsubcode].top, 203);
        // Taken after the command's own layout, so the difference counts only the sub-command's
        // rebuild.
        const int before = form.variableRebuilds;
        form.apply(subcommandLayout(command, subcommand, form.controls[Arg::PMsubcode].top));
        QCOMPARE(form.visible(), sorted(visible));
        QCOMPARE(form.variableRebuilds - before, rebuildsVariables ? 1 : 0);
    }

    void switchingSubcommands() {
        Form form;
        form.apply(commandLayout("GET", 171));
        auto pick = [&form](const char* sub) {
            form.apply(subcommandLayout("GET", sub, form.controls[Arg::PMsubcode].top));
        };
        pick("MID");
        pick("LEFT");
        // LEFT must hide the TFgetal2 that MID showed and rename LBgetal1.
        QVERIFY(!form.controls[Arg::TFgetal2].visible);
        QCOMPARE(form.controls[Arg::LBgetal1].text, "Tot kolom");
        pick("LEFTVAR");
        // LEFTVAR puts its number a row lower, under the second variable; SPLIT moves it back to
        // 267, renames it and hides that variable.
        QCOMPARE(form.controls[Arg::TFgetal1].top, 299);
        pick("SPLIT");
        QCOMPARE(form.controls[Arg::TFgetal1].top, 267);
        QCOMPARE(form.controls[Arg::LBgetal1].text, "Sectienr.");
        QVERIFY(!form.controls[Arg::CBvariabele2].visible);
        // A pair without a case leaves the target variable as it was, here shown.
        pick("");
        QVERIFY(form.controls[Arg::CBvariabele].visible);
        QVERIFY(!form.controls[Arg::TFgetal1].visible);

        form.apply(commandLayout("SKIP", 171));
        form.apply(subcommandLayout("SKIP", "MID", 203));
        form.apply(subcommandLayout("SKIP", "LEFT", 203));
        // Within SKIP, LEFT hides what MID showed; MID afterwards must rename LBgetal1 again.
        QCOMPARE(form.visible(), sorted(subRow + ",LBgetal1@235=Tot kol.,TFgetal1@235"));
        form.apply(subcommandLayout("SKIP", "MID", 203));
        QCOMPARE(form.controls[Arg::LBgetal1].text, "Vanaf");
    }

    void aCommandChoiceRefillsTheSubcommandsOnce() {
        Form form;
        form.apply(commandLayout("GET", 171));
        form.apply(commandLayout("SET", 171));
        // SET does not refill, so GET's twelve rows stay.
        QCOMPARE(form.subcodes.size(), 12);
        form.apply(commandLayout("GET", 171));
        // A second GET replaces the list with the same twelve rows; a duplicated list in the
        // layout would show here as a larger size.
        QCOMPARE(form.subcodes.size(), 12);
        form.apply(commandLayout("SKIP", 171));
        QCOMPARE(form.subcodes.join(' '), "LEFT MID");
        form.apply(commandLayout("NEXT", 171));
        // NEXT has no sub-commands and leaves SKIP's list in place.
        QCOMPARE(form.subcodes.join(' '), "LEFT MID");
    }
};

BRUNVELT_TEST_MAIN(TestBuilderLayout)
#include "test_builder_layout.moc"
