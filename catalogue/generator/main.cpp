// Reads the message list and writes the .proto files, the proto-id map and a
// C++ table of the ids. Nothing is written unless the whole list is sound, so a
// bad edit never leaves a half-updated deploy tree behind.
//
// usage: yanto_catalogue_gen <messages.list> <deployDir> [<idHeader>]

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One field line of the list, e.g. "3 repeated Item items": number 3, repeated, type Item, name
// items; line is kept so later checks can point back at it.
struct Field {
    long number = 0;
    bool repeated = false;
    std::string type;
    std::string name;
    int line = 0;
};

// One "message" or "type" entry; only non-type messages carry an id from 1 to 65535, and reply
// holds the "File.message" name of the answer exactly as written in the list.
struct Message {
    std::string name;
    bool isType = false; // element type: no id, never sent alone
    long id = 0;
    std::string reply;
    std::vector<Field> fields;
    int line = 0;
};

// One "file" line and the messages that follow it until the next "file" line; name becomes both
// the .proto file name and its package.
struct ProtoFile {
    std::string name;
    std::string folder; // request, response or broadcast
    std::vector<Message> messages;
    int line = 0;
};

// Field types that need no declaration; any other type must name a message of the same file.
const std::set<std::string> kScalarTypes = {"string", "int32", "int64", "bool", "double", "bytes"};
// The folder word also picks the output directory: broadcast files sit directly in protoFiles, the
// others in a subfolder of that name.
const std::set<std::string> kFolders = {"request", "response", "broadcast"};

// Collects problems across parsing and validation so every error in the list is reported in one
// run; main writes nothing while count() is above zero.
class Errors {
public:
    explicit Errors(std::string listPath) : m_listPath(std::move(listPath)) {}
    // Prints in the "path:line: error: text" form so editors and build logs can jump to the list
    // line.
    void add(int line, const std::string& text)
    {
        std::cerr << m_listPath << ":" << line << ": error: " << text << "\n";
        ++m_count;
    }
    int count() const { return m_count; }

private:
    std::string m_listPath;
    int m_count = 0;
};

// Accepts C-style names only: a letter or underscore first, then letters, digits or underscores;
// "2x" and "a.b" both fail.
bool isIdentifier(const std::string& s)
{
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_'))
        return false;
    for (char c : s) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    }
    return true;
}

// Whole-token decimal number; no signs, no blanks, no overflow.
bool parseNumber(const std::string& s, long* out)
{
    // Ten digits at most, together with the errno check below, keeps values that do not fit in a
    // long from passing; "65536" still passes here and is rejected by the caller's range check.
    if (s.empty() || s.size() > 10)
        return false;
    for (char c : s) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    }
    // strtol sets errno only on failure, so it must be cleared first or an old value would fail a
    // good number.
    errno = 0;
    *out = std::strtol(s.c_str(), nullptr, 10);
    return errno == 0;
}

// Splits on any whitespace, so runs of blanks and tabs count as one separator.
std::vector<std::string> tokens(const std::string& line)
{
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string t;
    while (in >> t)
        out.push_back(t);
    return out;
}

