#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QGroupBox;
class QLabel;
class QSpinBox;
class QToolButton;

// Choice of the face-detection cascade and of the four face margins, shown
// with the stored settings. Changes nothing itself: the acquisition dialog
// reads the choice after the dialog was accepted.
class FaceDetectSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit FaceDetectSettingsDialog(QWidget *parent = nullptr);
    ~FaceDetectSettingsDialog() override;

    // Full path of the chosen cascade file; empty when none is listed.
    QString cascadePath() const;
    double marginUp() const;
    double marginDn() const;
    double marginLf() const;
    double marginRt() const;

    // "haarcascade_frontalface_alt2" -> "Frontalface alt2".
    static QString displayName(const QString &cascadeName);

public slots:
    void setDefault();

private:
    void listCascades();
    void setupUi();

    QComboBox *m_cascadeCombo = nullptr;
    QSpinBox *m_upSpin = nullptr;
    QSpinBox *m_dnSpin = nullptr;
    QSpinBox *m_lfSpin = nullptr;
    QSpinBox *m_rtSpin = nullptr;
    QGroupBox *m_marginBox = nullptr;
    QToolButton *m_defaultButton = nullptr;
    QLabel *m_referenceLabel = nullptr;
};
