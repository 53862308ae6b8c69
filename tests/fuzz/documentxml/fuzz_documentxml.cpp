// The card document reader: any text read into a fresh two-sided document
// leaves a document that writes, and what it writes reads again. Every
// sector, block, page and row number of its chip lists is written as such
// in the input: none turns into sector 0 or page 0 by accident. The
// preview reader renders the same text's sides without fault.

#include "ChipNumbers.h"
#include "FuzzApplication.h"
#include "support/CardDocument.h"

#include "core/UiPrompt.h"
#include "document/DocumentPreviewReader.h"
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

void checkChipNumbers(const DrawScene *scene, const QSet<qint64> &numbers)
{
    bool ok = true;
    for (const BlockValue &entry : scene->m_m1Blocks)
        ok = ok && numbers.contains(entry.sector) && numbers.contains(entry.block);
    for (const NtagPageValue &entry : scene->m_ntagPages)
        ok = ok && numbers.contains(entry.pageNum);
    if (scene->m_pCard4442) {
        for (const NtagPageValue &entry : scene->m_pCard4442->rows)
            ok = ok && numbers.contains(entry.pageNum);
    }
    if (!ok) {
        std::fprintf(stderr, "A chip entry names a number the document does not write\n");
        std::abort();
    }
}

// The preview of the same text renders each side it holds, groups at any
// depth included, within the reader's own bounds.
void renderPreview(const QByteArray &xml)
{
    QXmlStreamReader reader(xml);
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("view"))
        return;
    DocumentPreviewReader preview;
    while (reader.readNextStartElement()) {
        if (reader.name() == QLatin1String("Scene"))
            preview.renderSide(64, 40, &reader);
        else
            reader.skipCurrentElement();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzApplication::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray xml(reinterpret_cast<const char *>(data), int(size));
    renderPreview(xml);
    QByteArray written;
    {
        Document document;
        if (!document.read(xml))
            return 0;
        const QSet<qint64> numbers = chipNumbersWritten(xml);
        checkChipNumbers(document.front, numbers);
        checkChipNumbers(document.back, numbers);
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
