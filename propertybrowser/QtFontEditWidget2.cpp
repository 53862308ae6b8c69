/*
 * Edits a font through a panel of controls that mirror m_font. setValue pushes a font into the
 * controls while their signals are blocked, so showing a font never counts as an edit. Every user
 * action on a control goes to buttonClicked. buttonClicked copies m_font and changes only the
 * attributes whose control now differs. It then stores the result through setValue and emits
 * valueChanged. Installed families are read once at construction. A family that is not installed
 * gets a single extra combo entry after them.
 */
#include "propertybrowser/QtFontEditWidget2.h"

#include "propertybrowser/QtEditorSupport.h"

#include "propertybrowser/QtElidingWidgets.h"

#include "core/AppSettings.h"
#include "core/AppTranslation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QToolButton>

#include <memory>
#include <vector>

namespace {

bool isBold(const QFont &font)
{
    // The weights written by buttonClicked, 75 and 50, fall on either side of this limit, so they
    // read back as bold and not bold.
    return font.weight() > 57; // heavier than medium
}

bool isItalic(const QFont &font)
{
    // Oblique also counts as italic, so unticking the button on an oblique font sets StyleNormal.
    return font.style() != QFont::StyleNormal;
}

// What the size box shows for a font: its point size kept in 1..999 at one
// decimal (a font sized in pixels has none and shows the lowest size).
double shownSize(const QFont &font)
{
    // Example: 12.34 pt gives 123.4, rounded to 123, shown as 12.3; the 1..999 range and one
    // decimal match the size box settings below.
    return qBound(1.0, qRound(font.pointSizeF() * 10) / 10.0, 999.0);
}

} // namespace

QtFontEditWidget2::QtFontEditWidget2(QWidget *parent)
    : QWidget(parent), m_familyLabel(new QLabel(this)), m_sizeLabel(new QLabel(this)),
      m_boldButton(new QToolButton(this)), m_italicButton(new QToolButton(this)),
      m_underlineButton(new QToolButton(this)), m_strikeOutButton(new QToolButton(this)),
      m_familyBox(new QtElidingComboBox(this)), m_sizeBox(new QDoubleSpinBox(this)),
      m_autoBox(new QCheckBox(this))
{
    auto *layout = new QGridLayout(this);
    layout->setSpacing(5);
    layout->setVerticalSpacing(10);
    layout->setContentsMargins(0, 5, 0, 5);
    const Qt::Alignment leftCentred = Qt::AlignLeft | Qt::AlignVCenter;
    // Rows: 0 family label, 1 family box, 2 size label, 3 size box and Auto box side by side, 4
    // the four style buttons in columns 0 to 3.
    layout->addWidget(m_familyLabel, 0, 0, 1, 4, leftCentred);
    layout->addWidget(m_familyBox, 1, 0, 1, 4);
    layout->addWidget(m_sizeLabel, 2, 0, 1, 4, leftCentred);
    layout->addWidget(m_sizeBox, 3, 0, 1, 2);
    layout->addWidget(m_autoBox, 3, 2, 1, 2);
    QToolButton *const buttons[] = {m_boldButton, m_italicButton, m_underlineButton,
                                    m_strikeOutButton};
    for (int i = 0; i < 4; ++i) {
        layout->addWidget(buttons[i], 4, i, 1, 1, leftCentred);
        buttons[i]->setCheckable(true);
        buttons[i]->setFixedSize(28, 28);
    }

    m_familyBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_families = QFontDatabase().families();
    m_familyBox->addItems(m_families);
    // This initial state from the settings only remains until setValue receives a font that offers
    // automatic sizing.
    m_autoBox->setChecked(AppSettings::value(QStringLiteral("Item/Default/Text/Option"),
                                             QStringLiteral("AutoPoint"), false)
                              .toBool());
    // Range and decimals equal shownSize's rounding, so an untouched box always equals
    // shownSize(m_font) and leaves the size alone in buttonClicked.
    m_sizeBox->setRange(1, 999);
    m_sizeBox->setSuffix(QStringLiteral(" pt"));
    m_sizeBox->setDecimals(1);
    QtEditorSupport::keepRoomForNumber(m_sizeBox, 0, false);
    m_sizeBox->setSingleStep(1);

    // activated and clicked fire only on user action; the spin box's valueChanged fires on
    // programmatic changes too, which is why setValue blocks it.
    connect(m_familyBox, QOverload<int>::of(&QComboBox::activated), this,
            &QtFontEditWidget2::buttonClicked);
    connect(m_autoBox, &QCheckBox::clicked, this, &QtFontEditWidget2::buttonClicked);
    connect(m_sizeBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &QtFontEditWidget2::buttonClicked);
    for (QToolButton *button : buttons)
        connect(button, &QToolButton::clicked, this, &QtFontEditWidget2::buttonClicked);

    // Sets every label, tooltip and button face, which are all empty until this call.
    retranslateUI();
}

