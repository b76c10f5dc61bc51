#include "filefunctions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace Functies {

bool bOpslaanFile(const QString& file, const QByteArray& data) {
    if (file.isEmpty())
        return false;
    QSaveFile out(file);
    // Unbuffered: a write that fails for lack of space must fail here. Buffered, a small file's
    // bytes would only reach the disk at the commit, whose flush error QSaveFile does not see,
    // and a truncated file would replace the old one.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    if (out.write(data) != data.size() || !out.flush() || out.error() != QFileDevice::NoError) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

namespace {

// Removes one item that is not a folder (a link counts as a file: its target is never touched);
// 0 or the platform's error number.
int removeItem(const QByteArray& path) {
    return ::unlink(path.constData()) == 0 ? 0 : errno;
}

} // namespace

int DeleteEntireFolder(const QString& folder, bool continueOnError) {
    if (folder.isEmpty())
        return 0;
    const QByteArray path = QFile::encodeName(folder);
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return 0;
    if (!S_ISDIR(st.st_mode))
        return removeItem(path);

    QStringList files;
    QStringList folders;
    const QFileInfoList items = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& item : items) {
        struct stat itemStat;
        if (::lstat(QFile::encodeName(item.absoluteFilePath()).constData(), &itemStat) != 0)
            continue;
        (S_ISDIR(itemStat.st_mode) ? folders : files) << item.absoluteFilePath();
    }

    int firstError = 0;
    for (const QString& f : files) {
        const int code = removeItem(QFile::encodeName(f));
        if (code != 0) {
            if (!continueOnError)
                return code;
            if (firstError == 0)
                firstError = code;
        }
    }
    for (const QString& sub : folders) {
        const int code = DeleteEntireFolder(sub, continueOnError);
        if (code != 0) {
            if (!continueOnError)
                return code;
            if (firstError == 0)
                firstError = code;
        }
    }
    if (firstError != 0)
        return firstError;
    return ::rmdir(path.constData()) == 0 ? 0 : errno;
}

QString Repeat(const QString& text, qint64 n) {
    if (n < 1 || text.isEmpty())
        return QString();
    if (n == 1)
        return text;
    const qint64 target = n * text.size();
    QString p = text;
    while (p.size() < (target + 1) / 2)
        p += p;
    return p + p.left(target - p.size());
}

} // namespace Functies
