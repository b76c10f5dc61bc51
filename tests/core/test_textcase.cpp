#include "core/textcase.h"
#include "testsupport.h"

class TestTextcase : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void indexOf_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("needle");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("expected");
        QTest::newRow("other case") << "Factuurnummer: 12"
                                    << "FACTUURNUMMER" << 0 << 0;
        QTest::newRow("later") << "abc ABC"
                               << "abc" << 1 << 4;
        QTest::newRow("empty needle never found") << "abc"
                                                  << "" << 0 << -1;
        QTest::newRow("empty text") << ""
                                    << "a" << 0 << -1;
        QTest::newRow("from past the end") << "abc"
                                           << "c" << 3 << -1;
        QTest::newRow("accented letters") << "ÉÉN keer"
                                          << "één" << 0 << 0;
    }
    void indexOf() {
        QFETCH(QString, text);
        QFETCH(QString, needle);
        QFETCH(int, from);
        QFETCH(int, expected);
        QCOMPARE(textcase::indexOf(text, needle, from), expected);
        if (from == 0)
            QCOMPARE(textcase::contains(text, needle), expected >= 0);
    }

    void replaceAll_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("with");
        QTest::addColumn<QString>("expected");
        QTest::newRow("all cases") << "Eur EUR eur"
                                   << "eur"
                                   << "€"
                                   << "€ € €";
        QTest::newRow("empty what replaces nothing") << "abc"
                                                     << ""
                                                     << "x"
                                                     << "abc";
        QTest::newRow("to empty") << "a-b-c"
                                  << "-"
                                  << ""
                                  << "abc";
        QTest::newRow("no rescan of inserted text") << "aa"
                                                    << "a"
                                                    << "aa"
                                                    << "aaaa";
    }
    void replaceAll() {
        QFETCH(QString, text);
        QFETCH(QString, what);
        QFETCH(QString, with);
        QFETCH(QString, expected);
        QCOMPARE(textcase::replaceAll(text, what, with), expected);
    }

    void equalsAndLists() {
        QVERIFY(textcase::equals("nl", "NL"));
        QVERIFY(!textcase::equals("NL", "NLD"));
        QVERIFY(textcase::equals("", ""));
        const QStringList codes{"BE", "NL", "DK"};
        QCOMPARE(textcase::indexInList(codes, "nl"), 1);
        QCOMPARE(textcase::indexInList(codes, "de"), -1);
        QCOMPARE(textcase::indexInList({}, ""), -1);
    }
};

BRUNVELT_TEST_MAIN(TestTextcase)
#include "test_textcase.moc"
