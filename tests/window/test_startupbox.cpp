// What start-up has to say is said over the main window once the window is on screen: the boxes
// of a shown window wait until it is exposed (a window manager has placed it by then), in the
// order start-up found them, and the box stands centred over the window's frame.

#include "app/Hoofdscherm.h"
#include "app/dbfixture.h"
#include "app/maindialogs.h"
#include "core/Declaraties.h"
#include "core/settingsstore.h"
#include "core/startup.h"
#include "damageddb.h"
#include "lockholder.h"
#include "systemlocale.h"
#include "testsupport.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>
#include <optional>

namespace {

UpdateThread::Check upToDate() {
    return [](std::stop_token) { return true; };
}

// Records each message with whether the window it is said over was exposed at that moment.
class WatchingDialogs : public RealMainDialogs {
public:
    struct Said {
        QString text;
        bool overExposedWindow = false;
    };
    QList<Said> said;

    void message(QWidget* parent, const QString& text) override {
        const QWindow* handle = parent ? parent->window()->windowHandle() : nullptr;
        said << Said{text, handle && handle->isExposed()};
    }
};

// Only catches a hang: the window is exposed as soon as the event loop runs. A failed wait is
// tried twice as long again by Qt, and all of it stays within the test's time-out.
constexpr int kHangMs = 60000;

} // namespace

class TestStartUpBox : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        paths::setResourcesFolder(BRUNVELT_BINARY_DIR "/resources");
        QVERIFY(startup::run().databaseOpen);
    }

    // A test that stops half-way leaves no wrong key behind.
    void cleanup() {
        qunsetenv("BRUNVELT_DB_KEY");
        startup::run();
    }

    // Shown as the program shows it (show, then start-up's steps), the window says nothing
    // before it is exposed; then every message, in order.
    void messagesWaitUntilTheWindowIsExposed_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QStringList>("starts"); // the start of each message, in order
        QTest::newRow("wrong key") << "wrong key"
                                   << QStringList{"De instellingendatabase kan niet worden "
                                                  "geopend:\nde databasesleutel opent "};
        QTest::newRow("lock") << "lock"
                              << QStringList{"De instellingendatabase kan niet worden geopend:\n"
                                             "de database main.sqlite is vergrendeld "};
        QTest::newRow("masks damaged, fixed mask")
            << "masks damaged"
            << QStringList{"De maskers in de instellingendatabase kunnen niet worden gelezen:\n",
                           "Het masker ACME01 kan niet worden gebruikt: de maskers in de "
                           "instellingendatabase kunnen niet worden gelezen."};
    }
    void messagesWaitUntilTheWindowIsExposed() {
        QFETCH(QString, situation);
        QFETCH(QStringList, starts);
        const testsupport::SystemLocale dutch(QByteArray(), QByteArray(), "nl_NL.UTF-8");
        damageddb::OwnDatabase own;
        QVERIFY(own.ok());
        Functies::SetALGEMEEN("TAAL", "NL");
        Functies::SetALGEMEEN("FIXMASK", "ACME01");
        dbfixture::addMask("ACME01", "Acme BV");
        std::optional<testsupport::LockHolder> lock;
        if (situation == "wrong key") {
            qputenv("BRUNVELT_DB_KEY", "NotTheRightKey1234");
        } else if (situation == "lock") {
            lock.emplace(own.file(), Declaraties::sALGkey);
            QVERIFY2(lock->holds(), qPrintable(lock->error()));
        } else {
            QVERIFY(damageddb::spoilTable(own.file(), "Maskers"));
        }
        const startup::Result started = startup::run();
        qunsetenv("BRUNVELT_DB_KEY");

        auto real = std::make_unique<WatchingDialogs>();
        WatchingDialogs* dialogs = real.get();
        Hoofdscherm w(std::move(real), upToDate());
        w.move(30, 20);
        w.show();
        w.Event_Open(started);
        QTRY_COMPARE_WITH_TIMEOUT(dialogs->said.size(), starts.size(), kHangMs);
        for (qsizetype i = 0; i < starts.size(); ++i) {
            const WatchingDialogs::Said& said = dialogs->said.at(i);
            QVERIFY2(said.text.startsWith(starts.at(i)), qPrintable(said.text));
            QVERIFY2(said.overExposedWindow, qPrintable(said.text));
        }
    }

    // A window that is not shown has nothing to wait for: its messages are said at once.
    void hiddenWindowSaysAtOnce() {
        const testsupport::SystemLocale dutch(QByteArray(), QByteArray(), "nl_NL.UTF-8");
        qputenv("BRUNVELT_DB_KEY", "NotTheRightKey1234");
        const startup::Result started = startup::run();
        qunsetenv("BRUNVELT_DB_KEY");
        auto real = std::make_unique<WatchingDialogs>();
        WatchingDialogs* dialogs = real.get();
        Hoofdscherm w(std::move(real), upToDate());
        w.Event_Open(started);
        QCOMPARE(dialogs->said.size(), 1);
        QVERIFY(!dialogs->said.first().overExposedWindow);
        QVERIFY(startup::run().databaseOpen);
    }

    // The real box of a start-up message stands centred over the window's frame, wherever the
    // window stands on the screen.
    void startUpBoxIsCentredOverTheWindow_data() {
        QTest::addColumn<QPoint>("at");
        QTest::newRow("top left") << QPoint(10, 10);
        QTest::newRow("lower right") << QPoint(60, 150);
    }
    void startUpBoxIsCentredOverTheWindow() {
        QFETCH(QPoint, at);
        const testsupport::SystemLocale dutch(QByteArray(), QByteArray(), "nl_NL.UTF-8");
        qputenv("BRUNVELT_DB_KEY", "NotTheRightKey1234");
        const startup::Result started = startup::run();
        qunsetenv("BRUNVELT_DB_KEY");
        QVERIFY(!started.databaseOpen);

        Hoofdscherm w(std::make_unique<RealMainDialogs>(), upToDate());
        w.move(at);
        QRect box;
        QRect window;
        QString text;
        QTimer watch;
        watch.setInterval(10);
        connect(&watch, &QTimer::timeout, &watch, [&] {
            auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!shown)
                return;
            box = shown->frameGeometry();
            window = w.frameGeometry();
            text = shown->text();
            shown->done(QMessageBox::Ok);
        });
        watch.start();
        w.show();
        w.Event_Open(started);
        QTRY_VERIFY_WITH_TIMEOUT(!text.isEmpty(), kHangMs);
        QVERIFY2(text.startsWith("De instellingendatabase kan niet worden geopend:"),
                 qPrintable(text));
        QCOMPARE(window.topLeft(), at);
        const QPoint off = box.center() - window.center();
        QVERIFY2(qAbs(off.x()) <= 1 && qAbs(off.y()) <= 1,
                 qPrintable(QString("box %1,%2 %3x%4 over window %5,%6 %7x%8")
                                .arg(box.x())
                                .arg(box.y())
                                .arg(box.width())
                                .arg(box.height())
                                .arg(window.x())
                                .arg(window.y())
                                .arg(window.width())
                                .arg(window.height())));
        QVERIFY(startup::run().databaseOpen);
    }
};

BRUNVELT_WIDGETS_TEST_MAIN(TestStartUpBox)
#include "test_startupbox.moc"
