/*
 * Tests outputname, which turns an invoice number into an XML file name inside an output folder.
 * xmlFileName removes path and reserved characters and appends ".xml". safeXmlFileName also drops
 * invisible and control characters, refuses a name with no number left, and fits the name into a
 * byte limit by cutting it and appending a digest. outputFilePath does the same for a real folder,
 * using the nameLimit of its file system, and namedOutputFile checks a user-given path against the
 * save's temporary-file form. Lengths throughout are UTF-8 bytes, ".xml" included.
 */
#include "app/outputname.h"
#include "testsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

class TestOutputname : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void names_data() {
        QTest::addColumn<QString>("invoiceNumber");
        QTest::addColumn<QString>("expected");

        QTest::newRow("plain") << "F2024-0017"
                               << "F2024-0017.xml";
        QTest::newRow("slash") << "AB/17"
                               << "AB17.xml";
        QTest::newRow("all removed kinds") << "A:1|B<2>"
                                           << "A1B2.xml";
        QTest::newRow("star and backslash") << "*X\\Y*"
                                            << "XY.xml";
        // ".." keeps its dots and gains ".xml", so "...xml" is a single file name, not the parent
        // folder.
        QTest::newRow("dot dot") << ".."
                                 << "...xml";
        // With the slashes removed, the dots and words run together into one name inside the
        // folder.
        QTest::newRow("climbing path") << "../../etc/passwd"
                                       << "....etcpasswd.xml";
        // Blanks at either end stay; nothing trims the number.
        QTest::newRow("blanks kept, not trimmed") << " F 17 "
                                                  << " F 17 .xml";
        QTest::newRow("question mark and quote kept") << "F?\"1\""
                                                      << "F?\"1\".xml";
        QTest::newRow("letters outside ASCII kept") << "Fäktura€1"
                                                    << "Fäktura€1.xml";
        QTest::newRow("combining accents kept on their letters")
            << QString::fromUtf8("Fa\u0308ktura Ae\u0301")
            << QString::fromUtf8("Fa\u0308ktura Ae\u0301.xml");
        QTest::newRow("right-to-left letters kept")
            << QString::fromUtf8("\u05d7\u05e9\u05d1-17")
            << QString::fromUtf8("\u05d7\u05e9\u05d1-17.xml");
        // Never a name the save gives its temporary files: those end in ".tmp".
        QTest::newRow("the save's temporary form") << ".brunvelt-ABCDEFGHIJ.tmp"
                                                   << ".brunvelt-ABCDEFGHIJ.tmp.xml";
        // The variation selector stays, unlike the zero-width characters dropped in
        // controlCharactersDropped_data.
        QTest::newRow("emoji with variation selector kept")
            << QString::fromUtf8("F\u2764\ufe0f1") << QString::fromUtf8("F\u2764\ufe0f1.xml");
    }
    // Every row must also pass safeXmlFileName unchanged, so none of these characters is among
    // those it drops.
    void names() {
        QFETCH(QString, invoiceNumber);
        QFETCH(QString, expected);
        QCOMPARE(outputname::xmlFileName(invoiceNumber), expected);
        const outputname::OutputName safe = outputname::safeXmlFileName(invoiceNumber);
        QVERIFY2(safe.ok(), qPrintable(safe.error));
        QCOMPARE(safe.fileName, expected);
    }

    // A file named by the user is taken as given, unless its name is of the form the save gives
    // its temporary files for a moment, which a later save into the folder would remove.
    void namedOutputFile_data() {
        // Only a last path part of ".brunvelt-", exactly ten letters or digits and ".tmp" is
        // refused: nine, eleven, a dash among them, or that form on a folder all pass, and so does
        // an empty path.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("error"); // "" when taken
        QTest::newRow("plain") << "out/factuur.xml"
                               << "";
        QTest::newRow("the temporary form")
            << "out/.brunvelt-ABCDEFGHIJ.tmp"
            << "output file name \".brunvelt-ABCDEFGHIJ.tmp\" is reserved for temporary files";
        QTest::newRow("the temporary form, no folder")
            << ".brunvelt-a1B2c3D4e5.tmp"
            << "output file name \".brunvelt-a1B2c3D4e5.tmp\" is reserved for temporary files";
        QTest::newRow("nine letters") << "out/.brunvelt-ABCDEFGHI.tmp"
                                      << "";
        QTest::newRow("eleven letters") << "out/.brunvelt-ABCDEFGHIJK.tmp"
                                        << "";
        QTest::newRow("a character outside the letters") << "out/.brunvelt-ABCDE-GHIJ.tmp"
                                                         << "";
        QTest::newRow("a folder of the temporary form") << "out/.brunvelt-ABCDEFGHIJ.tmp/x.xml"
                                                        << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    // A path that is taken comes back unchanged in filePath; a refused one leaves filePath empty.
    void namedOutputFile() {
        QFETCH(QString, file);
        QFETCH(QString, error);
        const outputname::OutputName named = outputname::namedOutputFile(file);
        QCOMPARE(named.error, error);
        QCOMPARE(named.filePath, error.isEmpty() ? file : QString());
    }

    // Names that would be ".xml" or "   .xml": no invoice number is left, so no file is named.
    void noNumberLeftRefused_data() {
        // Rows where no visible character of the number survives; the second column is what
        // xmlFileName still returns, showing that only safeXmlFileName refuses them.
        QTest::addColumn<QString>("invoiceNumber");
        QTest::addColumn<QString>("xmlFileName"); // the name before the refusal
        QTest::newRow("empty") << ""
                               << ".xml";
        QTest::newRow("only removed characters") << "*/\\:|<>"
                                                 << ".xml";
        // xmlFileName keeps the control characters; safeXmlFileName drops them, which leaves
        // nothing.
        QTest::newRow("only control characters") << "\t\r\n"
                                                 << "\t\r\n.xml";
        QTest::newRow("only blanks") << "   "
                                     << "   .xml";
        QTest::newRow("blanks and removed characters") << " / * "
                                                       << "   .xml";
        // A no-break space counts as a blank, like the plain blanks above.
        QTest::newRow("no-break space") << QString(QChar(0xa0)) << QString(QChar(0xa0)) + ".xml";
        // Invisible: the file would show as ".xml" while its name is not.
        QTest::newRow("byte-order mark")
            << QString(QChar(0xfeff)) << QString(QChar(0xfeff)) + ".xml";
        QTest::newRow("zero-width spaces and joiners")
            << QString::fromUtf8("\u200b\u200c\u200d\u2060")
            << QString::fromUtf8("\u200b\u200c\u200d\u2060.xml");
        QTest::newRow("bidirectional controls")
            << QString::fromUtf8("\u202e\u200f\u2066\u2069")
            << QString::fromUtf8("\u202e\u200f\u2066\u2069.xml");
        QTest::newRow("combining marks alone") << QString::fromUtf8("\u0301\u0308\u20dd")
                                               << QString::fromUtf8("\u0301\u0308\u20dd.xml");
        // A mark on a blank adds no letter, so the number is still empty.
        QTest::newRow("blank with a mark")
            << QString::fromUtf8(" \u0301") << QString::fromUtf8(" \u0301.xml");
        // Characters beyond 16 bits are judged as whole characters, not by their surrogate halves.
        QTest::newRow("format character beyond 16 bits")
            << QString::fromUtf8("\U000E0001\U000E0041")
            << QString::fromUtf8("\U000E0001\U000E0041.xml");
        QTest::newRow("mixed invisibles") << QString::fromUtf8("\ufeff\u200b\u0301\t")
                                          << QString::fromUtf8("\ufeff\u200b\u0301\t.xml");
    }
    // The refusal carries into outputFilePath: even a real folder gets no file path.
    void noNumberLeftRefused() {
        QFETCH(QString, invoiceNumber);
        QFETCH(QString, xmlFileName);
        QCOMPARE(outputname::xmlFileName(invoiceNumber), xmlFileName);
        const outputname::OutputName r = outputname::safeXmlFileName(invoiceNumber);
        QVERIFY(!r.ok());
        QVERIFY(r.fileName.isEmpty());
        QVERIFY2(r.error.contains("holds no invoice number"), qPrintable(r.error));
        QTemporaryDir dir;
        const outputname::OutputName inFolder =
            outputname::outputFilePath(dir.path(), invoiceNumber);
        QVERIFY(!inFolder.ok());
        QVERIFY(inFolder.filePath.isEmpty());
    }

    // Rows for safeXmlFileName alone: control, bidirectional, zero-width and soft-hyphen
    // characters are dropped, and so is a combining mark with no letter before it, whether at the
    // start or after a dropped character.
    void controlCharactersDropped_data() {
        QTest::addColumn<QString>("invoiceNumber");
        QTest::addColumn<QString>("expected");
        QTest::newRow("tab, CR, LF") << "F\t1\r\n2"
                                     << "F12.xml";
        QTest::newRow("NUL") << QString("F") + QChar(0) + "1"
                             << "F1.xml";
        QTest::newRow("DEL and C1") << QString("F\x7f") + QChar(0x85) + "1"
                                    << "F1.xml";
        // Only ESC is dropped; the rest of the sequence is printable and stays.
        QTest::newRow("escape sequence") << "\x1b[31mF1"
                                         << "[31mF1.xml";
        // A name reordered on screen: "INV\u202efdp.exe" shows as "INVexe.pdf".
        QTest::newRow("right-to-left override")
            << QString::fromUtf8("INV\u202efdp.exe") << "INVfdp.exe.xml";
        // The right-to-left mark and the isolate pair are dropped, joining the digits around them.
        QTest::newRow("right-to-left mark and isolates")
            << QString::fromUtf8("F\u200f1\u2067\u20692") << "F12.xml";
        QTest::newRow("zero-width space and byte-order mark")
            << QString::fromUtf8("\ufeffF\u200b17") << "F17.xml";
        QTest::newRow("soft hyphen") << QString::fromUtf8("F\u00ad17") << "F17.xml";
        QTest::newRow("mark at the start") << QString::fromUtf8("\u0301F17") << "F17.xml";
        QTest::newRow("mark after a removed character")
            << QString::fromUtf8("\u200b\u0301F17") << "F17.xml";
    }
    void controlCharactersDropped() {
        QFETCH(QString, invoiceNumber);
        QFETCH(QString, expected);
        QCOMPARE(outputname::safeXmlFileName(invoiceNumber).fileName, expected);
    }

    // A name that fits the limit (UTF-8 bytes, extension included) is the number as it is. A
    // longer one is cut between whole characters and ends in "-" and 16 digits of the SHA-256 of
    // the whole name, and so does one that fits but already ends that way within three bytes of
    // the limit, the room a cut name takes up.
    void limited_data() {
        // A cut keeps limit - 21 bytes: one for "-", 16 for the digits and 4 for ".xml". At 255
        // that leaves 234, so 252 x (256 bytes with ".xml") keep 234 x, and 130 two-byte é keep
        // 117.
        QTest::addColumn<QString>("invoiceNumber");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("kept"); // the part before the digits; "" when not cut
        const QString x = "x";
        const QString euro = "€";
        const QString eAcute = QString::fromUtf8("e\u0301");
        const QString digits = "-0123456789abcdef";

        QTest::newRow("short") << "F2024-0017" << 255 << "";
        QTest::newRow("ASCII exactly at the limit") << x.repeated(251) << 255 << "";
        // 83 three-byte € plus "xx" and ".xml" make 249 + 2 + 4 = 255 bytes, so nothing is cut.
        QTest::newRow("three-byte signs exactly at the limit")
            << euro.repeated(83) + "xx" << 255 << "";
        QTest::newRow("ASCII one byte over") << x.repeated(252) << 255 << x.repeated(234);
        QTest::newRow("ASCII far over") << x.repeated(1000) << 255 << x.repeated(234);
        QTest::newRow("two-byte letters")
            << QString("é").repeated(130) << 255 << QString("é").repeated(117);
        // 233 x and one € would take 236 bytes, over 234, so the € is left out whole; likewise a
        // four-byte emoji after 232 x.
        QTest::newRow("a three-byte sign at the cut")
            << x.repeated(233) + euro.repeated(10) << 255 << x.repeated(233);
        QTest::newRow("a surrogate pair at the cut")
            << x.repeated(232) + QString("😀").repeated(10) << 255 << x.repeated(232);
        // One x and 77 accented e take 1 + 77 × 3 = 232 bytes; the next e fits at 233, but its
        // accent would reach 235, so the cut keeps the bare e.
        QTest::newRow("an accent at the cut")
            << x + eAcute.repeated(100) << 255 << x + eAcute.repeated(77) + "e";
        // Names of that form and length are what a cut makes; a number could be chosen as the
        // cut name of another.
        QTest::newRow("of a cut name's form at the limit")
            << x.repeated(234) + digits << 255 << x.repeated(234);
        // Capital hex digits also count as the cut form.
        QTest::newRow("of a cut name's form, capitals")
            << x.repeated(234) + digits.toUpper() << 255 << x.repeated(234);
        // 231 x and the 17-character tail make 252 bytes with ".xml", within three of the limit,
        // so the name is cut; the first 234 bytes kept end in "-01".
        QTest::newRow("of a cut name's form, three bytes short")
            << x.repeated(231) + digits << 255 << x.repeated(231) + "-01";
        // Four bytes short, at 251 bytes, the form no longer forces a cut.
        QTest::newRow("of a cut name's form, four bytes short")
            << x.repeated(230) + digits << 255 << "";
        // Each of these rows breaks the cut form in one way and fits, so it stays uncut.
        QTest::newRow("one digit fewer at the limit")
            << x.repeated(235) + digits.chopped(1) << 255 << "";
        QTest::newRow("no dash before the digits at the limit")
            << x.repeated(235) + digits.mid(1) << 255 << "";
        QTest::newRow("a letter beyond f at the limit")
            << x.repeated(234) + "-0123456789abcdeg" << 255 << "";
        // File systems that take fewer bytes (an encrypted home takes 143, minix 60).
        QTest::newRow("limit 143, at it") << x.repeated(139) << 143 << "";
        // 143 - 21 leaves 122 bytes to keep.
        QTest::newRow("limit 143, one byte over") << x.repeated(140) << 143 << x.repeated(122);
        // 60 - 21 leaves 39 bytes, thirteen € of three bytes each.
        QTest::newRow("limit 60, over") << euro.repeated(20) << 60 << euro.repeated(13);
        // 22 - 21 leaves a single byte: one x.
        QTest::newRow("limit 22: one character and the digits") << x.repeated(20) << 22 << x;
    }
    void limited() {
        QFETCH(QString, invoiceNumber);
        QFETCH(int, limit);
        QFETCH(QString, kept);
        const outputname::OutputName r = outputname::safeXmlFileName(invoiceNumber, limit);
        QVERIFY2(r.ok(), qPrintable(r.error));
        // The digest is computed here from the number as given; these rows hold nothing that gets
        // removed, so it equals the digest of the cleaned number, which namesApart requires the
        // cut to use.
        const QString digest = QString::fromLatin1(
            QCryptographicHash::hash(invoiceNumber.toUtf8(), QCryptographicHash::Sha256)
                .toHex()
                .left(16));
        QCOMPARE(r.fileName,
                 kept.isEmpty() ? invoiceNumber + ".xml" : kept + "-" + digest + ".xml");
        // Whatever the row, the result may not exceed the limit in UTF-8 bytes.
        QVERIFY(r.fileName.toUtf8().size() <= limit);
    }

    // No character of the number fits beside the digits: refused, not written under digits
    // alone or a name the folder refuses.
    void noRoomForACut() {
        // At limit 13 a cut would have 13 - 21 bytes left, below zero; "F12345678.xml" is exactly
        // 13 bytes and passes, while one more digit is refused.
        const outputname::OutputName fits = outputname::safeXmlFileName("F12345678", 13);
        QCOMPARE(fits.fileName, "F12345678.xml");
        const outputname::OutputName r = outputname::safeXmlFileName("F123456789", 13);
        QVERIFY(!r.ok());
        QVERIFY(r.fileName.isEmpty());
        QCOMPARE(r.error, "output file name \"F123456789.xml\" is longer than the 13 bytes the "
                          "output folder takes");
        // Limit 23 leaves 2 bytes, too few for a single three-byte €.
        QVERIFY(!outputname::safeXmlFileName(QString("€").repeated(8), 23).ok());
    }

    // Whatever two numbers share, a cut never gives them one name; numbers that are the same
    // once made safe share one file, however long.
    void namesApart_data() {
        // Pairs that share long prefixes or differ only past the cut must get different names,
        // since the digest covers the whole cleaned number; pairs that are equal once cleaned must
        // get one name.
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("sameName");
        const QString prefix = QString::fromUtf8("Factuur-ÆØÅ-é-€-").repeated(15); // 330 bytes
        QTest::newRow("a long prefix, then different")
            << prefix + "0101" << prefix + "0102" << 255 << false;
        QTest::newRow("different in the last byte only")
            << QString("x").repeated(300) + "a" << QString("x").repeated(300) + "b" << 255 << false;
        QTest::newRow("one longer than the other") << prefix << prefix + "1" << 255 << false;
        QTest::newRow("one cut, one fitting at the limit")
            << QString("x").repeated(252) << QString("x").repeated(251) << 255 << false;
        // The second number is the first's cut name without ".xml": at 251 bytes it fits, but it
        // has the cut form at the limit, so it is cut too and gets a digest of its own.
        QTest::newRow("one the other's cut name")
            << prefix + "0101" << outputname::safeXmlFileName(prefix + "0101").fileName.chopped(4)
            << 255 << false;
        QTest::newRow("a long prefix, a smaller limit")
            << prefix + "0101" << prefix + "0102" << 60 << false;
        QTest::newRow("equal and long") << prefix + "0101" << prefix + "0101" << 255 << true;
        QTest::newRow("equal once the removed characters are gone")
            << prefix + "01/01" << prefix + "0101" << 255 << true;
        // The zero-width space is dropped before hashing, giving the same name as the plain
        // number.
        QTest::newRow("equal once an invisible character is gone")
            << prefix + QString::fromUtf8("01\u200b01") << prefix + "0101" << 255 << true;
        QTest::newRow("equal at a smaller limit")
            << prefix + "0101" << prefix + "0101" << 60 << true;
    }
    void namesApart() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(int, limit);
        QFETCH(bool, sameName);
        const outputname::OutputName a = outputname::safeXmlFileName(first, limit);
        const outputname::OutputName b = outputname::safeXmlFileName(second, limit);
        QVERIFY2(a.ok(), qPrintable(a.error));
        QVERIFY2(b.ok(), qPrintable(b.error));
        QCOMPARE(a.fileName == b.fileName, sameName);
    }

    // In a real folder the name uses the room its file system gives, and the file can be made
    // under it and read back by that name.
    void nameFitsTheFolder_data() {
        QTest::addColumn<QString>("invoiceNumber");
        QTest::newRow("ASCII") << QString("x").repeated(300);
        QTest::newRow("three-byte signs") << QString("€").repeated(100);
        QTest::newRow("surrogate pairs") << QString("😀").repeated(70);
    }
    // nameLimit asks the file system of the temporary folder; a cut name must land within three
    // bytes of that limit, the most a whole character of up to four bytes can leave unused (at
    // 255, 58 emoji take 232 of the 234 bytes, for a 253-byte name).
    void nameFitsTheFolder() {
        QFETCH(QString, invoiceNumber);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const qsizetype limit = outputname::nameLimit(dir.path());
        const outputname::OutputName r = outputname::outputFilePath(dir.path(), invoiceNumber);
        QVERIFY2(r.ok(), qPrintable(r.error));
        const qsizetype bytes = r.fileName.toUtf8().size();
        QVERIFY2(bytes <= limit && bytes > limit - 4, qPrintable(QString::number(bytes)));
        QFile file(r.filePath);
        // Creating the file and listing the folder checks that the file system stores the name
        // unchanged as the folder's only file.
        QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
        file.close();
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{r.fileName});
    }

    // A folder whose file system cannot be asked (it is not there) gets the common limit.
    void nameLimitOfNoFolder() {
        // An empty path and a folder that does not exist both fall back to kMaxNameBytes.
        QCOMPARE(outputname::nameLimit(QString()), outputname::kMaxNameBytes);
        QCOMPARE(outputname::nameLimit("/no/such/folder"), outputname::kMaxNameBytes);
    }

    // Each number would point outside the folder, or at its root, if its separators stayed.
    void pathStaysInFolder_data() {
        QTest::addColumn<QString>("invoiceNumber");
        QTest::newRow("climbing") << "../../x";
        QTest::newRow("dot dot") << "..";
        QTest::newRow("absolute") << "/etc/passwd";
        QTest::newRow("backslash climbing") << "..\\..\\x";
        // "//7" loses both slashes and becomes "7.xml".
        QTest::newRow("slashes around a number") << "//7";
    }
    // The file's folder must be the temporary folder itself, compared as absolute paths, and its
    // last part must equal fileName.
    void pathStaysInFolder() {
        QFETCH(QString, invoiceNumber);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const outputname::OutputName r = outputname::outputFilePath(dir.path(), invoiceNumber);
        QVERIFY2(r.ok(), qPrintable(r.error));
        const QFileInfo info(r.filePath);
        QCOMPARE(info.absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
        QCOMPARE(info.fileName(), r.fileName);
    }

    // Without a folder there is nowhere to put the file, so outputFilePath refuses and gives no
    // path.
    void noFolderRefused() {
        const outputname::OutputName r = outputname::outputFilePath(QString(), "F1");
        QVERIFY(!r.ok());
        QVERIFY(r.filePath.isEmpty());
    }
};

BRUNVELT_TEST_MAIN(TestOutputname)
#include "test_outputname.moc"
