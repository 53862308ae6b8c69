/*
 * Builds one write-list row of six children laid out left to right: row label, data field, source
 * label, source combo, column combo and write box. Edits to the data, source, column or write box
 * all end in report(), which each subclass implements to emit its entry. dataChanged and
 * writeBoxChanged are hooks that report by default. showEntry fills the children under signal
 * blockers, so showing a stored entry emits nothing. setColumns keeps the data source's column
 * list, and showEntry builds the column offer from it.
 */
#include "smartcardui/ChipRowWidget.h"

#include "core/AppTranslation.h"
#include "core/BoundColumn.h"
#include "smartcardui/HexLineEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

ChipRowWidget::ChipRowWidget(int digits, QWidget *parent)
    : QWidget(parent)
{
    // 40 is the 30-pixel minimum height of the children plus the 5-pixel top and bottom margins
    // set below.
    setFixedHeight(40);
    m_rowLabel = new QLabel(this);
    m_sourceLabel = new QLabel(this);
    m_dataField = new HexLineEdit(digits, this);
    m_sourceCombo = new QComboBox(this);
    m_writeBox = new QCheckBox(this);
    m_columnCombo = new QComboBox(this);
    const QSizePolicy policy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    setSizePolicy(policy);
    // Every child takes the same policy: it grows sideways to the room it has but never changes
    // height.
    for (QWidget *w : std::initializer_list<QWidget *>{m_rowLabel, m_sourceLabel, m_dataField, m_sourceCombo,
                                                       m_writeBox, m_columnCombo})
        w->setSizePolicy(policy);
    m_rowLabel->setMinimumSize(40, 30);
    m_sourceLabel->setMinimumSize(40, 30);
    // Every digit of the field stays readable.
    m_dataField->setMinimumSize(qMax(300, m_dataField->fullTextWidth()), 30);
    m_writeBox->setMinimumSize(40, 30);
    m_sourceCombo->setMinimumSize(40, 30);
    m_columnCombo->setMinimumSize(60, 30);
    m_rowLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_sourceLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_sourceCombo->setEditable(false);
    // Two blank items: index 0 is typed data and index 1 a database column, and their texts come
    // only from retranslateCommon.
    m_sourceCombo->addItems({QString(), QString()});
    m_sourceCombo->setCurrentIndex(0);
    m_columnCombo->setEditable(false);
    // Stays disabled until the source is the database (index 1).
    m_columnCombo->setEnabled(false);
    // Long column names do not widen the row beyond the dialog.
    m_columnCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_columnCombo->setMinimumContentsLength(10);

    connect(m_sourceCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int index) {
        m_columnCombo->setEnabled(index == 1);
        report();
    });
    connect(m_columnCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] { report(); });
    connect(m_dataField, &QLineEdit::textChanged, this, [this] { dataChanged(); });
    connect(m_writeBox, &QCheckBox::stateChanged, this, [this](int state) { writeBoxChanged(state); });

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(5);
    for (QWidget *w : std::initializer_list<QWidget *>{m_rowLabel, m_dataField, m_sourceLabel, m_sourceCombo,
                                                       m_columnCombo, m_writeBox})
        layout->addWidget(w);
}

void ChipRowWidget::setColumns(const QStringList &columns)
{
    // Without the blocker, clearing and refilling would fire currentIndexChanged and make the row
    // report an entry while the list is half rebuilt.
    const QSignalBlocker blocker(m_columnCombo);
    m_columns = columns;
    m_columnCombo->clear();
    m_columnCombo->addItems(columns);
}

void ChipRowWidget::showEntry(bool isWrite, int source, const QString &data, const QString &column)
{
    {
        const QSignalBlocker b(m_writeBox);
        m_writeBox->setChecked(isWrite);
    }
    {
        const QSignalBlocker b(m_dataField);
        m_dataField->setHexText(data);
    }
    {
        const QSignalBlocker b(m_sourceCombo);
        // Any source value other than 1 shows as typed data.
        m_sourceCombo->setCurrentIndex(source == 1 ? 1 : 0);
    }
    const QSignalBlocker b(m_columnCombo);
    m_columnCombo->setEnabled(source == 1);
    // A column the data source lacks shows as the one the entry keeps, after
    // the source's own, and stays the entry's whatever else of the row the
    // operator changes; an entry that takes no column shows the first.
    const QStringList offered = source == 1 ? BoundColumn::offered(m_columns, column) : m_columns;
    QStringList shown;
    for (int i = 0; i < m_columnCombo->count(); ++i)
        shown << m_columnCombo->itemText(i);
    // The combo is refilled only when its items differ from the offer, so an unchanged list keeps
    // its items as they are.
    if (shown != offered) {
        m_columnCombo->clear();
        m_columnCombo->addItems(offered);
    }
    // The match is exact and case-sensitive; an empty or unmatched column selects item 0, and an
    // empty combo keeps no selection.
    const int index = m_columnCombo->findText(column, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        m_columnCombo->setCurrentIndex(index);
    else if (m_columnCombo->count() > 0)
        m_columnCombo->setCurrentIndex(0);
}

void ChipRowWidget::dataChanged()
{
    report();
}

void ChipRowWidget::writeBoxChanged(int)
{
    report();
}

// Needs to run before the source combo shows any text, because its two items are created blank.
void ChipRowWidget::retranslateCommon()
{
    m_sourceLabel->setText(AppTranslation::translate(QStringLiteral("Source")));
    m_writeBox->setText(AppTranslation::translate(QStringLiteral("Write")));
    m_sourceCombo->setItemText(0, AppTranslation::translate(QStringLiteral("Keyboard")));
    m_sourceCombo->setItemText(1, AppTranslation::translate(QStringLiteral("Database")));
}
