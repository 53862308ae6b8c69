#include "users/UserName.h"

#include <QLineEdit>
#include <QObject>
#include <QVector>

namespace UserName {

namespace {

// The default-ignorable code points of Unicode (DerivedCoreProperties.txt,
// Default_Ignorable_Code_Point), as ranges of first and last.
struct Range
{
    uint first;
    uint last;
};

constexpr Range kInvisible[] = {
    {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C},   {0x115F, 0x1160},   {0x17B4, 0x17B5},
    {0x180B, 0x180F},   {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x206F},   {0x3164, 0x3164},
    {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFF8},   {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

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

} // namespace

bool isInvisible(uint codePoint)
{
    for (const Range &range : kInvisible) {
        if (codePoint >= range.first && codePoint <= range.last)
            return true;
    }
    return false;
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

QString key(const QString &name)
{
    // Composed (a ligature, a full-width letter and a letter with its
    // combining accent as what they show), in capitals, composed again
    // (capitals can decompose), with nothing that does not show.
    const QString shown = withoutInvisible(name).normalized(QString::NormalizationForm_KC);
    return withoutInvisible(capitals(shown).normalized(QString::NormalizationForm_KC)).simplified();
}

bool same(const QString &a, const QString &b)
{
    return a == b || key(a) == key(b);
}

void keepInCapitals(QLineEdit *edit)
{
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit](const QString &text) {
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

} // namespace UserName