// Reads the list line by line into files, reporting each malformed line and skipping it, so one
// bad line does not hide errors further down; cross-line rules are left to validate.
std::vector<ProtoFile> parseList(std::istream& in, Errors& errors)
{
    std::vector<ProtoFile> files;
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        // A '#' anywhere starts a comment, even in the middle of a token.
        const auto hash = raw.find('#');
        if (hash != std::string::npos)
            raw.erase(hash);
        const auto t = tokens(raw);
        if (t.empty())
            continue;

        if (t[0] == "file") {
            if (t.size() != 3 || !isIdentifier(t[1]) || !kFolders.count(t[2])) {
                errors.add(lineNo, "expected 'file <Name> <request|response|broadcast>'");
                continue;
            }
            files.push_back({t[1], t[2], {}, lineNo});
        } else if (t[0] == "message" || t[0] == "type") {
            if (files.empty()) {
                errors.add(lineNo, "'" + t[0] + "' before any 'file' line");
                continue;
            }
            Message m;
            m.line = lineNo;
            m.isType = t[0] == "type";
            // A message line has 3 tokens, or 5 with "reply" as the fourth, e.g. "message Login 12
            // reply LoginAck.result"; a type line has exactly 2.
            const bool shapeOk = m.isType ? t.size() == 2 : (t.size() == 3 || (t.size() == 5 && t[3] == "reply"));
            if (!shapeOk || !isIdentifier(t[1])) {
                errors.add(lineNo, m.isType ? "expected 'type <name>'"
                                            : "expected 'message <name> <id> [reply <File.message>]'");
                continue;
            }
            m.name = t[1];
            if (!m.isType) {
                if (!parseNumber(t[2], &m.id) || m.id < 1 || m.id > 65535) {
                    errors.add(lineNo, "id '" + t[2] + "' of " + m.name + " is not a number from 1 to 65535");
                    continue;
                }
                if (t.size() == 5)
                    m.reply = t[4];
            }
            files.back().messages.push_back(m);
        } else if (std::isdigit(static_cast<unsigned char>(t[0][0]))) {
            if (files.empty() || files.back().messages.empty()) {
                errors.add(lineNo, "field outside a message");
                continue;
            }
            Field f;
            f.line = lineNo;
            // i points at the type token: 1 without "repeated", 2 with it, so the line must have
            // exactly i + 2 tokens.
            size_t i = 1;
            if (t.size() > i && t[i] == "repeated") {
                f.repeated = true;
                ++i;
            }
            if (t.size() != i + 2 || !isIdentifier(t[i + 1])) {
                errors.add(lineNo, "expected '<number> [repeated] <type> <name>'");
                continue;
            }
            // Protobuf allows field numbers 1 to 536870911 and reserves 19000 to 19999 for itself.
            if (!parseNumber(t[0], &f.number) || f.number < 1 || f.number > 536870911
                || (f.number >= 19000 && f.number <= 19999)) {
                errors.add(lineNo, "field number '" + t[0] + "' is not a usable protobuf field number");
                continue;
            }
            f.type = t[i];
            f.name = t[i + 1];
            files.back().messages.back().fields.push_back(f);
        } else {
            errors.add(lineNo, "unknown line starting with '" + t[0] + "'");
        }
    }
    return files;
}

// Checks the rules that span lines: unique file names, message names per file, ids across all
// files, field numbers and names per message, known field types and reply targets.
void validate(const std::vector<ProtoFile>& files, Errors& errors)
{
    std::map<std::string, const ProtoFile*> fileByName;
    std::map<long, std::string> nameById;
    std::map<std::string, const Message*> messageByFullName;
    std::map<std::string, std::string> folderOfFullName;

    for (const auto& pf : files) {
        const auto seen = fileByName.find(pf.name);
        if (seen != fileByName.end()) {
            if (seen->second->folder != pf.folder)
                errors.add(pf.line, "file " + pf.name + ".proto is placed in both " + seen->second->folder
                                        + " and " + pf.folder + " (line " + std::to_string(seen->second->line) + ")");
            else
                errors.add(pf.line, "file " + pf.name + ".proto is declared twice (line "
                                        + std::to_string(seen->second->line) + ")");
            // Messages of a repeated file are not checked or recorded, so only the first
            // declaration's messages can be reply targets.
            continue;
        }
        fileByName[pf.name] = &pf;

        // Filled before any field is checked, so a field may use a message declared later in the
        // same file.
        std::set<std::string> localNames;
        for (const auto& m : pf.messages) {
            if (!localNames.insert(m.name).second)
                errors.add(m.line, "duplicate message name " + pf.name + "." + m.name);
        }

        for (const auto& m : pf.messages) {
            const std::string full = pf.name + "." + m.name;
            // emplace keeps the first message of a full name; a second one was already reported as
            // a duplicate above.
            messageByFullName.emplace(full, &m);
            folderOfFullName.emplace(full, pf.folder);
            if (!m.isType) {
                const auto clash = nameById.find(m.id);
                if (clash != nameById.end())
                    errors.add(m.line, "duplicate id " + std::to_string(m.id) + ": " + full + " and " + clash->second);
                else
                    nameById[m.id] = full;
            }
            std::map<long, int> numbers;
            std::set<std::string> fieldNames;
            for (const auto& f : m.fields) {
                const auto n = numbers.find(f.number);
                if (n != numbers.end())
                    errors.add(f.line, "duplicate field number " + std::to_string(f.number) + " in " + full
                                           + " (line " + std::to_string(n->second) + ")");
                else
                    numbers[f.number] = f.line;
                if (!fieldNames.insert(f.name).second)
                    errors.add(f.line, "duplicate field name " + f.name + " in " + full);
                // Scalar fields pass; a message-typed field needs a message of this file as its
                // type and must be repeated, e.g. "2 Item item" fails while "2 repeated Item
                // items" passes.
                if (!kScalarTypes.count(f.type) && !localNames.count(f.type))
                    errors.add(f.line, "unknown type '" + f.type + "' of field " + f.name + " in " + full);
                else if (!kScalarTypes.count(f.type) && !f.repeated)
                    errors.add(f.line, "message-typed field " + f.name + " in " + full + " must be repeated");
            }
        }
    }

    // Run after all files are recorded, so a reply may name a message of a file listed further
    // down.
    for (const auto& pf : files) {
        for (const auto& m : pf.messages) {
            if (m.reply.empty())
                continue;
            const auto target = messageByFullName.find(m.reply);
            // folderOfFullName is only read here for names already found above, so operator[] adds
            // no entry on this path.
            if (target == messageByFullName.end() || target->second->isType
                || folderOfFullName[m.reply] != "response")
                errors.add(m.line, "reply " + m.reply + " of " + pf.name + "." + m.name
                                       + " is not a message of a response file");
        }
    }
}

