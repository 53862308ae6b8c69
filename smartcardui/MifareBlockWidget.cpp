/*
 * Implements the editor row of one Mifare block on ChipRowWidget with 32 hex digits. The
 * constructor sets the position and the first tick without emitting anything. report packs the
 * row's state into a BlockValue for the dialog. writeBoxChanged guards ticking a trailer with
 * non-default data.
 */
#include "smartcardui/MifareBlockWidget.h"

#include "core/AppTranslation.h"
#include "core/UiPrompt.h"
#include "smartcardui/HexLineEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>

MifareBlockWidget::MifareBlockWidget(int sectorNumber, int blockNumber, QWidget *parent)
    : ChipRowWidget(32, parent)
{
    setPosition(sectorNumber, blockNumber);
    // The blockers keep the initial tick and trailer text from being reported while the row is
    // built.
    const QSignalBlocker boxBlocker(m_writeBox);
    const QSignalBlocker dataBlocker(m_dataField);
    if (isTrailer) {
        m_writeBox->setChecked(false);
        m_dataField->setText(defaultTrailer());
    } else {
        m_writeBox->setChecked(true);
    }
    retranslateUi();
}

const QString &MifareBlockWidget::defaultTrailer()
{
    static const QString trailer = QStringLiteral("FFFFFFFFFFFFFF078069FFFFFFFFFFFF");
    return trailer;
}

bool MifareBlockWidget::isTrailerBlock(int sectorNumber, int blockNumber)
{
    // Sectors 0 to 31 have 4 blocks and sectors 32 to 39 have 16. Sector 5 block 3 and sector 33
    // block 15 are trailers.
    return blockNumber == (sectorNumber < 32 ? 3 : 15);
}

void MifareBlockWidget::setPosition(int sectorNumber, int blockNumber)
{
    sector = sectorNumber;
    block = blockNumber;
    isTrailer = isTrailerBlock(sector, block);
    setEnabled(!(sector == 0 && block == 0));
    // The dialog keeps 16 rows, so rows past block 3 are hidden for the small sectors.
    setVisible(sector > 31 || block <= 3);
}

void MifareBlockWidget::retranslateUi()
{
    m_rowLabel->setText(QStringLiteral("%1 %2").arg(AppTranslation::translate(QStringLiteral("Block"))).arg(block));
    retranslateCommon();
}

void MifareBlockWidget::report()
{
    BlockValue value;
    value.isWrite = m_writeBox->isChecked();
    value.sector = sector;
    value.block = block;
    value.source = m_sourceCombo->currentIndex();
    // The key here is always the same; the dialog's Add to list replaces key type and key with the
    // sector's own.
    value.keyType = 0;
    value.key = QStringLiteral("FFFFFFFFFFFF");
    value.data = m_dataField->text();
    value.dbColumn = m_columnCombo->currentText();
    emit valueChanged(value);
}

void MifareBlockWidget::writeBoxChanged(int state)
{
    // Unticking, an ordinary block, or a trailer that already holds the default is reported at
    // once.
    if (!isTrailer || state == 0 || m_dataField->text() == defaultTrailer()) {
        report();
        return;
    }
    const QMessageBox::StandardButton answer = UiPrompt::question(
        this, AppTranslation::translate(QStringLiteral("Warning")),
        AppTranslation::translate(
            QStringLiteral("This is the key area. Do not modify it. Press OK to set the default value and uncheck write.")),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
    if (answer == QMessageBox::Yes) {
        // The blocker keeps the restored data from being reported while the box is still ticked.
        const QSignalBlocker blocker(m_dataField);
        m_dataField->setText(defaultTrailer());
        // The box is cleared once this handler has returned; that reports
        // the row, not ticked and with the default trailer.
        QMetaObject::invokeMethod(this, [this] { m_writeBox->setChecked(false); }, Qt::QueuedConnection);
        return;
    }
    // No: the row stays ticked with its own key area. The dialog takes it
    // into the list only while its access bytes match their complements.
    report();
}
