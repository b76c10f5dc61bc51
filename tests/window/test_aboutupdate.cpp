// The About window and the update notice of the main window: where the About window opens and
// floats, its link and logos, the notice of a newer version, and a quit that ends the update
// check under way.

#include "core/updatecheck.h"
#include "dialogs/Updatebeschikbaar.h"
#include "dialogs/aboutgeometry.h"
#include "dialogs/info.h"
#include "dialogs/shapewidgets.h"
#include "mainwindowtest.h"
#include "testsupport.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace {

// One canned HTTP reply to every request.
class HttpReply : public QObject {
public:
    // Builds a full HTTP reply whose Content-Length is the body's size, so that a five-byte body
    // such as "1.4|x" gives "Content-Length: 5" and the reader knows where the body ends.
    explicit HttpReply(const QByteArray& body) {
        m_reply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        // One newConnection signal can stand for several waiting sockets, so the loop takes every
        // pending connection, not just one.
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection())
                connect(s, &QTcpSocket::readyRead, this, [this, s] {
                    // m_seen is one buffer for all sockets: the reply is sent once the blank line
                    // that ends the request headers has arrived, and the connection is then closed
                    // as its "Connection: close" header says.
                    m_seen += s->readAll();
                    if (m_seen.contains("\r\n\r\n")) {
                        s->write(m_reply);
                        s->disconnectFromHost();
                    }
                });
        });
        // Port 0 lets the system pick a free port; url() reads the chosen one back through
        // serverPort().
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    QString url() const {
        return QString("http://127.0.0.1:%1/update/Brunvelt.txt").arg(m_server.serverPort());
    }

private:
    QTcpServer m_server;
    QByteArray m_reply;
    QByteArray m_seen;
};

// Wraps an update check against url for the main window: a 60-second timeout, and the window's
// stop token handed on so that a quit can cut the request short; its answer is whatever
// Functies::Uptodate returns.
UpdateThread::Check checkAgainst(const QString& url) {
    return [url](std::stop_token stop) {
        updatecheck::Request request;
        request.url = url;
        request.timeout = 60s;
        request.stop = std::move(stop);
        return Functies::Uptodate(request);
    };
}

} // namespace

// QDesktopServices calls the handler's slot by the name "record", so record must stay a public
// slot for the links to be caught.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    void record(const QUrl& url) { urls << url; }
};

class TestAboutUpdate : public MainWindowTest {
    Q_OBJECT

