// The PDF text import against the real poppler tools, on PDFs the tests write themselves.

#include "core/Declaraties.h"
#include "core/database.h"
#include "core/reasontexts.h"
#include "core/settingsdb.h"
#include "core/workfolder.h"
#include "interpreter/Brunvelt.h"
#include "interpreter/pdftextimport.h"
#include "pdffixture.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <future>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using pdftext::ImportStatus;

namespace {

const QList<pdffixture::Page> kTwoPages{{{72, 760, "Factuurnummer"},
                                         {300, 760, "F2026-001"},
                                         {72, 740, "Omschrijving"},
                                         {400, 740, "Bedrag"},
                                         {72, 720, "Koffie (zak)"},
                                         {400, 720, "12.50"}},
                                        {{72, 760, "Totaal"}, {400, 760, "12.50"}}};

const QString kKey = QStringLiteral("Tst4Key5Abc6Def7Gh");

// The log rows as "Soort|Masker|Info".
QStringList logRows() {
    QStringList rows;
    db::Connection c = db::Connection::open(Declaraties::DBfolderALG, kKey, db::OpenMode::ReadOnly);
    db::Statement st = c.prepare("SELECT Soort, Masker, Info FROM Logboek");
    while (st.next())
        rows << st.text(0) + '|' + st.text(1) + '|' + st.text(2);
    return rows;
}

QStringList decoded(const QList<QByteArray>& lines) {
    QStringList result;
    for (const QByteArray& line : lines)
        result << QString::fromUtf8(line);
    return result;
}

void writeText(const QString& path, const QByteArray& text) {
    QVERIFY(pdffixture::write(path, text));
}

// While it lives, PATH holds pdftotext and nothing else: an import that still needed pdfinfo
// would fail.
class OnlyPdftotext {
public:
    OnlyPdftotext() : m_saved(qgetenv("PATH")) {
        QFile::link(QStandardPaths::findExecutable("pdftotext"), m_bin.filePath("pdftotext"));
        qputenv("PATH", m_bin.path().toLocal8Bit());
    }
    ~OnlyPdftotext() { qputenv("PATH", m_saved); }
    OnlyPdftotext(const OnlyPdftotext&) = delete;
    OnlyPdftotext& operator=(const OnlyPdftotext&) = delete;

private:
    QByteArray m_saved;
    QTemporaryDir m_bin;
};

} // namespace

class TestPdfTextImport : public QObject {
    Q_OBJECT

    QTemporaryDir m_data;   // the data folder of each test
    QTemporaryDir m_inputs; // the PDFs given to the import
    QTemporaryDir m_settings;
    QString m_plain; // a readable two-page PDF

    // A work file in this process's work folder inside the data folder.
    QString dataFile(const QString& name) const { return QDir(workfolder::path()).filePath(name); }
    QString input(const QString& name) const { return QDir(m_inputs.path()).filePath(name); }

private Q_SLOTS:
    void initTestCase() {
        if (QStandardPaths::findExecutable("pdftotext").isEmpty() ||
            QStandardPaths::findExecutable("qpdf").isEmpty())
            QSKIP("poppler-utils and qpdf are needed");
        QVERIFY(m_data.isValid() && m_inputs.isValid() && m_settings.isValid());
        Declaraties::sALGkey = kKey;
        Declaraties::DBfolderALG = m_settings.filePath("main.sqlite");
        db::Connection c =
            db::Connection::open(Declaraties::DBfolderALG, kKey, db::OpenMode::Create);
        for (const settingsdb::TableDefinition& table : settingsdb::kSchema)
            QVERIFY(c.exec(table.createStatement));
        m_plain = input("Factuur F2026-001.pdf");
        QVERIFY(pdffixture::write(m_plain, pdffixture::make(kTwoPages)));
    }

    void init() {
        QDir data(m_data.path());
        QVERIFY(data.removeRecursively());
        QVERIFY(data.mkpath("."));
        Declaraties::fappDATA = m_data.path();
        Declaraties::iCOUNTfouten = 0;
        Declaraties::sCurMASK = "KOFF01";
        db::Connection c =
            db::Connection::open(Declaraties::DBfolderALG, kKey, db::OpenMode::ReadWrite);
        QVERIFY(c.exec("DELETE FROM Logboek"));
    }

