#pragma once

// Small PDFs written by the tests themselves: one Helvetica text per placed string, one page per
// list entry, with a correct cross-reference table. Enough for pdftotext and pdfinfo. They can be
// made large with a stream that no page uses.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace pdffixture {

struct Text {
    int x; // points from the left
    int y; // points from the bottom (A4 is 842 high)
    QByteArray text;
};
using Page = QList<Text>;

inline QByteArray escaped(QByteArray text) {
    text.replace('\\', "\\\\").replace('(', "\\(").replace(')', "\\)");
    return text;
}

// padding: the size of a stream no page uses, for PDFs as large as those with attachments.
inline QByteArray make(const QList<Page>& pages, qsizetype padding = 0) {
    QList<QByteArray> objects;
    objects << "<< /Type /Catalog /Pages 2 0 R >>";
    objects << QByteArray(); // the page tree, once the page numbers are known
    objects << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    QByteArray kids;
    for (const Page& page : pages) {
        const int pageObject = int(objects.size()) + 1;
        QByteArray content;
        for (const Text& t : page)
            content += "BT /F1 11 Tf " + QByteArray::number(t.x) + ' ' + QByteArray::number(t.y) +
                       " Td (" + escaped(t.text) + ") Tj ET\n";
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << "
                   "/F1 3 0 R >> >> /Contents " +
                       QByteArray::number(pageObject + 1) + " 0 R >>";
        objects << "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
                       "endstream";
        kids += QByteArray::number(pageObject) + " 0 R ";
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids.trimmed() + "] /Count " +
                 QByteArray::number(pages.size()) + " >>";
    if (padding > 0)
        objects << "<< /Length " + QByteArray::number(padding) + " >>\nstream\n" +
                       QByteArray(padding, 'p') + "\nendstream";

    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// A PDF of count pages that hold only "Blad <n>": no invoice number on any of them.
inline QByteArray sheets(int count) {
    QList<Page> pages;
    for (int i = 1; i <= count; ++i)
        pages << Page{{72, 760, "Blad " + QByteArray::number(i)}};
    return make(pages);
}

inline bool write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// Runs a tool for a test's set-up; true when it ended with exit code 0 within the time-out.
inline bool runTool(const QString& program, const QStringList& arguments, int timeoutMs = 60000) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace pdffixture
