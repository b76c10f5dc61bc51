#pragma once

// A small file system of its own on a folder, for as long as the object lives: a disk that fills
// up or is read-only for real. Only where this process may mount one (root, in a machine or a
// container that allows it); tests fall back to an injected failure elsewhere.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <sys/mount.h>
#include <unistd.h>

namespace testsupport {

class SmallTmpfs {
public:
    // A tmpfs of sizeKiB on folder (which must exist).
    SmallTmpfs(const QString& folder, int sizeKiB) : m_folder(QFile::encodeName(folder)) {
        const QByteArray options = "size=" + QByteArray::number(sizeKiB) + "k,mode=0755";
        m_mounted = ::geteuid() == 0 && ::mount("tmpfs", m_folder.constData(), "tmpfs",
                                                MS_NOSUID | MS_NODEV, options.constData()) == 0;
    }
    ~SmallTmpfs() {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool mounted() const { return m_mounted; }

    // Makes the file system read-only; false when it cannot.
    bool makeReadOnly() {
        return m_mounted && ::mount(nullptr, m_folder.constData(), nullptr,
                                    MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
    }

    // Fills what room is left with the file filler; false when it could not be made.
    static bool fill(const QString& filler) {
        QFile f(filler);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'f');
        while (f.write(block) == block.size()) {
        }
        return true;
    }

private:
    QByteArray m_folder;
    bool m_mounted = false;
};

} // namespace testsupport