    void importsLayoutTextOfEveryPage() {
        const pdftext::ImportResult result = pdftext::OpenPDF(m_plain, false);
        QCOMPARE(result.status, ImportStatus::Ok);
        QCOMPARE(result.textFile, dataFile("test.txt"));
        QFile original(m_plain);
        QVERIFY(original.open(QIODevice::ReadOnly));
        QVERIFY(result.pdfDataRead);
        QCOMPARE(result.pdfData, original.readAll());
        QVERIFY(QFileInfo::exists(dataFile("test.pdf")));

        const QStringList lines = decoded(pdftext::READtext(result.textFile));
        QVERIFY(!QFileInfo::exists(result.textFile));
        // Columns stay apart in layout mode; each page after the first begins with pdftotext's
        // form feed, and the text ends with one.
        QCOMPARE(lines.size(), 5);
        QVERIFY2(QRegularExpression("^Factuurnummer {2,}F2026-001$").match(lines[0]).hasMatch(),
                 qPrintable(lines[0]));
        QVERIFY(QRegularExpression("^Omschrijving {2,}Bedrag$").match(lines[1]).hasMatch());
        QVERIFY(QRegularExpression("^Koffie \\(zak\\) {2,}12\\.50$").match(lines[2]).hasMatch());
        QVERIFY2(QRegularExpression("^\fTotaal {2,}12\\.50$").match(lines[3]).hasMatch(),
                 qPrintable(lines[3]));
        QCOMPARE(lines[4], QString("\f"));

        QCOMPARE(Declaraties::iCOUNTfouten.load(), 0);
        QVERIFY(logRows().isEmpty());
    }

    void worksOnAWorkerThread() {
        // Folder runs import on a thread of their own, which has no event loop.
        std::future<QList<QByteArray>> lines = std::async(std::launch::async, [this] {
            return pdftext::READtext(pdftext::OpenPDF(m_plain, false).textFile);
        });
        QVERIFY(lines.wait_for(std::chrono::minutes(2)) == std::future_status::ready);
        QCOMPARE(lines.get().size(), 5);
    }

    // Imports into folders of their own run side by side on several threads: each reads its own
    // PDF's text, and none counts or logs anything, a copy-protected PDF included (the run does
    // that at the item's turn).
    void importsIntoFoldersOfTheirOwnAtOnce() {
        const QString locked = input("Beveiligd 9.pdf");
        QFile::remove(locked);
        QVERIFY(pdffixture::runTool(
            "qpdf", {"--encrypt", "", "eigenaar", "256", "--extract=n", "--", m_plain, locked}));
        std::vector<std::future<pdftext::ImportResult>> imports;
        QStringList folders;
        for (int i = 0; i < 8; ++i) {
            const QString folder = QDir(m_data.path()).filePath(QString("eigen-%1").arg(i));
            QVERIFY(QDir().mkpath(folder));
            folders << folder;
            const QString pdf = i % 4 == 3 ? locked : m_plain;
            imports.push_back(std::async(
                std::launch::async, [pdf, folder] { return pdftext::importInto(pdf, folder); }));
        }
        for (int i = 0; i < 8; ++i) {
            QVERIFY(imports[i].wait_for(std::chrono::minutes(2)) == std::future_status::ready);
            const pdftext::ImportResult result = imports[i].get();
            QCOMPARE(result.textFile, QDir(folders[i]).filePath("test.txt"));
            QVERIFY(result.pdfDataRead);
            if (i % 4 == 3) {
                QCOMPARE(result.status, ImportStatus::CopyProtected);
                QVERIFY(pdftext::READtext(result.textFile).isEmpty());
            } else {
                QCOMPARE(result.status, ImportStatus::Ok);
                QCOMPARE(decoded(pdftext::READtext(result.textFile)).size(), 5);
            }
        }
        QCOMPARE(Declaraties::iCOUNTfouten.load(), 0);
        QVERIFY(logRows().isEmpty());
        pdftext::countCopyProtected(locked);
        QCOMPARE(Declaraties::iCOUNTfouten.load(), 1);
        QCOMPARE(logRows(),
                 QStringList{"ERROR|KOFF01|No textcopy permission PDF  Beveiligd 9.pdf"});
    }

