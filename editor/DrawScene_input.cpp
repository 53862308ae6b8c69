// The card side's input: mouse events go to the current drawing tool, the
// arrow keys move the selection, and a double-click edits the content of the
// single selected item in place.

#include "editor/DrawScene.h"

#include "database/RowProgress.h"

#include "core/AppSettings.h"
#include "core/AppTranslation.h"
#include "core/AppUnit.h"
#include "core/UiPrompt.h"
#include "editor/CameraPhoto.h"
#include "editor/DrawTool.h"
#include "editor/DrawView.h"
#include "editor/QTrackInputDialog.h"
#include "editor/ShapeCommands.h"
#include "items/GraphicsMagTrackItem.h"
#include "items/GraphicsPixmapItem.h"
#include "items/ItemOps.h"
#include "items/PictureData.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsSceneDragDropEvent>
#include <QGraphicsSceneMouseEvent>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QUndoStack>
#include <QUrl>

#include <cmath>

namespace {

DrawTool *currentTool()
{
    return DrawTool::findTool(DrawTool::currentShape);
}

bool isArrowKey(int key)
{
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

// A key that changes nothing by itself.
bool isModifierKey(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta
        || key == Qt::Key_AltGr || key == Qt::Key_CapsLock || key == Qt::Key_NumLock;
}

// Steps out and back sum to their rounding only: this close to none (in
// pixels) a nudge has come back.
bool cameBack(const QPointF &offset)
{
    return std::fabs(offset.x()) <= 1e-6 && std::fabs(offset.y()) <= 1e-6;
}

// The side a press of the left button is down on, until its release: only
// one mouse drag exists at a time (the tools share its state).
QPointer<DrawScene> &pressedSide()
{
    static QPointer<DrawScene> side;
    return side;
}

// The sides that watch the program's input: those with input under way.
QList<QPointer<DrawScene>> &watchingSides()
{
    static QList<QPointer<DrawScene>> sides;
    return sides;
}

// Input that gives a command: a press of any button anywhere (the card, the
// ribbon, a menu, the item list, the property panel), a touch, a pen, a
// drop. (Keys are judged apart.)
bool givesCommand(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
    case QEvent::Drop:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
}

} // namespace

void DrawScene::endMissedRelease(const QGraphicsSceneMouseEvent *event)
{
    DrawScene *side = pressedSide();
    if (side && (event->type() == QEvent::GraphicsSceneMousePress ? event->button() == Qt::LeftButton
                                                                    : !(event->buttons() & Qt::LeftButton)))
        side->endPressWithoutRelease();
}

void DrawScene::mouseEvent(QGraphicsSceneMouseEvent *event)
{
    switch (event->type()) {
    case QEvent::GraphicsSceneMousePress:
        QGraphicsScene::mousePressEvent(event);
        break;
    case QEvent::GraphicsSceneMouseMove:
        QGraphicsScene::mouseMoveEvent(event);
        break;
    case QEvent::GraphicsSceneMouseRelease:
        QGraphicsScene::mouseReleaseEvent(event);
        break;
    default:
        break;
    }
}

// An item left unfinished by another tool, or on another side, ends before
// the current tool on this side takes the input.
void DrawScene::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // A printing document is kept as its job found it: no tool takes the
    // press, nor the drag and release that follow it.
    m_bPressRefused = false;
    if (refuseChange()) {
        m_bPressRefused = true;
        event->accept();
        return;
    }
    endMissedRelease(event);
    DrawTool *tool = currentTool();
    DrawTool::endDrawingsElsewhere(tool, this);
    if (tool)
        tool->mousePressEvent(event, this);
    // Held from here (a box the press itself shows is no part of a drag).
    if (event->button() == Qt::LeftButton) {
        m_bPressHeld = true;
        m_pressScenePos = event->scenePos();
        m_pressScreenPos = event->screenPos();
        pressedSide() = this;
        watchInput();
    }
}

void DrawScene::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    // The drag of a refused press goes nowhere.
    if (m_bPressRefused && event->buttons() != Qt::NoButton)
        return;
    endMissedRelease(event);
    DrawTool *tool = currentTool();
    DrawTool::endDrawingsElsewhere(tool, this);
    if (tool)
        tool->mouseMoveEvent(event, this);
}

