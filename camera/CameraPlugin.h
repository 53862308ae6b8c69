#pragma once

#include "core/CameraModule.h"

#include <QObject>

// The camera module's entry: the program reaches the camera folder only
// through this object (see core/CameraModule.h).
class CameraPlugin : public QObject, public CameraModule
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID CameraModule_iid)
    Q_INTERFACES(CameraModule)
public:
    QImage takePhoto(const QRectF &contentRect, QWidget *parent) override;
};
