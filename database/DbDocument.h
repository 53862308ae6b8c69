#pragma once

class DBControl;
class QUndoStack;

// What the database undo commands need of a card document: its data-source
// binding, handing the record state to the side shown, and the
// announcements that the windows showing the document follow. The document
// view implements it.
class DbDocument
{
public:
    virtual DBControl *dbControl() = 0;
    // The side shown takes the column names and the current record.
    virtual void pushDbStateToShownSide() = 0;
    // The record dock is built again for this document.
    virtual void announceDbRemapping() = 0;
    // The record dock lets go of this document and its binding closes.
    virtual void announceDbDisconnect() = 0;
    // The stack that holds the document's undo steps (none: steps are not
    // kept on one).
    virtual QUndoStack *dbUndoStack() = 0;

protected:
    ~DbDocument() = default;
};