void DrawScene::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (m_bPressRefused)
        return;
    if (event->button() == Qt::LeftButton) {
        m_bPressHeld = false;
        if (pressedSide() == this)
            pressedSide() = nullptr;
        watchInput();
    }
    if (DrawTool *tool = currentTool())
        tool->mouseReleaseEvent(event, this);
}

void DrawScene::endPressWithoutRelease()
{
    if (!m_bPressHeld)
        return;
    QGraphicsSceneMouseEvent release(QEvent::GraphicsSceneMouseRelease);
    release.setButton(Qt::LeftButton);
    release.setButtons(Qt::NoButton);
    release.setScenePos(DrawTool::lastPoint);
    release.setLastScenePos(DrawTool::lastPoint);
    release.setButtonDownScenePos(Qt::LeftButton, m_pressScenePos);
    const bool missed = DrawTool::releaseMissed;
    DrawTool::releaseMissed = true;
    mouseReleaseEvent(&release);
    DrawTool::releaseMissed = missed;
}

void DrawScene::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    // An edit, or a counter moved on, of a printing document (its first
    // press was refused and told already).
    if (m_bPressRefused)
        return;
    if (refuseChange()) {
        m_bPressRefused = true;
        return;
    }
    DrawTool *tool = currentTool();
    DrawTool::endDrawingsElsewhere(tool, this);
    if (tool)
        tool->mouseDoubleClickEvent(event, this);
    editSelectedItem();
}

void DrawScene::keyPressEvent(QKeyEvent *event)
{
    if (DrawTool *tool = currentTool())
        tool->keyPressEvent(event);

    const double step = AppUnit::stepInPixels(m_dpiX);
    QPointF delta;
    switch (event->key()) {
    case Qt::Key_Left:
        delta = QPointF(-step, 0);
        break;
    case Qt::Key_Right:
        delta = QPointF(step, 0);
        break;
    case Qt::Key_Up:
        delta = QPointF(0, -step);
        break;
    case Qt::Key_Down:
        delta = QPointF(0, step);
        break;
    default:
        break;
    }
    if (delta.isNull()) {
        // Any other key ends the arrows' move before it acts (the watch on
        // the program's input has done so already where it saw the key).
        endKeyMove();
    } else if (DrawTool::editingAllowed) {
        // Nudging is geometry editing, so it needs the editing right as well.
        // Selected groups move with the items, as they do under the mouse.
        const QList<QGraphicsItem *> items = selectedMovableItems();
        if (!m_bKeyMoving && !items.isEmpty() && refuseChange()) {
            QGraphicsScene::keyPressEvent(event);
            return;
        }
        if (!m_bKeyMoving) {
            // Where the move starts: its undo gives it back exactly. An open
            // nudge keeps where it began.
            m_bKeyMoving = true;
            m_keyMoveOffset = QPointF(0, 0);
            if (!m_nudge.open)
                keepStartOf(items);
            watchInput();
        }
        m_keyMoveOffset += delta;
        for (QGraphicsItem *item : items)
            ItemOps::moveByOffset(item, delta);
    }
    QGraphicsScene::keyPressEvent(event);
}

void DrawScene::keyReleaseEvent(QKeyEvent *event)
{
    if (DrawTool *tool = currentTool())
        tool->keyReleaseEvent(event);
    // A key held down repeats until it is let go: one move.
    if (isArrowKey(event->key()) && !event->isAutoRepeat())
        endKeyMove();
    QGraphicsScene::keyReleaseEvent(event);
}

void DrawScene::endKeyMove()
{
    if (!m_bKeyMoving)
        return;
    m_bKeyMoving = false;
    keyMoveEnded();
    watchInput();
}

