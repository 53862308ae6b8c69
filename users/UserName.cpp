#include "users/UserName.h"

#include "core/AppTranslation.h"

#include <QLineEdit>
#include <QObject>
#include <QStringList>
#include <QVector>

#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/uspoof.h>

#include <memory>

namespace UserName {

namespace {

// The one spoof checker of the program, made once: the skeletons of UTS
// #39 and the checks of a new name (the script mix of its letters, the
// number systems of its digits, a mark doubled over a letter). ICU lets
// any thread use a checker that is no longer changed.
struct Checker
{
    USpoofChecker *checker = nullptr;

    Checker()
    {
        UErrorCode status = U_ZERO_ERROR;
        checker = uspoof_open(&status);
        uspoof_setChecks(checker, USPOOF_RESTRICTION_LEVEL | USPOOF_MIXED_NUMBERS | USPOOF_INVISIBLE, &status);
        uspoof_setRestrictionLevel(checker, USPOOF_HIGHLY_RESTRICTIVE);
        if (U_FAILURE(status)) {
            qWarning("The check of user names could not be made: %s", u_errorName(status));
            uspoof_close(checker);
            checker = nullptr;
        }
    }
    ~Checker() { uspoof_close(checker); }
    Checker(const Checker &) = delete;
    Checker &operator=(const Checker &) = delete;
};

const USpoofChecker *checker()
{
    static const Checker made;
    return made.checker;
}

QString withoutInvisible(const QString &text)
{
    const QVector<uint> codes = text.toUcs4();
    QVector<uint> kept;
    kept.reserve(codes.size());
    for (const uint code : codes) {
        if (!isInvisible(code))
            kept.append(code);
    }
    return kept.size() == codes.size() ? text : QString::fromUcs4(kept.constData(), kept.size());
}

const UChar *utf16(const QString &text)
{
    return reinterpret_cast<const UChar *>(text.utf16());
}

QString skeleton(const QString &text)
{
    const USpoofChecker *sc = checker();
    if (!sc || text.isEmpty())
        return text;
    // A skeleton is seldom longer than a few times its text.
    QVector<UChar> out(text.size() * 4 + 16);
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = uspoof_getSkeleton(sc, 0, utf16(text), text.size(), out.data(), out.size(), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(length + 1);
            continue;
        }
        if (U_FAILURE(status))
            return text;
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(out.constData()), length);
    }
}

// The scripts of the letters of a text, by their names, in the order met
// (characters of every script, such as digits and blanks, and marks count
// for none).
QStringList scriptsOf(const QString &text)
{
    QStringList names;
    for (const uint code : text.toUcs4()) {
        UErrorCode status = U_ZERO_ERROR;
        const UScriptCode script = uscript_getScript(UChar32(code), &status);
        if (U_FAILURE(status) || script == USCRIPT_COMMON || script == USCRIPT_INHERITED)
            continue;
        const QString name = QString::fromLatin1(uscript_getName(script));
        if (!names.contains(name))
            names << name;
    }
    return names;
}

// The digits of a text, one of each number system, in the order met.
QStringList digitSystemsOf(const QString &text)
{
    QStringList digits;
    QVector<uint> zeros;
    for (const uint code : text.toUcs4()) {
        if (u_charType(UChar32(code)) != U_DECIMAL_DIGIT_NUMBER)
            continue;
        const uint zero = code - uint(u_charDigitValue(UChar32(code)));
        if (zeros.contains(zero))
            continue;
        zeros << zero;
        digits << QString::fromUcs4(&code, 1);
    }
    return digits;
}

} // namespace

bool isInvisible(uint codePoint)
{
    return u_hasBinaryProperty(UChar32(codePoint), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

bool isDirectionControl(uint codePoint)
{
    return u_hasBinaryProperty(UChar32(codePoint), UCHAR_BIDI_CONTROL);
}

QString capitals(const QString &text)
{
    return text.toUpper();
}

int cursorInCapitals(const QString &text, int cursor)
{
    // The capitals of a text are those of its characters one after the
    // other: what stood before the cursor stands before it still.
    return capitals(text.left(qBound(0, cursor, text.size()))).size();
}

QString shown(const QString &name)
{
    // Composed (a ligature, a full-width letter and a letter with its
    // combining accent as what they show), in capitals, composed again
    // (capitals can decompose), with nothing that does not show.
    const QString composed = withoutInvisible(name).normalized(QString::NormalizationForm_KC);
    return withoutInvisible(capitals(composed).normalized(QString::NormalizationForm_KC)).simplified();
}

QString key(const QString &name)
{
    return skeleton(shown(name));
}

bool same(const QString &a, const QString &b)
{
    return a == b || key(a) == key(b);
}

QString refusal(const QString &name)
{
    QStringList controls;
    for (const uint code : name.toUcs4()) {
        const QString spelled = QStringLiteral("U+%1").arg(code, 4, 16, QLatin1Char('0')).toUpper();
        if (isDirectionControl(code) && !controls.contains(spelled))
            controls << spelled;
    }
    if (!controls.isEmpty())
        return tr_("The name holds a character that turns the direction of the text around it (%1), so it "
                   "can show as another name. Type the name without it.")
            .arg(controls.join(QStringLiteral(", ")));
    const QString text = shown(name);
    const USpoofChecker *sc = checker();
    if (!sc || text.isEmpty())
        return QString();
    UErrorCode status = U_ZERO_ERROR;
    const int32_t found = uspoof_check(sc, utf16(text), text.size(), nullptr, &status);
    if (U_FAILURE(status))
        return QString();
    if (found & USPOOF_RESTRICTION_LEVEL)
        return tr_("The name mixes letters of the scripts %1, which can show alike. Type the name in one "
                   "script.")
            .arg(scriptsOf(text).join(QStringLiteral(", ")));
    if (found & USPOOF_MIXED_NUMBERS)
        return tr_("The name mixes digits of different number systems (%1). Type its digits in one system.")
            .arg(digitSystemsOf(text).join(QStringLiteral(", ")));
    if (found & USPOOF_INVISIBLE)
        return tr_("The name holds the same mark twice over one letter, which shows as one. Type the mark "
                   "once.");
    return QString();
}

QString spelledOut(const QString &name)
{
    QString text;
    for (const uint code : name.toUcs4()) {
        if (isInvisible(code) || isDirectionControl(code))
            text += QStringLiteral("<U+%1>").arg(code, 4, 16, QLatin1Char('0')).toUpper();
        else
            text += QString::fromUcs4(&code, 1);
    }
    return text;
}

void keepInCapitals(QLineEdit *edit)
{
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit](const QString &text) {
        if (edit->property("tombraShowsStored").toBool())
            return;
        const QString shown = capitals(text);
        if (shown == text)
            return;
        // The cursor stays after what was typed, also where the capitals
        // are longer than the letters ("ß" is "SS").
        const int cursor = cursorInCapitals(text, edit->cursorPosition());
        edit->setText(shown);
        edit->setCursorPosition(cursor);
    });
}

void showStored(QLineEdit *edit, const QString &name)
{
    edit->setProperty("tombraShowsStored", true);
    edit->setText(name);
    edit->setProperty("tombraShowsStored", false);
}

} // namespace UserName
