#include "outputahead.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

OutputAhead::OutputAhead(const OutputFolder& folder, const QString& fileName,
                         const QByteArray& data)
    : m_folder(folder), m_name(QFile::encodeName(fileName)), m_data(data) {
    if (m_folder.fd() < 0) {
        m_error = m_folder.openError();
        return;
    }
    // What the save will find under the name, as far as it can be told now; the save looks
    // again at the item's turn and gives the file the permissions that count then.
    newfile::Replaced replaced;
    struct stat st;
    if (::fstatat(m_folder.fd(), m_name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        // A save refuses anything else; it is not written for.
        if (!S_ISREG(st.st_mode)) {
            m_error = EEXIST;
            return;
        }
        replaced = {true, mode_t(st.st_mode & 0777)};
    } else if (errno != ENOENT) {
        m_error = errno;
        return;
    }
    m_error = m_file.write(m_folder.fd(), m_data, replaced);
}

newfile::Unnamed* OutputAhead::takeFor(const OutputFolder& folder, const QByteArray& fileName,
                                       const QByteArray& data) {
    if (m_file.isOpen() && m_folder.sameHandle(folder) && m_name == fileName && m_data == data)
        return &m_file;
    m_file.close();
    return nullptr;
}
