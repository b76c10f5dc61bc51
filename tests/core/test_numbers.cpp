/*
 * Tests the numbers functions under a Dutch C locale, set once in initTestCase before any other
 * slot, so that any reading or writing that followed the C locale's comma would show. The data
 * rows for readNumber expect only a leading number with "." as its point, and 0 where none leads.
 * The rows for readWhole expect truncation toward zero and clamping. The rows for format pair a
 * pattern and a separator character with the exact text expected. The last two slots check the
 * separator reported for the system and a write-then-read round trip.
 */
#include "core/numbers.h"
#include "testsupport.h"

#include <clocale>
#include <limits>

class TestNumbers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // If setlocale fails, every slot still runs, with only a warning, so a pass then proves
    // nothing about the comma.
    void initTestCase() {
        // Read and write under a Dutch C locale, as a Qt application on a Dutch system runs:
        // nothing here may pick up its comma.
        if (!std::setlocale(LC_ALL, "nl_NL.UTF-8"))
            qWarning("nl_NL.UTF-8 is not installed; numbers are tested under the C locale only");
    }

    void readNumber_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("word") << "abc" << 0.0;
        QTest::newRow("integer") << "42" << 42.0;
        QTest::newRow("decimal point") << "12.50 EUR" << 12.5;
        // Reading stops at the comma, so "12,50" gives 12, where a parser following nl_NL would
        // give 12.5.
        QTest::newRow("comma is not a point") << "12,50" << 12.0;
        QTest::newRow("leading point") << ".50" << 0.5;
        QTest::newRow("negative leading point") << "-.5" << -0.5;
        QTest::newRow("sign") << "-3.25" << -3.25;
        QTest::newRow("plus") << "+7" << 7.0;
        QTest::newRow("leading blanks") << "  8.1" << 8.1;
        QTest::newRow("trailing point") << "12." << 12.0;
        // No exponent is read: reading stops at the "e", so "1e5" gives 1, not 100000.
        QTest::newRow("no exponent") << "1e5" << 1.0;
        QTest::newRow("sign alone") << "-" << 0.0;
        QTest::newRow("point alone") << "." << 0.0;
        // Reading stops at the second point, giving 1.2.
        QTest::newRow("two points") << "1.2.3" << 1.2;
        QTest::newRow("text first") << "EUR 12" << 0.0;
        // Four hundred nines overflow a double; the row expects 0, not infinity.
        QTest::newRow("too large") << QString(400, u'9') << 0.0;
        // Only ASCII 0-9 count as digits; these Unicode digits read as no number at all.
        QTest::newRow("arabic-indic digits are no digits") << "\u0661\u0662" << 0.0;
    }
    void readNumber() {
        QFETCH(QString, text);
        QFETCH(double, expected);
        QCOMPARE(numbers::readNumber(text), expected);
    }

    void readWhole_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("toward zero positive") << "7.9" << qint64(7);
        QTest::newRow("toward zero negative") << "-7.9" << qint64(-7);
        QTest::newRow("no number") << "x" << qint64(0);
        // Twenty nines exceed the qint64 maximum of about 9.22e18, so the result is clamped to
        // that maximum.
        QTest::newRow("clamped") << "99999999999999999999" << std::numeric_limits<qint64>::max();
    }
    void readWhole() {
        QFETCH(QString, text);
        QFETCH(qint64, expected);
        QCOMPARE(numbers::readWhole(text), expected);
    }

    void format_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0.00") << 12.5 << "0.00"
                              << "."
                              << "12.50";
        QTest::newRow("0.00 comma") << 12.5 << "0.00"
                                    << ","
                                    << "12,50";
        QTest::newRow("0.00 small") << 0.5 << "0.00"
                                    << "."
                                    << "0.50";
        // A pattern without a leading "-" prints no sign: -3.0 gives "3.00".
        QTest::newRow("0.00 negative has no sign") << -3.0 << "0.00"
                                                   << "."
                                                   << "3.00";
        QTest::newRow("-0.00 negative") << -3.456 << "-0.00"
                                        << "."
                                        << "-3.46";
        QTest::newRow("-0.00 positive") << 3.0 << "-0.00"
                                        << ","
                                        << "3,00";
        // Once -0.004 rounds to 0.00, the sign is dropped, so "-0.00" is never printed; negative
        // zero is treated the same way.
        QTest::newRow("-0.00 rounds to zero") << -0.004 << "-0.00"
                                              << "."
                                              << "0.00";
        QTest::newRow("-0.00 negative zero") << -0.0 << "-0.00"
                                             << "."
                                             << "0.00";
        // A "#" before the point means no leading zero: 0.5 gives ".50".
        QTest::newRow("-#.00 below one") << 0.5 << "-#.00"
                                         << "."
                                         << ".50";
        QTest::newRow("-#.00 negative below one") << -0.5 << "-#.00"
                                                  << "."
                                                  << "-.50";
        QTest::newRow("-#.00 zero") << 0.0 << "-#.00"
                                    << "."
                                    << ".00";
        QTest::newRow("-#.00 rounds to zero") << -0.001 << "-#.00"
                                              << "."
                                              << ".00";
        QTest::newRow("-#.00 large") << 1234567.891 << "-#.00"
                                     << "."
                                     << "1234567.89";
        QTest::newRow("00") << 7.0 << "00"
                            << "."
                            << "07";
        // "00" pads to at least two digits and never cuts: 7 gives "07", while 100 stays "100".
        QTest::newRow("00 three digits") << 100.0 << "00"
                                         << "."
                                         << "100";
        QTest::newRow("#") << 12.0 << "#"
                           << "."
                           << "12";
        QTest::newRow("# rounds") << 2.5 << "#"
                                  << "."
                                  << "3";
        // 0.125 is exact in binary, so its half cent rounds up to 0.13. 1.005 is stored just below
        // 1.005, so it gives 1.00: rounding works on the stored double, not on its decimal text.
        QTest::newRow("half cent up") << 0.125 << "0.00"
                                      << "."
                                      << "0.13";
        QTest::newRow("binary below half") << 1.005 << "0.00"
                                           << "."
                                           << "1.00";
        // Infinity and NaN both come out as a formatted zero.
        QTest::newRow("not finite") << std::numeric_limits<double>::infinity() << "-0.00"
                                    << "."
                                    << "0.00";
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << "-0.00"
                             << "."
                             << "0.00";
        // The row expects all 21 integer digits of 1e20, which lies beyond the qint64 range.
        QTest::newRow("huge") << 1e20 << "-0.00"
                              << "."
                              << "100000000000000000000.00";
    }
    void format() {
        QFETCH(double, value);
        QFETCH(QString, pattern);
        QFETCH(QString, separator);
        QFETCH(QString, expected);
        // The separator column is a string, and only its first character is passed; every row
        // gives exactly one character.
        QCOMPARE(numbers::format(value, pattern, separator.at(0)), expected);
    }

    void systemSeparatorFollowsTheLocale() {
        // The slot runs only when LC_ALL in the environment names nl_NL. The setlocale call in
        // initTestCase does not change the environment, so that call alone never makes this slot
        // run.
        if (!qgetenv("LC_ALL").startsWith("nl_NL"))
            QSKIP("only when the whole process runs with LC_ALL=nl_NL.UTF-8");
        QCOMPARE(numbers::systemDecimalSeparator(), QChar(u','));
        QCOMPARE(numbers::format(-1234.5, "-0.00", numbers::systemDecimalSeparator()),
                 QString("-1234,50"));
        // readNumber ignores the system separator, so "1234,50" reads as 1234 even where that
        // separator is a comma.
        QCOMPARE(numbers::readNumber("1234,50"), 1234.0);
    }

    void roundTripUnderDutchLocale() {
        // What the program writes with a "." it must read back unchanged.
        const QString written = numbers::format(1234.56, "-0.00", u'.');
        QCOMPARE(written, QString("1234.56"));
        QCOMPARE(numbers::readNumber(written), 1234.56);
    }
};

BRUNVELT_TEST_MAIN(TestNumbers)
#include "test_numbers.moc"
