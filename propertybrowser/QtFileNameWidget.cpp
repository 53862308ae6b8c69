/*
 * Shows a path in a line edit beside a "..." button. A path reaches the widget in one of two ways:
 * when editing in the line edit finishes, or when a dialog chooses one. Both go through setValue,
 * which stores the path, shows it and emits valueChanged only when it differs. Browse dialogs open
 * in the folder stored under File/PicPath in AppSettings, and the folder of a chosen path is
 * written back there.
 */
#include "propertybrowser/QtFileNameWidget.h"

#include "propertybrowser/QtValueRecords.h"

#include "core/AppSettings.h"
#include "core/AppTranslation.h"
#include "core/UiPrompt.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

QtFileNameWidget::QtFileNameWidget(QWidget *parent)
    : QWidget(parent), m_lineEdit(new QLineEdit(this)), m_button(new QToolButton(this)),
      m_filter(QtFileNameRecord().filter)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_lineEdit);
    layout->addWidget(m_button);
    m_lineEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_button->setFixedWidth(20);
    m_button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
    m_button->setText(QStringLiteral("..."));
    // Giving focus to the widget gives it to the button, and the widget takes the button's focus
    // policy so it can be focused in the same way.
    setFocusProxy(m_button);
    setFocusPolicy(m_button->focusPolicy());
    connect(m_button, &QToolButton::clicked, this, &QtFileNameWidget::buttonClicked);
    // Typed text is only taken once editing finishes, on Return or loss of focus, not on every
    // keystroke.
    connect(m_lineEdit, &QLineEdit::editingFinished, this, &QtFileNameWidget::updateText);
}

void QtFileNameWidget::setValue(const QString &value)
{
    // Prevents a repeated signal, for example when focus leaves the line edit without any edit.
    if (value == m_value)
        return;
    m_value = value;
    m_lineEdit->setText(value);
    emit valueChanged(value);
}

void QtFileNameWidget::updateText()
{
    setValue(m_lineEdit->text());
}

void QtFileNameWidget::buttonClicked()
{
    const QString start =
        AppSettings::value(QStringLiteral("File"), QStringLiteral("PicPath"), QDir::currentPath())
            .toString();
    QString result;
    // Any dialog type other than 1 or 2 opens nothing, leaves result empty and returns below.
    if (m_dialogType == 1) {
        result = UiPrompt::getOpenFileName(this, AppTranslation::translate(QStringLiteral("Open file")),
                                           start, QtFileNameRecord::shownFilter(m_filter));
    } else if (m_dialogType == 2) {
        result = UiPrompt::getExistingDirectory(
            this, AppTranslation::translate(QStringLiteral("Open folder")), start);
    }
    // An empty result, such as a cancelled dialog, changes neither the value nor the stored
    // folder.
    if (result.isEmpty())
        return;
    AppSettings::setValue(QStringLiteral("File"), QStringLiteral("PicPath"),
                          QFileInfo(result).canonicalPath());
    if (result != m_value)
        setValue(result);
}
