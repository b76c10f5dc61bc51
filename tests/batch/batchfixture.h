#pragma once

// A private home (data and config folders) with a real encrypted settings database holding the
// example mask, shared by the in-process tests of the conversion and the tests that run the
// real program as a child process with that home.

#include "app/batchmode.h"
#include "app/maskexchange.h"
#include "app/maskfile.h"
#include "app/readahead.h"
#include "core/Declaraties.h"
#include "core/database.h"
#include "core/paths.h"
#include "core/settingsdb.h"
#include "core/startup.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace batchfixture {

inline const QString kExamples = QStringLiteral(BRUNVELT_SOURCE_DIR "/examples");
inline const QString kExamplePdf = kExamples + "/factuur-2026-0042.pdf";
inline const QString kExampleText = kExamples + "/factuur-2026-0042.txt";
inline const QString kExampleXml = kExamples + "/2026-0042.xml";
inline const QString kExampleMask = kExamples + "/HOUT01.mask";

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// The example mask's exchange file with extra command lines after its own.
inline QByteArray exampleMaskWith(const QStringList& extraLines) {
    maskfile::DecodeResult d = maskfile::decode(readFile(kExampleMask));
    if (!d.ok())
        return {};
    d.mask.Commando << extraLines;
    return maskfile::encode(d.mask).data;
}

// A home of its own: XDG_DATA_HOME and XDG_CONFIG_HOME for a child process, and the same folders
// for this process once activate() has run start-up on them.
class Home {
public:
    Home() {
        QDir root(m_dir.path());
        root.mkpath("data");
        root.mkpath("config");
    }
    QString path() const { return m_dir.path(); }
    QString dataHome() const { return m_dir.filePath("data"); }
    QString configHome() const { return m_dir.filePath("config"); }
    QString dataFolder() const { return dataHome() + "/Brunvelt"; }
    // The work folders of the programs run on this home, hidden ones too.
    QStringList workFolders() const {
        return QDir(dataFolder()).entryList({"work-*"}, QDir::Dirs | QDir::Hidden);
    }

    // The environment of a child: this home, no key from outside, and no display at all, so a
    // child that tried to open a window would fail.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", dataHome());
        env.insert("XDG_CONFIG_HOME", configHome());
        env.remove("BRUNVELT_DB_KEY");
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.insert("QT_QPA_PLATFORM", "no-such-platform");
        return env;
    }

    // Start-up in this process on this home: data folder, key, main.sqlite, country table.
    bool activate() const {
        paths::setDataFolder(dataFolder());
        paths::setConfigFolder(configHome() + "/Brunvelt");
        paths::setResourcesFolder(QStringLiteral(BRUNVELT_BINARY_DIR "/resources"));
        return startup::run().ok;
    }

    // Stores a mask exchange file's bytes; the new ID, "" on failure. Needs activate().
    QString importMask(const QByteArray& data) const {
        const maskexchange::ImportResult r = maskexchange::importMaskData(data);
        return r.status == maskexchange::Status::Ok ? r.newId : QString();
    }

private:
    QTemporaryDir m_dir;
};

// The log rows of the active home, oldest first, each as "Soort|Masker|Info".
inline QStringList logRows() {
    db::Connection c = settingsdb::openSettingsDatabase();
    if (!c)
        return {QStringLiteral("(no database)")};
    db::Statement st = c.prepare("SELECT Soort, Masker, Info FROM Logboek ORDER BY rowid");
    QStringList rows;
    while (st.next())
        rows << st.text(0) + "|" + st.text(1) + "|" + st.text(2);
    return rows;
}

