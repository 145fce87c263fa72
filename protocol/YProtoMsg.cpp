/*
 * Wraps protobuf dynamic messages that are built at run time from .proto files on disk, and reads
 * and writes their fields by name through reflection. setUpDefinitions publishes a shared set
 * (source tree, importer, factory) that tryCreate consults. Each type is cached once per
 * descriptor with its prototype and fast-decoder table, and every created message holds a
 * reference to the set. Accessors pass through accessField, which checks validity, looks the field
 * up and refuses a wrong C++ type or arity. Changes clear the untouched flag, which lets parse
 * skip clearing a fresh message.
 */
#include "YProtoMsg.h"

#include "YDialogs.h"
#include "YFastDecode.h"

#include <google/protobuf/compiler/importer.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/message.h>

#include <QDebug>
#include <QHash>
#include <QPair>

#include <climits>
#include <unordered_map>

using google::protobuf::Descriptor;
using google::protobuf::DynamicMessageFactory;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;
using google::protobuf::compiler::DiskSourceTree;
using google::protobuf::compiler::Importer;

namespace {

// Everything created messages depend on, held under one shared pointer so that it lives as long as
// its last user.
struct YProtoDefinitions
{
    // Three directories are mapped under the empty virtual prefix; the importer resolves a file
    // such as "UserCmd.proto" by trying them in mapping order.
    DiskSourceTree sourceTree;
    // Each member is declared after what it uses, so it is destroyed first.
    std::unique_ptr<Importer> importer;
    // One factory for all messages: building a type's prototype costs far more than
    // decoding a small message, so it is done once per type, not once per message.
    std::unique_ptr<DynamicMessageFactory> factory;
    // Per type, what every new message of it needs: its prototype and the table of
    // the fast decoder (empty when that does not apply). A node map, so the entries
    // stay where they are and wrappers may point into them.
    struct TypeEntry
    {
        // Owned by the factory; New() on it gives each fresh, empty message of the type.
        const Message *prototype = nullptr;
        YFastLayout layout;
    };
    std::unordered_map<const Descriptor *, TypeEntry> entries;
    // (file, name) -> entry, for names whose file has been imported; imported files
    // stay in the pool, so an entry never goes stale.
    QHash<QPair<QString, QString>, const TypeEntry *> types;
};

// Messages hold a reference too: the pool they were built from outlives them.
std::shared_ptr<YProtoDefinitions> g_definitions;

const char *const kMissingField = "protoMsg访问了不存在的field。";
const char *const kCreateFailed = "make proto消息失败，可能是proto文件丢失或损坏";

// False when the field's C++ type and repeatedness match what the accessor serves. For example,
// getInt32 on a repeated int32 field, or on an int64 field, is refused.
bool typeMismatch(const FieldDescriptor *f, FieldDescriptor::CppType type, bool repeated)
{
    if (f->cpp_type() == type && f->is_repeated() == repeated)
        return false;
    // The library would abort here; a wrong accessor is reported and refused instead.
    qWarning().noquote() << QStringLiteral("protoMsg字段类型不匹配：") + QString::fromStdString(f->full_name());
    return true;
}

} // namespace

bool setUpDefinitions()
{
    // Built in full on a local before g_definitions takes it. An earlier set is dropped from the
    // global but lives on in the messages that still hold it.
    auto defs = std::make_shared<YProtoDefinitions>();
    defs->sourceTree.MapPath("", "protoFiles/request");
    defs->sourceTree.MapPath("", "protoFiles/response");
    defs->sourceTree.MapPath("", "protoFiles");
    // No error collector: parse errors surface only as a failed import.
    defs->importer = std::make_unique<Importer>(&defs->sourceTree, nullptr);
    // The factory reads types from the importer's pool, so it is created after the importer and,
    // by member order, destroyed before it.
    defs->factory = std::make_unique<DynamicMessageFactory>(defs->importer->pool());
    g_definitions = defs;
    return g_definitions->importer != nullptr;
}

void releaseDefinitions()
{
    // Live messages hold their own reference in m_definitions, so the set itself goes only with
    // the last of them.
    g_definitions.reset();
}

