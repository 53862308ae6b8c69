#include "editor/CameraPhoto.h"

#include "camera/ImageAcquisitionDialog.h"
#include "camera/MatImage.h"
#include "core/UiPrompt.h"

namespace CameraPhoto {

QImage take(const QRectF &contentRect)
{
    ImageAcquisitionDialog dialog(contentRect, nullptr);
    if (UiPrompt::exec(&dialog) != QDialog::Accepted || dialog.capturedImage.empty())
        return QImage();
    return MatImage::toQImage(dialog.capturedImage);
}

} // namespace CameraPhoto
