#include "doctopdf.h"

#include "Declaraties.h"
#include "descriptor.h"
#include "filefunctions.h"
#include "inputfile.h"
#include "processrunner.h"
#include "textcase.h"
#include "workfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <cerrno>
#include <fcntl.h>

namespace doctopdf {

namespace {

QString replaceFirst(const QString& text, const QString& what, const QString& with) {
    const qsizetype at = textcase::indexOf(text, what);
    if (at < 0)
        return text;
    QString result = text;
    result.replace(at, what.size(), with);
    return result;
}

QString fail(QString* reason, const QString& why) {
    if (reason)
        *reason = why;
    return {};
}

} // namespace

bool isDocument(const QString& path) {
    const QString lower = path.toLower();
    return lower.endsWith(".doc") || lower.endsWith(".docx") || lower.endsWith(".odt");
}

QString targetName(const QString& fileName) {
    QString name = replaceFirst(fileName, ".docx", ".pdf");
    name = replaceFirst(name, ".doc", ".pdf");
    return replaceFirst(name, ".odt", ".pdf");
}

QString convert(const QString& file, std::chrono::milliseconds timeout, QString* reason) {
    if (!Declaraties::bAllowDOCX)
        return file;
    const QFileInfo input(file);
    if (!isDocument(input.absoluteFilePath()))
        return file;
    QString noFolder;
    const QString workFolder = workfolder::path(&noFolder);
    if (workFolder.isEmpty())
        return fail(reason, noFolder);

    const QString work = QDir(workFolder).filePath("singlepdf");
    Functies::DeleteEntireFolder(work, false);
    if (!QDir().mkpath(work))
        return fail(reason, "the work folder cannot be created");
    const QString target = QDir(work).filePath(targetName(input.fileName()));

    const QString soffice = processrunner::findTool("soffice");
    if (soffice.isEmpty())
        return fail(reason, "LibreOffice (soffice) is not installed");

    // LibreOffice gets the document by its own name in its folder held open, which it inherits:
    // the name leads to the file meant whatever the folder's name leads to by then, also where
    // this process reaches the folder only through a descriptor of its own (a folder run's input
    // folder). The name is kept, for LibreOffice tells documents by it and names its PDF after it.
    const sysfile::Descriptor folder(::open(QFile::encodeName(input.absolutePath()).constData(),
                                            O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.fd < 0)
        return fail(reason,
                    "the document's folder cannot be opened: " + inputfile::errorText(errno));
    const QString handedOver = sysfile::pathThrough(folder.fd) + u'/' + input.fileName();

    // A profile of our own: with the user's profile a LibreOffice already running would take the
    // request over and answer before the PDF exists. LibreOffice names its output after the
    // document, so it writes into an empty folder of its own and the PDF is moved from there.
    QTemporaryDir scratch(QDir(workFolder).filePath("office-XXXXXX"));
    if (!scratch.isValid())
        return fail(reason, "no temporary folder");
    const QString profile = scratch.filePath("profile");
    const QString out = scratch.filePath("out");
    if (!QDir().mkpath(out))
        return fail(reason, "no temporary folder");

    const QStringList arguments{"-env:UserInstallation=" +
                                    QUrl::fromLocalFile(profile).toString(QUrl::FullyEncoded),
                                "--headless",
                                "--norestore",
                                "--nolockcheck",
                                "--convert-to",
                                "pdf",
                                "--outdir",
                                out,
                                handedOver};
    const processrunner::Result run = processrunner::run(soffice, arguments, timeout, folder.fd);
    if (run.stopped)
        return fail(reason, "LibreOffice was stopped: the program is ending");
    if (!run.started)
        return fail(reason, "LibreOffice could not be started");
    if (run.timedOut)
        return fail(reason, "LibreOffice did not finish in time");

    // LibreOffice answers 0 even when it cannot load the document: only the PDF counts.
    const QStringList made = QDir(out).entryList({"*.pdf"}, QDir::Files);
    if (made.isEmpty()) {
        const QString detail = QString::fromUtf8(run.standardError).trimmed();
        return fail(reason, "LibreOffice made no PDF" +
                                (detail.isEmpty() ? QString() : ": " + detail.section('\n', -1)));
    }
    QFile::remove(target);
    if (!QFile::rename(QDir(out).filePath(made.first()), target) || !QFileInfo::exists(target))
        return fail(reason, "the PDF cannot be moved into the work folder");
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return target;
}

} // namespace doctopdf

namespace Functies {

QString fDOCtoPDF(const QString& file) {
    return doctopdf::convert(file, doctopdf::kDefaultTimeout);
}

} // namespace Functies
