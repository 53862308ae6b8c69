#pragma once

#include "camera/CameraBackend.h"

#include <QDialog>
#include <QHash>

#include <memory>

class QWidget;

// The camera driver's own settings (brightness, contrast, white balance ...)
// as a modal page: one editor per control, each change goes to the driver at
// once and is not recorded by the program.
class CameraSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    CameraSettingsDialog(std::shared_ptr<CameraBackend> backend, int cameraIndex, const QString &cameraName,
                         QWidget *parent = nullptr);
    ~CameraSettingsDialog() override;

    // The editor of a control, by its id; null when the camera has none.
    QWidget *editorFor(quint32 id) const;

public slots:
    // Gives every control its driver's default value.
    void restoreDefaults();

private:
    QWidget *makeEditor(const CameraControl &control);
    void apply(quint32 id, int value);
    void showValue(const CameraControl &control, int value);

    std::shared_ptr<CameraBackend> m_backend;
    int m_index;
    QList<CameraControl> m_controls;
    QHash<quint32, QWidget *> m_editors;
};
