/*
 * Checks that Functies::MarkPIC draws each mark as a double outline on the shared
 * Declaraties::PICmain picture, and that a Brunvelt preview run given MarkPIC as its previewMarker
 * makes the expected calls. Every test function starts on a fresh 400 by 80 white picture set by
 * init and leaves PICmain null through cleanup. Direct calls are compared pixel by pixel with a
 * model that onFrame and differences build from boxes and colours. Preview runs are compared with
 * a picture made by calling MarkPIC directly. Kind 1 draws red and kind 2 green, and other kinds
 * go on in the colour last used on that picture.
 */
#include "core/Declaraties.h"
#include "core/previewpicture.h"
#include "interpreter/Brunvelt.h"
#include "interpreter/markpic.h"
#include "testsupport.h"

#include <QImage>
#include <QRect>

namespace {

// One MarkPIC call expected from a preview run; the cell size is always 12 here, so it is not
// stored.
struct Mark {
    qint64 line, from, to, kind;
};

// The exact pixel colours that kinds 1 and 2 must leave on the picture.
const QColor red(255, 0, 9);
const QColor green(5, 255, 13);

QImage whitePicture() {
    QImage picture(400, 80, QImage::Format_RGB32);
    picture.fill(Qt::white);
    return picture;
}

// The two one-pixel outlines of a mark: the border of the box and the border one pixel inside.
bool onFrame(const QRect& box, int x, int y) {
    // For box QRect(12, 0, 24, 12) the outer outline runs through x 12 and 35 and y 0 and 11, and
    // the inner one through x 13 and 34 and y 1 and 10.
    const QRect inner = box.adjusted(1, 1, -1, -1);
    auto onBorder = [x, y](const QRect& r) {
        return r.contains(x, y) &&
               (x == r.left() || x == r.right() || y == r.top() || y == r.bottom());
    };
    return onBorder(box) || onBorder(inner);
}

// Every pixel that differs from the model, as "x,y" texts (empty when the picture is right).
QStringList differences(const QImage& picture, const QList<QPair<QRect, QColor>>& frames) {
    // Frames are tried in order, and a later one wins where outlines cross, just as a later mark
    // paints over an earlier one. Only pixels inside the picture are compared, so parts of a box
    // beyond its edges need no model.
    QStringList wrong;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            QColor expected = Qt::white;
            for (const auto& [box, colour] : frames) {
                if (onFrame(box, x, y))
                    expected = colour;
            }
            if (picture.pixelColor(x, y) != expected)
                wrong << QStringLiteral("%1,%2").arg(x).arg(y);
        }
    }
    return wrong;
}

} // namespace

// Registers QList<Mark> with the meta-type system so that previewMarks_data can use it as a
// column.
Q_DECLARE_METATYPE(QList<Mark>)

class TestMarkPic : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every test function starts on its own white picture, and cleanup sets PICmain null so that
    // nothing after this test draws on it.
    void init() { Declaraties::PICmain = whitePicture(); }
    void cleanup() { Declaraties::PICmain = QImage(); }

    void geometry_data();
    void geometry();
    void laterMarkCoversEarlier();
    void otherKindKeepsLastColour();
    void nothingToDrawOn();
    void emptyOrFarRange();
    void farRangeShowsItsVisiblePart();

    void previewMarks_data();
    void previewMarks();
    void conversionDrawsNothing();
};

void TestMarkPic::geometry_data() {
    QTest::addColumn<qint64>("line");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<qint64>("kind");
    QTest::addColumn<QRect>("box");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("red, line 0, columns 1-4")
        << 0LL << 1LL << 5LL << 1LL << QRect(12, 0, 24, 12) << red;
    QTest::newRow("green, line 3, columns 5-7")
        << 3LL << 5LL << 8LL << 2LL << QRect(36, 36, 18, 12) << green;
    QTest::newRow("one column") << 1LL << 10LL << 11LL << 2LL << QRect(66, 12, 6, 12) << green;
    QTest::newRow("partly outside the picture")
        << 5LL << 60LL << 70LL << 1LL << QRect(366, 60, 60, 12) << red;
    // From -9 the box starts at x -48, left of the picture, and only its part from x 0 to 71 lands
    // on the picture.
    QTest::newRow("starting left of the picture")
        << 1LL << -9LL << 11LL << 2LL << QRect(-48, 12, 120, 12) << green;
}

