/*
 * Builds one editor row on ChipRowWidget's shared fields and labels it from pageNum. On report it
 * gathers the tick, source, data and column into an NtagPageValue and emits it.
 */
#include "smartcardui/NtagPageWidget.h"

#include "core/AppTranslation.h"
#include "smartcardui/HexLineEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

NtagPageWidget::NtagPageWidget(int page, int digits, QWidget *parent)
    : ChipRowWidget(digits, parent)
    , pageNum(page)
{
    retranslateUi();
}

void NtagPageWidget::retranslateUi()
{
    const QString prefix = AppTranslation::translate(labelPrefix);
    // For example, prefix Block, multiplier 1 and page 5 give "Block 5"; page -1 gives the prefix
    // alone.
    m_rowLabel->setText(pageNum < 0 ? prefix : QStringLiteral("%1 %2").arg(prefix).arg(pageNum * labelMultiplier));
    retranslateCommon();
}

void NtagPageWidget::report()
{
    NtagPageValue value;
    value.isWrite = m_writeBox->isChecked();
    value.pageNum = pageNum;
    value.source = m_sourceCombo->currentIndex();
    value.data = m_dataField->text();
    value.dbColumn = m_columnCombo->currentText();
    emit valueChanged(value);
}
