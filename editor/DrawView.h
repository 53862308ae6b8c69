#pragma once

#include "database/DBControl.h"
#include "core/HeldFile.h"
#include "database/DbDocument.h"
#include "core/ActionRights.h"
#include "editor/EditRight.h"
#include "items/PictureData.h"

#include <QGraphicsView>
#include <QPointer>
#include <QSqlRecord>
#include <QString>
#include <QStringList>

class DocumentPrintJob;
class DrawScene;
class GraphicsItem;
class GraphicsPixmapItem;
class QGraphicsItem;
class QtCornerBox;
class QtRuleBar;
class QUndoCommand;
class QUndoStack;
class QUrl;
class RowProgress;
class QXmlStreamReader;
class QXmlStreamWriter;

// One open card document: a view that shows one of the document's two card
// sides and owns what belongs to the document as a whole: the undo stack both
// sides share, the file name with the untitled and modified state, the rulers
// and the corner box, and the zoom.
//
// The two scenes belong to the main window; the view shows them and hands
// them its undo stack.
//
// The document is modified while its undo stack is not clean, or after
// setModified(true) (a print run that advanced a counter). Loading makes it
// clean again, and so does a save, when nothing changed the document while
// it was being saved: the file then holds what the document was when the
// save began, and a change made meanwhile stays a change.
//
// The document's data-source binding (m_dbControl) lives here; its record
// model hands the current record to both sides.
class DrawView : public QGraphicsView, public DbDocument
{
    Q_OBJECT
public:
    // Thickness of the rulers and size of the corner box, in pixels.
    static constexpr int RulerSize = 24;
    // Document file extension.
    static QString fileExtension() { return QStringLiteral("tmb"); }

    explicit DrawView(QGraphicsScene *frontScene);
    ~DrawView() override;

    // ---- the two sides ---------------------------------------------------
    void setBackScene(QGraphicsScene *scene);
    // The back scene for side 2, the front scene for any other value.
    QGraphicsScene *sideScene(int side) const;
    DrawScene *frontScene() const;
    DrawScene *backScene() const;
    // Shows the back scene for side 2, the front scene otherwise; nothing
    // without a back scene.
    void setCardSide(int side);
    // 2 while the back scene is shown, else 1.
    int cardSide() const;
    // The scene shown, when it is a card side.
    DrawScene *currentScene() const;

    QUndoStack *undoStack() const { return m_pUndoStack; }

    // ---- name, title, zoom -----------------------------------------------
    QString documentName() const;
    QString filePath() const { return m_strFilePath; }
    bool isUntitled() const { return m_bUntitled; }
    // The file the document holds: the one it was read from or saved to
    // last; nothing while it is untitled. No other document's save replaces
    // it (SafeFile); the main window brings this document forward when the
    // file is opened again, under any name.
    const HeldFile &heldFile() const { return m_heldFile; }
    bool isModified() const;
    void setModified(bool modified);
    // Ends the input its sides have under way, the nudges they hold open
    // included, each as one step or none (DrawScene::endInput); whether a
    // nudge is open.
    void endInput();
    bool nudgeOpen() const;
    void updateWindowTitle(const QString &name);
    // The zoom as the view's scale factor.
    double zoomFactor() const;
    // The percentage shown in the title for a zoom factor.
    static QString zoomText(double zoom);
    void setZoom(int step);
    // The zoom a new document starts with (Application/Zoom, default
    // 0.482253); a stored value that is not a sane scale reads as 100 %.
    static double storedZoom();
    void zoomIn() { setZoom(1); }
    void zoomOut() { setZoom(-1); }
    void updateRulers();
    void setWorkspaceColor(const QColor &color);

    QtRuleBar *horizontalRuler() const { return m_pHRuler; }
    QtRuleBar *verticalRuler() const { return m_pVRuler; }
    QtCornerBox *cornerBox() const { return m_pCornerBox; }
    static bool rulersShown() { return s_bRulersShown; }

    // Hands the document's record state to a side: the column names and the
    // current record, while the binding is open.
    void pushDbStateToScene(DrawScene *scene);

    // ---- data source -----------------------------------------------------
    DBControl *dbControl() override { return &m_dbControl; }
    void pushDbStateToShownSide() override;
    void announceDbRemapping() override;
    // The main window takes the record dock down and closes the binding; a
    // binding still open afterwards (no window follows this document) is
    // closed here.
    void announceDbDisconnect() override;
    QUndoStack *dbUndoStack() override { return m_pUndoStack; }

    DBControl m_dbControl;

