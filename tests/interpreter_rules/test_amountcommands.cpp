/*
 * Checks the amount commands CALC, CLEARROWVARS, ADDROW and CHECKVAT against an in-memory variable
 * store. Each test seeds a Store with NAME=value texts and hands the commands closures over it. It
 * then reads back the variables the commands wrote, or the FACTREGclass lines that ADDROW appended
 * and CHECKVAT corrected. ADDROW and CHECKVAT share the caller's line list and row count, so the
 * end-to-end test runs CLEARROWVARS, then CALC, then ADDROW for each row, and CHECKVAT once at the
 * end. Expected texts are written with '.' and, where CALC takes a separator, are compared once
 * for '.' and once for ','.
 */
#include "core/numbers.h"
#include "core/textcase.h"
#include "interpreter/amountcommands.h"
#include "testsupport.h"

#include <cmath>
#include <limits>

using namespace amountcommands;

// Registers FACTREGclass with Qt's type system so that QList<FACTREGclass> can be a QTest data
// column, as in checkVatCases_data.
Q_DECLARE_METATYPE(FACTREGclass)

namespace {

// A variable store as the run keeps it: names in first-set order, found regardless of case.
struct Store {
    // Parallel to values: the value of names[i] is values[i], and both lists only grow.
    QStringList names;
    QStringList values;

    // Splits each text at its first '=', so "ROWDESC=a=b" stores "a=b"; a later text with the same
    // name, in any case, overwrites the earlier value instead of adding a name.
    explicit Store(const QStringList& assignments = {}) {
        for (const QString& a : assignments) {
            const qsizetype eq = a.indexOf(u'=');
            set(a.left(eq), a.mid(eq + 1));
        }
    }
    // Returns an empty string both for a name never set and for one set to empty, so the commands
    // cannot tell these two apart through the getter.
    QString get(const QString& name) const {
        const qsizetype i = textcase::indexInList(names, name);
        return i < 0 ? QString() : values.at(i);
    }
    // A new name goes to the end, which keeps first-set order; an existing name keeps its place
    // and its first spelling, and only its value changes.
    void set(const QString& name, const QString& value) {
        const qsizetype i = textcase::indexInList(names, name);
        if (i < 0) {
            names.append(name);
            values.append(value);
        } else {
            values[i] = value;
        }
    }
    // The closure captures this, so the Store must outlive the command call; writes made through
    // setter() are seen by later getter() reads in the same call.
    Getter getter() const {
        return [this](const QString& name) { return get(name); };
    }
    Setter setter() {
        return [this](const QString& name, const QString& value) { set(name, value); };
    }
};

// Builds a line with only the VAT class, net amount and VAT amount set, which is all that CHECKVAT
// and the sum helpers below read.
FACTREGclass line(const QString& vatClass, double net, double vat) {
    FACTREGclass r;
    r.BTWhooglaag = vatClass;
    r.BedragEXCL = net;
    r.BTWbedrag = vat;
    return r;
}

// Renders to two decimals with '.' so amounts are compared as cent texts, and floating sums such
// as 21.01 + 42 − 0.01 do not fail on exact double equality.
QString cents(double v) {
    return numbers::format(v, QStringLiteral("-0.00"), u'.');
}

// Sums BTWbedrag over lines whose class matches exactly, and is used to check a corrected class
// total such as "H" against the printed one.
double vatOfClass(const QList<FACTREGclass>& lines, const QString& vatClass) {
    double s = 0;
    for (const FACTREGclass& r : lines)
        s += r.BTWhooglaag == vatClass ? r.BTWbedrag : 0;
    return s;
}

// Net plus VAT over all lines, whatever their class, which is what a printed grand total is
// compared with.
double grandTotal(const QList<FACTREGclass>& lines) {
    double s = 0;
    for (const FACTREGclass& r : lines)
        s += r.BedragEXCL + r.BTWbedrag;
    return s;
}

} // namespace

