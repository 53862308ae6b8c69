#pragma once

class QWidget;

// The print job of a document, as the document view reaches it: the view is
// below the printing and owns only this interface. The printing attaches its
// job to every view it prints.
class DocumentPrintJob
{
public:
    // Stops the running job after the copy under way and returns once its
    // worker has finished; the job has ended then, and has told how far it
    // got as a stop does (the records printed and not printed).
    virtual void stopAndWait() = 0;
    // The document view is going without questions (the program ends): the
    // job stops as above, with nothing shown, and lets go of it.
    virtual void documentClosed() = 0;
    // A change of the document asked for: while the job runs it is refused,
    // and the operator told why over parent. True when refused.
    virtual bool refuseChange(QWidget *parent) = 0;

protected:
    ~DocumentPrintJob() = default;
};