void DrawScene::keyMoveEnded()
{
    const QPointF offset = m_keyMoveOffset;
    m_keyMoveOffset = QPointF(0, 0);
    const QList<QGraphicsItem *> items = selectedMovableItems();
    // Locked items only: nothing moved, nothing to record.
    if (items.isEmpty() && !m_nudge.open)
        return;
    const bool stepsToRedo = m_pUndoStack && m_pUndoStack->index() < m_pUndoStack->count();
    if (!m_nudge.open) {
        QList<ShapeGeometry> start;
        for (QGraphicsItem *item : items) {
            if (const ShapeGeometry *kept = startOf(item))
                start.append(*kept);
        }
        if (!stepsToRedo || start.size() != items.size()) {
            emit itemMoved(nullptr, offset, true);
            return;
        }
        m_nudge.open = true;
        m_nudge.start = start;
        m_nudge.offset = QPointF(0, 0);
        watchInput();
    }
    m_nudge.offset += offset;
    if (cameBack(m_nudge.offset))
        endNudge();
    else
        emit nudgeChanged();
}

void DrawScene::endNudge()
{
    if (!m_nudge.open)
        return;
    const OpenNudge nudge = m_nudge;
    m_nudge = OpenNudge();
    watchInput();
    if (cameBack(nudge.offset)) {
        // Back where it began: the items as it found them (their stored
        // places too, which the way out and back through pixels would take
        // the last digits of), and no step.
        ShapeGeometry::restoreAll(nudge.start);
        update();
        emit itemPropertieschanged();
    } else {
        recordStep(m_pUndoStack, new MoveShapeCommand(this, nudge.start, nudge.offset, true));
    }
    emit nudgeChanged();
}

void DrawScene::endInput()
{
    endGestures();
    endNudge();
}

void DrawScene::endGestures()
{
    endKeyMove();
    endPressWithoutRelease();
}

void DrawScene::endGesturesEverywhere()
{
    const QList<QPointer<DrawScene>> sides = watchingSides();
    for (const QPointer<DrawScene> &side : sides) {
        if (side)
            side->endGestures();
    }
}

void DrawScene::watchInput()
{
    const bool underWay = m_bKeyMoving || m_bPressHeld || m_nudge.open;
    if (underWay == m_bWatching || !QCoreApplication::instance())
        return;
    m_bWatching = underWay;
    QList<QPointer<DrawScene>> &sides = watchingSides();
    sides.removeAll(nullptr);
    sides.removeAll(this);
    if (underWay) {
        sides.append(this);
        QCoreApplication::instance()->installEventFilter(this);
    } else {
        QCoreApplication::instance()->removeEventFilter(this);
    }
}

bool DrawScene::isHeldPressHandedOn(const QEvent *event) const
{
    // The widgets around the card get the press that began the drag after
    // the card (the watch is on from then): the same button at the same
    // place on the screen.
    if (!m_bPressHeld || event->type() != QEvent::MouseButtonPress)
        return false;
    const auto *press = static_cast<const QMouseEvent *>(event);
    return press->button() == Qt::LeftButton && press->globalPos() == m_pressScreenPos;
}

bool DrawScene::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride: {
        // Another key ends the arrows' move (a modifier too, which makes
        // the arrows something else); any but a modifier ends a drag of the
        // mouse (a modifier changes how it resizes) and the open nudge.
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (!isArrowKey(key))
            endKeyMove();
        if (!isModifierKey(key))
            endPressWithoutRelease();
        if (!isArrowKey(key) && !isModifierKey(key))
            endNudge();
        break;
    }
    case QEvent::Wheel:
        // A wheel turned over a panel's field changes its value; over the
        // card it only scrolls the view, and the drag goes on. (Judged at
        // the widget it reaches.)
        if (watched->isWidgetType()
            && !(m_pView && (watched == m_pView || m_pView->isAncestorOf(static_cast<QWidget *>(watched)))))
            endInput();
        break;
    case QEvent::WindowBlocked:
        // A box is shown: the release of a key or of the mouse goes to it.
        endGestures();
        break;
    default:
        // A press anywhere ends the drag under way where the mouse was, as
        // its release would, before what the press gives acts (a command of
        // the ribbon, a menu or a panel, another selection); it ends the
        // arrows' move and the open nudge as another key does.
        if (givesCommand(event) && !isHeldPressHandedOn(event))
            endInput();
        break;
    }
    return QGraphicsScene::eventFilter(watched, event);
}

void DrawScene::dragEnterEvent(QGraphicsSceneDragDropEvent *event)
{
    event->accept();
}

