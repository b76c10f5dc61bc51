/*
 * Reads and writes decimal numbers using only ASCII digits and "." internally, through
 * std::from_chars and std::to_chars, which ignore the C locale. readNumber copies the sign, digits
 * and fraction it recognizes into a plain ASCII string before parsing it, and readWhole truncates
 * that result and clamps it to 64 bits. format takes exact fixed-point digits from to_chars and
 * rounds them by hand on the digit string. It then applies the pattern's "0" and "#" positions and
 * the separator the caller passes, which systemDecimalSeparator can supply.
 */
#include "numbers.h"

#include <QLocale>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace numbers {

double readNumber(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    // Only recognized characters are copied, so a "+" is dropped and the first other character
    // ends the number: "12,50" reads as 12.
    std::string ascii;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        if (text[i] == u'-')
            ascii += '-';
        ++i;
    }
    bool digits = false;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') {
        ascii += char(text[i].unicode());
        digits = true;
        ++i;
    }
    if (i < n && text[i] == u'.') {
        ascii += '.';
        ++i;
        while (i < n && text[i] >= u'0' && text[i] <= u'9') {
            ascii += char(text[i].unicode());
            digits = true;
            ++i;
        }
    }
    // Empty text, a sign alone or a "." alone has no digit and reads as 0.
    if (!digits)
        return 0;
    // A trailing point is dropped before parsing: "12." is parsed as "12".
    if (ascii.back() == '.')
        ascii.pop_back();
    double value = 0;
    const char* first = ascii.data();
    const char* last = first + ascii.size();
    // from_chars does not take a leading "." after the sign, so give it the zero it omits.
    std::string fixed;
    // The point sits at index 0, or at index 1 after a minus, so "-.50" becomes "-0.50".
    if (ascii.find('.') == (ascii[0] == '-' ? 1u : 0u)) {
        fixed = ascii;
        fixed.insert(ascii[0] == '-' ? 1 : 0, "0");
        first = fixed.data();
        last = first + fixed.size();
    }
    const auto result = std::from_chars(first, last, value, std::chars_format::fixed);
    // A number beyond the double range makes from_chars report an error, and it reads as 0 like
    // text that is no number.
    if (result.ec != std::errc() || !std::isfinite(value))
        return 0;
    return value;
}

qint64 readWhole(const QString& text) {
    const double v = std::trunc(readNumber(text));
    // Just under 2^63: values from here outward are clamped rather than cast, because converting a
    // double outside qint64's range is undefined; "99999999999999999999" gives the qint64 maximum.
    constexpr double limit = 9.2233720368547e18;
    if (v >= limit)
        return std::numeric_limits<qint64>::max();
    if (v <= -limit)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(v);
}

QString format(double value, const QString& pattern, QChar decimalSeparator) {
    if (!std::isfinite(value))
        value = 0;

    QString body = pattern;
    // "-#.00" leaves "#.00", which is split at the point into "#" for the integer part and "00"
    // for the fraction.
    const bool signPosition = body.startsWith(u'-');
    if (signPosition)
        body.remove(0, 1);
    const qsizetype point = body.indexOf(u'.');
    const QString intPattern = point < 0 ? body : body.left(point);
    const QString fracPattern = point < 0 ? QString() : body.mid(point + 1);

    // Round half away from zero, as users expect of amounts (0.125 gives 0.13): take the exact
    // decimal digits well past the last place and round them by hand.
    const std::size_t places = std::size_t(fracPattern.size());
    char buffer[420];
    const auto res = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                   std::chars_format::fixed, int(places + 25));
    // If the digits do not fit the buffer, to_chars fails, exact stays empty and the value is
    // written as zero.
    std::string exact(buffer, res.ec == std::errc() ? res.ptr : buffer);
    if (exact.empty())
        exact = "0";
    const std::size_t dot = exact.find('.');
    std::string intDigits = dot == std::string::npos ? exact : exact.substr(0, dot);
    const std::string allFrac = dot == std::string::npos ? std::string() : exact.substr(dot + 1);
    std::string fracDigits = allFrac.substr(0, places);
    fracDigits.resize(places, '0');
    // Carrying: 9.996 with "0.00" gives the digits "999", all of which become "0"; a "1" is put in
    // front, and "1000" splits into "10" and "00".
    if (allFrac.size() > places && allFrac[places] >= '5') {
        std::string number = intDigits + fracDigits;
        std::size_t k = number.size();
        while (k > 0 && number[k - 1] == '9')
            number[--k] = '0';
        if (k == 0)
            number.insert(0, 1, '1');
        else
            ++number[k - 1];
        intDigits = number.substr(0, number.size() - places);
        fracDigits = number.substr(number.size() - places);
    }

    // -0.004 with "-0.00" rounds to "0.00", so it is written without a minus sign.
    const bool roundsToZero = intDigits.find_first_not_of('0') == std::string::npos &&
                              fracDigits.find_first_not_of('0') == std::string::npos;

    // Integer part: significant digits, padded with zeros to the pattern's count of "0".
    const std::size_t firstSignificant = intDigits.find_first_not_of('0');
    // Leading zeros are stripped and then padded back to the count of "0" in the integer pattern:
    // 5 with "00" gives "05", and 0.5 with "#.00" gives ".50".
    intDigits =
        firstSignificant == std::string::npos ? std::string() : intDigits.substr(firstSignificant);
    const std::size_t minInt = std::size_t(intPattern.count(u'0'));
    if (intDigits.size() < minInt)
        intDigits.insert(0, minInt - intDigits.size(), '0');

    // Fraction: "#" positions at the end drop their trailing zeros.
    std::size_t keep = fracDigits.size();
    // Going back from the end, trailing zeros are dropped only at "#" positions, stopping at the
    // first "0" position or nonzero digit: 2.5 with "0.##" gives "2.5", and 2 gives "2" with no
    // separator.
    while (keep > 0 && fracPattern[qsizetype(keep - 1)] == u'#' && fracDigits[keep - 1] == '0')
        --keep;
    fracDigits.resize(keep);

    QString out;
    // A pattern without a leading "-" writes -3 with "0" as "3".
    if (signPosition && value < 0 && !roundsToZero)
        out += u'-';
    out += QString::fromLatin1(intDigits.data(), qsizetype(intDigits.size()));
    if (!fracDigits.empty()) {
        out += decimalSeparator;
        out += QString::fromLatin1(fracDigits.data(), qsizetype(fracDigits.size()));
    }
    return out;
}

QChar systemDecimalSeparator() {
    const QString point = QLocale::system().decimalPoint();
    // Only the first character of the locale's decimal point is used, and "." is used when it is
    // empty.
    return point.isEmpty() ? QChar(u'.') : point.at(0);
}

} // namespace numbers