// Renders one file as proto2, messages in list order; each non-type message gets a comment with
// its id and answer.
std::string protoText(const ProtoFile& pf)
{
    std::ostringstream out;
    out << "// Generated from messages.list; edit the list, not this file.\n"
        << "syntax = \"proto2\";\n\n"
        << "package " << pf.name << ";\n";
    for (const auto& m : pf.messages) {
        out << "\n";
        if (!m.isType)
            out << "// id " << m.id << (m.reply.empty() ? "" : ", answered by " + m.reply) << "\n";
        out << "message " << m.name << " {";
        // A message without fields is written as an empty body rather than a blank line inside
        // braces.
        if (m.fields.empty()) {
            out << "\n}\n";
            continue;
        }
        out << "\n";
        for (const auto& f : m.fields)
            out << "  " << (f.repeated ? "repeated " : "optional ") << f.type << " " << f.name << " = " << f.number
                << ";\n";
        out << "}\n";
    }
    return out.str();
}

// One row of both the JSON map and the C++ table.
struct IdEntry {
    long id;
    std::string fullName;
    std::string folder;
    std::string reply;
};

// The std::map sorts the entries by id; types have no id and are left out, and since validate has
// rejected duplicate ids no entry overwrites another.
std::vector<IdEntry> idEntries(const std::vector<ProtoFile>& files)
{
    std::map<long, IdEntry> byId;
    for (const auto& pf : files)
        for (const auto& m : pf.messages)
            if (!m.isType)
                byId[m.id] = {m.id, pf.name + "." + m.name, pf.folder, m.reply};
    std::vector<IdEntry> out;
    for (const auto& kv : byId)
        out.push_back(kv.second);
    return out;
}

// A JSON object from full name to id, e.g. "Room.Enter": 12; the last pair has no trailing comma
// so the text stays valid JSON.
std::string mapText(const std::vector<IdEntry>& entries)
{
    std::ostringstream out;
    out << "{\n";
    for (size_t i = 0; i < entries.size(); ++i)
        out << "    \"" << entries[i].fullName << "\": " << entries[i].id << (i + 1 < entries.size() ? ",\n" : "\n");
    out << "}\n";
    return out.str();
}

