// What a few safeguards cost where they run: the database key handed to the window program on a
// descriptor (once per window start), /dev/null put in the place of the standard streams a caller
// closed (once per start of either program), the look that confirms a program is no longer
// dumpable and has no tracer (once per start of either program), a reason told in the interface
// language (once per message box), the mail body encoded by the sender itself (once per mail), the
// masks read whole with their command lines to tell whether they can be (once per start, and when
// an action on a mask failed), one mask read as a conversion, the chooser and the editor read it,
// and a mail's transfer read for the server's answers to its sender and recipients and watched
// for its end-of-data mark (once per mail, over every part of it).

#include "core/Declaraties.h"
#include "core/curlglobal.h"
#include "core/dbkey.h"
#include "core/paths.h"
#include "core/privatememory.h"
#include "core/reasontexts.h"
#include "core/settingsdb.h"
#include "core/standardstreams.h"
#include "core/startup.h"
#include "core/tablecheck.h"
#include "mail/curlhandles.h"
#include "mail/mailtext.h"
#include "mail/serveranswers.h"
#include "mail/transferstop.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// brunvelt takes the key from its environment and hands it on; the window program takes it from
// the descriptor. Without the exec between them, which costs what it always did. False when the
// key did not come.
bool handKeyOn() {
    ::setenv("BRUNVELT_DB_KEY", "Xq3vR8sK2mL9pT4wZ7", 1);
    dbkey::takeFromEnvironment();
    if (!dbkey::handOverAtExec().isEmpty())
        return false;
    dbkey::takeFromDescriptor();
    const dbkey::KeyResult key = dbkey::databaseKey(false);
    benchmark::DoNotOptimize(key.key.size());
    return dbkey::handOverFailure().isEmpty() && !key.key.isEmpty();
}

void BM_KeyHandOver(benchmark::State& state) {
    for (auto _ : state) {
        if (!handKeyOn()) {
            state.SkipWithError("the key was not handed on");
            break;
        }
    }
}
// Every setenv() keeps its string for good: a fixed number of rounds.
BENCHMARK(BM_KeyHandOver)->Iterations(5000)->Unit(benchmark::kMicrosecond);

