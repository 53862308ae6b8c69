#pragma once

#include <QImage>
#include <QObject>
#include <QRectF>
#include <QString>

class QWidget;

// The camera's services, which live in a module of their own
// ("tombra-camera.so" in the program folder): only the camera folder uses
// OpenCV, so the program loads it when a camera is first used, not at start.
class CameraModule
{
public:
    virtual ~CameraModule() = default;

    // Runs the image acquisition dialog modally with the content rectangle
    // as the crop aspect; returns the accepted photo, or a null image when
    // the dialog was closed without one.
    virtual QImage takePhoto(const QRectF &contentRect, QWidget *parent) = 0;

    // The module of the program folder, loaded on first use; null when it
    // is missing, does not load, needs a symbol this program lacks or was
    // built for another program version (the reason goes to the debug
    // log). A failed load is tried again on the next call.
    static CameraModule *instance();

    // Where the module is looked for: AppSettings::programDir().
    static QString filePath();
};

// The interface carries the program's version: a module of another build
// is refused.
#define CameraModule_iid "com.halvex.tombra.CameraModule/" TOMBRA_VERSION
Q_DECLARE_INTERFACE(CameraModule, CameraModule_iid)
