#pragma once

// Room chat messages: a sender, the relay's time and a list of elements.

#include "iLiveCommon.h"

namespace ilive {

enum E_MessageElemType {
    TEXT = 0,   // MessageTextElem: UTF-8 text
    CUSTOM = 1, // MessageCustomElem: any bytes, by convention UTF-8
};

class MessageElem
{
public:
    explicit MessageElem(E_MessageElemType elemType) : type(elemType) {}
    virtual ~MessageElem() = default;
    virtual MessageElem *clone() const = 0;

    const E_MessageElemType type;

protected:
    MessageElem(const MessageElem &) = default;
    MessageElem &operator=(const MessageElem &) = delete;
};

class MessageTextElem final : public MessageElem
{
public:
    MessageTextElem() : MessageElem(TEXT) {}
    explicit MessageTextElem(const String &text) : MessageElem(TEXT), content(text) {}
    MessageElem *clone() const override { return new MessageTextElem(content); }

    String content;
};

class MessageCustomElem final : public MessageElem
{
public:
    MessageCustomElem() : MessageElem(CUSTOM) {}
    explicit MessageCustomElem(const String &bytes) : MessageElem(CUSTOM), data(bytes) {}
    MessageElem *clone() const override { return new MessageCustomElem(data); }

    String data;
};

// Owns its elements (created with new); a copy clones them, so a copy can be
// handed to another thread.
class Message
{
public:
    Message() = default;
    Message(const Message &other) : sender(other.sender), time(other.time) { copyElems(other); }
    Message &operator=(const Message &other)
    {
        if (this != &other) {
            clearElems();
            sender = other.sender;
            time = other.time;
            copyElems(other);
        }
        return *this;
    }
    ~Message() { clearElems(); }

    // Takes ownership of elem.
    void addElem(MessageElem *elem)
    {
        if (elem)
            elems.push_back(elem);
    }

    String sender;     // user id of the sender (set by the SDK on receipt)
    int64_t time = 0;  // relay time of the message, in seconds since the epoch
    Vector<MessageElem *> elems;

private:
    void copyElems(const Message &other)
    {
        for (MessageElem *elem : other.elems)
            elems.push_back(elem->clone());
    }
    void clearElems()
    {
        for (MessageElem *elem : elems)
            delete elem;
        elems.clear();
    }
};

} // namespace ilive