void QtFontEditWidget2::setValue(const QFont &value)
{
    // Same test as in the font manager: equal fonts that differ in which attributes are explicitly
    // set are still handled as a change.
    if (value == m_font && value.resolve() == m_font.resolve())
        return;
    m_font = value;

    // Putting a font in is no edit: no control may report back.
    std::vector<std::unique_ptr<QSignalBlocker>> blockers;
    // Each QSignalBlocker unblocks its control when the vector is destroyed on return.
    for (QObject *control : std::initializer_list<QObject *>{
             m_familyBox, m_sizeBox, m_autoBox, m_boldButton, m_italicButton, m_underlineButton,
             m_strikeOutButton})
        blockers.emplace_back(new QSignalBlocker(control));

    const bool offersAuto = value.overline();
    m_autoBox->setVisible(offersAuto);
    // When the font does not offer Auto, the box is only hidden; its check state and the size
    // box's enabled state stay as they were.
    if (offersAuto) {
        m_autoBox->setChecked(value.kerning());
        m_sizeBox->setEnabled(!value.kerning());
    }
    m_boldButton->setChecked(isBold(value));
    m_italicButton->setChecked(isItalic(value));
    m_underlineButton->setChecked(value.underline());
    m_strikeOutButton->setChecked(value.strikeOut());

    // A family not installed here is shown as it is, in one extra entry
    // after the installed ones, so that the next click keeps it.
    int index = m_families.indexOf(value.family());
    if (index < 0) {
        // Example with 100 installed families: an unknown family goes into entry 100, reused by
        // renaming if it already exists, and index becomes 100; a later installed family removes
        // entry 100 again.
        if (m_familyBox->count() > m_families.count())
            m_familyBox->setItemText(m_families.count(), value.family());
        else
            m_familyBox->addItem(value.family());
        index = m_families.count();
    } else if (m_familyBox->count() > m_families.count()) {
        m_familyBox->removeItem(m_families.count());
    }
    m_familyBox->setCurrentIndex(index);
    m_sizeBox->setValue(shownSize(value));
}

void QtFontEditWidget2::buttonClicked()
{
    // Only what the controls show differently from the font changes.
    QFont font = m_font;
    // For the extra entry the text is the font's own family, so only a real change of selection
    // sets a new family.
    if (m_familyBox->currentText() != font.family())
        font.setFamily(m_familyBox->currentText());
    // Comparing with the rounded size keeps a 12.34 pt font at 12.34 unless the box was changed.
    if (m_sizeBox->value() != shownSize(font))
        font.setPointSizeF(m_sizeBox->value());
    if (m_boldButton->isChecked() != isBold(font))
        font.setWeight(m_boldButton->isChecked() ? 75 : 50);
    if (m_italicButton->isChecked() != isItalic(font))
        font.setStyle(m_italicButton->isChecked() ? QFont::StyleItalic : QFont::StyleNormal);
    if (m_underlineButton->isChecked() != font.underline())
        font.setUnderline(m_underlineButton->isChecked());
    if (m_strikeOutButton->isChecked() != font.strikeOut())
        font.setStrikeOut(m_strikeOutButton->isChecked());
    // The box is shown, and can be used, only for fonts offering it.
    if (font.overline() && m_autoBox->isChecked() != font.kerning())
        font.setKerning(m_autoBox->isChecked());
    // Nothing differs, for example when the current family is picked again: no signal is emitted.
    if (font == m_font && font.resolve() == m_font.resolve())
        return;
    // Stores first, so slots connected to valueChanged that read value() see the new font;
    // setValue also updates the size box's enabled state to match the Auto choice.
    setValue(font);
    emit valueChanged(font);
}

void QtFontEditWidget2::retranslateUI()
{
    m_familyLabel->setText(AppTranslation::translate(QStringLiteral("Family")));
    m_sizeLabel->setText(AppTranslation::translate(QStringLiteral("Point Size")));
    m_autoBox->setText(AppTranslation::translate(QStringLiteral("Auto")));

    // Each style button shows its letter in the UI font family with its own style applied, as a
    // preview.
    const QFont base(AppSettings::uiFontFamily());
    QFont bold = base;
    bold.setWeight(75);
    m_boldButton->setFont(bold);
    m_boldButton->setText(QStringLiteral("B"));
    m_boldButton->setToolTip(AppTranslation::translate(QStringLiteral("Bold")));
    QFont italic = base;
    italic.setItalic(true);
    m_italicButton->setFont(italic);
    m_italicButton->setText(QStringLiteral("I"));
    m_italicButton->setToolTip(AppTranslation::translate(QStringLiteral("Italic")));
    QFont underline = base;
    underline.setUnderline(true);
    m_underlineButton->setFont(underline);
    m_underlineButton->setText(QStringLiteral("U"));
    m_underlineButton->setToolTip(AppTranslation::translate(QStringLiteral("Underline")));
    QFont strikeOut = base;
    strikeOut.setStrikeOut(true);
    m_strikeOutButton->setFont(strikeOut);
    m_strikeOutButton->setText(QStringLiteral("S"));
    m_strikeOutButton->setToolTip(AppTranslation::translate(QStringLiteral("Strikeout")));
}
