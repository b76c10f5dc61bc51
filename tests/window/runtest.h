#pragma once

// What the tests of runs from the main window share: the example mask stored, a certificate for
// the local SMTP server, the inputs made once (one empty page, twelve pages, three invoices in
// one PDF, an encrypted PDF), a window of its own for every test, and the rows and the end of a
// run. Dialogs are answered through FakeDialogs.

#include "app/Hoofdscherm.h"
#include "app/folderconversion.h"
#include "app/maskexchange.h"
#include "app/pagecut.h"
#include "batch/batchfixture.h"
#include "batch/variedfolder.h"
#include "core/Declaraties.h"
#include "core/busyguard.h"
#include "core/paths.h"
#include "core/startup.h"
#include "core/workfolder.h"
#include "fakedialogs.h"
#include "mail/smtppeerfixture.h"
#include "runwindow.h"
#include "tools/pdffixture.h"

#include <QObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

// The tests' classes derive from this one: its slots start up once and give every test a window.
class RunTest : public QObject {
    Q_OBJECT

protected:
    static inline const QString kOneError =
        QStringLiteral("Er zijn 1 fouten geconstateerd. Raadpleeg logboek voor details!");

    QTemporaryDir m_dir; // inputs and outputs of the tests
    QTemporaryDir m_certDir;
    QString m_cert, m_key;
    FakeDialogs* m_dialogs = nullptr;
    std::unique_ptr<Hoofdscherm> m_window;

    QTemporaryDir m_varied; // the varied invoices, made when a test first needs them
    std::optional<bool> m_variedMade;

    QString path(const QString& name) const { return m_dir.filePath(name); }
    bool variedSource() {
        if (!m_variedMade)
            m_variedMade = variedfolder::make(m_varied.filePath("bron"));
        return *m_variedMade;
    }
    // Work folders of imports read ahead that are still there.
    static QStringList aheadFolders() {
        return QDir(workfolder::path()).entryList({"ahead-*"}, QDir::AllEntries | QDir::Hidden);
    }
    QString workFolder() const { return pagecut::pagesFolder(); }
    QString finish(const QString& counts, bool mail = false) const {
        const QString via =
            mail ? " / from: " + Declaraties::MAILinkoop + " to: administratie@example.com / "
                 : " / from: file to: file / ";
        return "FINISH|HOUT01|" + counts + via + "HOUT01 - Houtwerk Jansen B.V.";
    }
    void waitForRunEnd() {
        QTRY_VERIFY_WITH_TIMEOUT(
            !m_window->backgroundWorkActive() && !m_window->TimerTR()->isActive(), 240000);
        QVERIFY(!m_window->folderRunActive());
        QVERIFY(!busy::isBusy());
    }

    // Holds a folder run between two items until the window asks it to stop.
    static void holdUntilStopped(std::stop_token stop) {
        std::mutex m;
        std::condition_variable_any cv;
        std::unique_lock lock(m);
        cv.wait_for(lock, stop, std::chrono::seconds(240), [] { return false; });
    }

    // Holds the next folder run once it has done items, until the window asks it to stop;
    // reached is set when it is held.
    static void holdAfter(qint64 items, std::atomic<bool>& reached) {
        folderconversion::setBetweenItemsForTesting(
            [items, &reached](qint64 done, std::stop_token stop) {
                if (done != items)
                    return;
                reached = true;
                holdUntilStopped(stop);
            });
    }

    static QString pageText(const QString& pdf) {
        QProcess p;
        p.start("pdftotext", {pdf, "-"});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

private Q_SLOTS:
    void initTestCase() {
        using namespace batchfixture;
        paths::setResourcesFolder(BRUNVELT_BINARY_DIR "/resources");
        QVERIFY(startup::run().ok);
        QCOMPARE(maskexchange::importMask(kExampleMask).newId, QString("HOUT01"));
        QVERIFY(smtppeer::makeCertificate(m_certDir.path(), &m_cert, &m_key));
        QVERIFY(pdffixture::write(path("leeg.pdf"), pdffixture::sheets(1)));
        QVERIFY(pdffixture::write(path("twaalf.pdf"), pdffixture::sheets(12)));
        // Three invoices in one PDF: the example, a page without a number, the example again.
        QVERIFY(pdffixture::runTool("qpdf", {"--empty", "--pages", kExamplePdf, path("leeg.pdf"),
                                             kExamplePdf, "--", path("drie.pdf")}));
        QVERIFY(pdffixture::runTool("qpdf", {"--encrypt", "", "eigenaar", "256", "--", kExamplePdf,
                                             path("versleuteld.pdf")}));
    }

    void init() {
        batchfixture::clearLog();
        m_window = openRunWindow(&m_dialogs, m_cert, std::chrono::seconds(120));
        QVERIFY(!Declaraties::sGetCom.isEmpty());
    }

    void cleanup() {
        m_window.reset();
        folderconversion::setReadAheadWorkersForTesting(-1);
        QVERIFY(!busy::isBusy());
    }
};