    // ---- printing ----------------------------------------------------------
    // True from the start of a print job until its last worker has finished.
    bool m_bPrinting = false;
    // The job attached by the printing; closing a printing document stops it.
    DocumentPrintJob *m_pPrintJob = nullptr;
    // A printing document is kept as its job found it: every change of it
    // (its items, chip lists, card setup, binding, and the undo and redo of
    // each) asks here first, and is refused while the job runs, the
    // operator told why over parent (the view when none). True when refused.
    bool refuseChange(QWidget *parent = nullptr);
    // Whether a step of the undo stack changes what the document prints
    // (not a step that only changes what is shown: the side shown, the
    // records' current row, ticks, sort, filter or reading).
    static bool changesPrintedCards(const QUndoCommand *step);

    // ---- file operations -------------------------------------------------
    void newFile();
    // Reads the document file at path into the view. An open that takes
    // about a second shows how far it has come and can be given up
    // (progress: a seam for tests; none: a box over the view), which leaves
    // the view and the settings as they were; so does a termination signal.
    // Steps: 1 unpacking, 2 text unpacked, 3 pictures settling (more while
    // they settle).
    bool loadFile(const QString &path, bool asUntitled = false, RowProgress *progress = nullptr);
    bool save();
    bool saveAs();
    // Writes the document to path, only when it would open again. A save
    // that takes about a second shows how far it has come and can be given
    // up (progress: a seam for tests; none: a box over the view), which
    // leaves the file and the document as they were. Steps: 1 text
    // written, 2 text read back, 3 packing started (more while it packs),
    // then one before the file is written.
    // One save of a document runs at a time: a save, a Save As or a close
    // asked while one runs (from inside its wait) is refused, told, and
    // changes nothing.
    bool saveFile(const QString &path, RowProgress *progress = nullptr);
    bool isSaving() const { return m_bSaving; }
    bool maybeSave();
    void setCurrentFile(const QString &path);
    // The rights of what the document writes and takes in (EditRight),
    // judged when it acts, on the users database as it is then: save and
    // saveAs ask Save and SaveAs themselves (saveAs again once its file
    // dialog has answered), so every path (the commands, the question of a
    // closing document) meets the check; its sides ask the others through
    // allows. Without a check everything is allowed.
    void setRightCheck(EditRightCheck check) { m_rightCheck = std::move(check); }
    bool hasRight(EditRight right) const { return !m_rightCheck || m_rightCheck(right); }
    // Rights by their object names (the dialog items of the sides' inputs),
    // judged now by the judge, which tells a refusal; without one
    // everything is allowed.
    void setRightJudge(ActionRights::Judge judge) { m_rightJudge = std::move(judge); }
    bool judgeRights(const QStringList &rights) const { return !m_rightJudge || m_rightJudge(rights); }
    // The file operations above belong to the document layer, which sets
    // the question a closing view asks (maybeSave); without it a view
    // closes without a question.
    using CloseQuestion = bool (*)(DrawView *view);
    static void setCloseQuestion(CloseQuestion question) { s_closeQuestion = question; }
    // What the document takes in its file and its text besides its
    // pictures' texts (items::PictureData::roomRefusal), measured as a save
    // writes the document now; the document layer sets the measure
    // (without it: nothing).
    using RestMeasure = PictureData::Rest (*)(DrawView *view);
    static void setRestMeasure(RestMeasure measure) { s_restMeasure = measure; }
    PictureData::Rest documentRest() { return s_restMeasure ? s_restMeasure(this) : PictureData::Rest(); }
    // The document transform of files: enciphers (document key, always
    // compressed, SHA-1 digest) or deciphers; empty on any failure.
    static QByteArray cryptDocument(const QByteArray &data, bool encipher);

    // ---- document XML ----------------------------------------------------
    // The whole document as XML text. Empty when a text of it cannot be held
    // by XML (*unwritable, when given, then names the item and character).
    QByteArray documentXml(QString *unwritable = nullptr);
    // The same with the given side written as the one shown.
    QByteArray documentXml(int shownSide, QString *unwritable = nullptr);
    // Reads a whole document; false when the text is no card document. A
    // document that fails to read leaves the settings as they were.
    bool readDocument(QXmlStreamReader *reader);
    // Whether the text opens as a document: read as loadFile reads it, into
    // a document of its own that nobody sees, which opens no data source,
    // shows no box and leaves the settings as they were: saving and
    // converting hold a text to the rules opening holds it to. *reason
    // (when given) tells why not, without a final full stop.
    static bool opensAsDocument(const QByteArray &xml, QString *reason = nullptr);
    // Groups nest at most this deep in a document that can be read.
    static constexpr int MaxGroupDepth = 100;
    void writeSide(int side, QXmlStreamWriter *writer);
    void writeM1Sectors(DrawScene *scene, QXmlStreamWriter *writer);
    void writeNtagPages(DrawScene *scene, QXmlStreamWriter *writer);
    void write4442Pages(DrawScene *scene, QXmlStreamWriter *writer);
    void readSides(QXmlStreamReader *reader);
    void readSide(DrawScene *scene, QXmlStreamReader *reader);
    void readM1Sectors(DrawScene *scene, QXmlStreamReader *reader);
    void readNtagPages(DrawScene *scene, QXmlStreamReader *reader);
    void read4442Pages(DrawScene *scene, QXmlStreamReader *reader);

