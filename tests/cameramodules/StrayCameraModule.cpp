// A camera module as another build of the program would ship it: either it
// needs a function this program does not have (STRAY_NEEDS_MISSING), or it
// was built for another program version (its TOMBRA_VERSION). The loader
// must refuse both without ending the process.
#include "core/CameraModule.h"

#include <QImage>
#include <QObject>

#ifdef STRAY_NEEDS_MISSING
extern "C" void tombra_camera_function_of_another_build();
#endif

class StrayCameraModule : public QObject, public CameraModule
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID CameraModule_iid)
    Q_INTERFACES(CameraModule)
public:
    QImage takePhoto(const QRectF &, QWidget *) override
    {
#ifdef STRAY_NEEDS_MISSING
        tombra_camera_function_of_another_build();
#endif
        return QImage(1, 1, QImage::Format_RGB32);
    }
};

#include "StrayCameraModule.moc"
