/*
 * Checks textcase's case-insensitive find, replace, compare and key functions, and that textsearch
 * gives the same answers as QString's own indexOf, count and replace. Most cases are table-driven.
 * The key test first walks every code point against its case forms and its neighbours. It then
 * compares 100000 random short strings built from a pool of characters whose case mappings are
 * unusual. A seeded generator makes every run draw the same strings.
 */
#include "core/textcase.h"
#include "core/textsearch.h"
#include "testsupport.h"

class TestTextcase : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // from is where the search starts. -1 means not found, and the rows below expect -1 for an
    // empty needle too.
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
        // A start of 3 equals the length of "abc", so there is nothing left to search.
        QTest::newRow("from past the end") << "abc"
                                           << "c" << 3 << -1;
        // É and é differ only in case, so the match starts at 0.
        QTest::newRow("accented letters") << "ÉÉN keer"
                                          << "één" << 0 << 0;
    }
    void indexOf() {
        QFETCH(QString, text);
        QFETCH(QString, needle);
        QFETCH(int, from);
        QFETCH(int, expected);
        QCOMPARE(textcase::indexOf(text, needle, from), expected);
        // contains is compared only for a start of 0, where it must agree with whether indexOf
        // found anything.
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
        // An empty search text leaves the text as it is.
        QTest::newRow("empty what replaces nothing") << "abc"
                                                     << ""
                                                     << "x"
                                                     << "abc";
        QTest::newRow("to empty") << "a-b-c"
                                  << "-"
                                  << ""
                                  << "abc";
        // Replacing "a" with "aa" in "aa" gives four letters and then stops. The search goes on
        // after each inserted text, never inside it.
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
        // 300 a's, a b and 40 a's, searched for 30 a's, a b and 20 a's. The only match puts the
        // needle's b on the text's b, at index 300 - 30 = 270, after many near misses.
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
        // Surrogate halves without a partner, with one valid pair between them. The search must
        // match the lone halves as they stand, just as Qt does.
        const QChar high(0xd801), low(0xdc00);
        QTest::newRow("lone surrogates") << "x" + QString(high) + "ab" + low + "cd" + high +
                                                QChar(0xdc28) + "ab" + high + "AB" + low + "CD"
                                         << QString(high) + "ab" + low + "cd";
        // A needle longer than the text is not found from any start.
        QTest::newRow("needle longer than the text") << "abc"
                                                     << "abcdefgh";
    }
    void searchAnswersAsQtDoes() {
        QFETCH(QString, text);
        QFETCH(QString, needle);
        for (const Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
            // Every start from 0 up to the last index is compared, in both case modes.
            for (qsizetype from = 0; from < text.size(); ++from)
                QCOMPARE(textsearch::indexOf(text, needle, from, cs),
                         text.indexOf(needle, from, cs));
            QCOMPARE(textsearch::count(text, needle, cs), text.count(needle, cs));
            QString replaced = text;
            replaced.replace(needle, QStringLiteral("<>"), cs);
            QCOMPARE(textsearch::replaceAll(text, needle, QStringLiteral("<>"), cs), replaced);
        }
    }

    // A key is shared by exactly the texts that compare equal ignoring letter case: every
    // character against its folded, upper, lower and title forms, characters outside the Basic
    // Multilingual Plane, lone surrogates, and texts pieced together from such characters.
    void keyMatchesEquals() {
        // agree holds when equals and equality of keys give the same answer for the pair, whether
        // both say equal or both say different.
        const auto agree = [](const QString& a, const QString& b) {
            return textcase::equals(a, b) == (textcase::key(a) == textcase::key(b));
        };
        // Every code point except the surrogates, paired with its folded, upper, lower and title
        // forms, and with the neighbours c+1 and c+32.
        for (char32_t c = 0; c <= 0x10FFFF; ++c) {
            if (QChar::isSurrogate(c))
                continue;
            const QString one = QString::fromUcs4(&c, 1);
            for (const char32_t d : std::initializer_list<char32_t>{
                     QChar::toCaseFolded(c), QChar::toUpper(c), QChar::toLower(c),
                     QChar::toTitleCase(c), char32_t(c + 1), char32_t(c + 32)}) {
                // Skips partners beyond 0x10FFFF (c+32 near the top) and partners in the surrogate
                // range.
                if (d > 0x10FFFF || QChar::isSurrogate(d))
                    continue;
                const QString other = QString::fromUcs4(&d, 1);
                QVERIFY2(agree(one, other), qPrintable(QString::number(c, 16)));
            }
        }
        const QChar high(0xd801), low(0xdc00);
        QVERIFY(agree(QString(high), QString(high)));
        QVERIFY(agree(QString(low) + "a", QString(low) + "A"));
        QVERIFY(agree(QString(high) + "A", QString(high) + "a"));
        // Two different lone high halves; equals and key must agree on these as well.
        QVERIFY(agree(QString(high), QString(QChar(0xd802))));
        const QStringList pool = {"a", "A", "é", "É", "ß", "ẞ", "σ", "Σ",           "ς",
                                  "ǅ", "ǆ", "Ǆ", "K", "k", "K", "ſ", "s",           "S",
                                  "İ", "i", "ı", "I", "𐐀", "𐐨", "😀", QString(high), QString(low)};
        // A linear congruential generator with a fixed seed gives the same 100000 pairs on every
        // run. Dropping the low 8 bits before the modulo picks the pool index from the higher
        // bits.
        quint32 seed = 7;
        auto next = [&seed](int n) {
            seed = seed * 1664525u + 1013904223u;
            return int((seed >> 8) % quint32(n));
        };
        for (int round = 0; round < 100000; ++round) {
            QString a, b;
            // next(4) gives 0 to 3 pool entries, so empty strings are tested too. a and b get the
            // same number of pool entries, not the same number of UTF-16 units.
            const int length = next(4);
            for (int i = 0; i < length; ++i) {
                a += pool[next(pool.size())];
                b += pool[next(pool.size())];
            }
            QVERIFY2(agree(a, b), qPrintable(a + " / " + b));
        }
    }

    void equalsAndLists() {
        QVERIFY(textcase::equals("nl", "NL"));
        QVERIFY(!textcase::equals("NL", "NLD"));
        QVERIFY(textcase::equals("", ""));
        const QStringList codes{"BE", "NL", "DK"};
        QCOMPARE(textcase::indexInList(codes, "nl"), 1);
        QCOMPARE(textcase::indexInList(codes, "de"), -1);
        // An empty list finds nothing, not even the empty code.
        QCOMPARE(textcase::indexInList({}, ""), -1);
    }
};

// The moc include is needed because this .cpp file defines a class with Q_OBJECT.
BRUNVELT_TEST_MAIN(TestTextcase)
#include "test_textcase.moc"
