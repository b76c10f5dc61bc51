#pragma once

// A folder of varied invoices for the folder runs: different invoice numbers, one without a date,
// a copy-protected one, a file that is no PDF, two invoices with the same number (the later one
// must win), a sub-folder, a pipe and a few copies of the example, so that the text of several
// items is read ahead while one converts. Made with qpdf from PDFs LibreOffice made; its rows
// and outputs are the same however the run reads the items. And six invoices for a run whose
// outputs go into the invoices' own folder.

#include "batchfixture.h"

#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <sys/stat.h>
#include <utility>

namespace variedfolder {

// Where the Word, OpenDocument and LibreOffice-made files of the tests are kept
// (tests/fixtures/office/make_office.sh makes them again).
inline const QString kOffice = QStringLiteral(BRUNVELT_SOURCE_DIR "/tests/fixtures/office/");

// Fills folder; false when qpdf is not at hand.
inline bool make(const QString& folder) {
    const QString qpdf = QStandardPaths::findExecutable("qpdf");
    if (qpdf.isEmpty() || !QDir().mkpath(folder + "/g map"))
        return false;
    // LibreOffice's PDFs of the example's text with other numbers, one without a date, one from
    // another supplier with a number already used.
    for (const char* name : {"a 0101", "b 0102", "c zonder datum", "f 0101 tweede", "h 0103"}) {
        const QString pdf = QString::fromUtf8(name) + ".pdf";
        if (!QFile::copy(kOffice + "varied/" + pdf, folder + "/" + pdf))
            return false;
    }
    QProcess p;
    p.start(qpdf, {"--encrypt", "", "eigenaar", "256", "--extract=n", "--",
                   batchfixture::kExamplePdf, folder + "/d beveiligd.pdf"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return false;
    if (!batchfixture::writeFile(folder + "/e notities.txt", "geen factuur\n"))
        return false;
    for (int i = 1; i <= 6; ++i) {
        if (!QFile::copy(batchfixture::kExamplePdf, folder + QString("/i%1 0042.pdf").arg(i)))
            return false;
    }
    return ::mkfifo(QFile::encodeName(folder + "/o pijp").constData(), 0600) == 0;
}

// Copies a folder made by make() (its pipe made anew).
inline bool copy(const QString& from, const QString& to) {
    if (!QDir().mkpath(to + "/g map"))
        return false;
    for (const QString& name : QDir(from).entryList(QDir::Files)) {
        if (!QFile::copy(from + "/" + name, to + "/" + name))
            return false;
    }
    return ::mkfifo(QFile::encodeName(to + "/o pijp").constData(), 0600) == 0;
}

// The rows a run over the folder leaves, in order, without its closing row.
inline QStringList rows(const QString& mask = "HOUT01") {
    QStringList r;
    for (const char* info :
         {"No invoicedate / file 3 / c zonder datum.pdf",
          "No textcopy permission PDF  d beveiligd.pdf",
          "No invoicenumber / file 4 / d beveiligd.pdf",
          "No text from PDF / file 5 / e notities.txt: pdfinfo failed with exit code 1: Syntax "
          "Error: Couldn't read xref table",
          "No text from PDF / file 7 / g map: the PDF cannot be read: a folder",
          "Not a regular file / file 15 / o pijp: a FIFO"})
        r << "ERROR|" + mask + "|" + info;
    return r;
}

// Every file of folder with its bytes.
inline QMap<QString, QByteArray> contents(const QString& folder) {
    QMap<QString, QByteArray> files;
    for (const QString& name : batchfixture::entries(folder))
        files.insert(name, batchfixture::readFile(folder + "/" + name));
    return files;
}

// Six invoices named to sort before every output ("1a.pdf" ... "1f.pdf"), with the numbers
// 2026-0042, -0043, -0101, -0102, -0103 and 0101 once more: five outputs, whose names
// ("2026-....xml") sort after every invoice, so a run into the invoices' own folder meets each of
// them later.
inline const QStringList kSixInvoices{"1a.pdf", "1b.pdf", "1c.pdf", "1d.pdf", "1e.pdf", "1f.pdf"};
inline const QStringList kFiveOutputs{"2026-0042.xml", "2026-0043.xml", "2026-0101.xml",
                                      "2026-0102.xml", "2026-0103.xml"};

// Puts the six invoices into folder (made when missing); false when they cannot be.
inline bool sixInvoices(const QString& folder) {
    const QStringList sources{batchfixture::kExamplePdf,     kOffice + "factuur-2026-0043.pdf",
                              kOffice + "varied/a 0101.pdf", kOffice + "varied/b 0102.pdf",
                              kOffice + "varied/h 0103.pdf", kOffice + "varied/f 0101 tweede.pdf"};
    if (!QDir().mkpath(folder))
        return false;
    for (qsizetype i = 0; i < sources.size(); ++i) {
        if (!QFile::copy(sources[i], folder + "/" + kSixInvoices[i]))
            return false;
    }
    return true;
}

} // namespace variedfolder