YProtoMsg::YProtoMsg()
{
    // A function-local static, so the registration runs only on the first construction; queued
    // connections carrying YProtoMsgPtr need it.
    static const int metaTypeId = qRegisterMetaType<YProtoMsgPtr>("YProtoMsgPtr");
    Q_UNUSED(metaTypeId)
}

YProtoMsg::~YProtoMsg()
{
    clear();
}

void YProtoMsg::clear()
{
    // An attached message belongs to its owner and is only forgotten, never deleted.
    if (m_ownsMessage)
        delete m_message;
    m_message = nullptr;
    m_reflection = nullptr;
    m_fastLayout = nullptr;
    m_ownsMessage = false;
    m_valid = false;
    m_untouched = false;
    // Dropped last, after the message that depends on the definitions has been deleted.
    m_definitions.reset();
}

bool YProtoMsg::tryCreate(const QString &file, const QString &name)
{
    clear();
    // Set up front. On the early returns below, m_message is still null, so a later clear()
    // deletes nothing.
    m_ownsMessage = true;

    const std::shared_ptr<YProtoDefinitions> &defs = g_definitions;
    if (!defs || !defs->importer)
        return false;
    const QPair<QString, QString> key(file, name);
    // A (file, name) pair seen before skips Import and the descriptor lookup.
    const YProtoDefinitions::TypeEntry *entry = defs->types.value(key);
    if (!entry) {
        // A file that is missing or does not parse caches nothing, so a later call tries the
        // import again.
        if (!defs->importer->Import(file.toStdString()))
            return false;
        const Descriptor *type = defs->importer->pool()->FindMessageTypeByName(name.toStdString());
        if (!type)
            return false;
        // Different (file, name) keys may reach the same descriptor; its entry is built once and
        // shared.
        auto it = defs->entries.find(type);
        if (it == defs->entries.end()) {
            YProtoDefinitions::TypeEntry fresh;
            fresh.prototype = defs->factory->GetPrototype(type);
            fresh.layout = fastLayoutOf(type);
            // unordered_map nodes stay in place when the map rehashes, so the pointers kept in
            // types and m_fastLayout stay valid as entries are added.
            it = defs->entries.emplace(type, std::move(fresh)).first;
        }
        entry = &it->second;
        defs->types.insert(key, entry);
    }

    m_definitions = defs;
    // An empty table sends this type to the library parser; see parse.
    m_fastLayout = entry->layout.empty() ? nullptr : &entry->layout;
    m_message = entry->prototype ? entry->prototype->New() : nullptr;
    // New() gives an empty message, so the first parse may skip Clear() before the fast decoder
    // runs.
    m_untouched = true;
    m_reflection = m_message ? m_message->GetReflection() : nullptr;
    if (!m_reflection) {
        // With no prototype or no reflection, clear() deletes any message and drops the
        // definitions, which leaves an invalid wrapper.
        clear();
        return false;
    }
    m_valid = true;
    return true;
}

bool YProtoMsg::create(const QString &file, const QString &name)
{
    if (!tryCreate(file, name))
        fatalRepairExit(QString::fromUtf8(kCreateFailed));
    return true;
}

bool YProtoMsg::attach(Message *message)
{
    // After clear(), m_ownsMessage is false and m_definitions is empty, so this wrapper never
    // deletes the attached message and holds no definitions.
    clear();
    m_message = message;
    m_reflection = message ? message->GetReflection() : nullptr;
    if (!m_reflection) {
        clear();
        return false;
    }
    m_valid = true;
    return true;
}

QString YProtoMsg::typeName() const
{
    return m_valid ? QString::fromStdString(m_message->GetDescriptor()->full_name()) : QString();
}

const FieldDescriptor *YProtoMsg::field(const QString &name) const
{
    // m_message is set here, because every caller checks m_valid first.
    const FieldDescriptor *f = m_message->GetDescriptor()->FindFieldByName(name.toStdString());
    if (!f)
        fatalRepairExit(QString::fromUtf8(kMissingField));
    return f;
}

