/*
 * Shows a dialog with the cascade files found in the program's haarcascades folder and four margin
 * spin boxes, preselected from the stored settings. Each combo box item shows a readable name and
 * carries the full file path as data, which cascadePath() returns. The margin getters turn whole
 * percents back into fractions. Default resets only the widgets, and nothing here writes settings.
 */
#include "camera/FaceDetectSettingsDialog.h"

#include "core/AppSettings.h"
#include "core/AppTranslation.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Base name of the cascade chosen when nothing is stored and when Default is pressed.
const char kDefaultCascade[] = "haarcascade_frontalface_default";

QString marginGroup()
{
    return QStringLiteral("Camera/FaceDetect/Margin");
}

// A stored fraction as whole percent: value x 100 + 0.5, truncated.
int percent(double fraction)
{
    // 0.75 gives 75.5, truncated to 75. Negative and NaN values give 0, large ones cap at 1000000,
    // and the spin box range then limits the value to 500.
    const double value = fraction * 100.0 + 0.5;
    if (!(value > 0))
        return 0;
    return value > 1e6 ? 1000000 : int(value);
}

} // namespace

FaceDetectSettingsDialog::FaceDetectSettingsDialog(QWidget *parent)
    : QDialog(parent)
{
    // Created before listCascades fills it and before setupUi places it in the layout.
    m_cascadeCombo = new QComboBox(this);
    listCascades();
    setupUi();
    setWindowTitle(tr_("Face Detection Settings"));
    setFixedSize(450, 350);
}

FaceDetectSettingsDialog::~FaceDetectSettingsDialog() = default;

QString FaceDetectSettingsDialog::displayName(const QString &cascadeName)
{
    QString name = cascadeName;
    const QString prefix = QStringLiteral("haarcascade_");
    // Only a leading prefix is cut: "haarcascade_eye" becomes "eye" and then "Eye".
    if (name.startsWith(prefix))
        name = name.mid(prefix.size());
    name.replace(QLatin1Char('_'), QLatin1Char(' '));
    if (!name.isEmpty())
        name[0] = name.at(0).toUpper();
    return name;
}

void FaceDetectSettingsDialog::listCascades()
{
    const QString folder = AppSettings::programDir() + QStringLiteral("/haarcascades");
    // Only names matching haarcascade_*.xml are listed, sorted by name ignoring case.
    QStringList files = QDir(folder).entryList({QStringLiteral("haarcascade_*.xml")}, QDir::Files,
                                               QDir::Name | QDir::IgnoreCase);
    for (const QString &file : files)
        m_cascadeCombo->addItem(displayName(QFileInfo(file).completeBaseName()),
                                folder + QLatin1Char('/') + file);
    // Without files the combo box stays empty and cascadePath() gives an empty string.
    if (m_cascadeCombo->count() == 0)
        return;
    const QString stored = AppSettings::value(QStringLiteral("Camera/FaceDetect"), QStringLiteral("Haarcascade"),
                                              QString::fromLatin1(kDefaultCascade))
                               .toString();
    // The stored base name is matched through its display name, so a stored name with no listed
    // file selects the first entry.
    const int at = m_cascadeCombo->findText(displayName(stored), Qt::MatchExactly | Qt::MatchCaseSensitive);
    m_cascadeCombo->setCurrentIndex(at >= 0 ? at : 0);
}

