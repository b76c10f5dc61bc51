// The copy permission read in process, against the verdict of poppler's pdfinfo on the same
// files: every encryption scheme qpdf writes, with and without the copy bit and passwords.

#include "pdffixture.h"
#include "pdfsplit/pdfpermission.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

using pdf::CopyPermission;

namespace {

// One page with two strings, the content behind the plain file and behind every encrypted copy.
const QList<pdffixture::Page> kPage{{{72, 760, "Factuurnummer"}, {300, 760, "F2026-001"}}};

// An unreadable file gives an empty array, which copyPermission then gets as its input.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// pdfinfo's verdict: Unknown when it cannot open the file at all.
CopyPermission popplerVerdict(const QString& file) {
    QProcess p;
    p.start("pdfinfo", {file});
    // A pdfinfo that fails, crashes or runs out of time counts as Unknown, the same answer
    // copyPermission gives for files it leaves to the library.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return CopyPermission::Unknown;
    // Only lines that start with "Encrypted:" are kept, the last one winning, so "copy:no"
    // elsewhere in pdfinfo's output cannot change the verdict.
    QByteArray encrypted;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
        if (line.startsWith("Encrypted:"))
            encrypted = line;
    // An unencrypted file has no "copy:no" on that line and counts as Allowed.
    return encrypted.contains("copy:no") ? CopyPermission::Forbidden : CopyPermission::Allowed;
}

} // namespace

class TestPdfPermission : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The unencrypted PDF from which every encrypted copy is made.
    QString m_plain;

    QString path(const QString& name) const { return QDir(m_dir.path()).filePath(name); }