bool YProtoMsg::hasField(const QString &name) const
{
    if (!m_valid)
        return false;
    const FieldDescriptor *f = field(name);
    // Repeated fields have no presence, so a non-empty one counts as present.
    if (f->is_repeated())
        return m_reflection->FieldSize(*m_message, f) > 0;
    return m_reflection->HasField(*m_message, f);
}

int YProtoMsg::fieldSize(const QString &name) const
{
    if (!m_valid)
        return 0;
    const FieldDescriptor *f = field(name);
    // A singular field reports 0, even when it is set.
    if (!f->is_repeated())
        return 0;
    return m_reflection->FieldSize(*m_message, f);
}

template <typename Access>
bool YProtoMsg::accessField(const QString &name, int cppType, bool repeated, Access &&access) const
{
    if (!m_valid)
        return false;
    const FieldDescriptor *f = field(name);
    // CppType groups declared types: int32, sint32 and sfixed32 all pass as CPPTYPE_INT32, and
    // string and bytes both pass as CPPTYPE_STRING.
    if (typeMismatch(f, FieldDescriptor::CppType(cppType), repeated))
        return false;
    access(f);
    return true;
}

template <typename Change>
bool YProtoMsg::changeField(const QString &name, int cppType, bool repeated, Change &&change)
{
    return accessField(name, cppType, repeated, [&](const FieldDescriptor *f) {
        // Only a change that passed every check marks the message as touched; a refused change
        // leaves the flag as it was.
        m_untouched = false;
        change(f);
    });
}

bool YProtoMsg::getInt32(const QString &name, int *out) const
{
    // A null out is refused before the field is looked up, so a missing name does not reach the
    // repair path then.
    return out && accessField(name, FieldDescriptor::CPPTYPE_INT32, false, [&](const FieldDescriptor *f) {
        *out = m_reflection->GetInt32(*m_message, f);
    });
}

bool YProtoMsg::getInt64(const QString &name, qint64 *out) const
{
    return out && accessField(name, FieldDescriptor::CPPTYPE_INT64, false, [&](const FieldDescriptor *f) {
        *out = m_reflection->GetInt64(*m_message, f);
    });
}

bool YProtoMsg::getBool(const QString &name, bool *out) const
{
    return out && accessField(name, FieldDescriptor::CPPTYPE_BOOL, false, [&](const FieldDescriptor *f) {
        *out = m_reflection->GetBool(*m_message, f);
    });
}

bool YProtoMsg::getDouble(const QString &name, double *out) const
{
    return out && accessField(name, FieldDescriptor::CPPTYPE_DOUBLE, false, [&](const FieldDescriptor *f) {
        *out = m_reflection->GetDouble(*m_message, f);
    });
}

bool YProtoMsg::getString(const QString &name, QString *out) const
{
    return out && accessField(name, FieldDescriptor::CPPTYPE_STRING, false, [&](const FieldDescriptor *f) {
        // scratch backs the reference only when the library needs a copy, and the value is
        // converted while scratch is still in scope.
        std::string scratch;
        const std::string &value = m_reflection->GetStringReference(*m_message, f, &scratch);
        *out = QString::fromUtf8(value.data(), int(value.size()));
    });
}

bool YProtoMsg::getRepeatedInt32(const QString &name, QList<int> *out) const
{
    return out && accessField(name, FieldDescriptor::CPPTYPE_INT32, true, [&](const FieldDescriptor *f) {
        const int n = m_reflection->FieldSize(*m_message, f);
        // Reserves room for the existing items plus n, since the items are appended.
        out->reserve(out->size() + n);
        for (int i = 0; i < n; ++i)
            out->append(m_reflection->GetRepeatedInt32(*m_message, f, i));
    });
}

bool YProtoMsg::getRepeatedString(const QString &name, QStringList *out) const
{
    return out && accessField(name, FieldDescriptor::CPPTYPE_STRING, true, [&](const FieldDescriptor *f) {
        const int n = m_reflection->FieldSize(*m_message, f);
        out->reserve(out->size() + n);
        // One scratch is shared across elements; each reference is converted before the next call
        // can reuse it.
        std::string scratch;
        for (int i = 0; i < n; ++i) {
            const std::string &value = m_reflection->GetRepeatedStringReference(*m_message, f, i, &scratch);
            out->append(QString::fromUtf8(value.data(), int(value.size())));
        }
    });
}

