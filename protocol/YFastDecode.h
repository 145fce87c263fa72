#pragma once

#include <vector>

namespace google::protobuf {
class Descriptor;
class FieldDescriptor;
class Message;
class Reflection;
} // namespace google::protobuf

// A decoder for the flat messages the broadcast channel carries most (scalars and
// strings, proto2, no nesting), which the library decodes through a slow generic path.
// It gives up, returning false, on anything it does not handle exactly like the
// library; the caller then decodes with the library instead.

// What the decoder needs of one field, read once per type rather than per value.
struct YFastField
{
    const google::protobuf::FieldDescriptor *field = nullptr;
    int type = 0; // FieldDescriptor::Type
    bool repeated = false;
};

// Field of each number (field null where there is none), or empty when the type is not
// one this decoder handles.
using YFastLayout = std::vector<YFastField>;
YFastLayout fastLayoutOf(const google::protobuf::Descriptor *type);

// Decodes into a cleared message. On false the message holds a partial result and
// must be cleared before decoding it another way.
bool fastDecode(google::protobuf::Message *message, const google::protobuf::Reflection *reflection,
                const YFastLayout &layout, const char *data, int size);
