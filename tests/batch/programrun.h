#pragma once

// The real batch program run as a child process in a home of its own (batchfixture.h), and what
// the tests that run it compare its results with.

#include "batchfixture.h"
#include "variedfolder.h"

#include <QProcess>
#include <QStandardPaths>
#include <functional>

namespace programrun {

using batchfixture::Home;

inline const QString kProgram = QStringLiteral(BRUNVELT_BINARY_DIR "/brunvelt");
inline const QString kPrepare = QStringLiteral(BRUNVELT_BINARY_DIR "/brunvelt-prepare-example");
// What the text import says of a file that is no PDF at all.
inline const QString kNoPdf =
    QStringLiteral("pdfinfo failed with exit code 1: Syntax Error: Couldn't read xref table");

struct Run {
    bool finished = false;
    int exitCode = -1;
    QString out;
    QString err;
};

inline Run run(const QString& program, const QStringList& arguments, const Home& home,
               int timeoutMs = 120000, const std::function<void()>& inChild = {},
               const QProcessEnvironment& environment = {}) {
    QProcess p;
    p.setProcessEnvironment(environment.isEmpty() ? home.environment() : environment);
    p.setWorkingDirectory(home.path());
    if (inChild)
        p.setChildProcessModifier(inChild);
    p.start(program, arguments);
    Run r;
    r.finished = p.waitForFinished(timeoutMs) && p.exitStatus() == QProcess::NormalExit;
    if (!r.finished) {
        p.kill();
        p.waitForFinished(5000);
    }
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// A home with the example mask stored in it, active in this process too.
inline void prepareHome(const Home& home, const QStringList& extraLines = {}) {
    QVERIFY(home.activate());
    QCOMPARE(home.importMask(batchfixture::exampleMaskWith(extraLines)), QString("HOUT01"));
}

// The arguments that make /bin/sh start program with variable set to folder followed by a byte
// that is not UTF-8 and "x": a name no QString can hand over.
inline QStringList withUnreadableName(const QString& variable, const QString& folder,
                                      const QString& program, const QStringList& arguments) {
    return QStringList{"-c",   "v=\"$2$(printf '\\377')x\"; export \"$1=$v\"; shift 2; exec \"$@\"",
                       "sh",   variable,
                       folder, program} +
           arguments;
}

// The error lines a run is expected to have left, in this home's log.
inline QStringList errorRows(const QStringList& infos, const QString& mask = "HOUT01") {
    QStringList rows;
    for (const QString& info : infos)
        rows << "ERROR|" + mask + "|" + info;
    return rows;
}

// A Word document kept with the tests (tests/fixtures/office), copied into folder as name; false
// when LibreOffice, which the program converts it with, is not installed.
inline bool wordDocument(const QString& fixture, const QString& folder, const QString& name,
                         QString* docx) {
    if (QStandardPaths::findExecutable("soffice").isEmpty())
        return false;
    *docx = QDir(folder).filePath(name);
    return QFile::copy(variedfolder::kOffice + fixture, *docx);
}

// The invoice number a UBL document carries: its first cbc:ID.
inline QString invoiceId(const QByteArray& xml) {
    const QString text = QString::fromUtf8(xml);
    const qsizetype start = text.indexOf("<cbc:ID>");
    const qsizetype end = text.indexOf("</cbc:ID>", start);
    return start < 0 || end < 0 ? QString() : text.mid(start + 8, end - start - 8);
}

// The PDF a UBL invoice carries.
inline QByteArray embeddedPdf(const QString& xml) {
    const QString open = QStringLiteral("<cbc:EmbeddedDocumentBinaryObject");
    const qsizetype start = xml.indexOf(u'>', xml.indexOf(open)) + 1;
    const qsizetype end = xml.indexOf(QStringLiteral("</cbc:EmbeddedDocumentBinaryObject>"), start);
    if (start <= 0 || end < 0)
        return {};
    return QByteArray::fromBase64(xml.mid(start, end - start).toLatin1());
}

} // namespace programrun
