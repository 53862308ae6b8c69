#include "smartcardui/PrintChipLink.h"

#include "core/AppTranslation.h"
#include "editor/DrawScene.h"
#include "printing/PrintChip.h"
#include "smartcard/ChipWritePlan.h"
#include "smartcard/SCardReader.h"

#include <memory>

namespace {

ChipWork chipWorkOf(DrawScene *front, const ChipSettings &settings)
{
    ChipWork work;
    const QMap<QString, QVariant> record = front->m_dbDataMap;
    // What a writer refuses before writing (the entry and the reason)
    // reaches the error box: the card at the station decides it, so it is
    // the record's error. A card of another kind than the list is written
    // on refuses the whole list.
    const std::shared_ptr<QString> refusal = work.refusal;
    const std::shared_ptr<bool> whileWriting = work.stoppedWhileWriting;
    auto run = [settings, refusal, whileWriting](const std::function<int(SCardReader &)> &write,
                                                 const QString &otherKind) {
        SCardReader reader(settings);
        const int result = write(reader);
        *refusal = reader.refusal();
        *whileWriting = reader.stoppedWhileWriting();
        if (result == SCardReader::CardTypeError && refusal->isEmpty())
            *refusal = otherKind;
        return result;
    };
    // What the record's values make of a list is known before a card is
    // fed: a plan refused without the card is the record's error.
    auto check = [&work](const ChipWritePlan &plan) {
        if (plan.isRefused() && work.problem.isEmpty())
            work.problem = plan.refusal();
    };
    // A list that writes nothing needs no card at the station.
    if (front->isM1Card() && !front->m_m1Blocks.isEmpty()) {
        const QList<BlockValue> list = front->m_m1Blocks;
        check(ChipWritePlan::mifare(list, &record));
        const QString otherKind = tr_("The card at the contactless station is not a Mifare Classic card.");
        work.contactless = [run, list, record, otherKind] {
            return run([&](SCardReader &reader) { return reader.writeM1Blocks(list, record); }, otherKind);
        };
    } else if (front->isNtagCard() && !front->m_ntagPages.isEmpty()) {
        const QList<NtagPageValue> list = front->m_ntagPages;
        check(ChipWritePlan::tag(list, &record));
        const QString otherKind = tr_("The card at the contactless station is not an NTAG or Ultralight tag.");
        work.contactless = [run, list, record, otherKind] {
            return run([&](SCardReader &reader) { return reader.writeNtagPages(list, record); }, otherKind);
        };
    }
    // Without rows no PIN is ever presented to the card.
    if (front->isContactCard() && front->m_pCard4442 && !front->m_pCard4442->rows.isEmpty()) {
        const Card4442Data contact = *front->m_pCard4442;
        check(ChipWritePlan::contact(contact.cardType, contact.key, contact.rows, &record));
        const QString otherKind = tr_("The card at the contact station is not an %1 card.")
                                      .arg(contact.cardType == 0 ? QStringLiteral("SLE4442") : QStringLiteral("SLE4428"));
        work.contact = [run, contact, record, otherKind] {
            return run(
                [&](SCardReader &reader) {
                    return reader.write4442Data(contact.cardType, contact.key, contact.rows, record);
                },
                otherKind);
        };
    }
    return work;
}

} // namespace

void installPrintChipLink()
{
    PrintChip::setUidReader([](const ChipSettings &settings, QString *uid) {
        QString read;
        const int result = SCardReader(settings).readCardUid(settings.port, read);
        if (uid)
            *uid = read;
        return result;
    });
    PrintChip::setWorkBuilder(chipWorkOf);
}
