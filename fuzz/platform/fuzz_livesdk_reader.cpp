// Relay messages as the live SDK reads them.

#include "YLiveSdkReader.h"
#include "../fuzz_accept.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Reads one relay message through readRelayEvent and checks, kind by kind, what a caller may rely
// on. An abort marks a broken rule, and fuzzAccepted marks a message read as a real event.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    QString why;
    const YLiveRelayEvent event = readRelayEvent(bytes, &why);
    switch (event.kind) {
    case YLiveRelayEvent::Chat: {
        if (event.chat.elems.empty() || event.chat.sender.empty())
            std::abort();
        // A copy, as a caller hands it to its GUI thread, and the elements' bytes.
        const ilive::Message copy = event.chat;
        size_t total = 0;
        // A TEXT element is counted by its content and any other element by its custom data, so
        // every element's bytes enter the total.
        for (const ilive::MessageElem *elem : copy.elems) {
            total += elem->type == ilive::TEXT ? static_cast<const ilive::MessageTextElem *>(elem)->content.size()
                                               : static_cast<const ilive::MessageCustomElem *>(elem)->data.size();
        }
        // The elements' bytes are taken from the input, so together they may not exceed the
        // input's size.
        if (total > size)
            std::abort();
        break;
    }
    case YLiveRelayEvent::MemberStatus:
        // A member status event must name at least one id and carry an event code from 1 to 6.
        if (event.ids.empty() || event.event < 1 || event.event > 6)
            std::abort();
        break;
    case YLiveRelayEvent::Invalid:
        // A refused message must say why.
        if (why.isEmpty())
            std::abort();
        break;
    default:
        break;
    }
    // Every kind other than Invalid counts as accepted, including kinds the switch passes by.
    if (event.kind != YLiveRelayEvent::Invalid)
        fuzzAccepted();
    return 0;
}
