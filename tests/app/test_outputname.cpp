#include "app/outputname.h"
#include "testsupport.h"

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
        QTest::newRow("dot dot") << ".."
                                 << "...xml";
        QTest::newRow("climbing path") << "../../etc/passwd"
                                       << "....etcpasswd.xml";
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
        QTest::newRow("emoji with variation selector kept")
            << QString::fromUtf8("F\u2764\ufe0f1") << QString::fromUtf8("F\u2764\ufe0f1.xml");
    }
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
    void namedOutputFile() {
        QFETCH(QString, file);
        QFETCH(QString, error);
        const outputname::OutputName named = outputname::namedOutputFile(file);
        QCOMPARE(named.error, error);
        QCOMPARE(named.filePath, error.isEmpty() ? file : QString());
    }

    // Names that would be ".xml" or "   .xml": no invoice number is left, so no file is named.
    void noNumberLeftRefused_data() {
        QTest::addColumn<QString>("invoiceNumber");
        QTest::addColumn<QString>("xmlFileName"); // the name before the refusal
        QTest::newRow("empty") << ""
                               << ".xml";
        QTest::newRow("only removed characters") << "*/\\:|<>"
                                                 << ".xml";
        QTest::newRow("only control characters") << "\t\r\n"
                                                 << "\t\r\n.xml";
        QTest::newRow("only blanks") << "   "
                                     << "   .xml";
        QTest::newRow("blanks and removed characters") << " / * "
                                                       << "   .xml";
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
        QTest::newRow("blank with a mark")
            << QString::fromUtf8(" \u0301") << QString::fromUtf8(" \u0301.xml");
        QTest::newRow("format character beyond 16 bits")
            << QString::fromUtf8("\U000E0001\U000E0041")
            << QString::fromUtf8("\U000E0001\U000E0041.xml");
        QTest::newRow("mixed invisibles") << QString::fromUtf8("\ufeff\u200b\u0301\t")
                                          << QString::fromUtf8("\ufeff\u200b\u0301\t.xml");
    }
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

    void controlCharactersDropped_data() {
        QTest::addColumn<QString>("invoiceNumber");
        QTest::addColumn<QString>("expected");
        QTest::newRow("tab, CR, LF") << "F\t1\r\n2"
                                     << "F12.xml";
        QTest::newRow("NUL") << QString("F") + QChar(0) + "1"
                             << "F1.xml";
        QTest::newRow("DEL and C1") << QString("F\x7f") + QChar(0x85) + "1"
                                    << "F1.xml";
        QTest::newRow("escape sequence") << "\x1b[31mF1"
                                         << "[31mF1.xml";
        // A name reordered on screen: "INV\u202efdp.exe" shows as "INVexe.pdf".
        QTest::newRow("right-to-left override")
            << QString::fromUtf8("INV\u202efdp.exe") << "INVfdp.exe.xml";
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

    // The cap counts UTF-8 bytes with the extension and cuts only between whole characters.
    void lengthCapped_data() {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("repeats");
        QTest::addColumn<int>("keptUnits");
        const int stemBytes = int(outputname::kMaxNameBytes) - 4;
        QTest::newRow("ASCII") << "x" << 300 << stemBytes;
        QTest::newRow("ASCII exactly at the limit") << "x" << stemBytes << stemBytes;
        QTest::newRow("two-byte letters") << "é" << 150 << stemBytes / 2;
        QTest::newRow("three-byte signs") << "€" << 100 << stemBytes / 3;
        QTest::newRow("surrogate pairs") << "😀" << 60 << stemBytes / 4;
        QTest::newRow("letter with combining accent") << "e\u0301" << 100 << stemBytes / 3;
    }
    void lengthCapped() {
        QFETCH(QString, unit);
        QFETCH(int, repeats);
        QFETCH(int, keptUnits);
        const outputname::OutputName r = outputname::safeXmlFileName(unit.repeated(repeats));
        QVERIFY(r.ok());
        QCOMPARE(r.fileName, unit.repeated(keptUnits) + ".xml");
        QVERIFY(r.fileName.toUtf8().size() <= outputname::kMaxNameBytes);
    }

    void pathStaysInFolder_data() {
        QTest::addColumn<QString>("invoiceNumber");
        QTest::newRow("climbing") << "../../x";
        QTest::newRow("dot dot") << "..";
        QTest::newRow("absolute") << "/etc/passwd";
        QTest::newRow("backslash climbing") << "..\\..\\x";
        QTest::newRow("slashes around a number") << "//7";
    }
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

    void noFolderRefused() {
        const outputname::OutputName r = outputname::outputFilePath(QString(), "F1");
        QVERIFY(!r.ok());
        QVERIFY(r.filePath.isEmpty());
    }
};

BRUNVELT_TEST_MAIN(TestOutputname)
#include "test_outputname.moc"
