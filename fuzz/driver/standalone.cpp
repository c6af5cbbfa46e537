// Runs a fuzz target once over each file of the folders or files given on the command line,
// plus a few fixed edge inputs, without libFuzzer.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

static void runFile(const std::filesystem::path& p, int& count)
{
    std::ifstream in(p, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    ++count;
}

int main(int argc, char** argv)
{
    int count = 0;
    std::vector<uint8_t> edge;
    // Thirteen edge calls come first, even without arguments: this empty one, then six sizes
    // filled once with 0xFF and once with 0x00. They are not part of the count.
    LLVMFuzzerTestOneInput(edge.data(), 0);
    for (int n : {1, 2, 63, 64, 65, 300}) {
        edge.assign(static_cast<size_t>(n), 0xFF);
        LLVMFuzzerTestOneInput(edge.data(), edge.size());
        edge.assign(static_cast<size_t>(n), 0x00);
        LLVMFuzzerTestOneInput(edge.data(), edge.size());
    }
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path p(argv[i]);
        std::error_code ec;
        // The error_code overloads report a bad path as false instead of throwing, so an argument
        // that is neither folder nor regular file is skipped. Folders are read one level deep.
        if (std::filesystem::is_directory(p, ec)) {
            for (const auto& e : std::filesystem::directory_iterator(p, ec))
                if (e.is_regular_file()) runFile(e.path(), count);
        } else if (std::filesystem::is_regular_file(p, ec)) {
            runFile(p, count);
        }
    }
    // Reached only when no input trapped or aborted, since either ends the whole process.
    std::printf("%d seed files passed\n", count);
    return 0;
}