// Emits a header with the table of entries, lookups in both directions and one named constant per
// id, all constexpr so lookups can run at compile time.
std::string headerText(const std::vector<IdEntry>& entries)
{
    std::ostringstream out;
    out << "// Generated from messages.list; edit the list, not this file.\n"
        << "#pragma once\n\n"
        << "#include <cstddef>\n#include <cstdint>\n#include <string_view>\n\n"
        << "namespace YCatalogue {\n\n"
        << "enum class Folder { Request, Response, Broadcast };\n\n"
        << "struct Entry {\n"
        << "    std::string_view fullName;\n"
        << "    std::uint16_t id;\n"
        << "    Folder folder;\n"
        << "    std::string_view replyName; // empty when no answer type is listed\n"
        << "};\n\n"
        << "inline constexpr Entry kEntries[] = {\n";
    for (const auto& e : entries) {
        // Folders were checked against kFolders while parsing, so anything other than request or
        // response here is broadcast.
        const char* folder = e.folder == "request" ? "Request" : e.folder == "response" ? "Response" : "Broadcast";
        out << "    {\"" << e.fullName << "\", " << e.id << ", Folder::" << folder << ", \"" << e.reply << "\"},\n";
    }
    out << "};\n\n"
        << "inline constexpr std::size_t kEntryCount = sizeof(kEntries) / sizeof(kEntries[0]);\n\n"
        << "// 0 when the name is not listed; 0 is never a message id on the wire.\n"
        << "constexpr std::uint16_t idOf(std::string_view fullName)\n{\n"
        << "    for (const auto& e : kEntries)\n"
        << "        if (e.fullName == fullName)\n"
        << "            return e.id;\n"
        << "    return 0;\n}\n\n"
        << "constexpr const Entry* entryOf(std::uint16_t id)\n{\n"
        << "    for (const auto& e : kEntries)\n"
        << "        if (e.id == id)\n"
        << "            return &e;\n"
        << "    return nullptr;\n}\n\n"
        << "namespace Id {\n";
    for (const auto& e : entries) {
        // Dots become underscores to give a legal C++ name, e.g. Room.Enter becomes Room_Enter.
        std::string ident = e.fullName;
        for (char& c : ident)
            if (c == '.')
                c = '_';
        out << "inline constexpr std::uint16_t " << ident << " = " << e.id << ";\n";
    }
    out << "} // namespace Id\n\n"
        << "} // namespace YCatalogue\n";
    return out.str();
}

// Creates the parent directories first; a failed directory creation shows up as a failed open and
// is reported through the stream state.
bool writeFile(const fs::path& path, const std::string& text)
{
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    // Checked after close so an error while flushing the buffered text is caught too.
    if (!out) {
        std::cerr << "catalogue: cannot write " << path.string() << "\n";
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Exit code 2 marks wrong usage, 1 a bad list or a failed write.
    if (argc < 3 || argc > 4) {
        std::cerr << "usage: " << argv[0] << " <messages.list> <deployDir> [<idHeader>]\n";
        return 2;
    }
    const std::string listPath = argv[1];
    std::ifstream in(listPath);
    if (!in) {
        std::cerr << "catalogue: cannot open " << listPath << "\n";
        return 1;
    }

    Errors errors(listPath);
    const auto files = parseList(in, errors);
    // Validation runs even when parsing reported errors, so one run lists as many problems as
    // possible.
    validate(files, errors);
    if (errors.count() > 0) {
        std::cerr << "catalogue: " << errors.count() << " error(s) in " << listPath << "; nothing written\n";
        return 1;
    }

    const fs::path deploy = argv[2];
    bool ok = true;
    for (const auto& pf : files) {
        fs::path dir = deploy / "protoFiles";
        // e.g. "file Chat request" goes to <deployDir>/protoFiles/request/Chat.proto, "file Notice
        // broadcast" to <deployDir>/protoFiles/Notice.proto.
        if (pf.folder != "broadcast")
            dir /= pf.folder;
        // The write comes before "&& ok" so one failed file does not stop the rest from being
        // written; the other order would short-circuit.
        ok = writeFile(dir / (pf.name + ".proto"), protoText(pf)) && ok;
    }
    const auto entries = idEntries(files);
    ok = writeFile(deploy / "Config" / "Protokey.json", mapText(entries)) && ok;
    if (argc == 4)
        ok = writeFile(argv[3], headerText(entries)) && ok;
    return ok ? 0 : 1;
}
