#include "YFastDecode.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <cstdint>
#include <cstring>
#include <string>

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

namespace {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "doubles are copied as they lie on the wire");

// Field numbers above this make the table too sparse to be worth it.
constexpr int kMaxFieldNumber = 256;

bool handledType(FieldDescriptor::Type type)
{
    switch (type) {
    case FieldDescriptor::TYPE_INT32:
    case FieldDescriptor::TYPE_INT64:
    case FieldDescriptor::TYPE_BOOL:
    case FieldDescriptor::TYPE_DOUBLE:
    case FieldDescriptor::TYPE_STRING:
    case FieldDescriptor::TYPE_BYTES:
        return true;
    default:
        return false;
    }
}

// Reads at most maxBytes bytes. Longer forms are left to the library, whose own limits
// differ by what the varint holds (ten bytes for values, fewer for tags and lengths).
bool readVarint(const uint8_t *&p, const uint8_t *end, int maxBytes, uint64_t *out)
{
    uint64_t value = 0;
    for (int i = 0; i < maxBytes && p < end; ++i) {
        const uint8_t byte = *p++;
        value |= uint64_t(byte & 0x7f) << (7 * i);
        if (!(byte & 0x80)) {
            *out = value;
            return true;
        }
    }
    return false;
}

// Field numbers up to kMaxFieldNumber have tags of at most two bytes.
constexpr int kTagBytes = 2;
constexpr int kLengthBytes = 4;
constexpr int kValueBytes = 10;

} // namespace

YFastLayout fastLayoutOf(const Descriptor *type)
{
    // proto3 strings must be checked as UTF-8 and required fields must be present:
    // both are left to the library, as are extensions, oneofs and nested messages.
    if (!type || type->file()->syntax() != FileDescriptor::SYNTAX_PROTO2
        || type->extension_range_count() > 0 || type->oneof_decl_count() > 0)
        return {};
    YFastLayout layout;
    for (int i = 0; i < type->field_count(); ++i) {
        const FieldDescriptor *field = type->field(i);
        if (!handledType(field->type()) || field->is_required() || field->is_packed()
            || field->number() > kMaxFieldNumber)
            return {};
        if (size_t(field->number()) >= layout.size())
            layout.resize(size_t(field->number()) + 1);
        layout[size_t(field->number())] = YFastField{field, int(field->type()), field->is_repeated()};
    }
    return layout;
}

bool fastDecode(Message *message, const Reflection *reflection, const YFastLayout &layout,
                const char *data, int size)
{
    if (layout.empty() || size < 0)
        return false;
    const uint8_t *p = reinterpret_cast<const uint8_t *>(data);
    const uint8_t *const end = p + size;
    while (p < end) {
        uint64_t tag = 0;
        if (!readVarint(p, end, kTagBytes, &tag))
            return false;
        const uint64_t number = tag >> 3;
        const int wireType = int(tag & 7);
        // Unknown fields would have to be kept as the library keeps them.
        if (number == 0 || number >= layout.size() || !layout[number].field)
            return false;
        const FieldDescriptor *field = layout[number].field;
        const bool repeated = layout[number].repeated;
        uint64_t value = 0;
        switch (layout[number].type) {
        case FieldDescriptor::TYPE_INT32:
            if (wireType != 0 || !readVarint(p, end, kValueBytes, &value))
                return false;
            repeated ? reflection->AddInt32(message, field, int32_t(uint32_t(value)))
                     : reflection->SetInt32(message, field, int32_t(uint32_t(value)));
            break;
        case FieldDescriptor::TYPE_INT64:
            if (wireType != 0 || !readVarint(p, end, kValueBytes, &value))
                return false;
            repeated ? reflection->AddInt64(message, field, int64_t(value))
                     : reflection->SetInt64(message, field, int64_t(value));
            break;
        case FieldDescriptor::TYPE_BOOL:
            if (wireType != 0 || !readVarint(p, end, kValueBytes, &value))
                return false;
            repeated ? reflection->AddBool(message, field, value != 0)
                     : reflection->SetBool(message, field, value != 0);
            break;
        case FieldDescriptor::TYPE_DOUBLE: {
            if (wireType != 1 || end - p < 8)
                return false;
            double d = 0;
            std::memcpy(&d, p, 8);
            p += 8;
            repeated ? reflection->AddDouble(message, field, d) : reflection->SetDouble(message, field, d);
            break;
        }
        case FieldDescriptor::TYPE_STRING:
        case FieldDescriptor::TYPE_BYTES: {
            if (wireType != 2 || !readVarint(p, end, kLengthBytes, &value) || value > uint64_t(end - p))
                return false;
            std::string bytes(reinterpret_cast<const char *>(p), size_t(value));
            p += value;
            repeated ? reflection->AddString(message, field, std::move(bytes))
                     : reflection->SetString(message, field, std::move(bytes));
            break;
        }
        default:
            return false;
        }
    }
    return true;
}
