#include "fileidentity.h"

#include <QFile>

namespace {

std::optional<struct stat> statOf(const QString& path) {
    struct stat st;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return st;
}

} // namespace

std::optional<FileIdentity> identityOf(const QString& path) {
    const std::optional<struct stat> st = statOf(path);
    return st ? std::optional(FileIdentity::of(*st)) : std::nullopt;
}

std::optional<FileVersion> versionOf(const QString& path) {
    const std::optional<struct stat> st = statOf(path);
    return st ? std::optional(FileVersion::of(*st)) : std::nullopt;
}
