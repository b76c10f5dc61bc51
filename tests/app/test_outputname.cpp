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
    }
    void names() {
        QFETCH(QString, invoiceNumber);
        QFETCH(QString, expected);
        QCOMPARE(outputname::xmlFileName(invoiceNumber), expected);
        const outputname::OutputName safe = outputname::safeXmlFileName(invoiceNumber);
        QVERIFY2(safe.ok(), qPrintable(safe.error));
        QCOMPARE(safe.fileName, expected);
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