void DrawScene::dragMoveEvent(QGraphicsSceneDragDropEvent *event)
{
    // The document view decides whether its drag offers pictures.
    Q_UNUSED(event);
}

// A drop that reaches the side itself adds pictures as a drop on the view
// does, with the same right.
void DrawScene::dropEvent(QGraphicsSceneDragDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (data && addPictureFiles(data->urls(), event->scenePos()) > 0)
        event->acceptProposedAction();
    else
        event->ignore();
}

bool DrawScene::admitsPicture(const QString &path, const QByteArray &bytes, const QGraphicsItem *replacing)
{
    QList<const QGraphicsItem *> replaced;
    if (replacing)
        replaced.append(replacing);
    return admitsPictures(QStringLiteral("%1 %2").arg(tr_("The picture is not placed"), path), {bytes}, replaced);
}

bool DrawScene::admitsPictures(const QString &refused, const QList<QByteArray> &added,
                               const QList<const QGraphicsItem *> &replacing, const QString &title)
{
    QList<QByteArray> pictures = added;
    pictures += PictureData::storedPictures(this, replacing);
    PictureData::Rest rest;
    if (m_pView) {
        const QGraphicsScene *front = m_pView->sideScene(1);
        const QGraphicsScene *back = m_pView->sideScene(2);
        for (const QGraphicsScene *side : {front, back}) {
            if (side != this && !(side == back && back == front))
                pictures += PictureData::storedPictures(side, replacing);
        }
        rest = m_pView->documentRest();
    }
    rest.allowance += ElementAllowance * added.size();
    // The room of a picture not judged before is worked out aside (a
    // large one's takes a moment), with progress and Cancel: given up,
    // nothing is placed.
    RowProgress progress(nullptr, tr_("Measuring the pictures..."));
    const bool measured = PictureData::measureRoom(pictures, rest, [&progress] { return !progress.step(0, -1); });
    progress.finish();
    if (!measured)
        return false;
    const QString refusal = PictureData::roomRefusal(pictures, rest);
    if (refusal.isEmpty())
        return true;
    UiPrompt::warning(nullptr, title.isEmpty() ? tr_("Open Image file") : title,
                      QStringLiteral("%1:\n%2.").arg(refused, refusal));
    return false;
}

QString DrawScene::placePhoto(const QImage &photo, const QGraphicsItem *replacing, QImage *image, QByteArray *bytes,
                              bool *refused)
{
    *refused = false;
    *image = QImage();
    bytes->clear();
    const QString notPlaced = tr_("The camera's photo is not placed");
    auto refuse = [&](const QString &why, const QString &file) {
        if (!file.isEmpty())
            QFile::remove(file);
        if (!why.isEmpty())
            UiPrompt::warning(nullptr, tr_("Camera"), QStringLiteral("%1:\n%2.").arg(notPlaced, why));
        *refused = true;
        return QString();
    };
    // Judged as a placed picture is, before anything is written.
    const QString tooLarge = PictureData::sizeRefusal(photo.size());
    if (!tooLarge.isEmpty())
        return refuse(tooLarge, QString());
    const QString file = GraphicsPixmapItem::writePhotoFile(photo);
    if (file.isEmpty()) {
        qWarning() << "The camera photo could not be written to the temporary folder.";
        return QString();
    }
    // The picture the document will hold is the file's, read back with its
    // bytes (a JPEG the photo made may pass the file limit).
    // A photo whose JPEG passes the file limit is told as the photo.
    const qint64 written = QFileInfo(file).size();
    if (written > PictureData::MaxEncodedBytes)
        return refuse(tr_("The photo takes %1 MiB as a JPEG file; a picture file may take at most %2 MiB")
                          .arg(QString::number(double(written) / (1024 * 1024), 'f', 1))
                          .arg(PictureData::MaxEncodedBytes / (1024 * 1024)),
                      file);
    QString limit;
    *image = PictureData::readImageFile(file, bytes, &limit);
    if (image->isNull())
        return refuse(limit, file);
    QList<const QGraphicsItem *> replaced;
    if (replacing)
        replaced.append(replacing);
    if (!admitsPictures(notPlaced, {*bytes}, replaced, tr_("Camera"))) {
        *image = QImage();
        bytes->clear();
        return refuse(QString(), file);
    }
    return file;
}

