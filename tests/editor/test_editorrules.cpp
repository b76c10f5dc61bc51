// The mask editor's rules without a window: grid geometry, the grid picture, the command list's
// numbering and indentation, the builder's variable names, and the preview's marks.

#include "core/Declaraties.h"
#include "core/previewpicture.h"
#include "costlyfindings.h"
#include "editor/chargrid.h"
#include "editor/commandrows.h"
#include "editor/previewrun.h"
#include "examplefiles.h"
#include "testsupport.h"

#include <QFont>
#include <QPainter>

namespace {

const QColor red(255, 0, 9);
const QColor green(5, 255, 13);

bool isWhite(const QImage& picture, const QRect& area) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (picture.pixelColor(x, y) != QColor(Qt::white))
                return false;
    return true;
}

bool hasInk(const QImage& picture, const QRect& area) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(picture.pixel(x, y)) < 128)
                return true;
    return false;
}

QRect cell(int column, int lineIndex) {
    return QRect(12 + 6 * (column - 1), 12 * lineIndex, 6, 12);
}

// The two outlines the preview draws around columns from .. to - 1 of a line: the outer box and
// one a pixel inside it.
QList<QRect> markOutlines(int lineIndex, int from, int to) {
    const QRect box(12 + 6 * (from - 1), 12 * lineIndex, 6 * (to - from), 12);
    return {box, box.adjusted(1, 1, -1, -1)};
}

bool outlineHas(const QImage& picture, const QRect& r, const QColor& colour) {
    for (int x = r.left(); x <= r.right(); ++x)
        if (picture.pixelColor(x, r.top()) != colour || picture.pixelColor(x, r.bottom()) != colour)
            return false;
    for (int y = r.top(); y <= r.bottom(); ++y)
        if (picture.pixelColor(r.left(), y) != colour || picture.pixelColor(r.right(), y) != colour)
            return false;
    return true;
}

} // namespace

class TestEditorRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pictureSize_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QSize>("size");
        QTest::newRow("no lines") << QStringList() << QSize(20, 8);
        QTest::newRow("one line, two characters") << QStringList{"AB"} << QSize(32, 20);
        QTest::newRow("60 lines, longest 100")
            << (QStringList(59, "x") << QString(100, 'y')) << QSize(620, 728);
        QTest::newRow("trailing blanks count") << QStringList{"AB   ", "ABCD"} << QSize(50, 32);
        QTest::newRow("empty lines count as lines") << QStringList{"", "", "A"} << QSize(26, 44);
        QTest::newRow("an emoji is one cell")
            << QStringList{QStringLiteral("\U0001F600AB"), "ABC"} << QSize(38, 32);
        QTest::newRow("a lone half of a pair is one cell")
            << QStringList{QString(QChar(0xD83D)) + "A"} << QSize(32, 20);
    }
    void pictureSize() {
        QFETCH(QStringList, lines);
        QFETCH(QSize, size);
        QCOMPARE(chargrid::pictureSize(lines), size);
        QCOMPARE(chargrid::drawGrid(lines).size(), size);
    }

    void characterOrigin() {
        QCOMPARE(chargrid::characterOrigin(1, 0), QPoint(12, 10));
        QCOMPARE(chargrid::characterOrigin(2, 0), QPoint(18, 10));
        QCOMPARE(chargrid::characterOrigin(1, 2), QPoint(12, 34));
    }

    void cellAt_data() {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("xScroll");
        QTest::addColumn<int>("yScroll");
        QTest::addColumn<qint64>("column");
        QTest::addColumn<qint64>("line");
        QTest::newRow("first cell, top left") << 12 << 0 << 0 << 0 << qint64(1) << qint64(1);
        QTest::newRow("first cell, bottom right") << 17 << 11 << 0 << 0 << qint64(1) << qint64(1);
        QTest::newRow("second column") << 18 << 0 << 0 << 0 << qint64(2) << qint64(1);
        QTest::newRow("second line") << 12 << 12 << 0 << 0 << qint64(1) << qint64(2);
        QTest::newRow("margin 6..11 is column 0") << 6 << 5 << 0 << 0 << qint64(0) << qint64(1);
        QTest::newRow("margin 11 is column 0") << 11 << 5 << 0 << 0 << qint64(0) << qint64(1);
        QTest::newRow("margin 0..5 is column -1") << 0 << 5 << 0 << 0 << qint64(-1) << qint64(1);
        QTest::newRow("margin 5 is column -1") << 5 << 5 << 0 << 0 << qint64(-1) << qint64(1);
        QTest::newRow("scrolled down") << 12 << 0 << 0 << -212 << qint64(1) << qint64(18);
        QTest::newRow("scrolled right") << 0 << 0 << -30 << 0 << qint64(4) << qint64(1);
        QTest::newRow("above the canvas") << 12 << -1 << 0 << 0 << qint64(1) << qint64(0);
        QTest::newRow("far past the text") << 612 << 1200 << 0 << 0 << qint64(101) << qint64(101);
    }
    void cellAt() {
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(int, xScroll);
        QFETCH(int, yScroll);
        QFETCH(qint64, column);
        QFETCH(qint64, line);
        const chargrid::Cell got = chargrid::cellAt(x, y, xScroll, yScroll);
        QCOMPARE(got.column, column);
        QCOMPARE(got.line, line);
    }

    // A bar's full travel brings the picture's far edge to the canvas's edge: on a canvas of 794,
    // the 20-page sample of 1,111 lines (13,340 pixels) shows its last line at 100.
    void scrollOffset_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("extent");
        QTest::addColumn<int>("canvas");
        QTest::addColumn<qint64>("offset");
        QTest::newRow("0") << 0 << 848 << 794 << qint64(0);
        QTest::newRow("50 of 848") << 50 << 848 << 794 << qint64(-27);
        QTest::newRow("100 of 848") << 100 << 848 << 794 << qint64(-54);
        QTest::newRow("1 of 13340") << 1 << 13340 << 794 << qint64(-125);
        QTest::newRow("100 of 13340") << 100 << 13340 << 794 << qint64(-12546);
        QTest::newRow("99 of 13340") << 99 << 13340 << 794 << qint64(-12420);
        QTest::newRow("100, one pixel more than the canvas") << 100 << 795 << 794 << qint64(-1);
        QTest::newRow("100 of a picture as large as the canvas") << 100 << 794 << 794 << qint64(0);
        QTest::newRow("100 of the blank 100") << 100 << 100 << 794 << qint64(0);
        QTest::newRow("100 of 8") << 100 << 8 << 794 << qint64(0);
        QTest::newRow("100 on a canvas of no size") << 100 << 848 << 0 << qint64(-848);
    }
    void scrollOffset() {
        QFETCH(int, value);
        QFETCH(int, extent);
        QFETCH(int, canvas);
        QFETCH(qint64, offset);
        QCOMPARE(chargrid::scrollOffset(value, extent, canvas), offset);
        // At 100 the picture's far edge lies on the canvas's far edge.
        if (value == 100 && extent > canvas)
            QCOMPARE(offset + extent, qint64(canvas));
    }

    void gridPicture() {
        const QImage empty = chargrid::drawGrid({});
        QCOMPARE(empty.size(), QSize(20, 8));
        QVERIFY(isWhite(empty, empty.rect()));

        const QImage grid = chargrid::drawGrid({"AB    W", "", "\fM"});
        // The margins and the blank cells stay white; each character inks its own cell.
        QVERIFY(isWhite(grid, QRect(0, 0, 12, grid.height())));
        QVERIFY(hasInk(grid, cell(1, 0)));
        QVERIFY(hasInk(grid, cell(2, 0)));
        QVERIFY(isWhite(grid, cell(4, 0)));
        QVERIFY(isWhite(grid, cell(5, 0)));
        QVERIFY(hasInk(grid, cell(7, 0)));
        QVERIFY(isWhite(grid, QRect(0, 12, grid.width(), 12)));
        // A form feed keeps its column blank; the letter after it stands in column 2.
        QVERIFY(isWhite(grid, cell(1, 2).adjusted(0, 0, -2, 0)));
        QVERIFY(hasInk(grid, cell(2, 2)));
    }

    // The glyph runs give the same picture as drawing every character on its own at the fixed
    // pitch, with the grid font.
    void gridMatchesCharacterByCharacterDrawing() {
        const QStringList lines = {"Factuur 2026-0042   Datum 12-03-2026", "  Bedrag: 1.234,56 EUR",
                                   "äöü ÅØÆ €"};
        const QImage fast = chargrid::drawGrid(lines);
        QImage slow(chargrid::pictureSize(lines), QImage::Format_RGB32);
        slow.fill(Qt::white);
        QPainter painter(&slow);
        QFont font(QStringLiteral("Courier"));
        font.setStyleHint(QFont::TypeWriter);
        font.setPixelSize(12);
        painter.setFont(font);
        painter.setPen(Qt::black);
        for (int j = 0; j < lines.size(); ++j)
            for (int k = 0; k < lines[j].size(); ++k)
                painter.drawText(chargrid::characterOrigin(k + 1, j), QString(lines[j][k]));
        painter.end();
        QCOMPARE(fast, slow);
    }

    void commandRows_data() {
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QList<int>>("indents");
        QTest::newRow("nesting closes one level left")
            << QStringList{"LOOP",  "IF|A|EMPTY",        "GET|X|ALL", "ELSEIFNOT", "GET|Y|ALL",
                           "ENDIF", "ENDLOOP|A|EQUAL|x", "ENDIF",     "GET|Z|ALL"}
            << QList<int>{0, 2, 4, 2, 4, 2, 0, 0, 0};
        QTest::newRow("two IFs in a row")
            << QStringList{"IF|A|EMPTY", "IF|B|EMPTY", "NEXT"} << QList<int>{0, 2, 4};
        QTest::newRow("only the whole first field counts")
            << QStringList{"IFX|A", "NEXT", "IF |A", "NEXT"} << QList<int>{0, 0, 0, 0};
        QTest::newRow("letter case as the interpreter: ignored")
            << QStringList{"if|A|EMPTY", "next", "endif"} << QList<int>{0, 2, 0};
        QTest::newRow("empty and bare lines")
            << QStringList{"", "LOOP", "", "NEXT"} << QList<int>{0, 0, 2, 2};
        QTest::newRow("unmatched closers stay left")
            << QStringList{"ENDLOOP", "ELSEIFNOT", "ENDIF", "GET|X|ALL"} << QList<int>{0, 0, 0, 0};
    }
    void commandRows() {
        QFETCH(QStringList, commands);
        QFETCH(QList<int>, indents);
        const QList<commandrows::Row> rows = commandrows::formatCommandRows(commands);
        QCOMPARE(rows.size(), commands.size());
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows[i].text, QString(indents[i], ' ') + commands[i]);
            QCOMPARE(rows[i].number, QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0')));
        }
    }

    void commandRowNumbers() {
        const QList<commandrows::Row> rows =
            commandrows::formatCommandRows(QStringList(100, "NEXT"));
        QCOMPARE(rows[0].number, QStringLiteral("01"));
        QCOMPARE(rows[6].number, QStringLiteral("07"));
        QCOMPARE(rows[98].number, QStringLiteral("99"));
        QCOMPARE(rows[99].number, QStringLiteral("100"));
    }

    void variableChoices() {
        const QStringList& fixed = commandrows::fixedVariableNames();
        QCOMPARE(fixed.size(), 39);
        QCOMPARE(fixed.first(), QStringLiteral("CUSTNAME"));
        QCOMPARE(fixed.indexOf("ROWDESC"), fixed.indexOf("ROWTOTAMT") + 1);
        QCOMPARE(fixed.last(), QStringLiteral("ROWITMNR"));
        QCOMPARE(commandrows::variableChoices({}), fixed);
        const QStringList choices = commandrows::variableChoices(
            {"INVDATE", "INVDUEDATE", "OWN1", "invnr", "OWN2", "OWN1"});
        QCOMPARE(choices.size(), 41);
        QCOMPARE(choices.mid(39), (QStringList{"OWN1", "OWN2"}));
    }

    void previewMarksAndVariables() {
        const QStringList sample = {"Factuurnummer: 2026-0042", "", "Datum 12-03-2026  Klant"};
        const QStringList mask = {"GET|INVNR|RIGHTFROM|Factuurnummer: ", "SEARCH|Datum",
                                  "GET|INVDATE|MID|7|10", "SET|MYVAR|hello"};
        const previewrun::Result result = previewrun::run(sample, mask);
        QCOMPARE(result.sVars.mid(0, 4), (QStringList{"INVNR", "SEARCHFOUND", "INVDATE", "MYVAR"}));
        QCOMPARE(result.sData.value(0), QStringLiteral("2026-0042"));
        QCOMPARE(result.sData.value(3), QStringLiteral("hello"));

        const QImage& picture = Declaraties::PICmain;
        QCOMPARE(picture.size(), chargrid::pictureSize(sample));
        // Both pictures are one picture after the run.
        QCOMPARE(Declaraties::PICbasis, picture);
        // GET RIGHTFROM took columns 16..24 of line index 0: a green double frame.
        for (const QRect& r : markOutlines(0, 16, 25))
            QVERIFY2(outlineHas(picture, r, green), qPrintable(QString::number(r.x())));
        // SEARCH found "Datum" at columns 1..5 of line index 2: red.
        for (const QRect& r : markOutlines(2, 1, 6))
            QVERIFY(outlineHas(picture, r, red));
        // GET MID 7 10: columns 7..16 of the same line, green.
        for (const QRect& r : markOutlines(2, 7, 17))
            QVERIFY(outlineHas(picture, r, green));
        // Nothing on the empty line, nothing outside the frames.
        QVERIFY(isWhite(picture, QRect(0, 12, picture.width(), 12)));
        QCOMPARE(picture.pixelColor(11, 5), QColor(Qt::white));
        QCOMPARE(picture.pixelColor(12 + 6 * 24, 5), QColor(Qt::white));
    }

    // The costly masks of costlyfindings.h in the preview as the editor runs it: the short try
    // on the window's thread gives up, the run apart ends as the limits say (or gives the
    // document the example mask alone gives).
    void costlyFindingsInPreview_data() {
        QTest::addColumn<QStringList>("extraLines");
        QTest::addColumn<QString>("reason");
        for (const costlyfindings::Finding& f : costlyfindings::all())
            QTest::newRow(f.name) << f.lines << f.reasonAt(runlimits::kMaxWork);
    }
    void costlyFindingsInPreview() {
        QFETCH(QStringList, extraLines);
        QFETCH(QString, reason);
        const QStringList sample = examplefiles::text();
        const QStringList example = examplefiles::mask();
        const QImage grid = chargrid::drawGrid(sample);
        const QStringList mask = example + extraLines;
        previewrun::Result result = previewrun::run(sample, mask, grid, previewrun::kQuickWork);
        if (!result.complete)
            result = previewrun::runApart(sample, mask, grid, [] { return true; });
        QVERIFY(result.complete);
        if (reason.isEmpty())
            QCOMPARE(result.answer, previewrun::run(sample, example, grid).answer);
        else
            QCOMPARE(QString::fromUtf8(result.answer), "**MASK LIMIT: " + reason);
        for (const QString& value : std::as_const(result.sData))
            QVERIFY(value.size() <= runlimits::kMaxValueChars);
    }

    // After a character outside the BMP the grid, the interpreter's marks and its reading agree:
    // every cell stands where it would after a plain letter. Compared by pixels, so whatever the
    // emoji looks like (or whether a font has it) the rest of the line must not move.
    void emojiTakesOneColumn() {
        const QString emoji = QStringLiteral("\U0001F600");
        const QStringList withEmoji = {emoji + "  Nr: 42 ABC", emoji + emoji + "  x"};
        const QStringList plain = {"x  Nr: 42 ABC", "xx  x"};
        const QStringList mask = {"GET|INVNR|RIGHTFROM|Nr: "};
        QCOMPARE(chargrid::pictureSize(withEmoji), chargrid::pictureSize(plain));

        const previewrun::Result reference = previewrun::run(plain, mask);
        const QImage expected = Declaraties::PICmain.copy();
        const previewrun::Result result = previewrun::run(withEmoji, mask);
        const QImage& picture = Declaraties::PICmain;
        QCOMPARE(result.sData.value(0), QStringLiteral("42 ABC"));
        QCOMPARE(result.sData.value(0), reference.sData.value(0));

        // "42 ABC" is columns 8..13: the green frame sits on those cells.
        for (const QRect& r : markOutlines(0, 8, 14))
            QVERIFY2(outlineHas(picture, r, green), qPrintable(QString::number(r.x())));
        QVERIFY(hasInk(picture, cell(8, 0).adjusted(2, 2, -2, -2)));
        // From column 4 on (the emoji may reach past its own cell) both lines are the same pixels.
        const QRect rest(12 + 6 * 3, 0, picture.width() - (12 + 6 * 3), 12);
        QCOMPARE(picture.copy(rest), expected.copy(rest));
        // Two emoji in a row: the letter after them and two blanks stands in column 5.
        const QRect second(12 + 6 * 4, 12, picture.width() - (12 + 6 * 4), 12);
        QCOMPARE(picture.copy(second), expected.copy(second));
        QVERIFY(hasInk(picture, cell(5, 1)));
    }

    void previewWithoutSampleOrMask() {
        const previewrun::Result none = previewrun::run({}, {});
        QCOMPARE(none.sVars, (QStringList{"INVDATE", "INVDUEDATE"}));
        QCOMPARE(none.sData, (QStringList{"", ""}));
        QCOMPARE(Declaraties::PICmain.size(), QSize(20, 8));
        QVERIFY(isWhite(Declaraties::PICmain, Declaraties::PICmain.rect()));

        // Commands but no sample: nothing runs.
        const previewrun::Result noSample = previewrun::run({}, {"SET|A|1"});
        QCOMPARE(noSample.sVars, (QStringList{"INVDATE", "INVDUEDATE"}));
    }

    // The grid handed in stays clean: the marks go onto a picture of their own.
    void previewLeavesTheGivenGridUnmarked() {
        const QStringList sample = {"Datum 12-03-2026"};
        const QImage grid = chargrid::drawGrid(sample);
        const QImage before = grid.copy();
        previewrun::run(sample, {"SEARCH|Datum"}, grid);
        QCOMPARE(grid, before);
        QVERIFY(Declaraties::PICmain != before);
    }
};

BRUNVELT_GUI_TEST_MAIN(TestEditorRules)
#include "test_editorrules.moc"