    UrlRecorder m_recorder;

private Q_SLOTS:
    // Each published body is "version|notes", and "/n" in the notes comes back as a line break in
    // the notice; 1.5 is newer than the window's own 1.4, while 1.4 is equal and shows nothing.
    void updateNotice_data() {
        QTest::addColumn<QByteArray>("published"); // empty: nobody answers
        QTest::addColumn<bool>("shown");
        QTest::newRow("newer") << QByteArray("1.5|Nieuw:/nregel twee") << true;
        QTest::newRow("equal") << QByteArray("1.4|niets") << false;
        QTest::newRow("offline") << QByteArray() << false;
    }
    void updateNotice() {
        QFETCH(QByteArray, published);
        QFETCH(bool, shown);
        // Nothing listens on port 9, so the "offline" row's check gets a refused connection
        // instead of waiting out its timeout.
        QString url = "http://127.0.0.1:9/update/Brunvelt.txt"; // discard port: refused
        std::unique_ptr<HttpReply> server;
        if (!published.isEmpty()) {
            server = std::make_unique<HttpReply>(published);
            url = server->url();
        }
        auto w = open(checkAgainst(url));
        // The update timer runs while the check is under way and stops once it has an answer,
        // which the test waits up to 60 s for.
        QVERIFY(w->TimerUpdate()->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(!w->TimerUpdate()->isActive(), 60000);
        QTest::qWait(1200); // one more period: nothing shows twice
        const QList<QWidget*> notices = openWindows("Updatebeschikbaar");
        QCOMPARE(notices.size(), shown ? 1 : 0);
        if (shown) {
            auto* notice = static_cast<Updatebeschikbaar*>(notices.first());
            QCOMPARE(notice->TAupdate()->toPlainText(), QString("Nieuw:\nregel twee"));
            QCOMPARE(notice->windowTitle(), QString("Nieuwe versie"));
        }
    }

    // Button1 opens the site each time it is clicked and leaves the notice open, so two clicks
    // record two URLs; Button2 closes the notice.
    void noticeButtons() {
        UrlRecorder& recorder = m_recorder;
        recorder.urls.clear();
        QDesktopServices::setUrlHandler("https", &recorder, "record");
        Updatebeschikbaar::showNotes("notes");
        Updatebeschikbaar* notice = Updatebeschikbaar::instance();
        QTest::mouseClick(notice->Button1(), Qt::LeftButton);
        QTest::mouseClick(notice->Button1(), Qt::LeftButton);
        QCOMPARE(recorder.urls.size(), 2);
        QCOMPARE(recorder.urls.first().host(), QString("www.brunvelt.example"));
        QVERIFY(notice->isVisible());
        QTest::mouseClick(notice->Button2(), Qt::LeftButton);
        QVERIFY(openWindows("Updatebeschikbaar").isEmpty());
    }

    // The About window sits 74 to the right of and 28 below the main window's corner, with no
    // clamping: a main window at -100 puts it at -26.
    void aboutPlacement_data() {
        QTest::addColumn<int>("mainLeft");
        QTest::addColumn<int>("mainTop");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("100, 80") << 100 << 80 << QPoint(174, 108);
        QTest::newRow("beyond the left edge") << -100 << 0 << QPoint(-26, 28);
    }
    void aboutPlacement() {
        QFETCH(int, mainLeft);
        QFETCH(int, mainTop);
        QFETCH(QPoint, expected);
        QCOMPARE(QPoint(aboutgeometry::centred(mainLeft, 724, info::kWidth),
                        aboutgeometry::centred(mainTop, 406, info::kHeight)),
                 expected);
    }

    // Pictures larger than the canvas are scaled to fit with their proportions kept and then
    // centred; smaller ones keep their size. For example, 200x150 on 98x79 scales by 0.49 to
    // 98x73.5, and the top (79-73.5)/2 = 2.75 is cut to 2; 100x50 on 289x297 lands at (94, 123)
    // from 94.5 and 123.5.
    void logoRect_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("canvas");
        QTest::addColumn<QRectF>("expected");
        QTest::newRow("300x300 scaled")
            << QSize(300, 300) << QSize(289, 297) << QRectF(0, 4, 289, 289);
        QTest::newRow("200x150 scaled")
            << QSize(200, 150) << QSize(98, 79) << QRectF(0, 2, 98, 73.5);
        QTest::newRow("100x50 natural")
            << QSize(100, 50) << QSize(289, 297) << QRectF(94, 123, 100, 50);
        QTest::newRow("exact fit") << QSize(289, 297) << QSize(289, 297) << QRectF(0, 0, 289, 297);
        QTest::newRow("too high") << QSize(98, 200) << QSize(98, 79)
                                  << QRectF(29, 0, 98 * 0.395, 79);
        // 149 * (98/149) need not be exactly 98 in floating point, which is why width and height
        // are compared within 1e-9 below while x and y are compared exactly.
        QTest::newRow("rounding overshoot") << QSize(149, 100) << QSize(98, 79)
                                            << QRectF(0, 6, 149 * (98.0 / 149), 100 * (98.0 / 149));
    }
    void logoRect() {
        QFETCH(QSize, picture);
        QFETCH(QSize, canvas);
        QFETCH(QRectF, expected);
        const QRectF r = aboutgeometry::logoRect(picture.width(), picture.height(), canvas.width(),
                                                 canvas.height());
        QCOMPARE(r.x(), expected.x());
        QCOMPARE(r.y(), expected.y());
        QVERIFY(qAbs(r.width() - expected.width()) < 1e-9);
        QVERIFY(qAbs(r.height() - expected.height()) < 1e-9);
    }

