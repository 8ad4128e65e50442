// Runs a fuzz harness over the files of its corpus without libFuzzer, so
// that the normal test run (with any compiler) keeps every harness working
// and every stored input passing. Arguments are files or folders; the files
// of a folder run in name order. An argument that names nothing, or a folder
// without files, fails the run: a corpus that went missing tests nothing.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

bool runFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.string().c_str());
        return false;
    }
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    // A buffer of exactly the input's size, so that a read past its end is
    // caught by the address sanitizer as it would be under libFuzzer.
    const std::size_t size = bytes.size();
    const auto copy = std::make_unique<std::uint8_t[]>(size);
    std::copy(bytes.begin(), bytes.end(), copy.get());
    std::fprintf(stderr, "running %s (%zu bytes)\n", path.string().c_str(), size);
    LLVMFuzzerTestOneInput(copy.get(), size);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE|FOLDER...\n", argv[0]);
        return 2;
    }
    std::size_t ran = 0;
    for (int k = 1; k < argc; ++k) {
        const fs::path arg = argv[k];
        std::error_code ec;
        if (fs::is_regular_file(arg, ec)) {
            if (!runFile(arg)) return 1;
            ++ran;
            continue;
        }
        if (!fs::is_directory(arg, ec)) {
            std::fprintf(stderr, "%s is neither a file nor a folder\n", argv[k]);
            return 1;
        }
        std::vector<fs::path> files;
        for (const fs::directory_entry& e : fs::directory_iterator(arg))
            if (e.is_regular_file()) files.push_back(e.path());
        if (files.empty()) {
            std::fprintf(stderr, "%s holds no inputs\n", argv[k]);
            return 1;
        }
        std::sort(files.begin(), files.end());
        for (const fs::path& f : files) {
            if (!runFile(f)) return 1;
            ++ran;
        }
    }
    std::fprintf(stderr, "%zu inputs ran\n", ran);
    return 0;
}
