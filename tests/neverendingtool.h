#pragma once

// A stand-in for an external tool (pdftotext, soffice) that never ends, for tests of what the
// program does with its children when it stops or dies: placed first on the PATH of the program
// under test, it notes each start in a file, starts a grandchild that never ends either, and
// waits for ever. Every process of it carries a mark of its own, so that a test can find those
// that are left over anywhere on the system.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <memory>
#include <sys/types.h>
#include <unistd.h>

class NeverEndingTool {
public:
    // The tool name in folder bin (made when missing); its starts are noted in startsFile.
    NeverEndingTool(const QString& bin, const QString& name, const QString& startsFile) {
        make(bin, name, startsFile);
    }
    // The tool name, its starts noted beside it, in a folder of its own that goes with the object.
    explicit NeverEndingTool(const QString& name) : m_own(std::make_unique<QTemporaryDir>()) {
        make(m_own->path(), name, m_own->filePath("starts"));
    }
    bool ok() const { return m_ok; }

    // A copy of environment with the tool's folder first on its PATH.
    QProcessEnvironment firstOnPath(QProcessEnvironment environment) const {
        environment.insert("PATH",
                           QFileInfo(m_path).absolutePath() + ":" + environment.value("PATH"));
        return environment;
    }

    // How often the tool has been started so far.
    int starts() const {
        QFile f(m_starts);
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        return int(f.readAll().count('\n'));
    }

    // The live processes of the tool (the tool and its grandchildren), zombies left out: those
    // are gone, only not yet reaped by whoever inherited them.
    QList<pid_t> alive() const {
        QList<pid_t> found;
        const QStringList pids = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& entry : pids) {
            bool number = false;
            const pid_t pid = pid_t(entry.toInt(&number));
            if (!number || pid == ::getpid())
                continue;
            const QString proc = "/proc/" + entry + "/";
            const QByteArray stat = read(proc + "stat");
            const qsizetype close = stat.lastIndexOf(')');
            if (close < 0 || stat.mid(close + 2, 1) == "Z")
                continue;
            const QList<QByteArray> environment = read(proc + "environ").split('\0');
            if (environment.contains(m_mark) ||
                read(proc + "cmdline").split('\0').contains(QFile::encodeName(m_path)))
                found << pid;
        }
        return found;
    }

    // Waits up to timeoutMs until none of the tool's processes is left; true if so.
    bool noneLeft(int timeoutMs) const {
        return QTest::qWaitFor([this] { return alive().isEmpty(); }, timeoutMs);
    }

    // Waits up to timeoutMs until the tool is running with its grandchild; true if so.
    bool running(int timeoutMs) const {
        return QTest::qWaitFor([this] { return starts() > 0 && alive().size() >= 2; }, timeoutMs);
    }

private:
    void make(const QString& bin, const QString& name, const QString& startsFile) {
        m_starts = startsFile;
        QDir().mkpath(bin);
        m_path = QDir(bin).filePath(name);
        QFile script(m_path);
        m_ok = script.open(QIODevice::WriteOnly) &&
               script.write("#!/bin/sh\n"
                            "echo \"$$\" >> '" +
                            QFile::encodeName(startsFile) +
                            "'\n"
                            "export " +
                            m_mark +
                            "\n"
                            "sh -c 'while :; do sleep 1; done' &\n"
                            "while :; do sleep 1; done\n") > 0;
        script.close();
        m_ok = m_ok && QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner |
                                                         QFile::ExeOwner);
    }

    static QByteArray read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    std::unique_ptr<QTemporaryDir> m_own;
    QByteArray m_mark = "NEVERENDING_MARK=" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    QString m_starts;
    QString m_path;
    bool m_ok = false;
};