bool YProtoMsg::mutableRepeatedMessage(const QString &name, int index, Message **out)
{
    bool found = false;
    // With 3 elements, an index of 3 or -1 makes the lambda return early: accessed is true, found
    // stays false and *out is left as it was.
    const bool accessed = out && accessField(name, FieldDescriptor::CPPTYPE_MESSAGE, true, [&](const FieldDescriptor *f) {
        // The library does not check the index in release builds.
        if (index < 0 || index >= m_reflection->FieldSize(*m_message, f))
            return;
        // Marked as touched only when an element is handed out, since the caller may change it
        // through the pointer.
        m_untouched = false;
        *out = m_reflection->MutableRepeatedMessage(m_message, f, index);
        found = *out != nullptr;
    });
    // False both for a refused field and for an out-of-range index; *out is set only when this
    // returns true.
    return accessed && found;
}

bool YProtoMsg::setInt32(const QString &name, int value)
{
    return changeField(name, FieldDescriptor::CPPTYPE_INT32, false, [&](const FieldDescriptor *f) {
        m_reflection->SetInt32(m_message, f, value);
    });
}

bool YProtoMsg::setInt64(const QString &name, qint64 value)
{
    return changeField(name, FieldDescriptor::CPPTYPE_INT64, false, [&](const FieldDescriptor *f) {
        m_reflection->SetInt64(m_message, f, value);
    });
}

bool YProtoMsg::setBool(const QString &name, bool value)
{
    return changeField(name, FieldDescriptor::CPPTYPE_BOOL, false, [&](const FieldDescriptor *f) {
        m_reflection->SetBool(m_message, f, value);
    });
}

bool YProtoMsg::setString(const QString &name, const QString &value)
{
    // Stored as UTF-8 bytes through setBytes, so the same checks apply.
    return setBytes(name, value.toUtf8());
}

bool YProtoMsg::setBytes(const QString &name, const QByteArray &value)
{
    return changeField(name, FieldDescriptor::CPPTYPE_STRING, false, [&](const FieldDescriptor *f) {
        // The size is passed explicitly, so embedded zero bytes are kept.
        m_reflection->SetString(m_message, f, std::string(value.constData(), size_t(value.size())));
    });
}

bool YProtoMsg::addString(const QString &name, const QString &value)
{
    return changeField(name, FieldDescriptor::CPPTYPE_STRING, true, [&](const FieldDescriptor *f) {
        const QByteArray utf8 = value.toUtf8();
        m_reflection->AddString(m_message, f, std::string(utf8.constData(), size_t(utf8.size())));
    });
}

QByteArray YProtoMsg::serialize() const
{
    if (!m_valid)
        return QByteArray();
    // The size is measured first so that the buffer is allocated once, at its exact size.
    const size_t size = m_message->ByteSizeLong();
    // A message whose fields are all unset serializes to 0 bytes and also comes back empty, as
    // does one too large for a QByteArray.
    if (size == 0 || size > size_t(INT_MAX))
        return QByteArray();
    // Uninitialized skips zero-filling; SerializeToArray writes all size bytes.
    QByteArray out(int(size), Qt::Uninitialized);
    if (!m_message->SerializeToArray(out.data(), int(size)))
        return QByteArray();
    return out;
}

bool YProtoMsg::parse(const char *data, int size)
{
    if (!m_valid)
        return false;
    if (m_fastLayout) {
        // A message fresh from the prototype is already empty. Any other message, such as one that
        // has already been parsed, is cleared first so the decode starts from empty.
        if (!m_untouched)
            m_message->Clear();
        // Set before decoding: whether or not the fast path succeeds, the message may now hold
        // data.
        m_untouched = false;
        if (fastDecode(m_message, m_reflection, *m_fastLayout, data, size))
            return true;
    }
    m_untouched = false;
    // Reached when the type has no fast table or the fast decoder refused. ParseFromArray clears
    // the message itself before it parses.
    return m_message->ParseFromArray(data, size);
}

bool YProtoMsg::parse(const QByteArray &bytes)
{
    return parse(bytes.constData(), bytes.size());
}