    // Number given to the next untitled document.
    static int nextUntitledNumber() { return s_nUntitledCount; }

signals:
    void positionChanged(double x, double y);
    void closeview();
    void updateSourceText(int timing);
    void databaseFieldNameChanged(QStringList fieldnameList);
    void databaseSelectionChanged(QSqlRecord aRecord);
    void databaseDisconnected();
    void updateSmardCardUID(QString strUID);
    void updateDBMapperIndex(int curRow);

public slots:
    void changeUnit();
    void setRulerVisible(bool bShow);
    void updateRulerItemsRect();
    void updateAllViewRect();
    void updateAllSceneRect();
    void updateCardSize();
    void updateSmartCardType();
    void SlotDocDpiChanged(double dpix, double dpiy);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct ItemReading;
    bool readView(QXmlStreamReader *reader);
    // Reads the item elements of a side or group; returns the items read at
    // the top of that level. The items of a side enter its scene, the members
    // of a group only with their group. A chip list element sets *chipData
    // when chipData is given, and is skipped otherwise.
    QList<QGraphicsItem *> readItems(ItemReading &state, QXmlStreamReader *reader, bool *chipData);
    // A group with the rotation of its element and its members; none when
    // it has no readable member or the reading failed.
    QGraphicsItem *readGroup(ItemReading &state, QXmlStreamReader *reader);
    // Names and connects an item read; applies the track rule.
    void adoptItem(ItemReading &state, QGraphicsItem *item);
    void applyRulerMargins();
    void reportReadFailure(const QString &path, const QString &reason = QString());
    // Works out aside what the pictures just read show (decoding them,
    // meeting their files), stepping progress at step of total; false when
    // it was given up or the program is asked to end.
    bool settlePictures(const QList<QPointer<GraphicsPixmapItem>> &read, RowProgress *progress, int step, int total);
    // Holds the pictures that took in their files as they were read (the
    // document held none of them) to the document's room, in reading
    // order: one that finds no room is left without its file, and says so.
    // False when measuring was given up.
    bool takeInFiles(const QList<QPointer<GraphicsPixmapItem>> &fromFiles, RowProgress *progress, int step, int total);
    // While a save runs: tells the operator that what was asked waits for
    // it, and answers true.
    bool refusedWhileSaving();
    // What has changed the document so far, counted: steps of the undo
    // stack (pushed, merged, undone, redone) and changes marked outside it.
    struct ChangeCount
    {
        quint64 steps = 0;
        quint64 marks = 0;
        bool operator==(const ChangeCount &other) const { return steps == other.steps && marks == other.marks; }
    };
    // The document's file is now path, which holds the document as it was
    // when the save began (at `begun`, written as `xml` with `side` shown):
    // saved unless the document changed since.
    void fileSaved(const QString &path, const ChangeCount &begun, const QByteArray &xml, int side);
    // Takes the file and its name, and lists it among the recent files.
    void takeFile(const QString &path);

    QtRuleBar *m_pHRuler = nullptr;
    QtRuleBar *m_pVRuler = nullptr;
    QtCornerBox *m_pCornerBox = nullptr;
    QString m_strFilePath;
    HeldFile m_heldFile;
    bool m_bUntitled = true;
    bool m_bModified = false;
    bool m_bSaving = false;
    ChangeCount m_changes;
    // Guarded: the main window may release the sides before the view.
    QPointer<QGraphicsScene> m_pFrontScene;
    QPointer<QGraphicsScene> m_pBackScene;
    QUndoStack *m_pUndoStack = nullptr;
    // The drag over the view offers a picture (decided when it entered).
    bool m_bDragOffersPicture = false;

    static bool s_bRulersShown;
    static int s_nUntitledCount;
    static CloseQuestion s_closeQuestion;
    static RestMeasure s_restMeasure;
    EditRightCheck m_rightCheck;
    ActionRights::Judge m_rightJudge;
    // Reading only to check a text (opensAsDocument).
    bool m_bCheckOnly = false;
};
