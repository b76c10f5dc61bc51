#pragma once

// A small file system that keeps no birth times, on a folder, for as long as the object lives:
// ext4 made with 128-byte inodes, as older and small disks are (FAT and some network file systems
// keep none either). Only where this process may make and mount one: root, with mkfs.ext4 and a
// loop device at hand; why() says why not elsewhere.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

class NoBirthTimes {
public:
    // On folder (which must exist and be empty); the file system's image lies beside it.
    explicit NoBirthTimes(const QString& folder) : m_folder(folder), m_image(folder + ".img") {
        if (::geteuid() != 0) {
            m_why = QStringLiteral("only root may mount a file system");
            return;
        }
        QFile image(m_image);
        if (!image.open(QIODevice::WriteOnly) || !image.resize(8 << 20)) {
            m_why = QStringLiteral("no image: ") + image.errorString();
            return;
        }
        image.close();
        if (!run(QStringLiteral("mkfs.ext4"),
                 {"-q", "-F", "-I", "128", "-O", "^has_journal", m_image}) ||
            !run(QStringLiteral("mount"), {"-o", "loop,nosuid,nodev", m_image, m_folder}))
            return;
        m_mounted = true;
        // Made as asked, it keeps none: or it is no such file system.
        const QByteArray probe = QFile::encodeName(m_folder + "/probe");
        const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        struct statx st;
        const bool born =
            fd >= 0 && ::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &st) == 0 &&
            (st.stx_mask & STATX_BTIME);
        if (fd >= 0)
            ::close(fd);
        ::unlink(probe.constData());
        if (born)
            m_why = QStringLiteral("the file system made keeps birth times after all");
    }
    ~NoBirthTimes() {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
        QFile::remove(m_image);
    }
    NoBirthTimes(const NoBirthTimes&) = delete;
    NoBirthTimes& operator=(const NoBirthTimes&) = delete;

    // Whether folder holds such a file system now.
    bool ready() const { return m_mounted && m_why.isEmpty(); }
    const QString& why() const { return m_why; }

private:
    bool run(const QString& program, const QStringList& arguments) {
        QProcess p;
        p.start(program, arguments);
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit ||
            p.exitCode() != 0) {
            m_why = program + QStringLiteral(": ") +
                    (p.error() == QProcess::UnknownError
                         ? QString::fromLocal8Bit(p.readAllStandardError()).trimmed()
                         : p.errorString());
            return false;
        }
        return true;
    }

    QString m_folder;
    QString m_image;
    QString m_why;
    bool m_mounted = false;
};

} // namespace testsupport