    void aboutWindow() {
        UrlRecorder& recorder = m_recorder;
        recorder.urls.clear();
        QDesktopServices::setUrlHandler("https", &recorder, "record");
        auto w = open();
        w->move(100, 80);
        w->menuEntry("MemuInfo")->trigger();
        info* about = info::openInstance();
        QVERIFY(about);
        QVERIFY(about->isVisible());
        // The main window was moved to (100, 80), so the same offsets as in aboutPlacement give
        // (174, 108).
        QCOMPARE(about->pos(), QPoint(100 + 74, 80 + 28));
        QCOMPARE(about->windowTitle(), QString("Brunvelt 1.4"));
        QCOMPARE(about->LBprogram()->text(), QString("Brunvelt 1.4"));
        QVERIFY(!(about->windowFlags() & Qt::WindowCloseButtonHint));

        // A second Info keeps the one window where it is.
        w->move(300, 300);
        // A second Info hands back the window already open and leaves it at (174, 108), even
        // though the main window has since moved to (300, 300).
        w->menuEntry("MemuInfo")->trigger();
        QCOMPARE(info::openInstance(), about);
        QCOMPARE(openWindows("info").size(), 1);
        QCOMPARE(about->pos(), QPoint(174, 108));

        LinkLabel* link = about->Label2();
        QCOMPARE(link->textColour(), QColor(Qt::black));
        QTest::mouseMove(link, QPoint(20, 20));
        QMouseEvent move(QEvent::MouseMove, QPointF(21, 21), link->mapToGlobal(QPointF(21, 21)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(link, &move);
        // While the pointer is over the link its text is a translucent red; the Leave event turns
        // it black again.
        QCOMPARE(link->textColour(), QColor(255, 0, 0, 91));
        QTest::mouseClick(link, Qt::LeftButton);
        QCOMPARE(recorder.urls, QList<QUrl>({QUrl("https://www.brunvelt.example/")}));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(link, &leave);
        QCOMPARE(link->textColour(), QColor(Qt::black));

        // The logos are our own pictures, drawn on the white window.
        const QImage shot = about->grab().toImage();
        // The logo puts dark red at (300, 5), and the lower-left corner shows the white
        // background.
        QCOMPARE(shot.pixelColor(300, 5), QColor(192, 0, 0));
        QCOMPARE(shot.pixelColor(5, 340), QColor(Qt::white));

        QTest::mouseClick(about->OKknop(), Qt::LeftButton);
        // Waits until openInstance() returns null, because the About window may only go away once
        // queued events have run.
        QTRY_VERIFY(!info::openInstance());
    }

    // The About window floats in front of the main window (it is transient for it) but not in
    // front of other programs, and the program still ends when the main window closes while the
    // About window is open.
    void aboutFloatsOverTheMainWindowAndLetsTheProgramEnd() {
        auto w = open();
        w->show();
        // The native window, and so its transient parent, can only be checked once the window has
        // been exposed.
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->menuEntry("MemuInfo")->trigger();
        QPointer<info> about = info::openInstance();
        QVERIFY(about);
        QVERIFY(QTest::qWaitForWindowExposed(about));
        QCOMPARE(about->windowType(), Qt::Tool);
        QVERIFY(!(about->windowFlags() & Qt::WindowStaysOnTopHint));
        QVERIFY(about->windowHandle());
        QCOMPARE(about->windowHandle()->transientParent(), w->windowHandle());

        // The program's event loop, as it runs for a user: closing the main window ends it.
        QVERIFY(QApplication::quitOnLastWindowClosed());
        // The close is queued so that it runs inside exec(); the second timer makes a hang end
        // with 1 after 120 s instead of blocking the run.
        QTimer::singleShot(0, w.get(), [&w] { w->close(); });
        QTimer::singleShot(120000, [] { QCoreApplication::exit(1); }); // it did not end
        QCOMPARE(QApplication::exec(), 0);
        // Runs the queued deletions, so that once the main window is gone the QPointer can show
        // whether the About window was destroyed with it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        w.reset();
        QVERIFY(!about);
    }

    void quitJoinsUpdateThread_data() {
        QTest::addColumn<bool>("viaMenu");
        QTest::newRow("Einde") << true;
        QTest::newRow("close box") << false;
    }
    void quitJoinsUpdateThread() {
        QFETCH(bool, viaMenu);
        std::atomic<bool> ended{false};
        // A check that only ends when asked to stop.
        auto w = open([&ended](std::stop_token stop) {
            while (!stop.stop_requested())
                std::this_thread::sleep_for(10ms);
            ended = true;
            return true;
        });
        w->show();
        // Gives the check thread time to start and reach its wait loop before the quit.
        QTest::qWait(100);
        QVERIFY(!ended);
        // The check ends only when asked to stop: a quit that did not ask would never return.
        if (viaMenu)
            w->menuEntry("FileQuit")->trigger();
        else
            w->close();
        // Both ways of quitting must ask the check to stop and wait for it, so ended is already
        // true as soon as the trigger or close returns.
        QVERIFY(ended);
        QVERIFY(Declaraties::bUpdateklaar.load());
        QVERIFY(!w->TimerUpdate()->isActive());
    }
};

BRUNVELT_WIDGETS_TEST_MAIN(TestAboutUpdate)
#include "test_aboutupdate.moc"