int DrawScene::addPictureFiles(const QList<QUrl> &urls, const QPointF &dropPos)
{
    // A side without a document (no undo stack) takes no pictures, and a
    // printing document none either.
    if (urls.isEmpty() || !m_pUndoStack || refuseUnless(EditRight::AddPicture) || refuseChange())
        return 0;
    // The first picture's corner lies left of and above the drop point;
    // each further one 50 pixels on.
    double x = dropPos.x() - 125.0;
    double y = dropPos.y() - 250.0;
    const double dpi = dpiX();
    auto *parent = new QUndoCommand(AppTranslation::translate(QStringLiteral("add item")));
    int count = 0;
    for (const QUrl &url : urls) {
        const QString path = url.toLocalFile();
        if (path.isEmpty())
            continue;
        // Read once, within the picture limits (a limit that refuses the
        // file is told); the item takes what was read, with the file's bytes.
        QByteArray bytes;
        const QImage image = PictureData::placeImageFile(path, &bytes);
        if (image.isNull() || !admitsPicture(path, bytes))
            continue;
        GraphicsPixmapItem *item = nullptr;
        {
            const GraphicsItem::LaidOutAt laidOut(dpi);
            item = new GraphicsPixmapItem(QRect(0, 0, 250, 250));
        }
        item->setImageFile(path, image, bytes);
        // In the scene first, so the item converts at the side's resolution.
        addItem(item);
        {
            // 25 mm square, whatever unit is shown.
            const AppUnit::StoredLengths stored;
            item->setWidthU(250.0);
            item->setHeightU(250.0);
        }
        // Both axes at the horizontal resolution, as the items convert.
        item->setLeftTopByValue(QPointF(x * 254.0 / dpi, y * 254.0 / dpi), false);
        new AddShapeCommand(item, this, parent);
        if (m_pView)
            m_pView->pushDbStateToScene(this);
        ++count;
        x += 50.0;
        y += 50.0;
    }
    if (count > 0)
        m_pUndoStack->push(parent);
    else
        delete parent;
    return count;
}

// ---------------------------------------------------------------------------
// In-place editing

namespace {

// The input dialogs are modal, without a parent, and shown as drawers.
const Qt::WindowFlags kInputDialogFlags(7);

} // namespace

void DrawScene::pushItemParameter(const QString &property, const QString &displayName, const QVariant &value)
{
    // A value the item holds already (a dialog cancelled or accepted
    // untouched) leaves the history as it is.
    if (m_pUndoStack)
        recordStep(m_pUndoStack, new SetItemParametersCommand(this, property, displayName, value, true));
}

void DrawScene::showInputValue(const QString &property, const QString &displayName, const QVariant &value)
{
    // Made and joined to what the input showed before, off the history.
    auto *shown = new SetItemParametersCommand(this, property, displayName, value, true);
    shown->redo();
    if (!m_shownInput.isEmpty() && m_shownInput.constLast()->mergeWith(shown))
        delete shown;
    else
        m_shownInput.append(shown);
}

void DrawScene::endInputValue(const QString &property, const QString &displayName, const QVariant &value)
{
    // The item as the input found it, every property the shown values
    // touched included; then the one step, or none.
    while (!m_shownInput.isEmpty()) {
        QUndoCommand *shown = m_shownInput.takeLast();
        shown->undo();
        delete shown;
    }
    pushItemParameter(property, displayName, value);
}

void DrawScene::updateItemText(QString text)
{
    if (!text.isEmpty())
        showInputValue(QStringLiteral("text"), tr_("Text"), text);
}

void DrawScene::updateBarcodeData(QString text)
{
    if (!text.isEmpty())
        showInputValue(QStringLiteral("barcodedata"), tr_("Text"), text);
}

void DrawScene::updateTrackText(QString text)
{
    if (!text.isEmpty())
        showInputValue(QStringLiteral("trackText"), tr_("Text"), text);
}

void DrawScene::tellRefusal()
{
    UiPrompt::information(nullptr, tr_("Input"), tr_("Your account does not allow editing."), QMessageBox::Ok);
}

bool DrawScene::refuseInput(const QString &deniedName)
{
    if (!m_deniedActions.contains(deniedName))
        return false;
    tellRefusal();
    return true;
}

