#include "smartcardui/PrintChipLink.h"

#include "editor/DrawScene.h"
#include "printing/PrintChip.h"
#include "smartcard/SCardReader.h"

#include <memory>

namespace {

ChipWork chipWorkOf(DrawScene *front)
{
    ChipWork work;
    const ChipSettings settings = ChipSettings::current();
    const QMap<QString, QVariant> record = front->m_dbDataMap;
    // What a writer refuses (the entry and the reason) reaches the error box.
    const std::shared_ptr<QString> refusal = work.refusal;
    auto run = [settings, refusal](const std::function<int(SCardReader &)> &write) {
        SCardReader reader(settings);
        const int result = write(reader);
        *refusal = reader.refusal();
        return result;
    };
    // A list that writes nothing needs no card at the station.
    if (front->isM1Card() && !front->m_m1Blocks.isEmpty()) {
        const QList<BlockValue> list = front->m_m1Blocks;
        work.contactless = [run, list, record] {
            return run([&](SCardReader &reader) { return reader.writeM1Blocks(list, record); });
        };
    } else if (front->isNtagCard() && !front->m_ntagPages.isEmpty()) {
        const QList<NtagPageValue> list = front->m_ntagPages;
        work.contactless = [run, list, record] {
            return run([&](SCardReader &reader) { return reader.writeNtagPages(list, record); });
        };
    }
    // Without rows no PIN is ever presented to the card.
    if (front->isContactCard() && front->m_pCard4442 && !front->m_pCard4442->rows.isEmpty()) {
        const Card4442Data contact = *front->m_pCard4442;
        work.contact = [run, contact, record] {
            return run([&](SCardReader &reader) {
                return reader.write4442Data(contact.cardType, contact.key, contact.rows, record);
            });
        };
    }
    return work;
}

} // namespace

void installPrintChipLink()
{
    PrintChip::setUidReader([](int port, QString *uid) {
        QString read;
        const int result = SCardReader().readCardUid(port, read);
        if (uid)
            *uid = read;
        return result;
    });
    PrintChip::setWorkBuilder(chipWorkOf);
}
