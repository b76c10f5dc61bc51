// What the window program's one thread for Qt's shared-out drawing costs against Qt's own pool
// (as many threads as cores, made when drawing asks for them):
//   pool_drawing one|qt [repeats]
// "one" prepares the threads as the window program does (app/windowthreads.h), "qt" leaves the
// pool as Qt makes it. Offscreen unless QT_QPA_PLATFORM says otherwise. Prints the median time of
// each kind of drawing that Qt shares out over its pool once it is large enough: a list the size
// of the mask chooser drawn whole, a large picture scaled smoothly to that size, and a full-screen
// picture converted to another pixel format.

#include "app/windowthreads.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTableWidget>
#include <QTextStream>
#include <QThreadPool>
#include <algorithm>
#include <functional>
#include <vector>

namespace {

double medianMs(int repeats, const std::function<void()>& draw) {
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer t;
        t.start();
        draw();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const bool one = argc > 1 && qstrcmp(argv[1], "one") == 0;
    const int repeats = argc > 2 ? QByteArray(argv[2]).toInt() : 50;
    if (one && !windowthreads::prepare().isEmpty())
        return 4;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    out << (one ? "one thread" : "Qt's pool") << ", pool of "
        << QThreadPool::globalInstance()->maxThreadCount() << '\n';

    QTableWidget list(40, 3);
    list.resize(808, 574);
    for (int row = 0; row < 40; ++row) {
        for (int column = 0; column < 3; ++column)
            list.setItem(row, column, new QTableWidgetItem(QStringLiteral("HOUT%1").arg(row)));
    }
    list.show();
    out << "list drawn whole (808 x 574):        " << medianMs(repeats, [&] { list.grab(); })
        << " ms\n";

    QImage large(3000, 2000, QImage::Format_ARGB32_Premultiplied);
    large.fill(Qt::darkCyan);
    QPainter(&large).drawEllipse(100, 100, 2800, 1800);
    out << "picture scaled smoothly to 808 x 574: " << medianMs(repeats, [&] {
        const QImage scaled =
            large.scaled(808, 574, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        Q_UNUSED(scaled);
    }) << " ms\n";
    out << "picture drawn scaled to 808 x 574:    " << medianMs(repeats, [&] {
        QImage target(808, 574, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&target);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(0, 0, 808, 574), large);
    }) << " ms\n";

    QImage screen(1920, 1080, QImage::Format_ARGB32);
    screen.fill(Qt::yellow);
    out << "1920 x 1080 converted to RGB888:      " << medianMs(repeats, [&] {
        const QImage converted = screen.convertToFormat(QImage::Format_RGB888);
        Q_UNUSED(converted);
    }) << " ms\n";
    return 0;
}