bool DrawScene::refuseChange()
{
    return m_pView && m_pView->refuseChange();
}

bool DrawScene::stillAllows(const QString &dialogItem) const
{
    return !m_pView || m_pView->judgeRights({dialogItem});
}

bool DrawScene::allows(EditRight right) const
{
    return !m_pView || m_pView->hasRight(right);
}

bool DrawScene::refuseUnless(EditRight right)
{
    if (allows(right))
        return false;
    tellRefusal();
    return true;
}

void DrawScene::advanceSourceValue(GraphicsItem *item)
{
    switch (item->getTextSource()) {
    case GraphicsItem::PrintDate:
        pushItemParameter(QStringLiteral("dateTime"), tr_("dateTime"), QDateTime::currentDateTime());
        break;
    case GraphicsItem::PrintCounter:
        pushItemParameter(QStringLiteral("counterCurrent"), tr_("Current Value"),
                          item->getCounterCurrent() + item->getCounterStep());
        break;
    default:
        break;
    }
}

void DrawScene::editSelectedItem()
{
    const QList<QGraphicsItem *> selected = selectedItems();
    if (selected.size() != 1 || selected.first()->type() != GraphicsItem::Type)
        return;
    auto *item = static_cast<GraphicsItem *>(selected.first());
    const QString typeName = item->typeName();
    if (typeName == QLatin1String("Text"))
        editText(item);
    else if (typeName == QLatin1String("MagTrack"))
        editTrack(item);
    else if (typeName == QLatin1String("BarCode1D"))
        editBarcode(item, false);
    else if (typeName == QLatin1String("BarCode2D"))
        editBarcode(item, true);
    else if (typeName == QLatin1String("Image"))
        editPicture(item);
}

void DrawScene::editText(GraphicsItem *item)
{
    if (item->getTextSource() != GraphicsItem::Keyboard) {
        if (item->getTextUpdated() == GraphicsItem::doubleclicked)
            advanceSourceValue(item);
        return;
    }
    if (refuseInput(QStringLiteral("TextInput_Text")))
        return;

    const QString previous = item->property("text").toString();
    QInputDialog dialog(nullptr, kInputDialogFlags);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setOption(QInputDialog::UsePlainTextEditForTextInput);
    dialog.setWindowTitle(tr_("Input Text"));
    dialog.setLabelText(tr_("Please enter text"));
    dialog.setTextValue(previous);
    // An empty text shows the hint in its field, not as its value: taken
    // untouched, the text stays empty (and is no step).
    if (previous.isEmpty()) {
        if (auto *field = dialog.findChild<QPlainTextEdit *>())
            field->setPlaceholderText(tr_("Key in Text..."));
    }
    dialog.setFixedSize(400, 60);
    connect(&dialog, &QInputDialog::textValueChanged, this, &DrawScene::updateItemText);
    const bool accepted =
        UiPrompt::exec(&dialog) == QDialog::Accepted && stillAllows(QStringLiteral("TextInput_Text"));
    endInputValue(QStringLiteral("text"), tr_("Text"), accepted ? dialog.textValue() : previous);
}

void DrawScene::editTrack(GraphicsItem *item)
{
    if (item->getTextSource() != GraphicsItem::Keyboard) {
        if (item->getTextUpdated() == GraphicsItem::doubleclicked)
            advanceSourceValue(item);
        return;
    }
    if (refuseInput(QStringLiteral("TextInput_MagTrack")))
        return;
    auto *track = qobject_cast<GraphicsMagTrackItem *>(item);
    if (!track)
        return;

    const QString previous = track->trackText();
    QTrackInputDialog dialog(nullptr);
    dialog.setWindowFlags(kInputDialogFlags);
    dialog.setWindowTitle(track->objectName());
    dialog.setText(previous);
    dialog.setMaxLength(track->maxTrackLength());
    dialog.setValidator(track->trackValidator());
    dialog.setFixedSize(500, 120);
    connect(&dialog, &QTrackInputDialog::textValueChanged, this, &DrawScene::updateTrackText);
    const bool accepted =
        UiPrompt::exec(&dialog) == QDialog::Accepted && stillAllows(QStringLiteral("TextInput_MagTrack"));
    endInputValue(QStringLiteral("trackText"), tr_("Track text"), accepted ? dialog.text() : previous);
}

