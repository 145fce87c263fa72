// Replays fuzz inputs (files or folders of files) through a libFuzzer entry point,
// so the seed corpus runs as an ordinary test in builds without libFuzzer.
// `--accepted=a,b` names seeds the target must accept (see fuzz_accept.h): a
// parser that crashes on nothing but refuses everything must still fail.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace {

int g_accepted = 0;

std::set<std::string> splitNames(const char *list)
{
    std::set<std::string> out;
    std::string name;
    for (const char *p = list;; ++p) {
        if (*p == ',' || *p == '\0') {
            if (!name.empty())
                out.insert(name);
            name.clear();
            if (*p == '\0')
                break;
        } else {
            name += *p;
        }
    }
    return out;
}

// 0 when the input ran and, if it is one of `mustAccept`, was accepted.
int runFile(const std::filesystem::path &path, std::set<std::string> &mustAccept)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    g_accepted = 0;
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    const auto expected = mustAccept.find(path.filename().string());
    if (expected == mustAccept.end())
        return 0;
    mustAccept.erase(expected);
    if (g_accepted > 0)
        return 0;
    std::fprintf(stderr, "good seed refused: %s\n", path.c_str());
    return 1;
}

} // namespace

extern "C" void yFuzzAccepted()
{
    ++g_accepted;
}

int main(int argc, char **argv)
{
    std::set<std::string> mustAccept;
    std::vector<char *> args{argv[0]};
    for (int i = 1; i < argc; ++i) {
        static const char kAccepted[] = "--accepted=";
        if (std::strncmp(argv[i], kAccepted, sizeof kAccepted - 1) == 0)
            mustAccept = splitNames(argv[i] + sizeof kAccepted - 1);
        else
            args.push_back(argv[i]);
    }
    int count = int(args.size());
    char **rest = args.data();
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&count, &rest);
    int failures = 0;
    int inputs = 0;
    for (int i = 1; i < int(args.size()); ++i) {
        const std::filesystem::path arg(args[size_t(i)]);
        if (std::filesystem::is_directory(arg)) {
            for (const auto &entry : std::filesystem::recursive_directory_iterator(arg)) {
                if (entry.is_regular_file()) {
                    failures += runFile(entry.path(), mustAccept);
                    ++inputs;
                }
            }
        } else {
            failures += runFile(arg, mustAccept);
            ++inputs;
        }
    }
    for (const std::string &name : mustAccept) {
        std::fprintf(stderr, "good seed not found: %s\n", name.c_str());
        ++failures;
    }
    std::printf("replayed %d inputs\n", inputs);
    return failures == 0 && inputs > 0 ? 0 : 1;
}
