// Writes the fuzzer's seed corpus into the folder given as the argument:
// one small file per format variant the decoder reads.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "common/format_corpus.h"
#include "image/image_fixtures.h"

// Returns 2 for a wrong argument count, 1 when the folder cannot be made or no file was written,
// and 0 otherwise, even if single files failed.
int main(int argc, char** argv) {
    using namespace pgfx::testing;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code failure;
    // The overload with an error code reports a failure instead of throwing; a folder that already
    // exists is no failure.
    std::filesystem::create_directories(folder, failure);
    if (failure) {
        std::fprintf(stderr, "cannot create %s: %s\n", argv[1], failure.message().c_str());
        return 1;
    }
    int written = 0;
    // A file counts once its stream is still good after the write. One that fails is named on
    // stderr and the rest go on.
    auto save = [&](const std::string& name, const Bytes& bytes) {
        std::ofstream out(folder / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        written += out.good() ? 1 : 0;
        if (!out.good()) std::fprintf(stderr, "cannot write %s\n", (folder / name).c_str());
    };
    const pgfx::image::Image pattern = PatternImage();
    // Three depths, with and without run lengths, in both row orders, make 12 files, such as
    // tga24_rle_top.tga.
    for (int bits : {8, 24, 32})
        for (bool rle : {false, true})
            for (bool topDown : {false, true})
                save("tga" + std::to_string(bits) + (rle ? "_rle" : "") + (topDown ? "_top" : "") + ".tga",
                     MakeTga(pattern, {bits, rle, topDown, false}));
    for (int components : {1, 3, 4}) save("png" + std::to_string(components) + ".png", MakeWithStb(pattern, StbFormat::Png, components));
    save("bmp24.bmp", MakeWithStb(pattern, StbFormat::Bmp, 3));
    save("bmp32.bmp", MakeWithStb(pattern, StbFormat::Bmp, 4));
    save("jpg.jpg", MakeWithStb(pattern, StbFormat::Jpg, 3));
    // Every variant of the format corpus, but those larger than the
    // fuzzer's inputs (the very wide strips).
    for (const CorpusFile& file : WriteFormatCorpus(folder.string())) {
        const std::filesystem::path path = folder / file.name;
        // WriteFormatCorpus has already written the files, so this loop counts or removes them. If
        // the size cannot be read, file_size returns the largest value, and the file takes the
        // removal path.
        if (std::filesystem::file_size(path, failure) > 65536) {
            std::filesystem::remove(path, failure);
        } else {
            ++written;
        }
    }
    std::printf("%d seed files in %s\n", written, argv[1]);
    return written > 0 ? 0 : 1;
}
