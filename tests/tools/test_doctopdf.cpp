// Word and OpenDocument input through the real LibreOffice. LibreOffice takes seconds per run,
// so the documents are kept made and the conversions are few.

#include "core/Declaraties.h"
#include "core/doctopdf.h"
#include "core/workfolder.h"
#include "pdffixture.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

using namespace std::chrono_literals;

namespace {

// Fixture folder under the source tree; the Word and OpenDocument inputs are copied from here
// rather than made during the run.
const QString kOffice = QStringLiteral(BRUNVELT_SOURCE_DIR "/tests/fixtures/office/");

// Runs pdftotext in layout mode, writing to standard output ("-"); a run that does not finish
// within 60 seconds gives an empty string, so any contains() check on it fails rather than hangs.
QString pdfText(const QString& pdf) {
    QProcess process;
    process.start("pdftotext", {"-layout", pdf, "-"});
    if (!process.waitForFinished(60000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

class TestDocToPdf : public QObject {
    Q_OBJECT

    QTemporaryDir m_data;
    QTemporaryDir m_inputs;
    QString m_folder; // input folder, with a blank in its name
    QString m_odt;
    QString m_docx;

    // The folder that conversions write into: "singlepdf" under the work folder, which lies inside
    // Declaraties::fappDATA.
    QString workFolder() const { return QDir(workfolder::path()).filePath("singlepdf"); }
    // Only files are listed, so subfolders never show up in the comparisons below.
    QStringList workFiles() const { return QDir(workFolder()).entryList(QDir::Files); }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_data.isValid() && m_inputs.isValid());
        // fappDATA is set before any work folder is asked for, so every work file lands inside the
        // temporary data folder.
        Declaraties::fappDATA = m_data.path();
        // The blank in the folder name puts every conversion's input on a path that contains a
        // space.
        m_folder = QDir(m_inputs.path()).filePath("mijn documenten");
        QVERIFY(QDir().mkpath(m_folder));
        // Made by LibreOffice from a short invoice text (tests/fixtures/office/make_office.sh).
        m_odt = QDir(m_folder).filePath("factuur.odt");
        m_docx = QDir(m_folder).filePath("factuur.docx");
        // QFile::copy does not overwrite, and m_folder was just created, so both copies start from
        // the fixtures.
        QVERIFY(QFile::copy(kOffice + "factuur.odt", m_odt));
        QVERIFY(QFile::copy(kOffice + "factuur.docx", m_docx));
    }

    void init() {
        // Single tests turn bAllowDOCX off; init puts it and fappDATA back, so every test starts
        // alike.
        Declaraties::bAllowDOCX = true;
        Declaraties::fappDATA = m_data.path();
    }

    void targetName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("target");
        // Any of .docx, .doc or .odt, in any case, keeps its base name and gets a lower-case
        // ".pdf", e.g. "Factuur 12.DOCX" becomes "Factuur 12.pdf".
        QTest::newRow("docx in capitals") << "Factuur 12.DOCX"
                                          << "Factuur 12.pdf";
        QTest::newRow("doc") << "brief.doc"
                             << "brief.pdf";
        QTest::newRow("odt in capitals") << "REPORT.ODT"
                                         << "REPORT.pdf";
        QTest::newRow("mixed case") << "a.DocX"
                                    << "a.pdf";
    }
    void targetName() {
        QFETCH(QString, name);
        QFETCH(QString, target);
        QCOMPARE(doctopdf::targetName(name), target);
        // Every name in these rows must also count as a document.
        QVERIFY(doctopdf::isDocument(name));
    }

    void otherFilesComeBackUnchanged_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("allowed");
        // Names that fDOCtoPDF must hand back as given: other extensions, a bare "docx" without a
        // dot, and a .docx while bAllowDOCX is false.
        QTest::newRow("pdf") << "/x/factuur.pdf" << true;
        QTest::newRow("dot") << "/x/sjabloon.dot" << true;
        QTest::newRow("rtf") << "/x/brief.rtf" << true;
        QTest::newRow("no extension") << "/x/docx" << true;
        QTest::newRow("docx while not allowed") << "/x/factuur.docx" << false;
    }
    void otherFilesComeBackUnchanged() {
        QFETCH(QString, file);
        QFETCH(bool, allowed);
        Declaraties::bAllowDOCX = allowed;
        QVERIFY(QDir().mkpath(workFolder()));
        // A marker file in the work folder; finding it alone and unchanged afterwards shows that
        // the pass-through touched nothing there.
        QVERIFY(pdffixture::write(QDir(workFolder()).filePath("Pagina0001.pdf"), "%PDF"));
        // The paths under /x do not exist; the result is compared with the input string itself.
        QCOMPARE(Functies::fDOCtoPDF(file), file);
        QCOMPARE(workFiles(), QStringList{"Pagina0001.pdf"});
    }

