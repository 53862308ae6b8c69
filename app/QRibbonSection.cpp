/*
 * Builds one ribbon section: a grid of items above a bottom bar holding a title and an optional
 * details button, followed by a vertical separator. Items are placed through a cursor made of row,
 * column and block start. Large items open a new two-by-two block at the first free column, small
 * items and widgets fill the current row, and nextRow returns to the block's first column. Buttons
 * made from actions trigger their action when clicked, and lookups by name search items in the
 * order they were placed.
 */
#include "app/QRibbonSection.h"

#include "core/AppSettings.h"
#include "app/QRibbonButton.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

QRibbonSection::QRibbonSection(QWidget *parent, const QString &title, const QString *name)
    : QWidget(parent)
{
    if (name)
        setObjectName(*name);

    auto *sectionLayout = new QHBoxLayout(this);
    sectionLayout->setContentsMargins(0, 0, 0, 0);
    sectionLayout->setSpacing(0);

    auto *content = new QWidget(this);
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);

    m_buttonsWidget = new QWidget(content);
    auto *buttonsLayout = new QGridLayout(m_buttonsWidget);
    buttonsLayout->setContentsMargins(0, 0, 0, 0);
    buttonsLayout->setSpacing(2);

    auto *bottomBar = new QWidget(content);
    auto *bottomLayout = new QHBoxLayout(bottomBar);
    bottomLayout->setContentsMargins(0, 0, 0, 0);

    m_titleLabel = new QLabel(title, bottomBar);
    m_titleLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    QFont titleFont = m_titleLabel->font();
    // A slightly smaller title: 9 points become 8, 10 become 9.
    const int titlePoints = static_cast<int>(static_cast<float>(titleFont.pointSize()) * 0.98f);
    // pointSize() is -1 for a pixel-sized font, and -0.98 truncates to 0, so such a font, or one
    // of 1 point, keeps its size.
    if (titlePoints > 0)
        titleFont.setPointSize(titlePoints);
    titleFont.setFamily(AppSettings::uiFontFamily());
    m_titleLabel->setFont(titleFont);

    // A missing icon gives an empty icon, without a word from the SVG reader.
    const QString detailsIcon = QStringLiteral(":/icons/QRibbonDetails.svg");
    m_detailsButton = new QRibbonButton(QFile::exists(detailsIcon) ? QIcon(detailsIcon) : QIcon(),
                                        QString(), bottomBar);
    m_detailsButton->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    m_detailsButton->setIconSize(QSize(24, 24));
    m_detailsButton->setMaximumSize(24, 24);
    // The button stays hidden until setDetailsAction gets a non-null action.
    m_detailsButton->hide();
    connect(m_detailsButton, &QAbstractButton::clicked, this, &QRibbonSection::activateDetails);

    bottomLayout->addWidget(m_titleLabel, 1);
    bottomLayout->addWidget(m_detailsButton, 0);

    contentLayout->addWidget(m_buttonsWidget, 1);
    contentLayout->addWidget(bottomBar, 0);

    auto *separator = new QFrame(this);
    separator->setFrameStyle(QFrame::VLine | QFrame::Plain);
    separator->setFixedWidth(3);
    separator->setContentsMargins(0, 3, 0, 5);
    separator->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    separator->setStyleSheet(separator->styleSheet() + QStringLiteral("QFrame { color: #c0c0c0; }"));

    sectionLayout->addWidget(content, 1);
    sectionLayout->addWidget(separator, 1);
}

QGridLayout *QRibbonSection::grid() const
{
    // The constructor gave the buttons widget a QGridLayout, and this cast relies on that.
    return static_cast<QGridLayout *>(m_buttonsWidget->layout());
}

int QRibbonSection::usedColumns() const
{
    // QGridLayout reports one column while it is still empty.
    return grid()->count() == 0 ? 0 : grid()->columnCount();
}

void QRibbonSection::placeLarge(QWidget *widget)
{
    // A new block starts at row 0 after every used column, so a large item never shares columns
    // with the block before it.
    nextColumn();
    grid()->addWidget(widget, m_row, m_column, 2, 2);
    m_column += 2;
    m_widgets.append(widget);
}

QRibbonButton *QRibbonSection::addAction(QAction *action, const QString *name)
{
    // Icon, text, tooltip, shortcut, checkable, checked and enabled are copied once here; nothing
    // connects later changes of the action to the button.
    auto *button = new QRibbonButton(action->icon(), action->text(), name, m_buttonsWidget);
    button->setAction(action);
    button->setToolTip(action->toolTip());
    button->setShortcut(action->shortcut());
    button->setCheckable(action->isCheckable());
    button->setChecked(action->isChecked());
    button->setEnabled(action->isEnabled());
    connect(button, &QAbstractButton::clicked, this, &QRibbonSection::activateAction);
    // A non-empty given name wins; otherwise the action's object name replaces whatever init set.
    // button() looks items up by this name.
    button->setObjectName(name && !name->isEmpty() ? *name : action->objectName());

    placeLarge(button);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Large buttons get twice their current icon size.
    button->setIconSize(button->iconSize() * 2);
    return button;
}

