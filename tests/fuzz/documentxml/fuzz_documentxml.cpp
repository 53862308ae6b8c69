// The card document reader: any text read into a fresh two-sided document
// leaves a document that writes, and what it writes reads again.

#include "FuzzApplication.h"
#include "support/CardDocument.h"

#include "core/UiPrompt.h"
#include "editor/DrawScene.h"
#include "editor/DrawView.h"

#include <QCoreApplication>
#include <QEvent>
#include <QXmlStreamReader>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

struct Document : CardDocument
{
    ~Document()
    {
        delete view.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    bool read(const QByteArray &xml)
    {
        QXmlStreamReader reader(xml);
        const bool ok = view->readDocument(&reader);
        // Work the reader deferred runs now, while the document exists.
        QCoreApplication::sendPostedEvents();
        return ok;
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzApplication::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray xml(reinterpret_cast<const char *>(data), int(size));
    QByteArray written;
    {
        Document document;
        if (!document.read(xml))
            return 0;
        written = document.view->documentXml();
    }
    Document again;
    if (!again.read(written)) {
        std::fprintf(stderr, "A document the program wrote does not read again:\n%s\n",
                     written.constData());
        std::abort();
    }
    UiPrompt::clearHistory();
    return 0;
}
