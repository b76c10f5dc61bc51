/*
 * Resolves the data, config and resources folders, each either an override stored by a set
 * function or a default computed again on every call. A mutex guards the three stored overrides,
 * which are only read and written under it. unreadableFolderName checks whether the environment
 * variables behind the default data and config folders hold names that are not valid UTF-8,
 * skipping any folder that has an override. ensurePrivateFolder creates a folder that only its
 * owner may enter.
 */
#include "paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

#ifndef BRUNVELT_INSTALL_DATADIR
#define BRUNVELT_INSTALL_DATADIR "/usr/local/share/brunvelt"
#endif

namespace paths {

namespace {

std::mutex g_mutex;
QString g_data;
QString g_config;
QString g_resources;

QString overrideOr(const QString& value, QString (*fallback)()) {
    {
        // The override is checked under the lock, but the fallback is called after the lock is
        // released, so its environment and file-system lookups never hold the mutex.
        std::lock_guard lock(g_mutex);
        if (!value.isEmpty())
            return value;
    }
    return fallback();
}

QString defaultData() {
    // When Qt finds no writable location the result is "/Brunvelt".
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Brunvelt";
}

QString defaultConfig() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Brunvelt";
}

QString executableFolder() {
    // Without an application object, the folder comes from the resolved /proc/self/exe link and is
    // empty when that cannot be resolved.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Before (or without) an application object, ask the kernel.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

QString defaultResources() {
    const QString folder = executableFolder();
    if (!folder.isEmpty()) {
        const QString beside = folder + "/resources";
        // A "resources" folder beside the executable, as in a build tree, is preferred to the
        // installed data folder.
        if (QFileInfo(beside).isDir())
            return beside;
    }
    return QStringLiteral(BRUNVELT_INSTALL_DATADIR "/resources");
}

// The folder's name as the system's paths take it: variable when set, else HOME beneath it.
UnreadableName checkName(const char* folder, const char* variable) {
    const char* used = variable;
    QByteArray raw = qgetenv(variable);
    // An empty value counts as unset, as for an unset one: an empty XDG_DATA_HOME makes HOME the
    // name checked.
    if (raw.isEmpty()) {
        used = "HOME";
        raw = qgetenv("HOME");
    }
    // Stateless: a name ending in the first byte of a sequence is an error, not a wait.
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString shown = decode(raw);
    // A valid name gives an empty result; otherwise the result names the folder, the variable
    // actually read and the decoded text with replacement characters.
    if (!decode.hasError())
        return {};
    return {QString::fromLatin1(folder), QString::fromLatin1(used), shown};
}

void set(QString& slot, const QString& folder) {
    std::lock_guard lock(g_mutex);
    slot = folder;
}

} // namespace

QString dataFolder() {
    return overrideOr(g_data, defaultData);
}

QString configFolder() {
    return overrideOr(g_config, defaultConfig);
}

UnreadableName unreadableFolderName() {
    bool dataSet;
    bool configSet;
    {
        std::lock_guard lock(g_mutex);
        dataSet = !g_data.isEmpty();
        configSet = !g_config.isEmpty();
    }
    // Only folders without an override are checked, and the data folder is reported before the
    // config folder.
    if (!dataSet) {
        if (UnreadableName bad = checkName("data", "XDG_DATA_HOME"); bad.found())
            return bad;
    }
    if (!configSet)
        return checkName("config", "XDG_CONFIG_HOME");
    return {};
}

QString resourcesFolder() {
    return overrideOr(g_resources, defaultResources);
}

QString chooserStartFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

bool ensurePrivateFolder(const QString& folder, QString* error) {
    if (folder.isEmpty()) {
        if (error)
            *error = QStringLiteral("no folder given");
        return false;
    }
    const QFileInfo info(folder);
    // An existing folder is accepted as it is, and its permissions are not changed.
    if (info.isDir())
        return true;
    const QString parent = info.absolutePath();
    // The parents are made by mkpath with its default permissions; only the last component gets
    // 0700.
    if (!QDir().mkpath(parent)) {
        if (error)
            *error = QStringLiteral("cannot create folder ") + parent;
        return false;
    }
    // EEXIST is tolerated when something appeared under the name meanwhile, and the check after it
    // refuses a file of that name.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (!QFileInfo(folder).isDir()) {
        if (error)
            *error = folder + QStringLiteral(" exists and is not a folder");
        return false;
    }
    return true;
}

void setDataFolder(const QString& folder) {
    set(g_data, folder);
}

void setConfigFolder(const QString& folder) {
    set(g_config, folder);
}

void setResourcesFolder(const QString& folder) {
    set(g_resources, folder);
}

} // namespace paths