void TestMarkPic::geometry() {
    QFETCH(qint64, line);
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(qint64, kind);
    QFETCH(QRect, box);
    QFETCH(QColor, colour);
    Functies::MarkPIC(line, from, to, 12, kind);
    QCOMPARE(differences(Declaraties::PICmain, {{box, colour}}), QStringList());
}

// The same box twice: the green outline of kind 2 fully covers the red one.
void TestMarkPic::laterMarkCoversEarlier() {
    Functies::MarkPIC(0, 1, 5, 12, 1);
    Functies::MarkPIC(0, 1, 5, 12, 2);
    QCOMPARE(differences(Declaraties::PICmain, {{QRect(12, 0, 24, 12), green}}), QStringList());
}

// Kind 3 has no colour of its own here, so it draws in the green that kind 2 just used.
void TestMarkPic::otherKindKeepsLastColour() {
    Functies::MarkPIC(0, 1, 5, 12, 2);
    Functies::MarkPIC(2, 1, 5, 12, 3);
    QCOMPARE(differences(Declaraties::PICmain,
                         {{QRect(12, 0, 24, 12), green}, {QRect(12, 24, 24, 12), green}}),
             QStringList());

    // A new picture has no colour of its own yet: the painter's black.
    Declaraties::PICmain = whitePicture();
    Functies::MarkPIC(1, 1, 5, 12, 7);
    QCOMPARE(differences(Declaraties::PICmain, {{QRect(12, 12, 24, 12), Qt::black}}),
             QStringList());
}

// MarkPIC leaves a null picture null rather than making one.
void TestMarkPic::nothingToDrawOn() {
    Declaraties::PICmain = QImage();
    Functies::MarkPIC(0, 1, 5, 12, 1);
    QVERIFY(Declaraties::PICmain.isNull());
}

// A range whose to is equal to or before from draws nothing, and neither do lines at either end of
// qint64.
void TestMarkPic::emptyOrFarRange() {
    Functies::MarkPIC(0, 5, 5, 12, 1);
    Functies::MarkPIC(0, 5, 2, 12, 1);
    Functies::MarkPIC(std::numeric_limits<qint64>::min(), 1, 5, 12, 1);
    Functies::MarkPIC(std::numeric_limits<qint64>::max(), 1, 5, 12, 1);
    QCOMPARE(differences(Declaraties::PICmain, {}), QStringList());
}

void TestMarkPic::farRangeShowsItsVisiblePart() {
    // A box that runs far past the picture still shows its edges that lie on it, and sets the
    // colour that a later mark of another kind continues in.
    constexpr qint64 far = std::numeric_limits<qint64>::max();
    // The first box ends past x 399, as does the model's 1000-wide box, so only its top, bottom
    // and left outlines are on the picture.
    Functies::MarkPIC(0, 1, far, 12, 2);
    // This box ends at x 35, as QRect(-1000, 24, 1036, 12) does, and is green because of the kind
    // 2 mark before it.
    Functies::MarkPIC(2, 1 - far, 5, 12, 3);
    Functies::MarkPIC(4, 3, 99999999, 12, 1);
    QCOMPARE(differences(Declaraties::PICmain, {{QRect(12, 0, 1000, 12), green},
                                                {QRect(-1000, 24, 1036, 12), green},
                                                {QRect(24, 48, 1000, 12), red}}),
             QStringList());
}

