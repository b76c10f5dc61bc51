// Peak memory and time of cutting a multi-invoice PDF into page files, as the window's folder run
// does, for generated PDFs of N pages (one short text per page, one shared font, one flat page
// tree):
//   cut_memory [N ...]           (defaults: 1000 100000)
// Every cut runs in a child process of its own, so each peak is that cut's alone; the figure
// printed is the child's peak resident size (VmHWM) and the part of it above what the process
// held before the cut began.

#include "app/pagecut.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>

namespace {

// A "VmHWM:" or "VmRSS:" line of /proc/self/status, in kB.
qint64 statusKb(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Writes a PDF of pages pages straight to file, without holding it.
bool generate(const QString& file, qint64 pages) {
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    std::vector<qint64> offsets;
    qint64 at = 0;
    const auto put = [&](const QByteArray& bytes) {
        at += bytes.size();
        return out.write(bytes) == bytes.size();
    };
    const auto object = [&](qint64 num, const QByteArray& body) {
        offsets.resize(std::max<size_t>(offsets.size(), size_t(num)));
        offsets[num - 1] = at;
        return put(QByteArray::number(num) + " 0 obj\n" + body + "\nendobj\n");
    };
    bool ok = put("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    ok = ok && object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    ok = ok && object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    QByteArray kids;
    kids.reserve(pages * 12);
    for (qint64 p = 0; ok && p < pages; ++p) {
        const qint64 page = 4 + 2 * p;
        const QByteArray content =
            "BT /F1 11 Tf 72 760 Td (Factuur " + QByteArray::number(p + 1) + ") Tj ET\n";
        ok = object(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources "
                          "<< /Font << /F1 3 0 R >> >> /Contents " +
                              QByteArray::number(page + 1) + " 0 R >>") &&
             object(page + 1, "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" +
                                  content + "endstream");
        kids += QByteArray::number(page) + " 0 R ";
    }
    ok = ok && object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " +
                             QByteArray::number(pages) + " >>");
    const qint64 xref = at;
    ok = ok && put("xref\n0 " + QByteArray::number(qint64(offsets.size()) + 1) +
                   "\n0000000000 65535 f \n");
    QByteArray table;
    for (qint64 offset : offsets)
        table += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    ok = ok && put(table);
    ok = ok && put("trailer\n<< /Size " + QByteArray::number(qint64(offsets.size()) + 1) +
                   " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n");
    return ok && out.flush();
}

// The cut itself, in this process: prints "<pages> <seconds> <peak kB> <before kB>".
int cutHere(const QString& pdf, const QString& folder) {
    const qint64 before = statusKb("VmRSS:");
    QElapsedTimer clock;
    clock.start();
    pagecut::Progress progress;
    const pagecut::Outcome cut = pagecut::cut(pdf, folder, std::stop_token(), progress, {});
    if (!cut.read.ok())
        return 2;
    const qint64 written = cut.written;
    std::printf("%lld %.2f %lld %lld\n", written, clock.nsecsElapsed() / 1e9, statusKb("VmHWM:"),
                before);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 3 && args[0] == QLatin1String("--child"))
        return cutHere(args[1], args[2]);

    QList<qint64> sizes;
    for (const QString& a : args)
        sizes << a.toLongLong();
    if (sizes.isEmpty())
        sizes = {1000, 100000};
    QTextStream out(stdout);
    QTemporaryDir dir;
    for (qint64 n : sizes) {
        const QString pdf = dir.filePath(QStringLiteral("%1.pdf").arg(n));
        const QString pages = dir.filePath(QStringLiteral("pages-%1").arg(n));
        if (!generate(pdf, n)) {
            out << "cannot write " << pdf << Qt::endl;
            return 1;
        }
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(app.applicationFilePath(), {QStringLiteral("--child"), pdf, pages});
        if (!child.waitForFinished(-1) || child.exitCode() != 0) {
            out << n << " pages: the cut failed" << Qt::endl;
            return 1;
        }
        const QStringList f = QString::fromLatin1(child.readAllStandardOutput()).split(u' ');
        const double mb = 1024.0;
        out << n << " pages (" << QFileInfo(pdf).size() / 1024 << " kB): " << f.value(0)
            << " page files in " << f.value(1) << " s, peak " << f.value(2).toLongLong() / mb
            << " MB, " << (f.value(2).toLongLong() - f.value(3).toLongLong()) / mb
            << " MB above the start" << Qt::endl;
        QDir(pages).removeRecursively();
        QFile::remove(pdf);
    }
    return 0;
}
