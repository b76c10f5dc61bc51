/*
 * Table-driven tests that fix the behaviour of the normalise functions: sDatum turns printed dates
 * into year-month-day text, sBedrag turns printed amounts into plain decimal text, MakeValidUTF8
 * drops whatever is not valid from bytes or UTF-16 text, dAfrond rounds to cents, vatClass sorts a
 * rate into H, L or N, and isCalendarDate accepts only real days. Each _data slot fills named
 * columns with rows, and the slot of the same name without _data fetches one row and checks one
 * call; QtTest runs that slot once per row. The sBedrag checks read their result back through
 * numbers::readNumber, and the last pair feeds sDatum into isCalendarDate, so those functions are
 * checked together as well as alone.
 */
#include "core/numbers.h"
#include "interpreter/normalise.h"
#include "testsupport.h"

#include <QRandomGenerator>
#include <cmath>
#include <limits>

using namespace normalise;

namespace {
// Builds a text from UTF-16 units as they stand, lone surrogates included.
QString utf16(const char16_t* units, qsizetype size = -1) {
    // A size of -1 makes fromUtf16 read up to a terminating nul, so rows whose text holds a nul
    // pass its length to keep the nul inside.
    return QString::fromUtf16(units, size);
}
} // namespace

// Q_OBJECT is declared in this .cpp, so the moc file included at the very end is what lets QtTest
// find the private slots.
class TestNormalise : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row gives printed text and the exact string sDatum must return; an empty expected
    // string means the text is not read as a date at all, and some rows keep partial results with
    // an empty place, such as 2021--05.
    void sDatumForms_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Text already in the four-two-two dash shape comes back as it stands, whether or not it
        // is a real day or even digits, as the next two rows show.
        QTest::newRow("iso kept") << "2021-03-05"
                                  << "2021-03-05";
        QTest::newRow("iso-shaped nonsense kept") << "abcd-ef-gh"
                                                  << "abcd-ef-gh";
        QTest::newRow("iso-shaped invalid kept") << "2021-02-30"
                                                 << "2021-02-30";
        // Day-first text with dash, slash or dot separators: day and month get a leading zero, so
        // 5-3-2021 gives 2021-03-05.
        QTest::newRow("dashes, one digit") << "5-3-2021"
                                           << "2021-03-05";
        // A two-digit year gets 20 put before it, so 21 becomes 2021; the row two-digit year 99
        // likewise expects 2099.
        QTest::newRow("slashes, two-digit year") << "05/03/21"
                                                 << "2021-03-05";
        QTest::newRow("dots") << "05.03.2021"
                              << "2021-03-05";
        QTest::newRow("dots one digit") << "1.2.2021"
                                        << "2021-02-01";
        // Month names are found regardless of case, in front of or after the day.
        QTest::newRow("month name") << "5 maart 2021"
                                    << "2021-03-05";
        QTest::newRow("month name in capitals") << "5 JULI 2021"
                                                << "2021-07-05";
        QTest::newRow("month name, short year") << "5 maart 21"
                                                << "2021-03-05";
        QTest::newRow("month-first with comma") << "maart 5, 2021"
                                                << "2021-03-05";
        QTest::newRow("month-first mei") << "mei 5 2021"
                                         << "2021-05-05";
        // December and april are spelt the same in both languages and are found; March and the
        // abbreviation mrt are not, and then the month place stays empty while day and year are
        // still filled.
        QTest::newRow("English name spelt alike") << "December 5, 2021"
                                                  << "2021-12-05";
        QTest::newRow("English April") << "april 30 2021"
                                       << "2021-04-30";
        QTest::newRow("English name not known") << "5 March 2021"
                                                << "2021--05";
        QTest::newRow("abbreviation not known") << "5 mrt 2021"
                                                << "2021--05";
        // A comma after the day and runs of blanks before, between or after the parts do not make
        // extra parts.
        QTest::newRow("comma after day") << "5, maart 2021"
                                         << "2021-03-05";
        QTest::newRow("blanks around and between") << "   5    maart   2021  "
                                                   << "2021-03-05";
        QTest::newRow("trailing blank then dots") << "05.03.2021 "
                                                  << "2021-03-05";
        // A time after the date gives an empty result, as do two parts, four parts, no separator
        // and tabs in the rows that follow.
        QTest::newRow("time after date") << "05-03-2021 10:15"
                                         << "";
        // Year-first text is still read day-first: 2021 is too long for the day place, which stays
        // empty, and 05 in the year place becomes 2005 by the two-digit rule, giving 2005-03-.
        QTest::newRow("year first read day-first") << "2021/03/05"
                                                   << "2005-03-";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("blanks only") << "    "
                                     << "";
        QTest::newRow("two parts") << "05-03"
                                   << "";
        QTest::newRow("four parts") << "1.2.3.2021"
                                    << "";
        QTest::newRow("no separator") << "05032021"
                                      << "";
        QTest::newRow("tabs are no separator") << "5\tmaart\t2021"
                                               << "";
        // A year of three digits is neither two nor four long and leaves the year place empty: 5
        // maart 221 gives -03-05.
        QTest::newRow("three-digit year") << "5 maart 221"
                                          << "-03-05";
        // A day of three digits leaves the day place empty in the same way.
        QTest::newRow("long day") << "123 1 2021"
                                  << "2021-01-";
        QTest::newRow("end of year") << "31-12-2023"
                                     << "2023-12-31";
        QTest::newRow("two-digit year 99") << "1-1-99"
                                           << "2099-01-01";
        // Parts are measured in characters: a digit outside the BMP is one.
        QTest::newRow("day of one wide digit") << "𝟏-03-2016"
                                               << "2016-0𝟏-03";
        // Counted in characters this text is ten long with its dashes in place, so it is kept as
        // ISO-shaped even though the surrogate pair makes it eleven UTF-16 units.
        QTest::newRow("ISO shape with a wide character") << "2016-0𝟏-05"
                                                         << "2016-0𝟏-05";
    }
    void sDatumForms() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(sDatum(text), expected);
    }

    // Each row gives the printed amount, the exact text sBedrag must return, and the number
    // numbers::readNumber must read back from that text.
    void sBedragForms_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<double>("value");
        // When both a point and a comma are present, the last of them is the decimal mark and the
        // other is dropped as a thousands mark, in either order and for any number of groups.
        QTest::newRow("Dutch thousands") << "1.234,56"
                                         << "1234.56" << 1234.56;
        QTest::newRow("English thousands") << "1,234.56"
                                           << "1234.56" << 1234.56;
        QTest::newRow("Dutch millions") << "1.234.567,89"
                                        << "1234567.89" << 1234567.89;
        QTest::newRow("English millions") << "1,234,567.89"
                                          << "1234567.89" << 1234567.89;
        // A blank between groups of digits is dropped like a thousands mark.
        QTest::newRow("blank as thousands mark") << "1 234,56"
                                                 << "1234.56" << 1234.56;
        // With a single separator and no other, it is the decimal mark even with three digits
        // after it: 1.234 stays 1.234, not 1234.
        QTest::newRow("lone separator is the point") << "1.234"
                                                     << "1.234" << 1.234;
        // One decimal or none is padded to two: 12,5 gives 12.50 and 12 gives 12.00.
        QTest::newRow("one decimal") << "12,5"
                                     << "12.50" << 12.5;
        QTest::newRow("no decimals") << "12"
                                     << "12.00" << 12.0;
        QTest::newRow("currency sign") << "\u20ac 12,50"
                                       << "12.50" << 12.5;
        // A minus after the amount, with or without a blank before it, is moved to the front.
        QTest::newRow("trailing minus") << "12,50-"
                                        << "-12.50" << -12.5;
        QTest::newRow("trailing minus, one decimal") << "12.5-"
                                                     << "-12.50" << -12.5;
        QTest::newRow("trailing minus after blank") << "12,50 -"
                                                    << "-12.50" << -12.5;
        QTest::newRow("leading minus") << "-12,5"
                                       << "-12.50" << -12.5;
        QTest::newRow("plus dropped") << "+12,50"
                                      << "12.50" << 12.5;
        // Dashes in place of cents count as zero cents, while a single dash after the comma reads
        // as a minus, as the row lone dash, then full stop shows with -12.00.
        QTest::newRow("dash cents") << "12,--"
                                    << "12.00" << 12.0;
        QTest::newRow("percent") << "21%"
                                 << "21.00" << 21.0;
        // With no digit at all the result is .00, which readNumber takes as 0.
        QTest::newRow("percent alone") << "%"
                                       << ".00" << 0.0;
        // Letters after the amount leave the decimals unpadded, 12,5 EUR giving 12.5, while
        // letters before it still allow padding to 1234.50.
        QTest::newRow("letters after") << "12,5 EUR"
                                       << "12.5" << 12.5;
        QTest::newRow("letters before") << "EUR 1.234,5"
                                        << "1234.50" << 1234.5;
        QTest::newRow("letters only") << "EUR"
                                      << ".00" << 0.0;
        // A decimal mark with nothing in front keeps no leading zero: .50 and ,5 both give .50.
        QTest::newRow("leading point") << ".50"
                                       << ".50" << 0.5;
        QTest::newRow("leading comma") << ",5"
                                       << ".50" << 0.5;
        // A trailing separator with no digit after it is dropped and the amount padded to .00.
        QTest::newRow("trailing comma") << "12,"
                                        << "12.00" << 12.0;
        QTest::newRow("trailing point") << "12."
                                        << "12.00" << 12.0;
        // A separator with no digit after it ends the sentence, it is no decimal point.
        QTest::newRow("full stop after cents") << "12,50."
                                               << "12.50" << 12.5;
        // A comma after cents that already follow a point only ends the sentence; the leading
        // minus and the letters before it do not change that.
        QTest::newRow("comma after cents") << "Rs -40.00,"
                                           << "-40.00" << -40.0;
        QTest::newRow("comma after thousands and cents") << "1.234,56,"
                                                         << "1234.56" << 1234.56;
        QTest::newRow("sentence around the amount") << "Totaal EUR 12,50."
                                                    << "12.50" << 12.5;
        // After a single decimal a full stop ends the sentence but no padding follows: 12,5. gives
        // 12.5.
        QTest::newRow("full stop after one decimal") << "12,5."
                                                     << "12.5" << 12.5;
        QTest::newRow("blank, then full stop") << "12,50 ."
                                               << "12.50" << 12.5;
        QTest::newRow("two separators after the cents") << "12,50.,"
                                                        << "12.50" << 12.5;
        QTest::newRow("full stop after a lone point") << "1.234."
                                                      << "1.234" << 1.234;
        QTest::newRow("trailing comma, point before") << "12.,"
                                                      << "12.00" << 12.0;
        // A trailing minus or whole-euro dashes stay what they are before the sentence's end.
        QTest::newRow("credit, then full stop") << "341,00-."
                                                << "-341.00" << -341.0;
        QTest::newRow("credit, then comma") << "Saldo 12,50-,"
                                            << "-12.50" << -12.5;
        QTest::newRow("dash cents, then full stop") << "12,--."
                                                    << "12.00" << 12.0;
        QTest::newRow("thousands, dash cents, full stop") << "3.410,--."
                                                          << "3410.00" << 3410.0;
        QTest::newRow("lone dash, then full stop") << "12,-."
                                                   << "-12.00" << -12.0;
        // A minus between digits stays where it stands and readNumber reads only up to it: 1-2
        // gives 1-2.00, read as 1.
        QTest::newRow("stray minus stays where it stands") << "1-2"
                                                           << "1-2.00" << 1.0;
        QTest::newRow("empty") << ""
                               << "" << 0.0;
        // Four hundred nines keep every digit and get .00 added; the value column expects
        // readNumber to give 0 for such a long number.
        QTest::newRow("huge") << QString(400, u'9') << QString(400, u'9') + ".00" << 0.0;
        // The e is dropped like any other letter, so only the digits 1 and 5 remain and 1e5 gives
        // 15.00.
        QTest::newRow("exponent is no exponent") << "1e5"
                                                 << "15.00" << 15.0;
        // Decimals are counted in characters: a sign outside the BMP after them is one.
        QTest::newRow("one decimal and an emoji") << "12,5😀"
                                                  << "12.5" << 12.5;
        QTest::newRow("no decimal, one emoji") << "12,😀"
                                               << "12.0" << 12.0;
    }
    // The result is kept so that the exact text, the point count and the read-back value are all
    // checked on one call.
    void sBedragForms() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH(double, value);
        const QString result = sBedrag(text);
        QCOMPARE(result, expected);
        // At most one point may remain, so no thousands mark can survive as a second point.
        QCOMPARE(result.count(u'.') <= 1, true);
        QCOMPARE(numbers::readNumber(result), value);
    }

    // Rows give raw bytes and the text MakeValidUTF8 must return: valid sequences decode as usual,
    // and bytes that belong to no valid sequence are dropped without putting anything in their
    // place.
    void makeValidBytes_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("ascii") << QByteArray("Invoice 12") << "Invoice 12";
        QTest::newRow("valid two-byte") << QByteArray("caf\xC3\xA9") << "caf\u00e9";
        QTest::newRow("valid three-byte") << QByteArray("\xE2\x82\xAC 5") << "\u20ac 5";
        QTest::newRow("valid four-byte")
            << QByteArray("\xF0\x9F\x98\x80") << QString::fromUtf8("\xF0\x9F\x98\x80");
        QTest::newRow("first supplementary")
            << QByteArray("\xF0\x90\x80\x80") << QString::fromUcs4(U"\U00010000");
        QTest::newRow("last code point")
            << QByteArray("\xF4\x8F\xBF\xBF") << QString::fromUcs4(U"\U0010FFFF");
        // Code points just beside the surrogate range still pass, so both ends of that range are
        // checked exactly.
        QTest::newRow("last before surrogates") << QByteArray("\xED\x9F\xBF") << "\ud7ff";
        QTest::newRow("first after surrogates") << QByteArray("\xEE\x80\x80") << "\ue000";
        // The length 3 is passed on both sides so the nul stays inside the bytes and inside the
        // text.
        QTest::newRow("nul byte is a character") << QByteArray("a\0b", 3) << utf16(u"a\0b", 3);
        QTest::newRow("Latin-1 byte among letters") << QByteArray("ab\xE9"
                                                                  "cd")
                                                    << "abcd";
        QTest::newRow("stray continuation bytes") << QByteArray("\x80x\xBF") << "x";
        QTest::newRow("FE FF") << QByteArray("\xFE\xFFok") << "ok";
        // An overlong form is dropped as a whole rather than decoded to the shorter character, so
        // only a and b remain.
        QTest::newRow("overlong nul") << QByteArray("a\xC0\x80"
                                                    "b")
                                      << "ab";
        QTest::newRow("overlong two-byte C1") << QByteArray("\xC1\xBF") << "";
        QTest::newRow("overlong three-byte") << QByteArray("\xE0\x80\xAF") << "";
        QTest::newRow("overlong four-byte") << QByteArray("\xF0\x80\x80\xAF") << "";
        QTest::newRow("surrogate high") << QByteArray("\xED\xA0\x80") << "";
        QTest::newRow("surrogate low") << QByteArray("\xED\xBF\xBF") << "";
        QTest::newRow("above U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << "";
        QTest::newRow("F5 lead") << QByteArray("\xF5\x80\x80\x80") << "";
        QTest::newRow("five-byte form") << QByteArray("\xF8\x88\x80\x80\x80") << "";
        QTest::newRow("six-byte form") << QByteArray("\xFC\x84\x80\x80\x80\x80") << "";
        // An incomplete sequence loses its own bytes but never the valid characters beside it.
        QTest::newRow("truncated at end") << QByteArray("a\xE2\x82") << "a";
        QTest::newRow("truncated before ascii") << QByteArray("\xE2\x82"
                                                              "A")
                                                << "A";
        // A lead byte followed by the start of another sequence is dropped alone, and the sequence
        // after it still decodes: one broken byte does not take a good character with it.
        QTest::newRow("broken lead before good character")
            << QByteArray("\xE2\xE2\x82\xAC") << "\u20ac";
        QTest::newRow("two-byte lead before four-byte")
            << QByteArray("\xC3\xF0\x9F\x98\x80") << QString::fromUtf8("\xF0\x9F\x98\x80");
    }
    void makeValidBytes() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        const QString result = MakeValidUTF8(bytes);
        QCOMPARE(result, expected);
        // What comes out must survive a strict round trip unchanged.
        QCOMPARE(QString::fromUtf8(result.toUtf8()), result);
        // Because bad bytes are dropped, not replaced, no replacement character may appear in any
        // result.
        QVERIFY(!result.contains(QChar::ReplacementCharacter));
    }

    // Random bytes, weighted toward the bytes that start and continue sequences: the result is
    // always valid, and valid input comes out exactly as the framework's own decoder reads it.
    void makeValidBytesRandom() {
        // A fixed seed gives every run the same 20000 byte strings, so a failure can be repeated.
        QRandomGenerator random(20211);
        static const unsigned char interesting[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0,
                                                    0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xED, 0xEF,
                                                    0xF0, 0xF4, 0xF5, 0xF8, 0xFC, 0xFE, 0xFF};
        for (int round = 0; round < 20000; ++round) {
            QByteArray bytes;
            // bounded leaves out its upper bound, so lengths run from 1 to 11.
            const int length = random.bounded(1, 12);
            for (int k = 0; k < length; ++k)
                bytes += char(interesting[random.bounded(int(sizeof interesting))]);
            const QString result = MakeValidUTF8(bytes);
            QVERIFY(!result.contains(QChar::ReplacementCharacter));
            QCOMPARE(QString::fromUtf8(result.toUtf8()), result);
            // Only dropping is allowed: encoding the result again can never take more bytes than
            // went in.
            QVERIFY(result.toUtf8().size() <= bytes.size());
            const QString framework = QString::fromUtf8(bytes);
            // Only when the framework's decoder needs no replacement and its text encodes back to
            // the very same bytes is the input valid, and only then must both decoders agree.
            if (!framework.contains(QChar::ReplacementCharacter) && framework.toUtf8() == bytes)
                QCOMPARE(result, framework);
        }
    }

    // For text, pairs are kept whole and a lone surrogate is dropped: a high one with no low one
    // after it, or a low one with no high one before it.
    void makeValidText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("plain") << "Factuur \u20ac 12"
                               << "Factuur \u20ac 12";
        QTest::newRow("pair kept")
            << QString::fromUcs4(U"a\U0001F600b") << QString::fromUcs4(U"a\U0001F600b");
        QTest::newRow("lone high") << utf16(u"a\xD800"
                                            "b")
                                   << "ab";
        QTest::newRow("lone low") << utf16(u"a\xDC00"
                                           "b")
                                  << "ab";
        QTest::newRow("high at end") << utf16(u"ab\xD83D") << "ab";
        // A low one followed by a high one is no pair, so both go.
        QTest::newRow("reversed pair") << utf16(u"\xDC00\xD800") << "";
        // Of two highs only the second pairs with the low after it; the first is dropped and the
        // emoji kept.
        QTest::newRow("two highs then low")
            << utf16(u"\xD83D\xD83D\xDE00") << QString::fromUcs4(U"\U0001F600");
    }
    void makeValidText() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(MakeValidUTF8(text), expected);
    }

    // Rows fix the cents dAfrond must return; halves go away from zero for both signs, including
    // 1.005 and 2.675, whose doubles lie just below the printed half.
    void afrond_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("expected");
        QTest::newRow("1.004") << 1.004 << 1.00;
        QTest::newRow("1.0041") << 1.0041 << 1.01;
        QTest::newRow("1.005") << 1.005 << 1.01;
        QTest::newRow("2.675") << 2.675 << 2.68;
        QTest::newRow("0.125") << 0.125 << 0.13;
        QTest::newRow("-0.125") << -0.125 << -0.13;
        QTest::newRow("-1.004") << -1.004 << -1.00;
        QTest::newRow("0") << 0.0 << 0.0;
        QTest::newRow("0.29") << 0.29 << 0.29;
        QTest::newRow("4.1979") << 4.1979 << 4.20;
        QTest::newRow("already cents") << 1234.56 << 1234.56;
        // Infinities, NaN and the largest double all come back as 0.
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << 0.0;
        QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity() << 0.0;
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << 0.0;
        QTest::newRow("largest double") << std::numeric_limits<double>::max() << 0.0;
    }
    void afrond() {
        QFETCH(double, value);
        QFETCH(double, expected);
        QCOMPARE(dAfrond(value), expected);
    }

    // 1e300 is not brought to 0 the way the largest double is: it comes back unchanged and finite.
    void afrondStaysFiniteForHugeAmounts() {
        const double r = dAfrond(1e300);
        QVERIFY(std::isfinite(r));
        QCOMPARE(r, 1e300);
    }

    // Exactly 18, 19, 21 or 25 give H and exactly 6, 9 or 12 give L; any other rate, near ones
    // such as 20.9 and 21.5, 0, negatives, 100 and NaN included, gives N.
    void vatClasses_data() {
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("expected");
        for (double r : {18.0, 19.0, 21.0, 25.0})
            QTest::addRow("%g", r) << r << "H";
        for (double r : {6.0, 9.0, 12.0})
            QTest::addRow("%g", r) << r << "L";
        for (double r : {0.0, 20.9, 21.5, 7.0, -21.0, 100.0})
            QTest::addRow("%g", r) << r << "N";
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << "N";
    }
    void vatClasses() {
        QFETCH(double, rate);
        QFETCH(QString, expected);
        QCOMPARE(vatClass(rate), expected);
    }

    // isCalendarDate accepts only digits in all three places of the year-month-day shape and a day
    // that exists in that month, leap years counted; partial sDatum results such as 2021--05 are
    // refused.
    void calendarDates_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("ordinary") << "2021-03-05" << true;
        QTest::newRow("leap day") << "2024-02-29" << true;
        QTest::newRow("no leap day") << "2021-02-29" << false;
        QTest::newRow("30 February") << "2021-02-30" << false;
        QTest::newRow("31 April") << "2021-04-31" << false;
        QTest::newRow("month 13") << "2021-13-01" << false;
        QTest::newRow("month 0") << "2021-00-10" << false;
        QTest::newRow("day 0") << "2021-01-00" << false;
        // Year 0000 is refused as well, even though its month and day are valid.
        QTest::newRow("year 0") << "0000-01-01" << false;
        QTest::newRow("empty place") << "2021--05" << false;
        QTest::newRow("empty day") << "2005-03-" << false;
        QTest::newRow("ten arbitrary characters") << "abcd-ef-gh" << false;
        // A sign or a blank in any place is refused even though the length is right.
        QTest::newRow("sign in year") << "+021-03-05" << false;
        QTest::newRow("blank in day") << "2021-03- 5" << false;
        QTest::newRow("day-first") << "05-03-2021" << false;
        QTest::newRow("too long") << "2021-03-055" << false;
        QTest::newRow("empty") << "" << false;
    }
    void calendarDates() {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(isCalendarDate(text), expected);
    }

    // The end of the run refuses an invoice date that sDatum cannot make into a real day.
    void printedDateIsCalendarDate_data() {
        QTest::addColumn<QString>("printed");
        QTest::addColumn<bool>("expected");
        // Chaining the two shows which printed forms end as a real day: an unknown abbreviation,
        // an impossible day, year-first text and an added time all fail.
        QTest::newRow("31-12-2023") << "31-12-2023" << true;
        QTest::newRow("5 maart 2021") << "5 maart 2021" << true;
        QTest::newRow("5 mrt 2021") << "5 mrt 2021" << false;
        QTest::newRow("30 februari 2021") << "30 februari 2021" << false;
        QTest::newRow("year first") << "2021/03/05" << false;
        QTest::newRow("with time") << "05-03-2021 10:15" << false;
    }
    void printedDateIsCalendarDate() {
        QFETCH(QString, printed);
        QFETCH(bool, expected);
        QCOMPARE(isCalendarDate(sDatum(printed)), expected);
    }
};

// BRUNVELT_TEST_MAIN comes from testsupport.h and is given the test class.
BRUNVELT_TEST_MAIN(TestNormalise)
#include "test_normalise.moc"
