#include "testsupport.h"

#include <QApplication>
class TestWindowEdit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void placeholder() {}
};
BRUNVELT_WIDGETS_TEST_MAIN(TestWindowEdit)
#include "test_windowedit.moc"
