#include "core/textcase.h"
#include "core/textsearch.h"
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

    // The search that stays linear on texts made to defeat Qt's answers what Qt answers, letter
    // case heeded or not, at every start, counting overlaps and replacing without them.
    void searchAnswersAsQtDoes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("needle");
        QTest::newRow("words") << "Totaal te betalen: TOTAAL TE BETALEN, totaal"
                               << "totaal te";
        QTest::newRow("overlapping") << QString(12, u'a') << QString(6, u'a');
        QTest::newRow("periodic") << "abababababababab"
                                  << "abababa";
        QTest::newRow("near miss") << QString(300, u'a') + "b" + QString(40, u'a')
                                   << QString(30, u'a') + "b" + QString(20, u'a');
        QTest::newRow("Greek final sigma") << "ΣΊΣΥΦΟΣ σίσυφος σίσυφοσ"
                                           << "σίσυφος";
        QTest::newRow("sharp s") << "STRASSE straße STRAẞE"
                                 << "straße";
        QTest::newRow("dotted I") << "İSTANBUL istanbul ISTANBUL"
                                  << "istanbul";
        QTest::newRow("outside the BMP") << "𐐀𐐁𐐂abc 𐐨𐐩𐐪ABC 😀😀😀😀"
                                         << "𐐨𐐩𐐪abc";
        QTest::newRow("emoji runs") << "😀😀😀😁😀😀😀😀😁"
                                    << "😀😀😀😁";
        const QChar high(0xd801), low(0xdc00);
        QTest::newRow("lone surrogates") << "x" + QString(high) + "ab" + low + "cd" + high +
                                                QChar(0xdc28) + "ab" + high + "AB" + low + "CD"
                                         << QString(high) + "ab" + low + "cd";
        QTest::newRow("needle longer than the text") << "abc"
                                                     << "abcdefgh";
    }
    void searchAnswersAsQtDoes() {
        QFETCH(QString, text);
        QFETCH(QString, needle);
        for (const Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
            for (qsizetype from = 0; from < text.size(); ++from)
                QCOMPARE(textsearch::indexOf(text, needle, from, cs),
                         text.indexOf(needle, from, cs));
            QCOMPARE(textsearch::count(text, needle, cs), text.count(needle, cs));
            QString replaced = text;
            replaced.replace(needle, QStringLiteral("<>"), cs);
            QCOMPARE(textsearch::replaceAll(text, needle, QStringLiteral("<>"), cs), replaced);
        }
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
