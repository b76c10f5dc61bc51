// Reordering the mask editor's command list with a real drag of the mouse. Qt's drag runs only
// on a display server, so this test runs under Xvfb and skips itself offscreen.

#include "core/Declaraties.h"
#include "editor/CommandTable.h"
#include "editor/WindowEDIT.h"
#include "testsupport.h"

#include <QDrag>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

class TestCommandListDrag : public QObject {
    Q_OBJECT

    WindowEDIT* w = nullptr;

    // The point in the window of a line's row: its middle, or just above its lower edge.
    QPoint rowPoint(int row, bool lowerEdge) const {
        const CommandTable* table = w->LBcommandos();
        const QRect cell = table->visualRect(table->model()->index(row, 1));
        const QPoint at = lowerEdge ? QPoint(cell.center().x(), cell.bottom() - 1) : cell.center();
        return table->viewport()->mapTo(w, at);
    }

private Q_SLOTS:
    void initTestCase() {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("a real drag needs a display server");
    }

    void init() {
        w = WindowEDIT::instance();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
    }

    void cleanup() {
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Declaraties::sGetCom.clear();
    }

    void drag_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("onto");
        QTest::addColumn<bool>("lowerEdge");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("below the last line")
            << 1 << 4 << true << QStringList{"a", "c", "d", "e", "b"};
        QTest::newRow("first below the last")
            << 0 << 4 << true << QStringList{"b", "c", "d", "e", "a"};
        QTest::newRow("down onto a line")
            << 1 << 3 << false << QStringList{"a", "c", "b", "d", "e"};
        QTest::newRow("up onto a line") << 3 << 1 << false << QStringList{"a", "d", "b", "c", "e"};
    }

    void drag() {
        QFETCH(int, from);
        QFETCH(int, onto);
        QFETCH(bool, lowerEdge);
        QFETCH(QStringList, expected);
        Declaraties::sGetCom = {"a", "b", "c", "d", "e"};
        w->UpdateDemo();
        QWindow* window = w->windowHandle();
        const QPoint start = rowPoint(from, false);
        const QPoint end = rowPoint(onto, lowerEdge);
        // The drag runs its own event loop once it starts; these moves reach it there. They wait
        // for the drag itself (the view's QDrag): on a busy machine a release sent before the drag
        // has started would leave it waiting for one for ever.
        int step = 0;
        QTimer pump;
        pump.setInterval(50);
        connect(&pump, &QTimer::timeout, this, [this, window, end, &step, &pump] {
            if (!w->LBcommandos()->findChild<QDrag*>())
                return;
            switch (step++) {
            case 0:
                QTest::mouseMove(window, end - QPoint(0, 3));
                break;
            case 1:
                QTest::mouseMove(window, end);
                break;
            default:
                QTest::mouseRelease(window, Qt::LeftButton, {}, end);
                pump.stop();
                break;
            }
        });
        pump.start();
        QTest::mousePress(window, Qt::LeftButton, {}, start);
        QTest::mouseMove(window, start + QPoint(0, 10));
        QTest::mouseMove(window, start + QPoint(0, 20));
        QTRY_COMPARE(Declaraties::sGetCom, expected);
        QCOMPARE(w->LBcommandos()->item(4, 1)->text().trimmed(), expected.last());
    }
};

BRUNVELT_WIDGETS_TEST_MAIN(TestCommandListDrag)
#include "test_commandlist_drag.moc"
