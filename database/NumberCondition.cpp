/*
 * Reads a number's text into a sign, its significant digits and a power of ten, and compares two
 * such numbers without any floating-point step. read takes an optional sign and then either an
 * infinity word or a mantissa whose decimal point is folded into the exponent, followed by an
 * optional exponent. It then strips leading and trailing zeros, so equal values come out with
 * equal digits. compare orders two numbers by sign, then by infinity, then by the place of the
 * leading digit, then by the digits themselves.
 */
#include "database/NumberCondition.h"

namespace {

// Exponents longer than this are not read: far beyond any number a data
// source holds, and qint64 arithmetic stays exact with them.
constexpr int kMaxExponentDigits = 15;

bool isDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

bool isInfinity(QStringView word)
{
    return word.compare(QLatin1String("inf"), Qt::CaseInsensitive) == 0
           || word.compare(QLatin1String("infinity"), Qt::CaseInsensitive) == 0;
}

} // namespace

std::optional<NumberCondition::Number> NumberCondition::read(QStringView text)
{
    Number number;
    int i = 0;
    const int n = int(text.size());
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        number.negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    // An infinity word must fill the rest of the text: "-Infinity" reads as -1, while "infx" falls
    // through and fails for want of digits.
    if (isInfinity(text.mid(i))) {
        number.infinity = number.negative ? -1 : 1;
        return number;
    }
    // The digits before and after the point, as one run.
    QByteArray digits;
    qint64 exponent = 0;
    int mantissaDigits = 0;
    for (; i < n && isDigit(text.at(i)); ++i, ++mantissaDigits)
        digits += char(text.at(i).unicode());
    if (i < n && text.at(i) == QLatin1Char('.')) {
        for (++i; i < n && isDigit(text.at(i)); ++i, ++mantissaDigits) {
            digits += char(text.at(i).unicode());
            // Each digit after the point lowers the exponent by one, so "12.34" gives digits
            // "1234" with exponent -2.
            --exponent;
        }
    }
    // A sign or point with no digit at all is refused; ".5" and "5." both read.
    if (mantissaDigits == 0)
        return std::nullopt;
    if (i < n && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
            negativeExponent = text.at(i) == QLatin1Char('-');
            ++i;
        }
        const int first = i;
        // Leading zeros of the exponent are skipped before counting, so "1e0000000000000000002"
        // stays within the 15-digit limit.
        while (i < n && text.at(i) == QLatin1Char('0'))
            ++i;
        qint64 power = 0;
        int powerDigits = 0;
        for (; i < n && isDigit(text.at(i)); ++i) {
            if (++powerDigits > kMaxExponentDigits)
                return std::nullopt;
            power = power * 10 + text.at(i).digitValue();
        }
        // first is taken before the zeros, so "1e0" counts as an exponent while "1e" and "1e+" are
        // refused.
        if (i == first)
            return std::nullopt;
        exponent += negativeExponent ? -power : power;
    }
    if (i != n)
        return std::nullopt;
    int lead = 0;
    while (lead < digits.size() && digits.at(lead) == '0')
        ++lead;
    digits.remove(0, lead);
    int end = digits.size();
    while (end > 0 && digits.at(end - 1) == '0')
        --end;
    // Trailing zeros move into the exponent and leading zeros are dropped: "1200" becomes "12"
    // with exponent 2, and "0.05" (digits "005", exponent -2) becomes "5" with exponent -2.
    exponent += digits.size() - end;
    digits.truncate(end);
    // Any zero, such as "-0.000", becomes the one zero (positive, exponent 0), so it compares
    // equal to "0".
    if (digits.isEmpty()) {
        number.negative = false;
        exponent = 0;
    }
    number.digits = digits;
    number.exponent = exponent;
    return number;
}

int NumberCondition::compare(const Number &a, const Number &b)
{
    const auto sign = [](const Number &x) {
        if (x.infinity != 0)
            return x.infinity;
        return x.digits.isEmpty() ? 0 : (x.negative ? -1 : 1);
    };
    const int signA = sign(a);
    const int signB = sign(b);
    if (signA != signB)
        return signA < signB ? -1 : 1;
    if (a.infinity != 0 || b.infinity != 0) {
        // The same sign: two infinities are equal, an infinity lies beyond
        // every finite number.
        if (a.infinity == b.infinity)
            return 0;
        // When the signs match and only one side is infinite, that side lies beyond: above for
        // positive numbers, below for negative ones.
        return (a.infinity != 0 ? 1 : -1) * signA;
    }
    if (signA == 0)
        return 0;
    // The place of the leading digit decides, then the digits.
    int magnitude = 0;
    // digits plus exponent is the place just above the leading digit: 1200 ("12", 2) gives 4, and
    // 0.05 ("5", -2) gives -1.
    const qint64 placeA = a.digits.size() + a.exponent;
    const qint64 placeB = b.digits.size() + b.exponent;
    if (placeA != placeB) {
        magnitude = placeA < placeB ? -1 : 1;
    } else {
        // At the same place the digits line up at their leading digit, and a shorter run that is a
        // prefix is smaller: "12" against "123" means 1200 against 1230.
        const int compared = qstrcmp(a.digits, b.digits);
        magnitude = compared < 0 ? -1 : (compared > 0 ? 1 : 0);
    }
    // For negative numbers the larger magnitude is the smaller number, so the sign flips the
    // result.
    return signA * magnitude;
}