    void convertsOpenDocumentAndWord() {
        if (m_odt.isEmpty())
            QSKIP("LibreOffice (soffice) is not installed");
        // The copies have capitals and a blank in their names, so the targets checked below follow
        // the same rules as targetName.
        const QString odt = QDir(m_folder).filePath("REPORT.ODT");
        const QString docx = QDir(m_folder).filePath("Factuur 12.DOCX");
        QVERIFY(QFile::copy(m_odt, odt));
        QVERIFY(QFile::copy(m_docx, docx));

        QString reason;
        // A generous limit, since LibreOffice needs seconds per run; reason is printed if the text
        // check fails.
        const QString first = doctopdf::convert(odt, 180s, &reason);
        QCOMPARE(first, QDir(workFolder()).filePath("REPORT.pdf"));
        QVERIFY2(pdfText(first).contains("Factuurnummer D-2026-7"), qPrintable(reason));

        const QString second = doctopdf::convert(docx, 180s, &reason);
        QCOMPARE(second, QDir(workFolder()).filePath("Factuur 12.pdf"));
        QVERIFY(pdfText(second).contains("Totaal 99.95"));
        // Each conversion empties the work folder first.
        QCOMPARE(workFiles(), QStringList{"Factuur 12.pdf"});
        // The inputs are still there: conversion only reads them.
        QVERIFY(QFileInfo::exists(odt) && QFileInfo::exists(docx));
    }

    void failedConversionAnswersEmpty_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("corrupt docx") << "corrupt";
        QTest::newRow("missing document") << "missing";
        QTest::newRow("time-out") << "timeout";
    }
    void failedConversionAnswersEmpty() {
        QFETCH(QString, kind);
        if (m_docx.isEmpty())
            QSKIP("LibreOffice (soffice) is not installed");
        // Each kind gets its own name, and remove() clears a file left by an earlier run; for
        // "missing" nothing is written, so the file stays absent.
        const QString file = QDir(m_folder).filePath(kind + ".docx");
        QFile::remove(file);
        QFile docx(m_docx);
        QVERIFY(docx.open(QIODevice::ReadOnly));
        if (kind == "corrupt") // a Word file cut short: its zip directory is gone
            QVERIFY(pdffixture::write(file, docx.read(docx.size() / 2)));
        else if (kind == "timeout") // LibreOffice does not even start up this fast
            QVERIFY(pdffixture::write(file, docx.readAll()));
        QVERIFY(QDir().mkpath(workFolder()));
        // A leftover from an earlier conversion: even a failed conversion must leave the work
        // folder empty.
        QVERIFY(pdffixture::write(QDir(workFolder()).filePath("oud.pdf"), "%PDF"));

        QString reason;
        // 500 ms for the time-out row, 180 s for the others; every kind must give an empty path.
        QCOMPARE(doctopdf::convert(file, kind == "timeout" ? 500ms : 180s, &reason), QString());
        if (kind == "timeout")
            QVERIFY2(reason.contains("in time"), qPrintable(reason));
        // Every failure gives a reason, not only the time-out.
        QVERIFY(!reason.isEmpty());
        QVERIFY2(workFiles().isEmpty(), qPrintable(workFiles().join(", ")));
    }

    void missingLibreOfficeAnswersEmpty() {
        // PATH is saved and pointed at an empty folder so soffice cannot be found; it is restored
        // before any check, so a failing QCOMPARE cannot leave later tests without a PATH.
        const QByteArray path = qgetenv("PATH");
        QTemporaryDir empty;
        qputenv("PATH", empty.path().toLocal8Bit());
        QString reason;
        // The input path does not exist; the test only requires an empty result and a reason that
        // names soffice.
        const QString result = doctopdf::convert("/x/factuur.odt", 180s, &reason);
        qputenv("PATH", path);
        QCOMPARE(result, QString());
        QVERIFY(reason.contains("soffice"));
    }
};

BRUNVELT_TEST_MAIN(TestDocToPdf)
#include "test_doctopdf.moc"
