#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include "YFastDecode.h"

namespace google {
namespace protobuf {
class FieldDescriptor;
class Message;
class Reflection;
} // namespace protobuf
} // namespace google

// Builds the source tree over "protoFiles/request", "protoFiles/response" and
// "protoFiles" (relative to the working directory, looked up in that order) and the
// importer over it. True when both exist.
bool setUpDefinitions();

// Forgets the source tree and the importer.
void releaseDefinitions();

// One message created by its full name from the .proto files on disk, with its fields
// set and read by field name. A field name the type lacks ends the process through the
// repair path. Every operation on an invalid wrapper returns false (or 0) and does
// nothing.
class YProtoMsg final
{
public:
    YProtoMsg();
    ~YProtoMsg();
    Q_DISABLE_COPY_MOVE(YProtoMsg)

    // Creates an empty message of type `name` from definition file `file`.
    bool tryCreate(const QString &file, const QString &name);
    // As tryCreate, but a failure ends the process through the repair path.
    bool create(const QString &file, const QString &name);
    // Wraps a message owned elsewhere (an element of a repeated field); the owner must
    // outlive this wrapper.
    bool attach(google::protobuf::Message *message);
    void clear();

    bool isValid() const { return m_valid; }
    // Whoever holds the message may change it, so it no longer counts as untouched.
    google::protobuf::Message *message() const
    {
        m_untouched = false;
        return m_message;
    }
    // Full type name, empty when invalid.
    QString typeName() const;

    bool hasField(const QString &name) const;
    int fieldSize(const QString &name) const;

    bool getInt32(const QString &name, int *out) const;
    bool getInt64(const QString &name, qint64 *out) const;
    bool getBool(const QString &name, bool *out) const;
    bool getDouble(const QString &name, double *out) const;
    bool getString(const QString &name, QString *out) const;
    // Both append to `out` without emptying it first.
    bool getRepeatedInt32(const QString &name, QList<int> *out) const;
    bool getRepeatedString(const QString &name, QStringList *out) const;
    // The element stays owned by this message; wrap it with attach() to read it.
    bool mutableRepeatedMessage(const QString &name, int index, google::protobuf::Message **out);

    bool setInt32(const QString &name, int value);
    bool setInt64(const QString &name, qint64 value);
    bool setBool(const QString &name, bool value);
    bool setString(const QString &name, const QString &value);
    bool setBytes(const QString &name, const QByteArray &value);
    bool addString(const QString &name, const QString &value);

    QByteArray serialize() const;
    bool parse(const QByteArray &bytes);
    bool parse(const char *data, int size);

private:
    // Looks the field up by name; a missing name takes the repair path.
    const google::protobuf::FieldDescriptor *field(const QString &name) const;
    // What every accessor does first: a valid wrapper, the field by name, of the C++
    // type (protobuf's CppType) and arity the accessor serves. Then access(field) runs.
    // False when any step refuses.
    template <typename Access>
    bool accessField(const QString &name, int cppType, bool repeated, Access &&access) const;
    // The same for accessors that change the message.
    template <typename Change>
    bool changeField(const QString &name, int cppType, bool repeated, Change &&change);

    // Keeps the descriptor pool and the prototype this message came from alive, also
    // past releaseDefinitions(), so late-destroyed messages never touch freed memory.
    std::shared_ptr<const void> m_definitions;
    google::protobuf::Message *m_message = nullptr;
    const google::protobuf::Reflection *m_reflection = nullptr;
    // The fast decoder's table for this type, owned by the definitions; null when the
    // library decodes it.
    const std::vector<YFastField> *m_fastLayout = nullptr;
    bool m_ownsMessage = false;
    bool m_valid = false;
    // A message fresh from its prototype needs no clearing before a decode.
    mutable bool m_untouched = false;
};

using YProtoMsgPtr = QSharedPointer<YProtoMsg>;
Q_DECLARE_METATYPE(YProtoMsgPtr)
