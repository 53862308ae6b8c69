// The acquisition dialog's face detection: the cascade and its settings, the
// detection with its smoothing, and the face-detection settings dialog.
#include "camera/FaceDetectSettingsDialog.h"
#include "camera/ImageAcquisitionDialog.h"
#include "core/AppSettings.h"
#include "core/AppTranslation.h"
#include "core/UiPrompt.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <vector>

namespace {

// Settings groups for the cascade and detection parameters, and for the crop margins around the
// face.
const char kFaceGroup[] = "Camera/FaceDetect";
const char kMarginGroup[] = "Camera/FaceDetect/Margin";
const char kDefaultCascade[] = "haarcascade_frontalface_default";

// Counts the calls of detectFaces with a usable cascade, over all dialogs:
// detection runs on every second one.
int s_detectCalls = 0;

// Turns an OpenCV exception during load into a logged false, so callers only see success or
// failure.
bool loadInto(cv::CascadeClassifier &classifier, const QString &path)
{
    try {
        return classifier.load(path.toUtf8().toStdString());
    } catch (const cv::Exception &e) {
        qWarning() << "Face-detection cascade" << path << "not loaded:" << e.what();
        return false;
    }
}

QString loadFailure(const QString &path)
{
    return QStringLiteral("%1( %2 )!").arg(tr_("Could not load face detect algorithm"), path);
}

} // namespace

// Loads the cascade at path; when that fails, from its copy in the folder
// "haarcascades" beside the settings file (copied there when missing).
static bool loadCascadeFile(cv::CascadeClassifier &classifier, const QString &path, const QString &name)
{
    if (loadInto(classifier, path))
        return true;
    // Nothing is written to a settings folder that is refused.
    if (AppSettings::storeState().refused)
        return false;
    // The fallback is <settings dir>/haarcascades/<name>.xml.
    const QString folder = AppSettings::settingsDirPath() + QStringLiteral("/haarcascades");
    const QString fallback = folder + QLatin1Char('/') + name + QStringLiteral(".xml");
    // The copy is made only when no copy exists yet, so an earlier copy is never overwritten. If
    // the original cannot be read, the copy fails and so does the second load.
    if (!QFileInfo::exists(fallback)) {
        QDir().mkpath(folder);
        QFile::copy(path, fallback);
    }
    return loadInto(classifier, fallback);
}

// Only the file name of the stored value is kept, so "dir/x" becomes "x". The cascade is then
// looked up in the program's haarcascades folder.
void ImageAcquisitionDialog::loadFaceSettings()
{
    const QString group = QString::fromLatin1(kFaceGroup);
    // Only a file name: a stored name never reaches outside the cascade folders.
    QString name = QFileInfo(AppSettings::value(group, QStringLiteral("Haarcascade"),
                                                QString::fromLatin1(kDefaultCascade))
                                 .toString())
                       .fileName();
    if (name.isEmpty())
        name = QString::fromLatin1(kDefaultCascade);
    m_cascadeName = name;
    const QString path = AppSettings::programDir() + QStringLiteral("/haarcascades/") + name + QStringLiteral(".xml");
    // The classifier object is created once and reloaded in place under the cascade lock, which
    // hasCascade and detectFaces also take.
    bool loaded;
    {
        QMutexLocker lock(&m_cascadeLock);
        if (!m_classifier)
            m_classifier = std::make_shared<cv::CascadeClassifier>();
        loaded = loadCascadeFile(*m_classifier, path, name);
    }
    // A failed load only warns, and the dialog then runs with no face found.
    if (!loaded)
        UiPrompt::warning(this, tr_("Error"), loadFailure(path));

    // Missing settings fall back to: scale factor 1.2, 4 neighbours, a minimum face of 96x96, and
    // margins of 0.75 up and 0.5 for the other sides.
    m_scaleFactor = AppSettings::value(group, QStringLiteral("ScaleFactor"), 1.2).toDouble();
    m_minNeighbors = AppSettings::value(group, QStringLiteral("minNeighbors"), 4).toInt();
    m_minFaceSize = AppSettings::value(group, QStringLiteral("minSize"), QSize(96, 96)).toSize();
    const QString margins = QString::fromLatin1(kMarginGroup);
    m_margins.up = AppSettings::value(margins, QStringLiteral("Up"), 0.75).toDouble();
    m_margins.down = AppSettings::value(margins, QStringLiteral("Dn"), 0.5).toDouble();
    m_margins.left = AppSettings::value(margins, QStringLiteral("Lf"), 0.5).toDouble();
    m_margins.right = AppSettings::value(margins, QStringLiteral("Rt"), 0.5).toDouble();
}

// Writes the same keys that loadFaceSettings reads.
void ImageAcquisitionDialog::saveFaceSettings()
{
    const QString group = QString::fromLatin1(kFaceGroup);
    AppSettings::setValue(group, QStringLiteral("Haarcascade"), m_cascadeName);
    AppSettings::setValue(group, QStringLiteral("ScaleFactor"), m_scaleFactor);
    AppSettings::setValue(group, QStringLiteral("minNeighbors"), m_minNeighbors);
    AppSettings::setValue(group, QStringLiteral("minSize"), m_minFaceSize);
    const QString margins = QString::fromLatin1(kMarginGroup);
    AppSettings::setValue(margins, QStringLiteral("Up"), m_margins.up);
    AppSettings::setValue(margins, QStringLiteral("Dn"), m_margins.down);
    AppSettings::setValue(margins, QStringLiteral("Lf"), m_margins.left);
    AppSettings::setValue(margins, QStringLiteral("Rt"), m_margins.right);
}