// What both programs do first thing: /dev/null put in the place of each standard stream the caller
// closed. With all three open (0), as nearly every start has them, only three looks; with all
// three closed (1), as "brunvelt <&- >&- 2>&-" starts, three opens as well (the closing that
// makes each round start alike is counted too).
void BM_FillClosedStreams(benchmark::State& state) {
    int saved[3];
    for (int fd = 0; fd < 3; ++fd)
        saved[fd] = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    for (auto _ : state) {
        if (state.range(0) == 1) {
            for (int fd = 0; fd < 3; ++fd)
                ::close(fd);
        }
        standardstreams::fillClosed();
    }
    for (int fd = 0; fd < 3; ++fd) {
        ::dup2(saved[fd], fd);
        ::close(saved[fd]);
    }
    state.SetLabel(state.range(0) == 0 ? "streams open" : "streams closed");
}
BENCHMARK(BM_FillClosedStreams)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// What both programs do next: the step that makes them not dumpable, alone (0) as it was, and
// with the look that confirms it held and looks for a tracer in /proc/self/status (1).
void BM_NotDumpable(benchmark::State& state) {
    const bool looked = state.range(0) == 1;
    for (auto _ : state) {
        if (looked) {
            const privatememory::Outcome outcome = privatememory::makePrivate();
            if (!outcome.holds) {
                state.SkipWithError("the process stayed dumpable");
                break;
            }
            benchmark::DoNotOptimize(outcome.tracer);
        } else {
            benchmark::DoNotOptimize(::prctl(PR_SET_DUMPABLE, 0));
        }
    }
    state.SetLabel(looked ? "made and looked at" : "made");
}
BENCHMARK(BM_NotDumpable)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ReasonInDutch(benchmark::State& state) {
    static const QStringList reasons{
        QStringLiteral("no free mask ID could be had: database disk image is malformed"),
        QStringLiteral(
            "the file \"/home/u/HOUT01.mask\" cannot be read: No such file or directory"),
        QStringLiteral("the PDF cannot be read: the file \"/home/u/f.pdf\" is not a regular file "
                       "(a FIFO)"),
        QStringLiteral("a reason no table knows: it stays as it is")};
    const QString& reason = reasons.at(state.range(0));
    Declaraties::sTaal = QStringLiteral("NL");
    for (auto _ : state)
        benchmark::DoNotOptimize(reasontexts::inLanguage(reason));
    state.SetLabel(reason.left(40).toStdString());
}
BENCHMARK(BM_ReasonInDutch)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void BM_QuotedPrintableBody(benchmark::State& state) {
    const QByteArray line = "Bijgaande uw factuur, met één regel die langer is dan zesenzeventig "
                            "tekens. En een .punt vooraan.\r\n";
    QByteArray body;
    while (body.size() < state.range(0))
        body += line;
    body.truncate(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(mailtext::quotedPrintable(body));
    state.SetBytesProcessed(qint64(state.iterations()) * body.size());
}
BENCHMARK(BM_QuotedPrintableBody)->Arg(20)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

constexpr int kMasks = 1000;
constexpr int kLinesPerMask = 50;

// A settings database of its own with kMasks masks of kLinesPerMask command lines each, the sample
// invoice and the lines of the example mask; "" when it could not be made, else why not.
QString prepareManyMasks() {
    static QTemporaryDir home;
    paths::setDataFolder(home.filePath("Brunvelt"));
    Declaraties::sALGkey = QStringLiteral("Bench0Key1For2Masks");
    startup::prepareDataFolder();
    if (const QString failed = startup::prepareDatabase(); !failed.isEmpty())
        return failed;
    if (!startup::openSchemaAndLoadSettings())
        return QStringLiteral("the new database does not open");
    QFile sample(QStringLiteral(BRUNVELT_SOURCE_DIR "/examples/factuur-2026-0042.txt"));
    QFile mask(QStringLiteral(BRUNVELT_SOURCE_DIR "/examples/HOUT01.mask"));
    if (!sample.open(QIODevice::ReadOnly) || !mask.open(QIODevice::ReadOnly))
        return QStringLiteral("the example mask or its sample is missing");
    const QString text = QString::fromUtf8(sample.readAll());
    // The exchange file's seventh line counts the command lines that follow it.
    const QStringList lines = QString::fromUtf8(mask.readAll()).split(QLatin1Char('\n')).mid(7, 50);
    if (lines.size() != 50)
        return QStringLiteral("the example mask has not 50 command lines");
    db::Connection c = settingsdb::openSettingsDatabase();
    db::Statement row = c.prepare(QStringLiteral(
        "INSERT INTO Maskers (ID, Naam, Klantnr, EMAILadmin, Voorbeeld, INKVERK) VALUES (?, ?, ?, "
        "?, ?, 'I')"));
    db::Statement line =
        c.prepare(QStringLiteral("INSERT INTO Commando (ID, Nr, Commando) VALUES (?, ?, ?)"));
    if (!c.begin())
        return c.errorText();
    for (int m = 0; m < kMasks; ++m) {
        const QString id = QStringLiteral("M%1").arg(m, 5, 10, QLatin1Char('0'));
        if (!row.reset() ||
            !row.bindAll({id, QStringLiteral("Leverancier %1 B.V.").arg(m), QString::number(m),
                          QStringLiteral("administratie@example.com"), text}) ||
            !row.exec())
            return c.errorText();
        for (int n = 0; n < kLinesPerMask; ++n) {
            if (!line.reset() || !line.bindAll({id, qint64(n + 1), lines.at(n % lines.size())}) ||
                !line.exec())
                return c.errorText();
        }
    }
    return c.commit() ? QString() : c.errorText();
}

// Made once for every case that reads it.
const QString& manyMasks() {
    static const QString failed = prepareManyMasks();
    return failed;
}

// Each way of reading the masks on a connection of its own, as start-up reads them once (the
// engine's page cache empty, the file in the system's): the masks alone, as before the command
// lines were read as well; the command lines every row stepped, counted, read to an aggregate of
// their lengths, counted by the one column or by every column the program reads, or only that
// column stepped; the whole file checked by the engine; and the masks' check as it stands.
const char* const kReads[] = {
    "SELECT ID, Naam, Klantnr, EMAILadmin, Voorbeeld, INKVERK FROM Maskers",
    "SELECT ID, Nr, Commando FROM Commando",
    "SELECT count(*) FROM Commando",
    "SELECT max(length(ID)), max(Nr), max(length(Commando)) FROM Commando",
    "SELECT count(Commando) FROM Commando",
    "SELECT count(ID), count(Nr), count(Commando) FROM Commando",
    "SELECT Commando FROM Commando",
    "PRAGMA quick_check",
    nullptr,
};

void BM_MasksRead(benchmark::State& state) {
    if (const QString& failed = manyMasks(); !failed.isEmpty()) {
        state.SkipWithError(failed.toStdString().c_str());
        return;
    }
    const char* sql = kReads[state.range(0)];
    for (auto _ : state) {
        state.PauseTiming();
        db::Connection c = settingsdb::openSettingsDatabase();
        state.ResumeTiming();
        bool read = true;
        if (sql) {
            db::Statement st = c.prepare(QString::fromLatin1(sql));
            qint64 rows = 0;
            while (st.next())
                ++rows;
            benchmark::DoNotOptimize(rows);
            read = st.isValid() && !st.failed();
        } else {
            read = tablecheck::whyMasksUnread(c).isEmpty();
        }
        state.PauseTiming();
        c.close();
        state.ResumeTiming();
        if (!read) {
            state.SkipWithError("the read failed");
            break;
        }
    }
    state.SetLabel(sql ? sql : "tablecheck::whyMasksUnread");
}
BENCHMARK(BM_MasksRead)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);

