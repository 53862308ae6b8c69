/*
 * Runs the acquisition dialog modally and turns its captured frame into a QImage; a cancelled
 * dialog or an empty capture gives a null QImage.
 */
#include "camera/CameraPlugin.h"

#include "camera/ImageAcquisitionDialog.h"
#include "camera/MatImage.h"
#include "core/UiPrompt.h"

QImage CameraPlugin::takePhoto(const QRectF &contentRect, QWidget *parent)
{
    ImageAcquisitionDialog dialog(contentRect, parent);
    if (UiPrompt::exec(&dialog) != QDialog::Accepted || dialog.capturedImage.empty())
        return QImage();
    return MatImage::toQImage(dialog.capturedImage);
}