bool ImageAcquisitionDialog::hasCascade()
{
    QMutexLocker lock(&m_cascadeLock);
    return m_classifier && !m_classifier->empty();
}

// The early returns clear m_faceRect but keep m_prevFaceRect, and they do not advance the call
// count.
void ImageAcquisitionDialog::detectFaces(const cv::Mat &frame)
{
    if (frame.empty()) {
        qDebug() << "detectFaces skipped: empty frame!";
        QMutexLocker lock(&m_faceLock);
        m_faceRect = cv::Rect();
        return;
    }
    // The shared pointer is copied under the lock and then used without it. A classifier replaced
    // by SettingFaceDetection meanwhile stays alive until this detection ends.
    std::shared_ptr<cv::CascadeClassifier> classifier;
    {
        QMutexLocker lock(&m_cascadeLock);
        classifier = m_classifier;
    }
    if (!classifier || classifier->empty()) {
        qDebug() << "Cascade is empty or not set";
        QMutexLocker lock(&m_faceLock);
        m_faceRect = cv::Rect();
        return;
    }

    // Detection runs on calls 0, 2, 4 and so on. On the other calls m_faceRect keeps the previous
    // result.
    if (s_detectCalls % 2 == 0) {
        std::vector<cv::Rect> faces;
        try {
            cv::Mat grey;
            // Four channels are read as BGRA, anything else as BGR. A single-channel frame makes
            // cvtColor throw, which is caught below and yields no face.
            cv::cvtColor(frame, grey, frame.channels() == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);
            cv::equalizeHist(grey, grey);
            // Negative sizes clamp to 0, so the setting (-1, -1) becomes 0x0, meaning no minimum.
            const cv::Size minimum(qMax(0, m_minFaceSize.width()), qMax(0, m_minFaceSize.height()));
            classifier->detectMultiScale(grey, faces, m_scaleFactor, m_minNeighbors, 0, minimum);
        } catch (const cv::Exception &e) {
            // Unusable detection settings (a scale factor not above 1) or
            // frame layout: no face.
            qWarning() << "Face detection failed:" << e.what();
            faces.clear();
        }
        QMutexLocker lock(&m_faceLock);
        // The face the crop followed, where it still is (a second face in
        // the frame never draws it away), smoothed against that face.
        const cv::Rect followed = CropGeometry::followedFace(faces, m_prevFaceRect);
        // With no face found, the shown face is cleared, but the next face is still matched
        // against the last one followed.
        if (!CropGeometry::isValid(followed)) {
            m_faceRect = cv::Rect();
        } else {
            // The smoothed rectangle becomes the new reference for both following and smoothing.
            m_faceRect = CropGeometry::smoothed(followed, m_prevFaceRect, m_smoothingFactor);
            m_prevFaceRect = m_faceRect;
        }
    }
    ++s_detectCalls;
}

// After the dialog is accepted, the margins are applied and stored at once. The cascade changes
// only when a path is given and it loads.
void ImageAcquisitionDialog::SettingFaceDetection()
{
    FaceDetectSettingsDialog dialog(this);
    if (UiPrompt::exec(&dialog) != QDialog::Accepted)
        return;
    m_margins.up = dialog.marginUp();
    m_margins.down = dialog.marginDn();
    m_margins.left = dialog.marginLf();
    m_margins.right = dialog.marginRt();
    const QString margins = QString::fromLatin1(kMarginGroup);
    AppSettings::setValue(margins, QStringLiteral("Up"), m_margins.up);
    AppSettings::setValue(margins, QStringLiteral("Dn"), m_margins.down);
    AppSettings::setValue(margins, QStringLiteral("Lf"), m_margins.left);
    AppSettings::setValue(margins, QStringLiteral("Rt"), m_margins.right);

    const QString path = dialog.cascadePath();
    if (path.isEmpty())
        return;
    auto classifier = std::make_shared<cv::CascadeClassifier>();
    // The base name of the path, so "/a/b.xml" gives "b". m_cascadeName changes even if the load
    // fails, but the setting is written only on success.
    m_cascadeName = QFileInfo(path).completeBaseName();
    // The new classifier loads without holding the lock and is swapped in under it, so detection
    // never uses one that is partly loaded.
    if (loadCascadeFile(*classifier, path, m_cascadeName)) {
        {
            QMutexLocker lock(&m_cascadeLock);
            m_classifier = classifier;
        }
        AppSettings::setValue(QString::fromLatin1(kFaceGroup), QStringLiteral("Haarcascade"), m_cascadeName);
        return;
    }
    // On failure the message goes to both the status line and a warning box, and the previous
    // classifier stays in use.
    const QString message = loadFailure(path);
    setStatus(-1, message);
    UiPrompt::warning(this, tr_("Error"), message);
}