// The number of log rows of the active home now, -1 when it cannot be read; for a watch on a run
// in another process. A run whose items fail one after another writes its rows with hardly a
// pause between them, and the engine's own wait for a lock (ever longer sleeps) would find the
// next pause only once the run is over: the read is tried again at once instead.
inline qint64 logRowCount() {
    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        db::Connection c = db::Connection::open(Declaraties::DBfolderALG, Declaraties::sALGkey,
                                                db::OpenMode::ReadOnly, 0);
        if (c) {
            db::Statement st = c.prepare("SELECT count(*) FROM Logboek");
            if (st.next())
                return st.integer(0);
            if (!st.locked())
                return -1;
        } else if (!c.lockedOut()) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return -1;
}

inline void clearLog() {
    db::Connection c = settingsdb::openSettingsDatabase();
    QVERIFY(c.exec("DELETE FROM Logboek"));
}

// The names in folder, sorted, hidden ones too.
inline QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// The batch mode's folder form in this process, with the mask HOUT01.
inline batchmode::Outcome runFolderHere(const QString& input, const QString& output) {
    commandline::BatchRequest request;
    request.form = commandline::BatchForm::Folder;
    request.input = input;
    request.maskId = "HOUT01";
    request.target = output;
    return batchmode::run(request);
}

// A folder "in" holding a copy of the example under each of names and an empty folder "out" in
// home; false when they cannot be made.
inline bool exampleFolders(const Home& home, const QStringList& names, QString* in, QString* out) {
    *in = home.path() + "/in";
    *out = home.path() + "/out";
    if (!QDir().mkpath(*in) || !QDir().mkpath(*out))
        return false;
    for (const QString& name : names) {
        if (!QFile::copy(kExamplePdf, *in + "/" + name))
            return false;
    }
    return true;
}

// A folder "in" of six copies of the example (a.pdf to f.pdf) and an empty folder "out" in home.
inline bool sixCopies(const Home& home, QString* in, QString* out) {
    return exampleFolders(home, {"a.pdf", "b.pdf", "c.pdf", "d.pdf", "e.pdf", "f.pdf"}, in, out);
}

// Records the items a folder run has read ahead, for tests that act once it has.
class ReadAheadWatch {
public:
    ReadAheadWatch() {
        ReadAhead::setImportedForTesting([this](const QString& path, bool document, bool output) {
            std::lock_guard lock(m_mutex);
            m_names << QFileInfo(path).fileName();
            if (document)
                m_documents << QFileInfo(path).fileName();
            if (output)
                m_outputs << QFileInfo(path).fileName();
            m_changed.notify_all();
        });
    }
    ~ReadAheadWatch() { ReadAhead::setImportedForTesting({}); }
    ReadAheadWatch(const ReadAheadWatch&) = delete;
    ReadAheadWatch& operator=(const ReadAheadWatch&) = delete;

    // Waits until each of names has been read ahead; false when timeout passed first.
    bool waitFor(const QStringList& names, std::chrono::milliseconds timeout) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] {
            return std::all_of(names.cbegin(), names.cend(),
                               [this](const QString& n) { return m_names.contains(n); });
        });
    }

    // Waits until the output of each of names has been written ahead; false when timeout passed
    // first.
    bool waitForOutputs(const QStringList& names, std::chrono::milliseconds timeout) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] {
            return std::all_of(names.cbegin(), names.cend(),
                               [this](const QString& n) { return m_outputs.contains(n); });
        });
    }

    // The items read ahead so far whose documents were made ahead too.
    QStringList documents() {
        std::lock_guard lock(m_mutex);
        return m_documents;
    }

    // The items read ahead so far whose outputs were written ahead too.
    QStringList outputs() {
        std::lock_guard lock(m_mutex);
        return m_outputs;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    QStringList m_names;
    QStringList m_documents;
    QStringList m_outputs;
};

// Removes the entries of folder whose names sort before name, as an archiving job that moves
// finished invoices out would; the names removed.
inline QStringList removeEntriesBefore(const QString& folder, const QString& name) {
    QStringList removed;
    for (const QString& entry : entries(folder)) {
        if (entry < name && QFile::remove(folder + "/" + entry))
            removed << entry;
    }
    return removed;
}

} // namespace batchfixture