void FaceDetectSettingsDialog::setupUi()
{
    auto *main = new QVBoxLayout(this);

    auto *cascadeRow = new QHBoxLayout;
    cascadeRow->addWidget(new QLabel(tr_("Haarcascade"), this));
    m_cascadeCombo->setFixedHeight(30);
    cascadeRow->addWidget(m_cascadeCombo, 1);
    main->addLayout(cascadeRow);

    m_marginBox = new QGroupBox(tr_("Face margins"), this);
    auto *grid = new QGridLayout(m_marginBox);
    m_referenceLabel = new QLabel(m_marginBox);
    m_referenceLabel->setMaximumSize(100, 100);
    m_referenceLabel->setAlignment(Qt::AlignCenter);
    m_referenceLabel->setStyleSheet(QStringLiteral("background-color: white; border: 2px solid #555;"));
    // A missing resource leaves the framed label empty.
    const QPixmap reference(QStringLiteral(":/icons/face-reference.png"));
    if (!reference.isNull())
        m_referenceLabel->setPixmap(reference);

    // Each spin box reads its margin from Camera/FaceDetect/Margin under the key Up, Dn, Lf or Rt.
    // The fallbacks equal the defaults of CropGeometry::Margins.
    const auto makeSpin = [this](const char *key, double fallback) {
        auto *spin = new QSpinBox(m_marginBox);
        spin->setRange(0, 500);
        spin->setSuffix(QStringLiteral("%"));
        spin->setMaximumWidth(110);
        spin->setFixedHeight(30);
        spin->setValue(percent(
            AppSettings::value(marginGroup(), QString::fromLatin1(key), fallback).toDouble()));
        return spin;
    };
    m_upSpin = makeSpin("Up", 0.75);
    m_dnSpin = makeSpin("Dn", 0.5);
    m_lfSpin = makeSpin("Lf", 0.5);
    m_rtSpin = makeSpin("Rt", 0.5);
    grid->addWidget(m_upSpin, 0, 1);
    grid->addWidget(m_lfSpin, 1, 0, Qt::AlignRight);
    grid->addWidget(m_referenceLabel, 1, 1, Qt::AlignCenter);
    grid->addWidget(m_rtSpin, 1, 2, Qt::AlignLeft);
    grid->addWidget(m_dnSpin, 2, 1);
    main->addWidget(m_marginBox);

    auto *buttons = new QHBoxLayout;
    m_defaultButton = new QToolButton(this);
    m_defaultButton->setObjectName(QStringLiteral("FaceOptionDefaultBtn"));
    m_defaultButton->setText(tr_("Default"));
    m_defaultButton->setMinimumSize(100, 40);
    m_defaultButton->setAutoRaise(true);
    m_defaultButton->setAttribute(Qt::WA_Hover);
    m_defaultButton->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto *ok = new QPushButton(tr_("OK"), this);
    ok->setMinimumHeight(40);
    auto *cancel = new QPushButton(tr_("Cancel"), this);
    cancel->setMinimumHeight(40);
    buttons->addWidget(m_defaultButton);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    main->addLayout(buttons);

    connect(m_defaultButton, &QToolButton::clicked, this, &FaceDetectSettingsDialog::setDefault);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void FaceDetectSettingsDialog::setDefault()
{
    // The cascade is reset only when some file is listed; if the default file is absent, the first
    // entry is selected.
    if (m_cascadeCombo->count() > 0) {
        const int at = m_cascadeCombo->findText(displayName(QString::fromLatin1(kDefaultCascade)),
                                                Qt::MatchExactly | Qt::MatchCaseSensitive);
        m_cascadeCombo->setCurrentIndex(at >= 0 ? at : 0);
    }
    // These percents match the spin boxes' fallbacks of 0.75 and 0.5.
    m_upSpin->setValue(75);
    m_dnSpin->setValue(50);
    m_lfSpin->setValue(50);
    m_rtSpin->setValue(50);
}

QString FaceDetectSettingsDialog::cascadePath() const
{
    return m_cascadeCombo->currentData().toString();
}

double FaceDetectSettingsDialog::marginUp() const
{
    // 75 percent gives 0.75, the fraction form that CropGeometry::Margins uses.
    return m_upSpin->value() / 100.0;
}

double FaceDetectSettingsDialog::marginDn() const
{
    return m_dnSpin->value() / 100.0;
}

double FaceDetectSettingsDialog::marginLf() const
{
    return m_lfSpin->value() / 100.0;
}

double FaceDetectSettingsDialog::marginRt() const
{
    return m_rtSpin->value() / 100.0;
}
