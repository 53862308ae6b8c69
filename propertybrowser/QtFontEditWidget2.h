#pragma once

#include <QFont>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QToolButton;

// The font panel: family, point size, an "Auto" box and bold, italic,
// underline and strikeout buttons. The "Auto" box is shown only for a font
// with the overline flag (it offers automatic sizing) and follows the
// kerning flag (the automatic-sizing choice); while ticked the size is
// disabled.
class QtFontEditWidget2 : public QWidget
{
    Q_OBJECT
public:
    explicit QtFontEditWidget2(QWidget *parent = nullptr);

    QFont value() const { return m_font; }

    QComboBox *familyBox() const { return m_familyBox; }
    QDoubleSpinBox *sizeBox() const { return m_sizeBox; }
    QCheckBox *autoBox() const { return m_autoBox; }
    QToolButton *boldButton() const { return m_boldButton; }
    QToolButton *italicButton() const { return m_italicButton; }
    QToolButton *underlineButton() const { return m_underlineButton; }
    QToolButton *strikeOutButton() const { return m_strikeOutButton; }
    QLabel *familyLabel() const { return m_familyLabel; }

public Q_SLOTS:
    // Shows a font; emits nothing and makes none of the controls answer back.
    void setValue(const QFont &value);
    void retranslateUI();

Q_SIGNALS:
    void valueChanged(const QFont &value);

private Q_SLOTS:
    void buttonClicked();

private:
    QFont m_font;
    QLabel *m_familyLabel = nullptr;
    QLabel *m_sizeLabel = nullptr;
    QToolButton *m_boldButton = nullptr;
    QToolButton *m_italicButton = nullptr;
    QToolButton *m_underlineButton = nullptr;
    QToolButton *m_strikeOutButton = nullptr;
    QComboBox *m_familyBox = nullptr;
    QDoubleSpinBox *m_sizeBox = nullptr;
    QCheckBox *m_autoBox = nullptr;
    QStringList m_families; // installed families, read once
};