    // A disk that fills while the text is written: pdftotext says nothing of a short write, but
    // a text cut off is no invoice's text.
    void fullDiskGivesNoText() {
        QList<pdffixture::Page> pages;
        for (int p = 0; p < 20; ++p) {
            pdffixture::Page page;
            for (int line = 0; line < 60; ++line)
                page << pdffixture::Text{40, 800 - 12 * line,
                                         "Regel " + QByteArray::number(p * 60 + line) +
                                             " van een lange factuur met veel tekst erop"};
            pages << page;
        }
        const QString pdf = input("Lang.pdf");
        QVERIFY(pdffixture::write(pdf, pdffixture::make(pages)));
        // Room for the work copy of the PDF, not for all of its text as well.
        const qint64 room = QFileInfo(pdf).size() + 16 * 1024;
        const QString folder = QDir(m_data.path()).filePath("klein");
        QVERIFY(QDir().mkpath(folder));
        if (::geteuid() != 0 ||
            QProcess::execute(
                "mount", {"-t", "tmpfs", "-o", QString("size=%1").arg(room), "tmpfs", folder}) != 0)
            QSKIP("a small file system cannot be mounted here");
        const auto unmount = qScopeGuard([&] { QProcess::execute("umount", {folder}); });
        const pdftext::ImportResult result = pdftext::importInto(pdf, folder);
        QCOMPARE(result.status, ImportStatus::Failed);
        QVERIFY2(result.reason.contains("No space left on device"), qPrintable(result.reason));
        QVERIFY2(reasontexts::known(result.reason), qPrintable(result.reason));
        QVERIFY(!QFileInfo::exists(result.textFile));
    }

    // The work files lie in a folder of this process alone, and only the user can read them.
    void workFilesArePrivate() {
        const QString work = workfolder::path();
        QCOMPARE(QFileInfo(work).absolutePath(), QFileInfo(m_data.path()).absoluteFilePath());
        QVERIFY(QFileInfo(work).fileName().startsWith("work-"));
        QCOMPARE(QFileInfo(work).permissions() & 0x0077, QFileDevice::Permissions());
        QFile::setPermissions(m_plain, QFileDevice::Permissions(0x6644));
        const pdftext::ImportResult result = pdftext::OpenPDF(m_plain, false);
        QCOMPARE(result.status, ImportStatus::Ok);
        for (const QString& name : {QString("test.pdf"), QString("test.txt")}) {
            QCOMPARE(QFileInfo(dataFile(name)).permissions(),
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                         QFileDevice::WriteUser);
        }
        // Removed with everything in it; the next import makes a new one.
        workfolder::remove();
        QVERIFY(!QFileInfo::exists(work));
        QCOMPARE(pdftext::OpenPDF(m_plain, false).status, ImportStatus::Ok);
        QVERIFY(workfolder::path() != work);
    }

    // Devices and pipes are never read: the import ends at once without text.
    void specialFileGivesNoText_data() {
        QTest::addColumn<QString>("target");
        QTest::newRow("endless device") << "/dev/zero";
        QTest::newRow("pipe without writer") << "fifo";
    }
    void specialFileGivesNoText() {
        QFETCH(QString, target);
        const QString link = input("special.pdf");
        QFile::remove(link);
        if (target == "fifo") {
            target = input("a fifo");
            QFile::remove(target);
            QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
        }
        QVERIFY(QFile::link(target, link));
        // A device without end or a pipe without writer read anyway would never return.
        const pdftext::ImportResult result = pdftext::OpenPDF(link, false);
        QCOMPARE(result.status, ImportStatus::Failed);
        QVERIFY(!result.pdfDataRead);
        QVERIFY2(result.reason.contains(target == "/dev/zero" ? "device" : "FIFO"),
                 qPrintable(result.reason));
        QVERIFY(!QFileInfo::exists(dataFile("test.pdf")));
    }

