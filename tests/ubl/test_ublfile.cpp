// The file form of the UBL writer when the file cannot be written: false comes back, a file
// already at that path keeps its bytes, and no half-written or temporary file is left.

#include "littleroom.h"
#include "testsupport.h"
#include "ubl/UBL.h"
#include "ublfixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QByteArray kOldContent("old content");
const QString kNotBuilt("the document could not be built");

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

bool writeOld(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(kOldContent) == kOldContent.size();
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

UBL invoiceWithPdf(qsizetype pdfSize) {
    UBL u = ublfixture::invoice("nl");
    QByteArray pdf(pdfSize, Qt::Uninitialized);
    for (qsizetype i = 0; i < pdf.size(); ++i)
        pdf[i] = char(i * 131 % 251);
    if (!pdf.isEmpty())
        u.FACTUURpdf = pdf;
    return u;
}

// What the child tells about one write.
enum ChildResult { kFailureSeen = 0, kPassedOffAsDone = 1, kOtherReason = 2, kCannotDropRoot = 3 };

// Runs prepare and then CreateinvoiceFile(path) in a child process, so limits and a changed
// user stay there; answers a ChildResult, or -1 when the child did not end normally. The failure
// counts as seen when it has a reason other than a document that could not be built.
int writeInChild(UBL& u, const QString& path, const std::function<void()>& prepare) {
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        prepare();
        const bool written = u.CreateinvoiceFile(path);
        ::_exit(written                                                 ? kPassedOffAsDone
                : u.lastError().isEmpty() || u.lastError() == kNotBuilt ? kOtherReason
                                                                        : kFailureSeen);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

class TestUBLFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { ublfixture::fillCountryTable(); }

    // A disk that fills while the document is written, wherever in the document that happens:
    // the limit on file size stands in for the full disk. The closing text after the PDF is
    // small enough to wait in a write buffer until the very end.
    void fullDisk_data() {
        QTest::addColumn<qsizetype>("pdfSize");
        QTest::addColumn<QString>("fullAt");
        QTest::newRow("document smaller than a write buffer") << qsizetype(0) << "start";
        QTest::newRow("large PDF, full in the header") << qsizetype(600 * 1024) << "start";
        QTest::newRow("large PDF, full within the PDF") << qsizetype(600 * 1024) << "middle";
        QTest::newRow("large PDF, full in the closing text") << qsizetype(600 * 1024) << "end";
        QTest::newRow("large PDF, full at the last byte") << qsizetype(600 * 1024) << "last";
    }
    void fullDisk() {
        QFETCH(qsizetype, pdfSize);
        QFETCH(QString, fullAt);
        UBL u = invoiceWithPdf(pdfSize);
        const qsizetype size = u.CreateinvoiceUtf8().size();
        const qsizetype limit = fullAt == "start"    ? 100
                                : fullAt == "middle" ? size / 2
                                : fullAt == "end"    ? size - 40
                                                     : size - 1;
        QVERIFY(limit > qsizetype(kOldContent.size()) && limit < size);

        QTemporaryDir dir;
        const QString path = dir.filePath("invoice.xml");
        QVERIFY(writeOld(path));
        const int result = writeInChild(u, path, [limit] {
            ::signal(SIGXFSZ, SIG_IGN);
            const struct rlimit l { rlim_t(limit), rlim_t(limit) };
            ::setrlimit(RLIMIT_FSIZE, &l);
        });
        QCOMPARE(result, int(kFailureSeen));
        QCOMPARE(readAll(path), kOldContent);
        QCOMPARE(entries(dir.path()), QStringList{"invoice.xml"});
    }

    // A folder the user may not write into. Root may write anywhere, so the child runs as an
    // ordinary user when the test runs as root.
    void folderNotWritable() {
        QTemporaryDir dir;
        const QString folder = dir.filePath("readonly");
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + "/invoice.xml";
        QVERIFY(writeOld(path));
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0644), 0);
        UBL u = invoiceWithPdf(300 * 1024);
        const int result = writeInChild(u, path, [] {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(kCannotDropRoot);
        });
        ::chmod(QFile::encodeName(folder).constData(), 0700);
        if (result == kCannotDropRoot)
            QSKIP("running as root and cannot become an ordinary user");
        QCOMPARE(result, int(kFailureSeen));
        QCOMPARE(readAll(path), kOldContent);
        QCOMPARE(entries(folder), QStringList{"invoice.xml"});
    }

    // Memory that runs out while the PDF is encoded for the file: the exception leaves no
    // temporary file behind. The child caps its address space, takes every free block of the
    // heap that a slice of the PDF's Base64 could use and gives back a little for the text
    // around it; the PDF itself is already in memory.
    void outOfMemoryWhileWriting() {
        QTemporaryDir dir;
        const QString path = dir.filePath("invoice.xml");
        QVERIFY(writeOld(path));
        UBL u = invoiceWithPdf(2 * 1024 * 1024);
        const int result = writeInChild(u, path, [] {
            if (!littleroom::leave(4))
                ::_exit(4);
        });
        QCOMPARE(result, int(kFailureSeen));
        QCOMPARE(readAll(path), kOldContent);
        QCOMPARE(entries(dir.path()), QStringList{"invoice.xml"});
    }

    void pathIsAFolder() {
        QTemporaryDir dir;
        const QString path = dir.filePath("invoice.xml");
        QVERIFY(QDir().mkpath(path + "/inside"));
        UBL u = invoiceWithPdf(300 * 1024);
        QVERIFY(!u.CreateinvoiceFile(path));
        QVERIFY2(u.lastError().startsWith(path), qPrintable(u.lastError()));
        QVERIFY(QFileInfo(path).isDir());
        QCOMPARE(entries(path), QStringList{"inside"});
        QCOMPARE(entries(dir.path()), QStringList{"invoice.xml"});
    }

    // After a failure the same object writes the same document once the path is sound, and
    // the reason of the former failure is gone.
    void failureThenSuccess() {
        QTemporaryDir dir;
        UBL u = invoiceWithPdf(1000);
        const QString missing = dir.filePath("no/such/folder/invoice.xml");
        QVERIFY(!u.CreateinvoiceFile(missing));
        QVERIFY2(u.lastError().startsWith(missing), qPrintable(u.lastError()));
        QVERIFY(!QFileInfo::exists(dir.filePath("no")));
        const QString path = dir.filePath("invoice.xml");
        QVERIFY(writeOld(path));
        QVERIFY(u.CreateinvoiceFile(path));
        QCOMPARE(u.lastError(), QString());
        QCOMPARE(readAll(path), u.CreateinvoiceUtf8());
        QCOMPARE(entries(dir.path()), QStringList{"invoice.xml"});
    }
};

BRUNVELT_TEST_MAIN(TestUBLFile)
#include "test_ublfile.moc"