// One mask read as a conversion, the chooser and the editor read it: its row with the sample
// text, then its command lines in order, for the mask in the middle of the database. On a
// connection of its own, the engine's page cache empty (0), or on one that has read it before
// (1), as the batch mode's one connection for a whole run reads again.
void BM_OneMaskRead(benchmark::State& state) {
    if (const QString& failed = manyMasks(); !failed.isEmpty()) {
        state.SkipWithError(failed.toStdString().c_str());
        return;
    }
    const QString id = QStringLiteral("M%1").arg(kMasks / 2, 5, 10, QLatin1Char('0'));
    const bool warm = state.range(0) == 1;
    db::Connection kept = settingsdb::openSettingsDatabase();
    for (auto _ : state) {
        state.PauseTiming();
        db::Connection c = warm ? kept.share() : settingsdb::openSettingsDatabase();
        state.ResumeTiming();
        db::Statement row = c.prepare(QStringLiteral(
            "SELECT ID, Naam, Klantnr, EMAILadmin, Voorbeeld, INKVERK FROM Maskers WHERE ID = ?"));
        row.bindAll({id});
        bool read = row.next() && !row.text(4).isEmpty();
        row = db::Statement();
        db::Statement lines = c.prepare(
            QStringLiteral("SELECT Commando FROM Commando WHERE ID = ? ORDER BY Nr, rowid"));
        lines.bindAll({id});
        qint64 count = 0;
        while (lines.next())
            ++count;
        read = read && !lines.failed() && count == kLinesPerMask;
        lines = db::Statement();
        state.PauseTiming();
        c.close();
        state.ResumeTiming();
        if (!read) {
            state.SkipWithError("the read failed");
            break;
        }
    }
    state.SetLabel(warm ? "the connection read it before" : "a connection of its own");
}
BENCHMARK(BM_OneMaskRead)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The settings step of start-up on the same database, the open with its key derivation included,
// without (0) and with (1) the masks' check.
void BM_StartupSettingsStep(benchmark::State& state) {
    if (const QString& failed = manyMasks(); !failed.isEmpty()) {
        state.SkipWithError(failed.toStdString().c_str());
        return;
    }
    QString problem;
    QString masks;
    for (auto _ : state) {
        if (!startup::openSchemaAndLoadSettings(&problem, state.range(0) ? &masks : nullptr) ||
            !masks.isEmpty()) {
            state.SkipWithError("start-up could not read the database");
            break;
        }
    }
}
BENCHMARK(BM_StartupSettingsStep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The tests' SMTP server (aiosmtpd) on 127.0.0.1 with STARTTLS, a certificate of its own, no
// login, kept for the whole benchmark run.
class MailServer {
public:
    MailServer() {
        m_cert = m_dir.filePath("cert.pem");
        const QString key = m_dir.filePath("key.pem");
        QProcess openssl;
        openssl.start("openssl",
                      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                       "-nodes", "-keyout", key, "-out", m_cert, "-days", "2", "-subj",
                       "/CN=localhost", "-addext", "subjectAltName=IP:127.0.0.1"});
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
            return;
        QDir().mkpath(m_dir.filePath("out"));
        m_server.start("/usr/bin/python3",
                       {BRUNVELT_SOURCE_DIR "/tests/mail/smtp_peer.py", "--mode", "starttls",
                        "--cert", m_cert, "--key", key, "--outdir", m_dir.filePath("out"),
                        "--lifetime", "3600"});
        if (m_server.waitForReadyRead(60000) && m_server.canReadLine()) {
            const QByteArray line = m_server.readLine().trimmed();
            if (line.startsWith("PORT "))
                m_port = line.mid(5).toInt();
        }
    }
    ~MailServer() {
        m_server.closeWriteChannel(); // the server stops when its stdin closes
        if (!m_server.waitForFinished(5000))
            m_server.kill();
        m_server.waitForFinished(2000);
    }
    int port() const { return m_port; }
    QByteArray certificate() const { return m_cert.toLocal8Bit(); }
    // Received messages are kept as files: dropped between runs.
    void dropMessages() const {
        QDir out(m_dir.filePath("out"));
        for (const QString& f : out.entryList(QDir::Files))
            out.remove(f);
    }

private:
    QTemporaryDir m_dir;
    QString m_cert;
    QProcess m_server;
    int m_port = 0;
};