    void readTextKeepsLinesRawAndDeletesTheFile_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty file") << QByteArray() << QStringList();
        QTest::newRow("blanks kept")
            << QByteArray("  a  b  \n\n c\n") << QStringList{"  a  b  ", "", " c"};
        QTest::newRow("no final line end") << QByteArray("a\nb") << QStringList{"a", "b"};
        QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"};
        QTest::newRow("form feeds") << QByteArray("x\n\fy\n\f") << QStringList{"x", "\fy", "\f"};
        // A CR that ends no line is a blank in its place; one that ends a line stays a line end.
        QTest::newRow("CR inside a line") << QByteArray("IBAN:\t\r \xc2\xa0"
                                                        "DE34\t\r \xc2\xa0"
                                                        "5019\n")
                                          << QStringList{QString::fromUtf8("IBAN:\t  \xc2\xa0"
                                                                           "DE34\t  \xc2\xa0"
                                                                           "5019")};
        QTest::newRow("CR inside a line ended by CR LF")
            << QByteArray("a\rb\r\nc\r\n") << QStringList{"a b", "c"};
        QTest::newRow("CR ending the file") << QByteArray("a\nb\r") << QStringList{"a", "b"};
        QTest::newRow("two CRs before LF") << QByteArray("a\r\r\nb") << QStringList{"a ", "b"};
        QTest::newRow("CR after a form feed")
            << QByteArray("x\n\f\ry\n\f") << QStringList{"x", "\f y", "\f"};
    }
    void readTextKeepsLinesRawAndDeletesTheFile() {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, lines);
        const QString file = dataFile("test.txt");
        writeText(file, content);
        QCOMPARE(decoded(pdftext::READtext(file)), lines);
        QVERIFY(!QFileInfo::exists(file));
        QVERIFY(pdftext::READtext(file).isEmpty()); // a second read finds nothing
    }

    void interpreterAppendsLinesAndCountsTheLastRead() {
        Brunvelt interpreter;
        interpreter.sRegels = QStringList{"eerder"};
        interpreter.fText = dataFile("test.txt");
        writeText(interpreter.fText, "a\nb\n");
        interpreter.READtext();
        QCOMPARE(interpreter.sRegels, (QStringList{"eerder", "a", "b"}));
        QCOMPARE(interpreter.iRegels, 2);
        QVERIFY(!QFileInfo::exists(interpreter.fText));

        // The file is gone: a second read changes nothing, the count of the last read included.
        interpreter.READtext();
        QCOMPARE(interpreter.sRegels, (QStringList{"eerder", "a", "b"}));
        QCOMPARE(interpreter.iRegels, 2);

        writeText(interpreter.fText, {});
        interpreter.READtext();
        QCOMPARE(interpreter.sRegels.size(), 3);
        QCOMPARE(interpreter.iRegels, 0);
    }

    // A real invoice's font maps a glyph to TAB CR BLANK NO-BREAK-SPACE inside its IBAN line:
    // the CR becomes a blank, so no value (nor its XML) holds one, and every column after it
    // stays where pdftotext put it.
    void crInsideALineOfAPdf() {
        const QString pdf =
            QStringLiteral(BRUNVELT_SOURCE_DIR "/tests/tools/fixtures/crinline.pdf");
        QProcess pdftotext;
        pdftotext.start("pdftotext", {"-layout", "-enc", "UTF-8", pdf, "-"});
        QVERIFY(pdftotext.waitForFinished(60000));
        const QStringList raw = QString::fromUtf8(pdftotext.readAllStandardOutput()).split('\n');
        const qsizetype ibanLine = raw.indexOf(QRegularExpression("^IBAN:.*"));
        QVERIFY(ibanLine >= 0);
        QVERIFY(raw[ibanLine].contains(u'\r')); // the fixture still shows what it is made for

        Brunvelt interpreter;
        interpreter.OpenPDF(pdf, false);
        interpreter.READtext();
        QStringList expected = raw;
        if (expected.last().isEmpty())
            expected.removeLast(); // a final LF ends the last line and starts none
        expected.replaceInStrings(QStringLiteral("\r"), QStringLiteral(" "));
        QCOMPARE(interpreter.sRegels, expected);
        const QString& iban = interpreter.sRegels[ibanLine];
        const QString& below = interpreter.sRegels[ibanLine + 1];
        QCOMPARE(iban.indexOf("BIC"), below.indexOf("EUR"));
        QCOMPARE(iban.indexOf("BIC"), raw[ibanLine].indexOf("BIC"));

        interpreter.sCommando = {
            "SEARCH|Factuurnummer:",   "GET|INVNR|RIGHTFROM|:", "NEXT",
            "GET|INVDATE|RIGHTFROM|:", "SEARCH|IBAN:",          "GET|SUPLIBAN|MID|6|40"};
        const QString xml = interpreter.CreateUBL(false);
        const QString value = interpreter.GETdata("SUPLIBAN");
        QVERIFY(value.startsWith("DE34"));
        QVERIFY(!value.contains(u'\r'));
        // The XML's own lines end in CR LF; the account's element holds none.
        const QRegularExpressionMatch account =
            QRegularExpression("<cbc:ID>(DE34[^<]*)</cbc:ID>").match(xml);
        QVERIFY2(account.hasMatch(), qPrintable(xml.left(4000)));
        QVERIFY2(!account.captured(1).contains(u'\r'), qPrintable(account.captured(1)));
        QVERIFY(!xml.contains("&#13;"));
        QCOMPARE(Declaraties::iCOUNTfouten.load(), 0);
    }

    void readTextPassesBytesThrough() {
        const QString file = dataFile("test.txt");
        const QByteArray latin1("Caf\xe9 \xff\x00z\n", 9);
        writeText(file, latin1);
        const QList<QByteArray> lines = pdftext::READtext(file);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0], latin1.chopped(1));
    }

    void unusablePdfGivesNoText_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing file") << "missing";
        QTest::newRow("not a PDF") << "text";
        QTest::newRow("damaged PDF") << "damaged";
        QTest::newRow("needs a user password") << "password";
        QTest::newRow("empty file") << "empty";
    }
    void unusablePdfGivesNoText() {
        QFETCH(QString, kind);
        const QString file = input(kind + ".pdf");
        QFile::remove(file);
        if (kind == "text") {
            writeText(file, "Dit is geen PDF\nTotaal 12.50\n");
        } else if (kind == "damaged") {
            writeText(file, pdffixture::make(kTwoPages).left(400));
        } else if (kind == "password") {
            QVERIFY(pdffixture::runTool(
                "qpdf", {"--encrypt", "geheim", "eigenaar", "256", "--", m_plain, file}));
        } else if (kind == "empty") {
            writeText(file, {});
        }
        // The text of the invoice before must not pass for this one's.
        writeText(dataFile("test.txt"), "Factuurnummer   VORIGE-FACTUUR\n");

        const pdftext::ImportResult result = pdftext::OpenPDF(file, false);
        QCOMPARE(result.status, ImportStatus::Failed);
        QVERIFY(!result.reason.isEmpty());
        QVERIFY(pdftext::READtext(result.textFile).isEmpty());
        QVERIFY(!QFileInfo::exists(dataFile("test.txt")));
        QCOMPARE(result.pdfDataRead, kind != "missing");
        QCOMPARE(Declaraties::iCOUNTfouten.load(), 0);
        QVERIFY(logRows().isEmpty());
    }

    void copyProtectedPdfGivesNoText_data() {
        QTest::addColumn<bool>("interactive");
        QTest::addColumn<bool>("withPdfinfo");
        QTest::newRow("conversion run") << false << true;
        QTest::newRow("mask editor") << true << true;
        // The permission is read in process: pdfinfo is not needed for it.
        QTest::newRow("conversion run, no pdfinfo") << false << false;
        QTest::newRow("mask editor, no pdfinfo") << true << false;
    }
    void copyProtectedPdfGivesNoText() {
        QFETCH(bool, interactive);
        QFETCH(bool, withPdfinfo);
        const QString file = input("Beveiligd 7.pdf");
        QFile::remove(file);
        QVERIFY(pdffixture::runTool(
            "qpdf", {"--encrypt", "", "eigenaar", "256", "--extract=n", "--", m_plain, file}));
        writeText(dataFile("test.txt"), "Factuurnummer   VORIGE-FACTUUR\n");

        std::optional<OnlyPdftotext> narrowed;
        if (!withPdfinfo)
            narrowed.emplace();
        const pdftext::ImportResult result = pdftext::OpenPDF(file, interactive);
        QCOMPARE(result.status, ImportStatus::CopyProtected);
        QCOMPARE(result.reason, QString("Permission Error"));
        QVERIFY(result.pdfDataRead);
        QVERIFY(pdftext::READtext(result.textFile).isEmpty());
        if (interactive) {
            QCOMPARE(Declaraties::iCOUNTfouten.load(), 0);
            QVERIFY(logRows().isEmpty());
        } else {
            QCOMPARE(Declaraties::iCOUNTfouten.load(), 1);
            QCOMPARE(logRows(),
                     QStringList{"ERROR|KOFF01|No textcopy permission PDF  Beveiligd 7.pdf"});
        }
    }

    void copyAllowedWithOwnerPasswordIsRead() {
        // Encrypted, but the text may be copied: the import goes on as usual.
        const QString file = input("owner-only.pdf");
        QFile::remove(file);
        QVERIFY(
            pdffixture::runTool("qpdf", {"--encrypt", "", "eigenaar", "256", "--", m_plain, file}));
        const OnlyPdftotext narrowed;
        const pdftext::ImportResult result = pdftext::OpenPDF(file, false);
        QCOMPARE(result.status, ImportStatus::Ok);
        QVERIFY(decoded(pdftext::READtext(result.textFile)).first().startsWith("Factuurnummer"));
    }

    void plainPdfNeedsOnlyPdftotext() {
        const OnlyPdftotext narrowed;
        const pdftext::ImportResult result = pdftext::OpenPDF(m_plain, false);
        QCOMPARE(result.status, ImportStatus::Ok);
        QCOMPARE(pdftext::READtext(result.textFile).size(), 5);
    }

    void pdfOurReaderCannotReadIsAskedOfPdfinfo_data() {
        QTest::addColumn<bool>("withPdfinfo");
        QTest::newRow("pdfinfo at hand") << true;
        QTest::newRow("no pdfinfo") << false;
    }
    void pdfOurReaderCannotReadIsAskedOfPdfinfo() {
        // Bytes before the header: poppler reads the file, our reader leaves it to poppler.
        QFETCH(bool, withPdfinfo);
        const QString file = input("junk before header.pdf");
        writeText(file, "junk\n" + pdffixture::make(kTwoPages));
        std::optional<OnlyPdftotext> narrowed;
        if (!withPdfinfo)
            narrowed.emplace();
        const pdftext::ImportResult result = pdftext::OpenPDF(file, false);
        if (withPdfinfo) {
            QCOMPARE(result.status, ImportStatus::Ok);
            QCOMPARE(pdftext::READtext(result.textFile).size(), 5);
        } else {
            // No verdict on the permission, so no text rather than text that may be forbidden.
            QCOMPARE(result.status, ImportStatus::Failed);
            QCOMPARE(result.reason, QString("pdfinfo is not installed"));
            QVERIFY(pdftext::READtext(result.textFile).isEmpty());
        }
        QCOMPARE(Declaraties::iCOUNTfouten.load(), 0);
    }

    void metadataCannotFakeThePermission() {
        // pdfinfo prints the title first; one that forges a permission line of its own must not
        // change the verdict.
        QByteArray pdf = pdffixture::make(kTwoPages);
        pdf.replace("/Root 1 0 R",
                    "/Root 1 0 R /Info << /Title (x\\nEncrypted: yes \\(copy:no\\)) >>");
        const QString file = input("title.pdf");
        writeText(file, pdf);
        QCOMPARE(pdftext::OpenPDF(file, false).status, ImportStatus::Ok);
    }

    void workFileThatCannotBeDeletedStopsTheImport_data() {
        QTest::addColumn<QString>("blocked");
        QTest::newRow("input.txt") << "input.txt";
        QTest::newRow("test.txt") << "test.txt";
    }
    void workFileThatCannotBeDeletedStopsTheImport() {
        QFETCH(QString, blocked);
        // A folder in the place of the work file cannot be removed like a file.
        QVERIFY(QDir(workfolder::path()).mkpath(blocked + "/inhoud"));
        const pdftext::ImportResult result = pdftext::OpenPDF(m_plain, false);
        QCOMPARE(result.status, ImportStatus::Failed);
        QVERIFY(pdftext::READtext(result.textFile).isEmpty());
        QVERIFY(!QFileInfo::exists(dataFile("test.pdf")));
    }
};

BRUNVELT_TEST_MAIN(TestPdfTextImport)
#include "test_pdftextimport.moc"