void DrawScene::editBarcode(GraphicsItem *item, bool twoD)
{
    if (item->getTextUpdated() != GraphicsItem::doubleclicked)
        return;
    const GraphicsItem::TextSource source = item->getTextSource();
    if (source == GraphicsItem::PrintDate || source == GraphicsItem::PrintCounter) {
        advanceSourceValue(item);
        return;
    }
    if (source != GraphicsItem::Keyboard)
        return;
    const QString input = twoD ? QStringLiteral("TextInput_Barcode2D") : QStringLiteral("TextInput_Barcode");
    if (refuseInput(input))
        return;

    const QString previous = item->property("barcodedata").toString();
    QInputDialog dialog(nullptr, kInputDialogFlags);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(tr_("Input barcode data"));
    dialog.setLabelText(tr_("Please enter barcode data"));
    dialog.setTextValue(previous);
    if (twoD) {
        dialog.setOption(QInputDialog::UsePlainTextEditForTextInput);
        dialog.setFixedSize(400, 200);
    } else {
        dialog.setFixedSize(400, 60);
    }
    connect(&dialog, &QInputDialog::textValueChanged, this, &DrawScene::updateBarcodeData);
    const bool accepted = UiPrompt::exec(&dialog) == QDialog::Accepted && stillAllows(input);
    endInputValue(QStringLiteral("barcodedata"), tr_("Text"), accepted ? dialog.textValue() : previous);
}

QString DrawScene::choosePictureFile()
{
    const QString folder = AppSettings::value(QStringLiteral("File"), QStringLiteral("PicPath"),
                                              QDir::currentPath()).toString();
    const QString filter = QStringLiteral("%1 (*.png *.bmp *.jpg *gif *jpeg *.tif *.tiff)")
                               .arg(tr_("Image Types"));
    const QString file = UiPrompt::getOpenFileName(nullptr, tr_("Open Image file"), folder, filter);
    if (!file.isEmpty())
        AppSettings::setValue(QStringLiteral("File"), QStringLiteral("PicPath"), QFileInfo(file).canonicalPath());
    return file;
}

void DrawScene::editPicture(GraphicsItem *item)
{
    if (refuseInput(QStringLiteral("OpenImageFile")))
        return;
    auto *picture = qobject_cast<GraphicsPixmapItem *>(item);
    if (!picture)
        return;

    QString file;
    if (picture->getImageSource() == GraphicsItem::FromDisk) {
        file = choosePictureFile();
        // A file that gives no picture, or one the document has no room
        // for, is told and changes nothing.
        QByteArray bytes;
        if (!file.isEmpty()
            && (PictureData::placeImageFile(file, &bytes).isNull() || !admitsPicture(file, bytes, picture)))
            return;
    }
    if (picture->getImageSource() == GraphicsItem::FromCamera) {
        // The photo is cropped to the picture's aspect. A rejected dialog, a
        // photo that is refused or one that cannot be written changes
        // nothing.
        const QImage photo = CameraPhoto::take(this, picture->contentRect());
        if (!photo.isNull()) {
            QImage image;
            QByteArray bytes;
            bool refused = false;
            file = placePhoto(photo, picture, &image, &bytes, &refused);
            if (!file.isEmpty())
                AppSettings::setValue(QStringLiteral("File"), QStringLiteral("PicPath"),
                                      QFileInfo(file).canonicalPath());
        }
    }
    // A database picture takes its file from the record. The right as it
    // stands once the dialog has answered, however long it was open.
    if (file.isEmpty() || !stillAllows(QStringLiteral("OpenImageFile")))
        return;

    // The crop range goes first, so that undoing the file change also puts
    // back the range the picture had.
    auto *parent = new QUndoCommand(QStringLiteral("openfile"));
    new SetCropRectCommand(picture, picture->drawImageRange(), true, parent);
    new SetItemParametersCommand(picture, QStringLiteral("filename"), tr_("File name"), file, true, parent);
    if (m_pUndoStack)
        m_pUndoStack->push(parent);
    else
        delete parent;
}