// A message as the program sends it: a short body, the invoice's PDF and its XML.
QByteArray invoiceMail(qsizetype pdfBytes) {
    QByteArray pdf(pdfBytes, '\0');
    for (qsizetype i = 0; i < pdf.size(); ++i)
        pdf[i] = char((i * 7919) >> 3);
    const QByteArray xml = QByteArray("<Invoice><Line>regel</Line></Invoice>\n").repeated(500);
    const auto base64 = [](const QByteArray& data) {
        QByteArray lines;
        const QByteArray encoded = data.toBase64();
        for (qsizetype at = 0; at < encoded.size(); at += 76)
            lines += encoded.mid(at, 76) + "\r\n";
        return lines;
    };
    return "From: verkoop@sender.example\r\nTo: boekhouding@receiver.example\r\n"
           "Subject: INV-1\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
           "--b\r\nContent-Type: text/plain; charset=UTF-8\r\n"
           "Content-Transfer-Encoding: quoted-printable\r\n\r\nBijgaande uw factuur\r\n"
           "--b\r\nContent-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
           base64(pdf) +
           "--b\r\nContent-Type: application/xml\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
           base64(xml) + "--b--\r\n";
}

struct Upload {
    const QByteArray* message;
    qsizetype at = 0;
};

size_t readUpload(char* buffer, size_t size, size_t count, void* data) {
    auto* upload = static_cast<Upload*>(data);
    const qsizetype n =
        std::min<qsizetype>(qsizetype(size * count), upload->message->size() - upload->at);
    std::memcpy(buffer, upload->message->constData() + upload->at, size_t(n));
    upload->at += n;
    return size_t(n);
}

// One mail over STARTTLS to the server: the bare transfer (0), with the server's answers read from
// libcurl's protocol trace as every mail now has it (1), and with the stop's watch on the transfer
// as well, which looks at the connection each time libcurl reports once the message is out (2).
void BM_MailSent(benchmark::State& state) {
    static MailServer server;
    const curlapi::Api* curl = curlglobal::ensureInitialised();
    if (server.port() == 0 || !curl) {
        state.SkipWithError("no mail server or no libcurl");
        return;
    }
    const QByteArray message = invoiceMail(state.range(1));
    const QByteArray url = "smtp://127.0.0.1:" + QByteArray::number(server.port());
    const QByteArray certificate = server.certificate();
    for (auto _ : state) {
        TransferStop stop;
        ServerAnswers answers;
        curlhandles::Easy easy(curl->easy_init());
        CURL* h = easy.get();
        curlhandles::Slist recipients;
        Upload upload{&message};
        bool ok = h && recipients.append("<boekhouding@receiver.example>") &&
                  curl->easy_setopt(h, CURLOPT_URL, url.constData()) == CURLE_OK &&
                  curl->easy_setopt(h, CURLOPT_USE_SSL, long(CURLUSESSL_ALL)) == CURLE_OK &&
                  curl->easy_setopt(h, CURLOPT_CAINFO, certificate.constData()) == CURLE_OK &&
                  curl->easy_setopt(h, CURLOPT_MAIL_FROM, "<verkoop@sender.example>") == CURLE_OK &&
                  curl->easy_setopt(h, CURLOPT_MAIL_RCPT, recipients.get()) == CURLE_OK &&
                  curl->easy_setopt(h, CURLOPT_UPLOAD, 1L) == CURLE_OK &&
                  curl->easy_setopt(h, CURLOPT_READFUNCTION,
                                    static_cast<curl_read_callback>(readUpload)) == CURLE_OK &&
                  curl->easy_setopt(h, CURLOPT_READDATA, &upload) == CURLE_OK &&
                  curl->easy_setopt(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size())) ==
                      CURLE_OK &&
                  curl->easy_setopt(h, CURLOPT_FORBID_REUSE, 1L) == CURLE_OK &&
                  curl->easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
        if (ok && state.range(0) >= 1)
            ok = answers.install(*curl, h);
        if (ok && state.range(0) >= 2)
            ok = stop.install(*curl, h, std::chrono::minutes(5), answers);
        if (!ok || curl->easy_perform(h) != CURLE_OK) {
            state.SkipWithError("the mail was not sent");
            break;
        }
        state.PauseTiming();
        server.dropMessages();
        state.ResumeTiming();
    }
    static const char* const kinds[] = {"bare", "answers read", "answers read, stop's watch"};
    state.SetLabel(kinds[state.range(0)]);
    state.SetBytesProcessed(qint64(state.iterations()) * message.size());
}
BENCHMARK(BM_MailSent)
    ->ArgsProduct({{0, 1, 2}, {200 << 10, 5 << 20}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // The mail server is a process of its own.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
