#pragma once

#include <QByteArray>
#include <QStringView>

#include <optional>

// Numbers as the record table shows them and as the operator types them,
// read exactly and compared exactly: never through a floating-point number
// (a 20-digit card number, 1.0000000000000000001, the shortest digits of a
// double past 2^53 or below 1e-300 each keep their value as written).
//
// A number is written "[+-]digits[.digits][e[+-]digits]" or
// "[+-].digits[e[+-]digits]", without blanks, with an exponent of at most
// 15 digits; or as an infinity, "inf" or "infinity" with an optional sign in
// any letter case (the record table shows a floating-point infinity as
// "inf" and "-inf"). Any other text is no number.
class NumberCondition
{
public:
    // The value sign x digits x 10^exponent, or an infinity.
    struct Number
    {
        int infinity = 0; // -1 or 1 for an infinity, 0 for a finite number
        bool negative = false;
        QByteArray digits; // no leading or trailing zeros; empty for zero
        qint64 exponent = 0;
    };

    // The number the whole text writes; none for any other text.
    static std::optional<Number> read(QStringView text);
    // -1, 0 or 1 as a is below, equal to or above b.
    static int compare(const Number &a, const Number &b);
};
