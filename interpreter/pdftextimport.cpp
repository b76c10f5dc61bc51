#include "pdftextimport.h"

#include "core/Declaraties.h"
#include "core/descriptor.h"
#include "core/inputfile.h"
#include "core/processrunner.h"
#include "core/settingsstore.h"
#include "core/workfolder.h"
#include "pdfsplit/pdfpermission.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

using namespace std::chrono_literals;

namespace pdftext {

namespace {

constexpr auto kInfoTimeout = 30s;
constexpr auto kTextTimeout = 120s;

// Removes path; true when nothing is left there afterwards.
bool removeFile(const QString& path) {
    QFile::remove(path);
    const QFileInfo info(path);
    return !info.exists() && !info.isSymLink();
}

// pdfinfo prints the document's own metadata (title, author, ...) before its "Encrypted:" line,
// and metadata can hold line breaks, so only the last such line is pdfinfo's own.
bool copyForbidden(const QByteArray& pdfinfoOutput) {
    QByteArray encrypted;
    for (const QByteArray& line : pdfinfoOutput.split('\n')) {
        if (line.startsWith("Encrypted:"))
            encrypted = line;
    }
    return encrypted.contains("copy:no");
}

QString describeFailure(const char* tool, const processrunner::Result& run) {
    const QString name = QString::fromLatin1(tool);
    if (run.stopped)
        return name + " was stopped: the program is ending";
    if (!run.started)
        return name + " could not be started" +
               (run.startError != 0 ? ": " + QString::fromLocal8Bit(std::strerror(run.startError))
                                    : QString());
    if (run.timedOut)
        return name + " did not finish in time";
    if (run.crashed)
        return name + " crashed";
    QString message = name + " failed with exit code " + QString::number(run.exitCode);
    // poppler warns first ("May not be a PDF file") and ends with the error that stopped it.
    const QStringList lines =
        QString::fromUtf8(run.standardError).trimmed().split('\n', Qt::SkipEmptyParts);
    QString detail = lines.isEmpty() ? QString() : lines.first().trimmed();
    for (const QString& line : lines) {
        if (line.contains(QStringLiteral("Error")))
            detail = line.trimmed();
    }
    if (!detail.isEmpty())
        message += ": " + detail;
    return message;
}

} // namespace

ImportResult importInto(const QString& file, const QString& folder) {
    ImportResult result;

    // Only a regular file of a sane size is read: a device could be read for ever, a pipe
    // could block the run.
    inputfile::ReadResult pdf = inputfile::readRegular(file);
    if (pdf.ok) {
        result.pdfData = std::move(pdf.data);
        result.pdfDataRead = true;
    }

    if (folder.isEmpty()) {
        result.reason = "no work folder";
        return result;
    }
    const QDir data(folder);
    const QString inputTxt = data.filePath("input.txt");
    const QString testPdf = data.filePath("test.pdf");
    const QString testTxt = data.filePath("test.txt");

    result.textFile = inputTxt;
    if (!removeFile(inputTxt)) {
        result.reason = "input.txt cannot be deleted";
        return result;
    }
    // A text left by an earlier import must never pass for this PDF's text.
    if (!removeFile(testTxt)) {
        result.reason = "an old test.txt cannot be deleted";
        return result;
    }
    if (!result.pdfDataRead) {
        removeFile(testPdf);
        result.reason = "the PDF cannot be read: " + pdf.error;
        result.systemShort = pdf.code == EMFILE || pdf.code == ENFILE || pdf.code == ENOMEM;
        return result;
    }
    // The work copy is private to the user and written from what was read, never by a second
    // look at the file's name. The tools get it by a descriptor they inherit, not by its name:
    // by the time one opens the name it may lead elsewhere (the work folder swapped meanwhile).
    QString notWritten;
    const sysfile::Descriptor copy(
        inputfile::writePrivateKept(testPdf, result.pdfData, &notWritten));
    if (copy.fd < 0) {
        result.workFilesFailed = true;
        result.reason = "the PDF cannot be copied to the work folder: " + notWritten;
        return result;
    }
    const QString copyForTools = sysfile::pathThrough(copy.fd);

    const QString pdftotext = processrunner::findTool("pdftotext");
    if (pdftotext.isEmpty()) {
        result.reason = "pdftotext is not installed";
        return result;
    }

    // pdftotext extracts text whatever the PDF permits, so the permission is checked first, in
    // process when our own reader can; poppler's pdfinfo is asked only about the rest. A PDF
    // whose permission cannot be read even so (damaged, locked by a user password) gives no text.
    pdf::CopyPermission permission = pdf::copyPermission(result.pdfData);
    if (permission == pdf::CopyPermission::Unknown) {
        const QString pdfinfo = processrunner::findTool("pdfinfo");
        if (pdfinfo.isEmpty()) {
            result.reason = "pdfinfo is not installed";
            return result;
        }
        const processrunner::Result info =
            processrunner::run(pdfinfo, {copyForTools}, kInfoTimeout, copy.fd);
        result.textFile = testTxt;
        if (!info.succeeded()) {
            result.reason = describeFailure("pdfinfo", info);
            result.systemShort = info.shortOfRoom();
            return result;
        }
        permission = copyForbidden(info.standardOutput) ? pdf::CopyPermission::Forbidden
                                                        : pdf::CopyPermission::Allowed;
    }
    result.textFile = testTxt;
    if (permission == pdf::CopyPermission::Forbidden) {
        result.status = ImportStatus::CopyProtected;
        result.reason = "Permission Error";
        return result;
    }

    // The text comes through a pipe and is written here: pdftotext says nothing when its own
    // write falls short (a full disk), and a text cut off must never pass for the invoice's.
    const processrunner::Result run = processrunner::run(
        pdftotext, {"-layout", "-enc", "UTF-8", copyForTools, "-"}, kTextTimeout, copy.fd);
    if (!run.succeeded()) {
        result.reason = describeFailure("pdftotext", run);
        result.systemShort = run.shortOfRoom();
        return result;
    }
    if (!inputfile::writePrivate(testTxt, run.standardOutput, &notWritten)) {
        result.workFilesFailed = true;
        result.reason = "the text cannot be written to the work folder: " + notWritten;
        return result;
    }
    result.status = ImportStatus::Ok;
    return result;
}

ImportResult OpenPDF(const QString& file, bool interactive) {
    QString noFolder;
    const QString work = workfolder::path(&noFolder);
    ImportResult result = importInto(file, work);
    if (work.isEmpty())
        result.reason = noFolder;
    if (result.status == ImportStatus::CopyProtected && !interactive)
        countCopyProtected(file);
    return result;
}

void countCopyProtected(const QString& file) {
    ++Declaraties::iCOUNTfouten;
    Functies::ADDlog("ERROR", Declaraties::sCurMASK,
                     "No textcopy permission PDF  " + QFileInfo(file).fileName());
}

QList<QByteArray> READtext(const QString& textFile, bool* opened) {
    QList<QByteArray> lines;
    if (opened)
        *opened = false;
    if (textFile.isEmpty())
        return lines;
    QFile text(textFile);
    if (text.open(QIODevice::ReadOnly)) {
        if (opened)
            *opened = true;
        while (!text.atEnd()) {
            QByteArray line = text.readLine();
            if (line.isEmpty())
                break; // read error: keep the lines so far
            if (line.endsWith('\n'))
                line.chop(1);
            if (line.endsWith('\r'))
                line.chop(1);
            // Some PDFs map a glyph to a carriage return inside a text line. Kept, it would reach
            // a value and its XML, and no mask command could remove it (none can hold a CR); a
            // blank keeps every later column where it was.
            line.replace('\r', ' ');
            lines.append(line);
        }
        text.close();
    }
    QFile::remove(textFile);
    return lines;
}

} // namespace pdftext