private Q_SLOTS:
    void initTestCase() {
        // Every row needs both tools, so without them the whole case is skipped.
        if (QStandardPaths::findExecutable("pdfinfo").isEmpty() ||
            QStandardPaths::findExecutable("qpdf").isEmpty())
            QSKIP("poppler-utils and qpdf are needed");
        QVERIFY(m_dir.isValid());
        m_plain = path("plain.pdf");
        QVERIFY(pdffixture::write(m_plain, pdffixture::make(kPage)));
    }

    void agreesWithPoppler_data() {
        // Each list holds the user password, owner password and key length, then encryption
        // options; whatever follows "--" is passed to qpdf after the encryption options have
        // ended.
        QTest::addColumn<QStringList>("encryption"); // qpdf's --encrypt arguments
        QTest::addColumn<CopyPermission>("expected");
        const auto allowed = CopyPermission::Allowed;
        const auto forbidden = CopyPermission::Forbidden;
        const auto unknown = CopyPermission::Unknown;
        // An empty list means the plain file is checked as it is.
        QTest::newRow("not encrypted") << QStringList() << allowed;
        // Rows without "--extract=n" keep the copy bit set; the RC4 rows need
        // "--allow-weak-crypto" after the "--".
        QTest::newRow("40-bit RC4, copy allowed")
            << QStringList{"", "eigenaar", "40", "--", "--allow-weak-crypto"} << allowed;
        QTest::newRow("40-bit RC4, no copy")
            << QStringList{"", "eigenaar", "40", "--extract=n", "--", "--allow-weak-crypto"}
            << forbidden;
        QTest::newRow("128-bit RC4, no copy")
            << QStringList{"",   "eigenaar",           "128", "--use-aes=n", "--extract=n",
                           "--", "--allow-weak-crypto"}
            << forbidden;
        QTest::newRow("128-bit AES, copy allowed")
            << QStringList{"", "eigenaar", "128", "--use-aes=y"} << allowed;
        QTest::newRow("128-bit AES, no copy")
            << QStringList{"", "eigenaar", "128", "--use-aes=y", "--extract=n"} << forbidden;
        QTest::newRow("128-bit AES, clear metadata, no copy")
            << QStringList{"",           "eigenaar", "128", "--use-aes=y", "--cleartext-metadata",
                           "--extract=n"}
            << forbidden;
        QTest::newRow("256-bit AES, copy allowed") << QStringList{"", "eigenaar", "256"} << allowed;
        QTest::newRow("256-bit AES, no copy")
            << QStringList{"", "eigenaar", "256", "--extract=n"} << forbidden;
        QTest::newRow("256-bit AES, no owner password, no copy")
            << QStringList{"", "", "256", "--extract=n"} << forbidden;
        QTest::newRow("256-bit AES revision 5, no copy")
            << QStringList{"", "eigenaar", "256", "--force-R5", "--extract=n"} << forbidden;
        QTest::newRow("256-bit AES, object streams, no copy")
            << QStringList{"", "eigenaar", "256", "--extract=n", "--", "--object-streams=generate"}
            << forbidden;
        // A document that needs a password is left to the library, which refuses it.
        QTest::newRow("user password, 128-bit RC4")
            << QStringList{"geheim", "eigenaar",           "128", "--use-aes=n", "--extract=n",
                           "--",     "--allow-weak-crypto"}
            << unknown;
        QTest::newRow("user password, 256-bit AES")
            << QStringList{"geheim", "eigenaar", "256", "--extract=n"} << unknown;
    }
    void agreesWithPoppler() {
        QFETCH(QStringList, encryption);
        QFETCH(CopyPermission, expected);
        QString file = m_plain;
        if (!encryption.isEmpty()) {
            // The file is named after the data tag, so each row has its own encrypted copy.
            file = path(QString::fromLatin1(QTest::currentDataTag()) + ".pdf");
            QFile::remove(file);
            QStringList args{"--encrypt"};
            // Without "--", indexOf gives -1 and mid(0, -1) takes the whole list: {"", "eigenaar",
            // "256"} becomes --encrypt "" eigenaar 256 -- plain.pdf file.
            const qsizetype extra = encryption.indexOf("--");
            args += encryption.mid(0, extra);
            args += "--";
            if (extra >= 0)
                args += encryption.mid(extra + 1);
            args += {m_plain, file};
            QVERIFY(pdffixture::runTool("qpdf", args));
        }
        // Both readers must reach the expected verdict, so the in-process reader agrees with
        // poppler row by row.
        QCOMPARE(pdf::copyPermission(readAll(file)), expected);
        QCOMPARE(popplerVerdict(file), expected);
    }

    void unreadableFilesAreLeftToTheLibrary_data() {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray plain = pdffixture::make(kPage);
        // Files that copyPermission must answer with Unknown instead of a guess.
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not a PDF") << QByteArray("Dit is geen PDF\n");
        QTest::newRow("cut off") << plain.left(plain.size() / 2);
        // The replacement has the same length, so no offset moves, but startxref can no longer be
        // found.
        QTest::newRow("no startxref") << QByteArray(plain).replace("startxref", "startxxxx");
        QByteArray junk = plain;
        // Five bytes before "%PDF" shift every offset that the cross-reference table lists.
        junk.prepend("junk\n");
        QTest::newRow("bytes before the header") << junk;
        // An /Encrypt that the newest trailer does not hold: some readers take it anyway.
        QByteArray hidden = plain;
        // The one-page fixture holds five objects, so "9 0 R" points at nothing.
        hidden.replace("/Type /Catalog", "/Type /Catalog /Encrypt 9 0 R");
        QTest::newRow("/Encrypt outside the trailer") << hidden;
        QByteArray weird = plain;
        // A /Filter other than /Standard, with a /P that claims permissions.
        weird.replace("/Root 1 0 R", "/Root 1 0 R /Encrypt << /Filter /Vendor /P -4 >>");
        QTest::newRow("another security handler") << weird;
    }
    void unreadableFilesAreLeftToTheLibrary() {
        QFETCH(QByteArray, bytes);
        QCOMPARE(pdf::copyPermission(bytes), CopyPermission::Unknown);
    }

    void damagedEncryptedFilesNeverCrash() {
        // Cut and scrambled copies of encrypted files: any verdict, but a clean one.
        QStringList sources;
        for (const QStringList& encryption :
             {QStringList{"", "eigenaar", "128", "--use-aes=y", "--extract=n"},
              QStringList{"", "eigenaar", "256", "--extract=n"}}) {
            // Named scrambled-0 and scrambled-1 after the number of sources made so far.
            const QString file = path(QString("scrambled-%1.pdf").arg(sources.size()));
            QFile::remove(file);
            QVERIFY(pdffixture::runTool("qpdf", QStringList{"--encrypt"} + encryption +
                                                    QStringList{"--", m_plain, file}));
            sources << file;
        }
        // A fixed seed gives the same scrambles on every run, so a crash comes back; the shift
        // drops the low bits of the linear congruential step.
        quint32 seed = 12345;
        auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return seed >> 8;
        };
        for (const QString& source : sources) {
            const QByteArray bytes = readAll(source);
            // Every prefix in steps of 97 bytes, starting with the empty one.
            for (qsizetype cut = 0; cut < bytes.size(); cut += 97)
                pdf::copyPermission(bytes.left(cut));
            // Scrambles aimed at the encryption dictionary and the trailer, where it counts.
            const qsizetype from = bytes.indexOf("/Filter /Standard") - 200;
            for (int round = 0; round < 300; ++round) {
                QByteArray copy = bytes;
                for (int n = 0; n < 4; ++n) {
                    // Odd rounds hit a 400-byte window starting at from, even rounds any byte;
                    // each copy gets four changes.
                    const qsizetype at =
                        round % 2 ? qMax<qsizetype>(0, from) + next() % 400 : next() % copy.size();
                    // The window can run past the end of the file, and such positions are skipped.
                    if (at < copy.size())
                        copy[at] = char("()<>[]/\\0 9-x"[next() % 14]);
                }
                const CopyPermission verdict = pdf::copyPermission(copy);
                // Any of the three verdicts passes; what matters is that the call returns.
                QVERIFY(verdict == CopyPermission::Allowed ||
                        verdict == CopyPermission::Forbidden || verdict == CopyPermission::Unknown);
            }
        }
    }

    void permissionUnsignedAndIdAsLiteralString() {
        // Some writers give /P as an unsigned number and the /ID as a literal string with
        // escapes. The table offsets are kept: the dictionary sheds as many blanks as the number
        // grows, and the trailer comes after the table.
        const QString file = path("unsigned.pdf");
        QFile::remove(file);
        // Object streams are off, so the encryption dictionary stays readable text that the
        // regular expression can find and edit.
        QVERIFY(pdffixture::runTool("qpdf", {"--encrypt", "", "eigenaar", "128", "--use-aes=y",
                                             "--extract=n", "--", "--object-streams=disable",
                                             m_plain, file}));
        QByteArray bytes = readAll(file);
        QCOMPARE(pdf::copyPermission(bytes), CopyPermission::Forbidden);

        const QRegularExpressionMatch m =
            QRegularExpression("/P (-\\d+)").match(QString::fromLatin1(bytes));
        QVERIFY(m.hasMatch());
        const QByteArray signedP = m.captured(0).toLatin1();
        // e.g. "/P -4" becomes "/P 4294967292", eight bytes longer.
        const QByteArray unsignedP =
            "/P " + QByteArray::number(quint32(m.captured(1).toLongLong()));
        const qsizetype at = bytes.indexOf(signedP);
        bytes.replace(at, signedP.size(), unsignedP);
        // tail is the text between the new /P and the end of the dictionary after /V.
        const qsizetype close = bytes.indexOf(">>", bytes.indexOf("/V ", at));
        QByteArray tail = bytes.mid(at + unsignedP.size(), close - at - unsignedP.size());
        const qsizetype oldSize = tail.size();
        // A blank before a name is not needed: "4/StmF" reads as "4 /StmF".
        for (qsizetype n = unsignedP.size() - signedP.size(); n > 0; --n) {
            const qsizetype blank = tail.lastIndexOf(" /");
            QVERIFY(blank >= 0);
            tail.remove(blank, 1);
        }
        // oldSize is the length of the tail before the blanks were removed, so exactly that span
        // is replaced.
        bytes.replace(at + unsignedP.size(), oldSize, tail);
        QCOMPARE(pdf::copyPermission(bytes), CopyPermission::Forbidden);

        const qsizetype trailer = bytes.lastIndexOf("trailer");
        // "/ID [" has five characters, so idOpen lands on the "<" of the first ID string.
        const qsizetype idOpen = bytes.indexOf("/ID [<", trailer) + 5;
        const qsizetype idClose = bytes.indexOf('>', idOpen);
        QVERIFY(idOpen > 5 && idClose > idOpen);
        // The hex digits between "<" and ">" become raw bytes.
        const QByteArray id = QByteArray::fromHex(bytes.mid(idOpen + 1, idClose - idOpen - 1));
        QByteArray literal = "(";
        // Parentheses and backslashes get a backslash, printable bytes stay, and every other byte
        // becomes three octal digits, e.g. byte 10 becomes \012.
        for (const char c : id) {
            if (c == '(' || c == ')' || c == '\\')
                literal += '\\' + QByteArray(1, c);
            else if (c > ' ' && c < 127)
                literal += c;
            else
                literal += '\\' + QByteArray::number(uchar(c), 8).rightJustified(3, '0');
            // A backslash before a line end adds nothing to a literal string, so the value stays
            // the same.
            if (literal.size() % 10 == 0)
                literal += "\\\n"; // a line end escaped away
        }
        literal += ')';
        bytes.replace(idOpen, idClose + 1 - idOpen, literal);
        QCOMPARE(pdf::copyPermission(bytes), CopyPermission::Forbidden);
        // A wrong /ID breaks the key: no verdict rather than a wrong one.
        bytes.replace(idOpen + 1, 1, bytes.at(idOpen + 1) == 'x' ? "y" : "x");
        QCOMPARE(pdf::copyPermission(bytes), CopyPermission::Unknown);
    }
};

BRUNVELT_TEST_MAIN(TestPdfPermission)
#include "test_pdfpermission.moc"
