#include "editor/CameraPhoto.h"

#include "core/AppTranslation.h"
#include "core/CameraModule.h"
#include "core/UiPrompt.h"
#include "editor/DrawScene.h"

namespace CameraPhoto {

QImage take(DrawScene *side, const QRectF &contentRect)
{
    if (side && side->refuseUnless(EditRight::TakePhoto))
        return QImage();
    CameraModule *camera = CameraModule::instance();
    if (!camera) {
        UiPrompt::warning(nullptr, AppTranslation::translate(QStringLiteral("Camera")),
                          AppTranslation::translate(QStringLiteral("The camera is not available.")));
        return QImage();
    }
    const QImage photo = camera->takePhoto(contentRect, nullptr);
    // The right as it stands once the camera dialog has answered, however
    // long it was open.
    if (!photo.isNull() && side && side->refuseUnless(EditRight::TakePhoto))
        return QImage();
    return photo;
}

} // namespace CameraPhoto