class TestAmountCommands : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // field is the word passed to CALC and target is the variable read back, so they differ only
    // in the lower-case and unknown-word rows. Inputs mix '.' and ',' decimals, thousands dots and
    // a trailing minus ("100,00-").
    void calc_data() {
        QTest::addColumn<QStringList>("vars");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("expected"); // with "." standing for the decimal separator

        QTest::newRow("vat from net, Dutch amount")
            << QStringList{"ROWSUBAMT=100,00", "ROWVATPER=21"} << "ROWVATAMT"
            << "ROWVATAMT"
            << "21.00";
        // 19.99 × 21 / 100 = 4.1979, which rounds half up to 4.20.
        QTest::newRow("vat from net rounds up")
            << QStringList{"ROWSUBAMT=19.99", "ROWVATPER=21"} << "ROWVATAMT"
            << "ROWVATAMT"
            << "4.20";
        // Without a net, VAT comes from the gross: 121 − 121 / 1.21 = 21.00, and the '%' after the
        // rate is ignored.
        QTest::newRow("vat from gross")
            << QStringList{"ROWTOTAMT=121,00", "ROWVATPER=21%"} << "ROWVATAMT"
            << "ROWVATAMT"
            << "21.00";
        // A net that reads "0.00" is present, so VAT comes from it (0 × 21%) and not from the
        // 121.00 gross.
        QTest::newRow("net of 0.00 is not empty")
            << QStringList{"ROWSUBAMT=0.00", "ROWTOTAMT=121.00", "ROWVATPER=21"} << "ROWVATAMT"
            << "ROWVATAMT"
            << "0.00";
        QTest::newRow("empty rate") << QStringList{"ROWSUBAMT=100"} << "ROWVATAMT"
                                    << "ROWVATAMT"
                                    << "0.00";
        QTest::newRow("negative net")
            << QStringList{"ROWSUBAMT=100,00-", "ROWVATPER=21"} << "ROWVATAMT"
            << "ROWVATAMT"
            << "-21.00";
        // −0.01 × 21% = −0.0021 rounds to zero and must be written as "0.00", not "-0.00".
        QTest::newRow("rounds to zero has no sign")
            << QStringList{"ROWSUBAMT=-0.01", "ROWVATPER=21"} << "ROWVATAMT"
            << "ROWVATAMT"
            << "0.00";
        // 121 / (1 + (−100) / 100) divides by zero; the expected result is the plain "0.00" and
        // not an infinite or NaN text.
        QTest::newRow("rate -100 divides by zero")
            << QStringList{"ROWTOTAMT=121", "ROWVATPER=-100"} << "ROWVATAMT"
            << "ROWVATAMT"
            << "0.00";
        QTest::newRow("rate -100 on zero gross")
            << QStringList{"ROWTOTAMT=0", "ROWVATPER=-100"} << "ROWVATAMT"
            << "ROWVATAMT"
            << "0.00";
        // A net of 1e307 at a rate of 1000 must still produce a finite, formatted amount; the row
        // expects "0.00".
        QTest::newRow("overflow") << QStringList{"ROWSUBAMT=1" + QString(307, u'0'),
                                                 "ROWVATPER=1000"}
                                  << "ROWVATAMT"
                                  << "ROWVATAMT"
                                  << "0.00";
        // Four hundred nines lie beyond the double range when read, and the row expects "0.00" for
        // them.
        QTest::newRow("too large to read")
            << QStringList{"ROWSUBAMT=" + QString(400, u'9'), "ROWVATPER=21"} << "ROWVATAMT"
            << "ROWVATAMT"
            << "0.00";
        // The field word matches regardless of case, and the result is still written under the
        // stored spelling ROWVATAMT: 100 × 9% = 9.00.
        QTest::newRow("word in lower case")
            << QStringList{"ROWSUBAMT=100", "ROWVATPER=9"} << "rowvatamt"
            << "ROWVATAMT"
            << "9.00";

        // Gross is net plus VAT: 1234.56 + 259.26 = 1493.82.
        QTest::newRow("gross") << QStringList{"ROWSUBAMT=1.234,56", "ROWVATAMT=259,26"}
                               << "ROWTOTAMT"
                               << "ROWTOTAMT"
                               << "1493.82";
        QTest::newRow("gross of credit")
            << QStringList{"ROWSUBAMT=-100", "ROWVATAMT=-21"} << "ROWTOTAMT"
            << "ROWTOTAMT"
            << "-121.00";
        // With neither amount set, the gross is written as "0.00" rather than left unset.
        QTest::newRow("gross of nothing") << QStringList{} << "ROWTOTAMT"
                                          << "ROWTOTAMT"
                                          << "0.00";

        QTest::newRow("net from gross and vat")
            << QStringList{"ROWTOTAMT=121.00", "ROWVATAMT=21,00"} << "ROWSUBAMT"
            << "ROWSUBAMT"
            << "100.00";
        // The net is taken from gross minus VAT only when a VAT text exists; the gross alone gives
        // 0.00.
        QTest::newRow("net ignores gross without vat")
            << QStringList{"ROWTOTAMT=121.00"} << "ROWSUBAMT"
            << "ROWSUBAMT"
            << "0.00";
        // Quantity times unit price: 3 × 0.335 = 1.005, which rounds to 1.01.
        QTest::newRow("net from quantity and price")
            << QStringList{"ROWITMCNT=3", "ROWITMAMT=0,335"} << "ROWSUBAMT"
            << "ROWSUBAMT"
            << "1.01";
        QTest::newRow("net from text")
            << QStringList{"ROWITMCNT=abc", "ROWITMAMT=xyz"} << "ROWSUBAMT"
            << "ROWSUBAMT"
            << "0.00";

        // The rate is VAT over net as a whole percent: 9 / 100 × 100 = 9.
        QTest::newRow("rate 9") << QStringList{"ROWVATAMT=9.00", "ROWSUBAMT=100.00"} << "ROWVATPER"
                                << "ROWVATPER"
                                << "9.00";
        // 5.50 / 100.00 gives 5.5 percent, which rounds half up to 6.
        QTest::newRow("rate 5.5 becomes 6")
            << QStringList{"ROWVATAMT=5.50", "ROWSUBAMT=100.00"} << "ROWVATPER"
            << "ROWVATPER"
            << "6.00";
        QTest::newRow("rate 20.5 becomes 21")
            << QStringList{"ROWVATAMT=20,50", "ROWSUBAMT=100,00"} << "ROWVATPER"
            << "ROWVATPER"
            << "21.00";
        // 21.00 over a net of −100.00 gives −21 percent, but the expected rate carries no sign.
        QTest::newRow("rate of opposite signs has no sign")
            << QStringList{"ROWVATAMT=21,00", "ROWSUBAMT=100,00-"} << "ROWVATPER"
            << "ROWVATPER"
            << "21.00";
        // Without a net, or with a net of zero, there is nothing to divide by, and the rate is
        // written as 0.00.
        QTest::newRow("rate without net") << QStringList{"ROWVATAMT=21"} << "ROWVATPER"
                                          << "ROWVATPER"
                                          << "0.00";
        QTest::newRow("rate on zero net")
            << QStringList{"ROWVATAMT=21", "ROWSUBAMT=0"} << "ROWVATPER"
            << "ROWVATPER"
            << "0.00";
        QTest::newRow("rate of nothing")
            << QStringList{"ROWVATAMT=abc", "ROWSUBAMT=xyz"} << "ROWVATPER"
            << "ROWVATPER"
            << "0.00";

        // An unknown word writes nothing: ROWVATAMT keeps its unformatted "7" instead of becoming
        // 21.00.
        QTest::newRow("unknown amount does nothing")
            << QStringList{"ROWVATAMT=7", "ROWSUBAMT=100", "ROWVATPER=21"} << "ROWFOO"
            << "ROWVATAMT"
            << "7";
    }
    // Both separators run on a fresh Store, so the first pass's writes cannot feed the second.
    void calc() {
        QFETCH(QStringList, vars);
        QFETCH(QString, field);
        QFETCH(QString, target);
        QFETCH(QString, expected);
        for (const QChar separator : {QChar(u'.'), QChar(u',')}) {
            Store store(vars);
            CALC({"CALC", field}, store.getter(), store.setter(), separator);
            // Only the '.' in the expected text changes, so "21.00" becomes "21,00" for ','; the
            // unknown-word row's "7" has no separator and compares unchanged.
            QCOMPARE(store.get(target), QString(expected).replace(u'.', separator));
        }
    }

    // CALC with no field word, and with an empty argument list, must neither add names nor alter
    // any value; comparing both lists checks the order as well.
    void calcWithoutFieldDoesNothing() {
        Store store({"ROWSUBAMT=100", "ROWVATPER=21"});
        CALC({"CALC"}, store.getter(), store.setter(), u'.');
        CALC({}, store.getter(), store.setter(), u'.');
        QCOMPARE(store.names, (QStringList{"ROWSUBAMT", "ROWVATPER"}));
        QCOMPARE(store.values, (QStringList{"100", "21"}));
    }

    // Whatever text a mask leaves in the row variables, CALC writes an amount that reads back.
    void calcOnOddTexts() {
        // Each text is fed into every amount slot, and every pair of texts is tried with each
        // target: 14 × 14 × 4 = 784 CALC calls.
        const QStringList odd{"",
                              "abc",
                              "-",
                              ".",
                              ",",
                              "--",
                              "%",
                              "1e308",
                              "1" + QString(308, '0'),
                              QString(500, u'9'),
                              "\u20ac",
                              "-0",
                              "12,--",
                              "1.2.3,4,5"};
        const QStringList targets{"ROWVATAMT", "ROWTOTAMT", "ROWSUBAMT", "ROWVATPER"};
        for (const QString& a : odd) {
            for (const QString& b : odd) {
                for (const QString& target : targets) {
                    // a and b are placed so that each formula (net times rate, gross back to VAT,
                    // net plus VAT, quantity times price, VAT over net) gets both odd texts as
                    // operands.
                    Store store({"ROWSUBAMT=" + a, "ROWVATPER=" + b, "ROWTOTAMT=" + b,
                                 "ROWVATAMT=" + a, "ROWITMCNT=" + a, "ROWITMAMT=" + b});
                    CALC({"CALC", target}, store.getter(), store.setter(), u',');
                    QString written = store.get(target);
                    // A ',' in the result shows that CALC wrote a formatted amount with the given
                    // separator, rather than echoing the input or leaving it unset.
                    QVERIFY2(written.contains(u','), qPrintable(written));
                    QVERIFY2(!written.startsWith(QStringLiteral("-0,00")), qPrintable(written));
                    // The result is turned back to '.' decimals and must read as a finite number,
                    // so no "inf" or "nan" text reaches the document.
                    QVERIFY(std::isfinite(numbers::readNumber(written.replace(u',', u'.'))));
                }
            }
        }
    }

    // Only ROWSUBAMT and ROWVATAMT are emptied; the item number, description, quantity and price
    // survive for the next row.
    void clearRowVars() {
        Store store({"ROWITMNR=A1", "ROWDESC=Widget", "ROWITMCNT=2", "ROWITMAMT=5", "ROWSUBAMT=10",
                     "ROWVATAMT=2.10"});
        CLEARROWVARS({"CLEARROWVARS"}, store.setter());
        QCOMPARE(store.get("ROWSUBAMT"), QString());
        QCOMPARE(store.get("ROWVATAMT"), QString());
        QCOMPARE(store.get("ROWITMNR"), QString("A1"));
        QCOMPARE(store.get("ROWDESC"), QString("Widget"));
        QCOMPARE(store.get("ROWITMCNT"), QString("2"));
        QCOMPARE(store.get("ROWITMAMT"), QString("5"));
        // Names not yet in the store are added, in the fixed order.
        QCOMPARE(store.names.mid(6), (QStringList{"ROWTOTAMT", "ROWVATPER"}));
    }

    // One expected value per checked FACTREGclass field, plus subAfter, the text ADDROW leaves in
    // ROWSUBAMT. The class letters follow the rate in these rows: 21 gives "H", 9 and 6 give "L",
    // and 0 or 20.9 give "N".
    void addRowRecord_data() {
        QTest::addColumn<QStringList>("vars");
        QTest::addColumn<QString>("artikelnr");
        QTest::addColumn<double>("hoeveelheid");
        QTest::addColumn<double>("itemprijs");
        QTest::addColumn<double>("bedragExcl");
        QTest::addColumn<double>("btwBedrag");
        QTest::addColumn<double>("btwPercentage");
        QTest::addColumn<QString>("vatClass");
        QTest::addColumn<QString>("subAfter");

        // No net given, so net = 121.00 − 21.00 = 100; the item number falls back to "DIV" and the
        // quantity to 1.
        QTest::newRow("net from gross")
            << QStringList{"ROWTOTAMT=121.00", "ROWVATAMT=21.00", "ROWVATPER=21"} << "DIV" << 1.0
            << 100.0 << 100.0 << 21.0 << 21.0 << "H"
            << "";
        // A quantity without a price gives a price of 0 and a net of 0, even though ROWSUBAMT=50
        // is set; the store's net is rewritten as "50.00".
        QTest::newRow("quantity without price")
            << QStringList{"ROWITMCNT=2", "ROWSUBAMT=50", "ROWITMNR=X9"} << "X9" << 2.0 << 0.0
            << 0.0 << 0.0 << 0.0 << "N"
            << "50.00";
        QTest::newRow("Dutch net normalised")
            << QStringList{"ROWSUBAMT=1.234,56", "ROWVATPER=9"} << "DIV" << 1.0 << 1234.56
            << 1234.56 << 0.0 << 9.0 << "L"
            << "1234.56";
        // Quantity times price (3 × 0.335 = 1.005 → 1.01) wins over ROWSUBAMT=999, which is only
        // rewritten as "999.00".
        QTest::newRow("quantity and price")
            << QStringList{"ROWITMCNT=3", "ROWITMAMT=0,335", "ROWSUBAMT=999", "ROWVATPER=6"}
            << "DIV" << 3.0 << 0.335 << 1.01 << 0.0 << 6.0 << "L"
            << "999.00";
        // "1,5" reads as 1.5 and "€ 10,00" as 10, so the net is 1.5 × 10 = 15.
        QTest::newRow("fractional quantity")
            << QStringList{"ROWITMCNT=1,5", "ROWITMAMT=\u20ac 10,00", "ROWVATPER=21%"} << "DIV"
            << 1.5 << 10.0 << 15.0 << 0.0 << 21.0 << "H"
            << "";
        // Trailing minus signs read as negative: net −12.50, VAT −2.63, and the stored net is
        // rewritten with a leading "-".
        QTest::newRow("credit line")
            << QStringList{"ROWSUBAMT=12,50-", "ROWVATAMT=2,63-", "ROWVATPER=21"} << "DIV" << 1.0
            << -12.5 << -12.5 << -2.63 << 21.0 << "H"
            << "-12.50";
        // 20.9 is kept as the percentage on the line but does not fall into the "H" class.
        QTest::newRow("rate 20.9") << QStringList{"ROWSUBAMT=10", "ROWVATPER=20.9"} << "DIV" << 1.0
                                   << 10.0 << 10.0 << 0.0 << 20.9 << "N"
                                   << "10.00";
        QTest::newRow("text where amounts belong")
            << QStringList{"ROWSUBAMT=abc", "ROWTOTAMT=n/a", "ROWVATPER=hoog"} << "DIV" << 1.0
            << 0.0 << 0.0 << 0.0 << 0.0 << "N"
            << ".00";
        // 1e200 × 1e200 overflows the double range, and the row expects a net of 0 rather than
        // infinity.
        QTest::newRow("huge amounts")
            << QStringList{"ROWITMCNT=1" + QString(200, u'0'), "ROWITMAMT=1" + QString(200, u'0')}
            << "DIV" << 1e200 << 1e200 << 0.0 << 0.0 << 0.0 << "N"
            << "";
    }
    void addRowRecord() {
        QFETCH(QStringList, vars);
        QFETCH(QString, artikelnr);
        QFETCH(double, hoeveelheid);
        QFETCH(double, itemprijs);
        QFETCH(double, bedragExcl);
        QFETCH(double, btwBedrag);
        QFETCH(double, btwPercentage);
        QFETCH(QString, vatClass);
        QFETCH(QString, subAfter);

        Store store(vars);
        QList<FACTREGclass> lines;
        qint64 count = 0;
        ADDROW({"ADDROW"}, store.getter(), store.setter(), lines, count, store.names);
        QCOMPARE(count, qint64(1));
        QCOMPARE(lines.size(), qsizetype(1));
        const FACTREGclass& r = lines.at(0);
        QCOMPARE(r.Regelnr, qint64(1));
        QCOMPARE(r.Artikelnr, artikelnr);
        QCOMPARE(r.Hoeveelheid, hoeveelheid);
        QCOMPARE(r.ItemHoeveelheid, 1.0);
        QCOMPARE(r.Itemprijs, itemprijs);
        QCOMPARE(r.BedragEXCL, bedragExcl);
        QCOMPARE(r.BTWbedrag, btwBedrag);
        QCOMPARE(r.BTWpercentage, btwPercentage);
        QCOMPARE(r.BTWhooglaag, vatClass);
        QCOMPARE(store.get("ROWSUBAMT"), subAfter);
        // After one ADDROW all four amount names exist in the store, even in rows that never set
        // them.
        for (const char* name : {"ROWSUBAMT", "ROWTOTAMT", "ROWVATAMT", "ROWVATPER"})
            QVERIFY(store.names.contains(QString::fromLatin1(name)));
    }

    // CALC writes the rate with the user's separator; ADDROW must still find its class.
    void calcRateThenAddRow_data() {
        QTest::addColumn<QString>("vat");
        QTest::addColumn<QString>("vatClass");
        // ROWVATAMT over a net of 100,00: 21,00 gives 21 percent and class "H", 9.00 gives "L",
        // and 0 or empty give "N".
        QTest::newRow("21") << "21,00"
                            << "H";
        QTest::newRow("9") << "9.00"
                           << "L";
        QTest::newRow("0") << "0"
                           << "N";
        QTest::newRow("empty") << ""
                               << "N";
    }
    // With ',' CALC stores the rate as e.g. "21,00", and ADDROW must read that back as 21 to pick
    // class "H".
    void calcRateThenAddRow() {
        QFETCH(QString, vat);
        QFETCH(QString, vatClass);
        for (const QChar separator : {QChar(u'.'), QChar(u',')}) {
            Store store({"ROWSUBAMT=100,00", "ROWVATAMT=" + vat});
            CALC({"CALC", "ROWVATPER"}, store.getter(), store.setter(), separator);
            QList<FACTREGclass> lines;
            qint64 count = 0;
            ADDROW({"ADDROW"}, store.getter(), store.setter(), lines, count, store.names);
            QCOMPARE(lines.at(0).BTWhooglaag, vatClass);
        }
    }

    void placeholders_data() {
        QTest::addColumn<QStringList>("vars");
        QTest::addColumn<QString>("storeOrder"); // filled by the store's names in order
        // A bracketed name is replaced by that variable's value, matched regardless of case.
        // Brackets whose content names no variable are left as they are.
        QTest::newRow("one placeholder")
            << QStringList{"INVNR=F123", "ROWDESC=Invoice [INVNR] line"} << "Invoice F123 line";
        QTest::newRow("lower case")
            << QStringList{"INVNR=F123", "ROWDESC=Invoice [invnr] line"} << "Invoice F123 line";
        QTest::newRow("twice") << QStringList{"A=x", "ROWDESC=[A]-[a]"} << "x-x";
        QTest::newRow("unknown name stays")
            << QStringList{"ROWDESC=Box [250 ml]"} << "Box [250 ml]";
        QTest::newRow("empty brackets stay") << QStringList{"ROWDESC=a [] b"} << "a [] b";
        QTest::newRow("unclosed bracket") << QStringList{"A=x", "ROWDESC=[A] [A"} << "x [A";
        QTest::newRow("bracket inside") << QStringList{"A=x", "ROWDESC=[[A]]"} << "[x]";
        // Variables are visited in store order: A comes first, so its value brings in "[B]", and
        // B, visited later, then fills it in.
        QTest::newRow("earlier value brings later placeholder")
            << QStringList{"A=1 [B]", "B=2", "ROWDESC=[A]"} << "1 2";
        // B is visited after A, so the "[A]" that B's value brings in stays unreplaced.
        QTest::newRow("later value brings earlier placeholder")
            << QStringList{"A=1", "B=2 [A]", "ROWDESC=[B]"} << "2 [A]";
        QTest::newRow("value set to empty") << QStringList{"NOTE=", "ROWDESC=x[NOTE]y"} << "xy";
        QTest::newRow("self reference") << QStringList{"ROWDESC=[ROWDESC]"} << "[ROWDESC]";
        // An unpaired UTF-16 high surrogate is removed from the text, leaving "ab".
        QTest::newRow("lone surrogate dropped") << QStringList{QString::fromUtf16(u"ROWDESC=a\xD800"
                                                                                  "b")}
                                                << "ab";
        QTest::newRow("empty text") << QStringList{} << "";
    }
    // ADDROW puts the same substituted description into both NaamArtikel and Omschrijving.
    void placeholders() {
        QFETCH(QStringList, vars);
        QFETCH(QString, storeOrder);
        Store store(vars);
        QList<FACTREGclass> lines;
        qint64 count = 0;
        ADDROW({"ADDROW"}, store.getter(), store.setter(), lines, count, store.names);
        QCOMPARE(lines.at(0).NaamArtikel, storeOrder);
        QCOMPARE(lines.at(0).Omschrijving, storeOrder);
    }

    // Adding the same row variables twice must give two lines that differ only in Regelnr, 1 and
    // 2, so ADDROW carries nothing over from the previous line.
    void twoRowsDifferOnlyInNumber() {
        Store store(
            {"ROWITMNR=A1", "ROWDESC=Widget", "ROWSUBAMT=10,00", "ROWVATPER=21", "ROWVATAMT=2,10"});
        QList<FACTREGclass> lines;
        qint64 count = 0;
        ADDROW({"ADDROW"}, store.getter(), store.setter(), lines, count, store.names);
        ADDROW({"ADDROW"}, store.getter(), store.setter(), lines, count, store.names);
        QCOMPARE(count, qint64(2));
        QCOMPARE(lines.size(), qsizetype(2));
        QCOMPARE(lines.at(0).Regelnr, qint64(1));
        QCOMPARE(lines.at(1).Regelnr, qint64(2));
        FACTREGclass second = lines.at(1);
        second.Regelnr = 1;
        const FACTREGclass& first = lines.at(0);
        QCOMPARE(second.Artikelnr, first.Artikelnr);
        QCOMPARE(second.NaamArtikel, first.NaamArtikel);
        QCOMPARE(second.Itemprijs, first.Itemprijs);
        QCOMPARE(second.BedragEXCL, first.BedragEXCL);
        QCOMPARE(second.BTWbedrag, first.BTWbedrag);
        QCOMPARE(second.BTWhooglaag, first.BTWhooglaag);
    }

    void firstRowDropsLeftovers_data() {
        QTest::addColumn<qsizetype>("leftover");
        QTest::addColumn<qint64>("count");
        // leftover is the number of entries already in the list, and count is the row count passed
        // in.
        QTest::newRow("empty list") << qsizetype(0) << qint64(0);
        QTest::newRow("one blank entry") << qsizetype(1) << qint64(0);
        QTest::newRow("five from an earlier run") << qsizetype(5) << qint64(0);
        QTest::newRow("count below zero") << qsizetype(3) << qint64(-4);
        QTest::newRow("count past the list") << qsizetype(1) << qint64(3);
    }
    // The list is prefilled with lines of net 999, so a net of 10 on the last line proves that a
    // new line was written. The expected count is max(count, 1): with count 0 and 5 leftovers the
    // list shrinks to one line. With count 3 past a one-entry list, the list becomes 3 long, count
    // stays 3, and the last line's Regelnr is 3.
    void firstRowDropsLeftovers() {
        QFETCH(qsizetype, leftover);
        QFETCH(qint64, count);
        QList<FACTREGclass> lines(leftover, line("H", 999, 999));
        Store store({"ROWSUBAMT=10"});
        ADDROW({"ADDROW"}, store.getter(), store.setter(), lines, count, store.names);
        const qint64 expected = qMax<qint64>(count, 1);
        QCOMPARE(count, expected);
        QCOMPARE(lines.size(), qsizetype(expected));
        QCOMPARE(lines.last().BedragEXCL, 10.0);
        QCOMPARE(lines.last().Regelnr, expected);
    }

    // A document that prints both a high-rate VAT total and a grand total: every combination of
    // printed totals leaves the last line's VAT at the cent that makes the printed totals come
    // out. The lines' VAT is one cent too high on the first line.
    void checkVatTotals_data() {
        QTest::addColumn<bool>("high");
        QTest::addColumn<bool>("low");
        QTest::addColumn<bool>("total");
        QTest::addColumn<QString>("lastVat");
        // Class H VAT is 21.01 + 42 = 63.01 against a printed 63,00, so the last H line drops to
        // 41.99. The grand total is 350 + 67.51 = 417.51 against 417.50, which needs the same
        // cent. The L total of 4.50 already matches, so L alone changes nothing.
        QTest::newRow("none") << false << false << false << "42.00";
        QTest::newRow("H") << true << false << false << "41.99";
        QTest::newRow("L") << false << true << false << "42.00";
        QTest::newRow("total") << false << false << true << "41.99";
        QTest::newRow("H and L") << true << true << false << "41.99";
        QTest::newRow("H and total") << true << false << true << "41.99";
        QTest::newRow("L and total") << false << true << true << "41.99";
        QTest::newRow("H, L and total") << true << true << true << "41.99";
    }
    // The count of 3 covers the whole list; only the last line may be corrected, and the checks
    // below confirm that the first two keep their amounts.
    void checkVatTotals() {
        QFETCH(bool, high);
        QFETCH(bool, low);
        QFETCH(bool, total);
        QFETCH(QString, lastVat);
        QList<FACTREGclass> lines{line("H", 100, 21.01), line("L", 50, 4.50), line("H", 200, 42)};
        QStringList printed;
        if (high)
            printed << "INVVATAMTH=63,00";
        if (low)
            printed << "INVVATAMTL=\u20ac 4,50";
        if (total)
            printed << "INVTOTAMT=417.50";
        Store store(printed);
        CHECKVAT({"CHECKVAT"}, store.getter(), store.setter(), lines, 3);
        QCOMPARE(cents(lines.at(2).BTWbedrag), lastVat);
        QCOMPARE(lines.at(0).BTWbedrag, 21.01);
        QCOMPARE(lines.at(1).BTWbedrag, 4.50);
        if (high || total)
            QCOMPARE(cents(vatOfClass(lines, "H")), QString("63.00"));
        if (total)
            QCOMPARE(cents(grandTotal(lines)), QString("417.50"));
        // Run again: the fresh sums already hold the correction.
        CHECKVAT({"CHECKVAT"}, store.getter(), store.setter(), lines, 3);
        QCOMPARE(cents(lines.at(2).BTWbedrag), lastVat);
    }

    void checkVatCases_data() {
        QTest::addColumn<QList<FACTREGclass>>("lines");
        QTest::addColumn<QStringList>("printed");
        QTest::addColumn<QString>("lastVat");
        // The two H lines sum to 20.01 against a printed 20,00, so the last line goes from 10.01
        // to 10.00.
        QTest::newRow("two H lines")
            << QList<FACTREGclass>{line("H", 100, 10.00), line("H", 100, 10.01)}
            << QStringList{"INVVATAMTH=20,00"} << "10.00";
        // The H difference of −0.01 is applied to the last line even though that line is class L:
        // 0.90 becomes 0.89.
        QTest::newRow("H difference lands on an L line")
            << QList<FACTREGclass>{line("H", 100, 10.01), line("L", 10, 0.90)}
            << QStringList{"INVVATAMTH=10.00"} << "0.89";
        QTest::newRow("L total on L line")
            << QList<FACTREGclass>{line("L", 100, 9.01), line("L", 100, 9.00)}
            << QStringList{"INVVATAMTL=18,00"} << "8.99";
        // The grand total includes the N line: 350 + 68.01 = 418.01, so the last line goes from
        // 42.01 to 42.00.
        QTest::newRow("grand total counts N lines")
            << QList<FACTREGclass>{line("H", 100, 21), line("N", 50, 5), line("H", 200, 42.01)}
            << QStringList{"INVTOTAMT=418,00"} << "42.00";
        QTest::newRow("grand total with N line last")
            << QList<FACTREGclass>{line("H", 100, 21), line("N", 50, 5.01)}
            << QStringList{"INVTOTAMT=176,00"} << "5.00";
        // The H lines sum to −42.01 against "42,00-" (−42.00), so the last line goes from −21 to
        // −20.99. That also makes the total −200 − 42.00 = −242.00, matching the printed total.
        QTest::newRow("credit note")
            << QList<FACTREGclass>{line("H", -100, -21.01), line("H", -100, -21)}
            << QStringList{"INVVATAMTH=42,00-", "INVTOTAMT=-242,00"} << "-20.99";
        // Empty printed totals are skipped, so the single line keeps its 21.01.
        QTest::newRow("empty totals are not given")
            << QList<FACTREGclass>{line("H", 100, 21.01)}
            << QStringList{"INVVATAMTH=", "INVTOTAMT="} << "21.01";
        // "n/a" reads as a printed H total of 0, so the only H line's VAT is corrected all the way
        // down to 0.00.
        QTest::newRow("text total reads as zero")
            << QList<FACTREGclass>{line("H", 100, 21)} << QStringList{"INVVATAMTH=n/a"} << "0.00";
    }
    void checkVatCases() {
        QFETCH(QList<FACTREGclass>, lines);
        QFETCH(QStringList, printed);
        QFETCH(QString, lastVat);
        Store store(printed);
        CHECKVAT({"CHECKVAT"}, store.getter(), store.setter(), lines, lines.size());
        QCOMPARE(cents(lines.last().BTWbedrag), lastVat);
    }

    // A count of 0 means no lines belong to this run, so nothing is corrected despite totals that
    // disagree. A count larger than an empty list leaves the list empty.
    void checkVatWithoutLinesChangesNothing() {
        Store store({"INVVATAMTH=100", "INVVATAMTL=50", "INVTOTAMT=1000"});
        QList<FACTREGclass> lines{line("H", 100, 21), line("L", 100, 9)};
        CHECKVAT({"CHECKVAT"}, store.getter(), store.setter(), lines, 0);
        QCOMPARE(lines.at(0).BTWbedrag, 21.0);
        QCOMPARE(lines.at(1).BTWbedrag, 9.0);

        QList<FACTREGclass> blank(1);
        CHECKVAT({"CHECKVAT"}, store.getter(), store.setter(), blank, 0);
        QCOMPARE(blank.at(0).BTWbedrag, 0.0);

        QList<FACTREGclass> none;
        CHECKVAT({"CHECKVAT"}, store.getter(), store.setter(), none, 2);
        QVERIFY(none.isEmpty());
    }

    void checkVatReadsOnlyTheRunsLines() {
        // Entries past the count belong to an earlier invoice and must neither be summed nor
        // corrected.
        QList<FACTREGclass> lines{line("H", 100, 10.01), line("H", 100, 10.00), line("H", 500, 99)};
        Store store({"INVVATAMTH=20,00"});
        // Only the first two lines are summed: 20.01 against 20,00 takes the second line to 9.99,
        // and the third line's 99 stays untouched.
        CHECKVAT({"CHECKVAT"}, store.getter(), store.setter(), lines, 2);
        QCOMPARE(cents(lines.at(1).BTWbedrag), QString("9.99"));
        QCOMPARE(lines.at(2).BTWbedrag, 99.0);
    }

    // Summing two lines at the double maximum overflows; the corrected VAT must still be a finite
    // number.
    void checkVatKeepsAmountsFinite() {
        const double big = std::numeric_limits<double>::max();
        QList<FACTREGclass> lines{line("H", big, big), line("H", big, big)};
        Store store({"INVVATAMTH=1", "INVTOTAMT=1"});
        CHECKVAT({"CHECKVAT"}, store.getter(), store.setter(), lines, 2);
        QVERIFY(std::isfinite(lines.at(1).BTWbedrag));
    }

    // The way a mask uses the commands: rows read, a missing amount computed, lines added,
    // the VAT checked against the document.
    void threeLinesAtTwoRates() {
        // The row lambda below captures store, lines, count and separator by reference, so each
        // row's ADDROW appends to the same run.
        for (const QChar separator : {QChar(u'.'), QChar(u',')}) {
            Store store({"INVNR=2023-17"});
            // With count still 0, the first ADDROW drops these four blank entries, which the size
            // check of 3 below confirms.
            QList<FACTREGclass> lines(4); // left by an earlier invoice
            qint64 count = 0;
            // The order matters: CALC ROWSUBAMT forms the net from quantity and price, CALC
            // ROWVATAMT needs that net, and CALC ROWTOTAMT needs both before ADDROW stores the
            // line.
            const auto row = [&](const QString& nr, const QString& qty, const QString& price,
                                 const QString& rate) {
                CLEARROWVARS({"CLEARROWVARS"}, store.setter());
                store.set("ROWITMNR", nr);
                store.set("ROWDESC", "Item " + nr + " of [INVNR]");
                store.set("ROWITMCNT", qty);
                store.set("ROWITMAMT", price);
                store.set("ROWVATPER", rate);
                CALC({"CALC", "ROWSUBAMT"}, store.getter(), store.setter(), separator);
                CALC({"CALC", "ROWVATAMT"}, store.getter(), store.setter(), separator);
                CALC({"CALC", "ROWTOTAMT"}, store.getter(), store.setter(), separator);
                ADDROW({"ADDROW"}, store.getter(), store.setter(), lines, count, store.names);
            };
            row("C3", "2", "7,45", "9");       // 14.90, VAT 1.341
            row("A1", "3", "1.234,57", "21%"); // 3703.71, VAT 777.7791
            row("B2", "1", "19,99", "21");     // 19.99, VAT 4.1979
            // The document takes its high-rate VAT over the high-rate net total: one cent less
            // than the lines' own amounts.
            store.set("INVVATAMTH", "781,97");
            store.set("INVVATAMTL", "1,34");
            store.set("INVTOTAMT", "4.521,91");
            // The H lines hold 777.78 + 4.20 = 781.98 against a printed 781,97, so B2, the last H
            // line, drops to 4.19. The net 3738.60 plus VAT 783.31 then gives the printed
            // 4.521,91, and L's 1.34 already matches.
            CHECKVAT({"CHECKVAT"}, store.getter(), store.setter(), lines, count);

            QCOMPARE(count, qint64(3));
            QCOMPARE(lines.size(), qsizetype(3));
            QCOMPARE(lines.at(1).NaamArtikel, QString("Item A1 of 2023-17"));
            QCOMPARE(lines.at(1).Artikelnr, QString("A1"));
            QCOMPARE(lines.at(1).BedragEXCL, 3703.71);
            QCOMPARE(cents(lines.at(1).BTWbedrag), QString("777.78"));
            QCOMPARE(lines.at(0).BTWhooglaag, QString("L"));
            QCOMPARE(lines.at(0).Hoeveelheid, 2.0);
            QCOMPARE(lines.at(0).Itemprijs, 7.45);
            QCOMPARE(cents(lines.at(0).BTWbedrag), QString("1.34"));
            QCOMPARE(lines.at(2).BTWhooglaag, QString("H"));
            QCOMPARE(cents(lines.at(2).BTWbedrag), QString("4.19"));
            // CALC wrote it with the separator, ADDROW left it normalised.
            QCOMPARE(store.get("ROWTOTAMT"), QString("24.19"));
            QCOMPARE(cents(vatOfClass(lines, "H")), QString("781.97"));
            QCOMPARE(cents(grandTotal(lines)), QString("4521.91"));
        }
    }
};

BRUNVELT_TEST_MAIN(TestAmountCommands)
#include "test_amountcommands.moc"
