/*
 * Builds one editor for each driver control the backend reports for a camera, and passes each user
 * change straight to the backend through apply(). Editors are kept by control id so that
 * showValue() can update them when defaults are restored. showValue blocks the editors' signals,
 * so showing a value does not send it to the driver a second time. The control list is read once,
 * when the dialog is built, so later driver changes do not appear.
 */
#include "camera/CameraSettingsDialog.h"

#include "core/AppTranslation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

CameraSettingsDialog::CameraSettingsDialog(std::shared_ptr<CameraBackend> backend, int cameraIndex,
                                           const QString &cameraName, QWidget *parent)
    : QDialog(parent)
    , m_backend(std::move(backend))
    , m_index(cameraIndex)
{
    setWindowTitle(cameraName.isEmpty() ? tr_("Camera properties")
                                        : QStringLiteral("%1 - %2").arg(tr_("Camera properties"), cameraName));
    auto *main = new QVBoxLayout(this);
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // Without a backend the list stays empty and the dialog shows only the no-settings note.
    if (m_backend)
        m_controls = m_backend->controls(m_index);
    for (const CameraControl &control : qAsConst(m_controls)) {
        QWidget *editor = makeEditor(control);
        // Read-only and inactive controls are shown but cannot be edited.
        editor->setEnabled(!control.readOnly && !control.inactive);
        // A repeated id replaces the earlier map entry, so editorFor and showValue reach the last
        // editor with that id.
        m_editors.insert(control.id, editor);
        // A button carries the control name as its own text, so its row gets no label.
        form->addRow(control.type == CameraControl::Button ? QString() : control.name, editor);
    }
    if (m_controls.isEmpty())
        form->addRow(new QLabel(tr_("This camera has no settings."), page));
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setWidget(page);
    main->addWidget(scroll);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close | QDialogButtonBox::RestoreDefaults, this);
    buttons->button(QDialogButtonBox::Close)->setText(tr_("Close"));
    buttons->button(QDialogButtonBox::RestoreDefaults)->setText(tr_("Default"));
    // The Close button has the reject role, so it closes the dialog through rejected(). Nothing is
    // undone, since each change was applied already.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons->button(QDialogButtonBox::RestoreDefaults), &QPushButton::clicked, this,
            &CameraSettingsDialog::restoreDefaults);
    main->addWidget(buttons);
    resize(460, 420);
}

CameraSettingsDialog::~CameraSettingsDialog() = default;

QWidget *CameraSettingsDialog::editorFor(quint32 id) const
{
    return m_editors.value(id);
}

QWidget *CameraSettingsDialog::makeEditor(const CameraControl &control)
{
    const quint32 id = control.id;
    switch (control.type) {
    case CameraControl::Boolean: {
        auto *box = new QCheckBox;
        box->setChecked(control.value != 0);
        connect(box, &QCheckBox::toggled, this, [this, id](bool on) { apply(id, on ? 1 : 0); });
        return box;
    }
    case CameraControl::Menu: {
        auto *combo = new QComboBox;
        for (const auto &item : control.menu)
            combo->addItem(item.second, item.first);
        // A current value that no menu entry holds gives index -1, which leaves the box without a
        // selection.
        combo->setCurrentIndex(combo->findData(control.value));
        // activated fires only on a user choice, so setting the index here or in showValue sends
        // nothing to the driver.
        connect(combo, QOverload<int>::of(&QComboBox::activated), this,
                [this, id, combo](int row) { apply(id, combo->itemData(row).toInt()); });
        return combo;
    }
    case CameraControl::Button: {
        auto *button = new QPushButton(control.name);
        connect(button, &QPushButton::clicked, this, [this, id] { apply(id, 1); });
        return button;
    }
    // The slider and spin box update each other; the loop stops because setting an equal value
    // emits nothing. Only the spin box calls apply, so a slider move reaches the driver once,
    // through the spin box.
    case CameraControl::Integer:
    default: {
        auto *row = new QWidget;
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *slider = new QSlider(Qt::Horizontal, row);
        auto *spin = new QSpinBox(row);
        slider->setRange(control.minimum, control.maximum);
        spin->setRange(control.minimum, control.maximum);
        slider->setSingleStep(control.step);
        spin->setSingleStep(control.step);
        slider->setValue(control.value);
        spin->setValue(control.value);
        layout->addWidget(slider, 1);
        layout->addWidget(spin);
        connect(slider, &QSlider::valueChanged, spin, &QSpinBox::setValue);
        connect(spin, QOverload<int>::of(&QSpinBox::valueChanged), slider, &QSlider::setValue);
        connect(spin, QOverload<int>::of(&QSpinBox::valueChanged), this, [this, id](int v) { apply(id, v); });
        return row;
    }
    }
}

void CameraSettingsDialog::apply(quint32 id, int value)
{
    if (m_backend)
        m_backend->setControl(m_index, id, value);
}

void CameraSettingsDialog::showValue(const CameraControl &control, int value)
{
    QWidget *editor = m_editors.value(control.id);
    if (!editor)
        return;
    // The driver already has the value: the editors only show it.
    if (auto *box = qobject_cast<QCheckBox *>(editor)) {
        const QSignalBlocker block(box);
        box->setChecked(value != 0);
    } else if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        combo->setCurrentIndex(combo->findData(value));
    } else if (auto *spin = editor->findChild<QSpinBox *>()) {
        const QSignalBlocker block(spin);
        spin->setValue(value);
        if (auto *slider = editor->findChild<QSlider *>()) {
            const QSignalBlocker blockSlider(slider);
            slider->setValue(value);
        }
    }
}

// Read-only controls and buttons are skipped, but inactive controls still receive their default.
// Each default goes to the driver through apply and is then shown without a second send.
void CameraSettingsDialog::restoreDefaults()
{
    for (const CameraControl &control : qAsConst(m_controls)) {
        if (control.readOnly || control.type == CameraControl::Button)
            continue;
        apply(control.id, control.defaultValue);
        showValue(control, control.defaultValue);
    }
}