void QRibbonSection::addSmallAction(QAction *action, const QString *name)
{
    auto *button = new QRibbonButton(action->icon(), action->text(), name, m_buttonsWidget);
    button->setAction(action);
    connect(button, &QAbstractButton::clicked, this, &QRibbonSection::activateAction);
    // Unlike addAction, a given empty name is kept here, and only icon and text come from the
    // action.
    button->setObjectName(name ? *name : action->objectName());

    // The button takes one cell at the cursor without starting a block, so it continues the
    // current row.
    grid()->addWidget(button, m_row, m_column, 1, 1);
    m_column += 1;
    m_widgets.append(button);
}

void QRibbonSection::addButton(QAbstractButton *button)
{
    button->setParent(m_buttonsWidget);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    button->setIconSize(button->iconSize() * 2);
    placeLarge(button);
}

void QRibbonSection::addWidget(QWidget *widget, const QString *name, int columnSpan)
{
    if (name)
        widget->setObjectName(*name);
    // The widget is one row tall and columnSpan columns wide at the cursor, and the cursor then
    // moves past the span.
    grid()->addWidget(widget, m_row, m_column, 1, columnSpan);
    m_column += columnSpan;
    m_widgets.append(widget);
}

void QRibbonSection::addLargeWidget(QWidget *widget, const QString *name)
{
    if (name)
        widget->setObjectName(*name);
    placeLarge(widget);
}

void QRibbonSection::nextColumn()
{
    m_row = 0;
    // Example: after a large item at columns 0-1, this sets the block start to 2. Small items then
    // go to (0,2) and (0,3), and nextRow moves on to (1,2).
    m_column = m_blockColumn = usedColumns();
}

void QRibbonSection::nextRow()
{
    m_row += 1;
    // The cursor returns to the block's first column, so the new row lines up under the block's
    // first row.
    m_column = m_blockColumn;
}

void QRibbonSection::setExclusive(bool exclusive)
{
    // The group is made on the first call and takes the buttons placed so far; buttons added
    // afterwards are not joined to it.
    if (!m_buttonGroup) {
        m_buttonGroup = new QButtonGroup(this);
        for (QWidget *widget : qAsConst(m_widgets)) {
            if (auto *button = qobject_cast<QAbstractButton *>(widget))
                m_buttonGroup->addButton(button);
        }
    }
    m_buttonGroup->setExclusive(exclusive);
}

void QRibbonSection::setDetailsAction(QAction *action)
{
    m_detailsAction = action;
    m_detailsButton->setVisible(action != nullptr);
}

void QRibbonSection::setTitle(const QString &title)
{
    m_titleLabel->setText(title);
}

int QRibbonSection::buttonCount() const
{
    return m_widgets.size();
}

QWidget *QRibbonSection::buttonAt(int index) const
{
    return m_widgets.value(index, nullptr);
}

QWidget *QRibbonSection::button(const QString &name) const
{
    for (QWidget *widget : m_widgets) {
        if (widget->objectName() == name)
            return widget;
    }
    return nullptr;
}

void QRibbonSection::setButtonChecked(const QString &name, bool checked)
{
    // Unknown names and items that are not buttons are ignored.
    if (auto *target = qobject_cast<QAbstractButton *>(button(name)))
        target->setChecked(checked);
}

void QRibbonSection::setButtonState(const QString &name, bool checked, const QString &text)
{
    if (auto *target = qobject_cast<QAbstractButton *>(button(name))) {
        target->setChecked(checked);
        target->setText(text);
    }
}

void QRibbonSection::setButtonEnabled(const QString &name, bool enabled)
{
    QWidget *target = button(name);
    if (!target)
        return;
    target->setEnabled(enabled);
    // QRibbonButton has no Q_OBJECT macro, so dynamic_cast, not qobject_cast, identifies it. Its
    // action is enabled or disabled along with it.
    if (auto *ribbonButton = dynamic_cast<QRibbonButton *>(target)) {
        if (QAction *action = ribbonButton->action())
            action->setEnabled(enabled);
    }
}

int QRibbonSection::tag() const
{
    return m_tag;
}

void QRibbonSection::setTag(int tag)
{
    m_tag = tag;
}

void QRibbonSection::activateDetails()
{
    if (m_detailsAction)
        m_detailsAction->activate(QAction::Trigger);
}

void QRibbonSection::activateAction()
{
    // sender() is the clicked button. A button whose action has been destroyed reads back null and
    // does nothing.
    auto *ribbonButton = dynamic_cast<QRibbonButton *>(sender());
    if (ribbonButton && ribbonButton->action())
        ribbonButton->action()->activate(QAction::Trigger);
}
