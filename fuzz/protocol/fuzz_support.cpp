/*
 * Prepares the process for the protocol fuzz targets and walks decoded messages. fuzzSetUpProtocol
 * builds a static Qt application, silences Qt and protobuf logging, and answers every dialog with
 * its default button. It then copies the definition files into a temporary working folder, makes
 * that folder current, and loads the definitions and the id map, aborting on any failure.
 * fuzzWalkMessage reads each field through the YProtoMsg accessors, goes into nested repeated
 * messages with bounded width and depth, and serializes each message it walks.
 */
#include "fuzz_support.h"

#include "YDialogs.h"
#include "YProtoIdMap.h"
#include "YProtoMsg.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/stubs/logging.h>
#include <google/protobuf/message.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

class SilentDialogs final : public YDialogHandler
{
public:
    // Returns the request's default button at once, so no run waits on a dialog.
    int show(const YDialogRequest &request) override { return request.defaultButton; }
};

void dropLog(QtMsgType, const QMessageLogContext &, const QString &) {}

// Copies every file under from to the same relative path under to, creating folders as needed. The
// result is true if at least one copy succeeded.
bool copyTree(const QString &from, const QString &to)
{
    const QDir source(from);
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    bool any = false;
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = QDir(to).filePath(source.relativeFilePath(path));
        QDir().mkpath(QFileInfo(target).path());
        any = QFile::copy(path, target) || any;
    }
    return any;
}

} // namespace

void fuzzSetUpProtocol()
{
    // Static because QCoreApplication needs argc and argv to stay valid for as long as it exists.
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static SilentDialogs dialogs;
    static QTemporaryDir work;

    qInstallMessageHandler(dropLog);
    // The library's own complaints (bad UTF-8 in string fields) only slow the run down.
    google::protobuf::SetLogHandler(nullptr);
    setDialogHandler(&dialogs);
    // Without the copied definitions no input could be decoded, so the target stops here instead
    // of running empty.
    if (!work.isValid() || !copyTree(QStringLiteral(YANTO_FUZZ_PROTO_FILES), work.filePath(QStringLiteral("protoFiles"))))
        std::abort();
    // The copy becomes the current folder before the definitions and the map are loaded.
    QDir::setCurrent(work.path());
    setUpDefinitions();
    clearProtoIdMap();
    if (!loadProtoIdMap(QStringLiteral(YANTO_FUZZ_PROTO_MAP)))
        std::abort();
}

void fuzzWalkMessage(YProtoMsg &msg, int depth)
{
    using google::protobuf::FieldDescriptor;
    // The top level is depth 0 and depth 5 returns at once. Together with at most 8 elements per
    // repeated field, this bounds the work on deeply nested input.
    if (!msg.isValid() || depth > 4)
        return;
    const google::protobuf::Descriptor *type = msg.message()->GetDescriptor();
    for (int i = 0; i < type->field_count(); ++i) {
        const FieldDescriptor *f = type->field(i);
        const QString name = QString::fromStdString(f->name());
        if (f->is_repeated()) {
            QList<int> ints;
            QStringList strings;
            // The count is used only to bound the walk over message elements.
            const int n = msg.fieldSize(name);
            if (f->cpp_type() == FieldDescriptor::CPPTYPE_INT32)
                msg.getRepeatedInt32(name, &ints);
            else if (f->cpp_type() == FieldDescriptor::CPPTYPE_STRING)
                msg.getRepeatedString(name, &strings);
            else if (f->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE)
                for (int k = 0; k < n && k < 8; ++k) {
                    google::protobuf::Message *element = nullptr;
                    YProtoMsg item;
                    // Each element is attached to a fresh wrapper and walked one level deeper. An
                    // element that cannot be fetched or attached is skipped.
                    if (msg.mutableRepeatedMessage(name, k, &element) && item.attach(element))
                        fuzzWalkMessage(item, depth + 1);
                }
            continue;
        }
        // Singular fields get a presence check and then the getter for their C++ type, and the
        // results are discarded. Types outside the switch get only the presence check.
        msg.hasField(name);
        int i32;
        qint64 i64;
        bool b;
        double d;
        QString s;
        switch (f->cpp_type()) {
        case FieldDescriptor::CPPTYPE_INT32: msg.getInt32(name, &i32); break;
        case FieldDescriptor::CPPTYPE_INT64: msg.getInt64(name, &i64); break;
        case FieldDescriptor::CPPTYPE_BOOL: msg.getBool(name, &b); break;
        case FieldDescriptor::CPPTYPE_DOUBLE: msg.getDouble(name, &d); break;
        case FieldDescriptor::CPPTYPE_STRING: msg.getString(name, &s); break;
        default: break;
        }
    }
    // Runs for every walked message, nested ones included.
    msg.serialize();
}