// Each row lists, in order, the MarkPIC calls that a preview of the mask must make: kind 2 for a
// GET and kind 1 for a found search. On "ABCDEFGHIJ", MID|5|3 marks 5 to 8, MID|5|0 runs to 11
// (one past the ten-character line), and a start of 0 is marked from 1. LEFT|50 marks up to 51,
// past the line's end. On "Datum: 12-03-2016" the colon is column 6, so RIGHTFROM marks 7 to 18
// and LEFTFROM marks 1 to 6.
void TestMarkPic::previewMarks_data() {
    QTest::addColumn<QStringList>("text");
    QTest::addColumn<QStringList>("mask");
    QTest::addColumn<QList<Mark>>("marks");
    const QStringList abc = {"ABCDEFGHIJ"};
    const QStringList datum = {"Datum: 12-03-2016"};
    const QStringList five = {"line 0", "line 1", "line 2", "line 3", "line 4"};
    using Marks = QList<Mark>;
    QTest::newRow("GET MID") << abc << QStringList{"GET|V|MID|5|3"} << Marks{{0, 5, 8, 2}};
    QTest::newRow("GET MID length 0")
        << abc << QStringList{"GET|V|MID|5|0"} << Marks{{0, 5, 11, 2}};
    QTest::newRow("GET MID start 0") << abc << QStringList{"GET|V|MID|0|2"} << Marks{{0, 1, 3, 2}};
    QTest::newRow("GET ALL marks the blanks")
        << QStringList{"  123 "} << QStringList{"GET|V|ALL"} << Marks{{0, 1, 7, 2}};
    QTest::newRow("GET LEFT") << abc << QStringList{"GET|V|LEFT|3"} << Marks{{0, 1, 4, 2}};
    QTest::newRow("GET LEFT past the line")
        << abc << QStringList{"GET|V|LEFT|50"} << Marks{{0, 1, 51, 2}};
    QTest::newRow("GET RIGHT") << abc << QStringList{"GET|V|RIGHT|3"} << Marks{{0, 8, 11, 2}};
    QTest::newRow("GET RIGHTFROM")
        << datum << QStringList{"GET|V|RIGHTFROM|:"} << Marks{{0, 7, 18, 2}};
    QTest::newRow("GET LEFTFROM") << datum << QStringList{"GET|V|LEFTFROM|:"}
                                  << Marks{{0, 1, 6, 2}};
    QTest::newRow("GET RIGHTFROM not found")
        << datum << QStringList{"GET|V|RIGHTFROM|#"} << Marks{};
    QTest::newRow("GET from a variable")
        << abc << QStringList{"SET|S|abc", "GET|V|LEFTVAR|S|2", "GET|V|VAR|S", "GET|V|LOCATION"}
        << Marks{};
    QTest::newRow("GET above the text") << abc << QStringList{"BACK", "GET|V|MID|1|3"} << Marks{};
    QTest::newRow("SEARCH") << five << QStringList{"SEARCH|LINE 3"} << Marks{{3, 1, 7, 1}};
    QTest::newRow("SEARCH inside a line")
        << QStringList{"a", "xx total"} << QStringList{"SEARCH|TOTAL"} << Marks{{1, 4, 9, 1}};
    QTest::newRow("SEARCH not found") << five << QStringList{"SEARCH|nothing"} << Marks{};
    QTest::newRow("SEARCHRIGHT marks the first occurrence")
        << QStringList{"EUR a      EUR"} << QStringList{"SEARCHRIGHT|eur|1|5"}
        << Marks{{0, 1, 4, 1}};
    QTest::newRow("SEARCHRIGHT not tested")
        << QStringList{"EUR"} << QStringList{"SEARCHRIGHT|eur|0|5"} << Marks{};
    QTest::newRow("SEARCH then GET")
        << five << QStringList{"SEARCH|2", "GET|V|MID|1|4", "NEXT", "GET|W|RIGHT|1"}
        << Marks{{2, 6, 7, 1}, {2, 1, 5, 2}, {3, 6, 7, 2}};
}

void TestMarkPic::previewMarks() {
    QFETCH(QStringList, text);
    QFETCH(QStringList, mask);
    QFETCH(QList<Mark>, marks);

    // Draws the expected marks directly onto the white picture that init set.
    for (const Mark& m : marks)
        Functies::MarkPIC(m.line, m.from, m.to, 12, m.kind);
    const QImage expected = Declaraties::PICmain;

    // The run then draws on a fresh white picture through its previewMarker.
    Declaraties::PICmain = whitePicture();
    Brunvelt b;
    b.sRegels = text;
    b.sCommando = mask;
    b.previewMarker = &Functies::MarkPIC;
    b.CreateUBL(true);
    // Both pictures are converted to RGB32 so that only pixels are compared, not image formats.
    QCOMPARE(Declaraties::PICmain.convertToFormat(QImage::Format_RGB32),
             expected.convertToFormat(QImage::Format_RGB32));
    // If a mark list drew nothing visible, the comparison would pass with two white pictures.
    if (!marks.isEmpty())
        QVERIFY(expected != whitePicture());
}

// A conversion run, CreateUBL(false) with no previewMarker set, still reads V but leaves the
// picture white.
void TestMarkPic::conversionDrawsNothing() {
    Brunvelt b;
    b.sRegels = {"ABCDEFGHIJ", "total"};
    b.sCommando = {"GET|V|ALL", "SEARCH|total", "SEARCHRIGHT|total|1|40"};
    b.CreateUBL(false);
    QCOMPARE(b.GETdata("V"), QStringLiteral("ABCDEFGHIJ"));
    QCOMPARE(differences(Declaraties::PICmain, {}), QStringList());
}

BRUNVELT_GUI_TEST_MAIN(TestMarkPic)
#include "test_markpic.moc"
