/*
 * Builds a temporary tree holding two nearly identical texture folders, and a table that pairs
 * each name a script may pass with the result expected from loading it. The constructor does all
 * the work through Build: it makes the root, prepares the contents in memory, writes them to both
 * folders and fills the table last. A failure on the way leaves an error text, ok() false and an
 * empty table. Files and table entries are matched only by their text, so a change to a fixture's
 * name, size or validity has to be made in both lists.
 */
#include "hardening/file_names.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "image/image_fixtures.h"
#include "textures/builtin_textures.h"

namespace pgfx::hardening {

namespace {

namespace fs = std::filesystem;
using testing::Bytes;

// The factors are widened before multiplying, so the pixel count is computed as size_t rather than
// int.
image::Image Solid(int width, int height, std::uint32_t argb) {
    image::Image image;
    image.width = width;
    image.height = height;
    image.argb.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), argb);
    return image;
}

// A TGA header that declares a size and pixel depth, followed by `pixelBytes`
// bytes of pixel data (usually far too few).
Bytes TgaDeclaring(int width, int height, int bits, std::size_t pixelBytes, std::uint8_t imageType = 2) {
    // The header starts zeroed, so fields not set below stay 0. Sizes are stored low byte first:
    // 64 becomes 64, 0 and 65535 becomes 0xFF, 0xFF.
    Bytes out(18, 0);
    out[2] = imageType;
    out[12] = static_cast<std::uint8_t>(width);
    out[13] = static_cast<std::uint8_t>(width >> 8);
    out[14] = static_cast<std::uint8_t>(height);
    out[15] = static_cast<std::uint8_t>(height >> 8);
    out[16] = static_cast<std::uint8_t>(bits);
    // Only the bytes added after the 18-byte header get the filler value.
    out.resize(out.size() + pixelBytes, 0x5A);
    return out;
}

// An error from creating the folder is not reported by itself: the file then fails to open and the
// result is false. Empty contents still create a file of zero length.
bool WriteBytes(const fs::path& path, const Bytes& bytes) {
    std::error_code failure;
    fs::create_directories(path.parent_path(), failure);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return out.good();
}

// A Windows-style relative name as scripts write it, turned into the path
// of the file in `folder`.
fs::path OnDisk(const std::string& folder, const std::string& windowsName) {
    // Only separators change; letter case is kept, so the file on disk is spelled exactly as in
    // the list.
    std::string relative = windowsName;
    for (char& c : relative)
        if (c == '\\') c = '/';
    return fs::path(folder) / relative;
}

}  // namespace

FileFolders::FileFolders() { ok_ = Build(); }

FileFolders::~FileFolders() {
    std::error_code ignored;
    // The root is empty when mkdtemp failed, and then there is nothing to remove. It is set before
    // any file is written, so a half-built tree is removed too.
    if (!root_.empty()) fs::remove_all(root_, ignored);
}

bool FileFolders::Build() {
    // mkdtemp replaces the six X characters in place, so the text must be writable and is copied
    // to root_ only afterwards.
    std::string pattern = (fs::temp_directory_path() / "pgfx-hardening-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        error_ = "cannot create a temporary folder under " + fs::temp_directory_path().string();
        return false;
    }
    root_ = pattern;
    complete_ = root_ + "/complete";
    withoutSmoke_ = root_ + "/without-smoke";

    struct File {
        std::string name;
        Bytes bytes;
    };
    const image::Image pattern4x3 = testing::PatternImage();
    // The declared sizes decide the malformed cases: truncated.tga promises 64 x 64 x 4 = 16384
    // bytes and carries 100, while huge.tga promises about 17 GB, a byte count that does not fit
    // in 32 bits.
    std::vector<File> files = {
        {"hardening\\valid32_rle.tga", testing::MakeTga(pattern4x3, {32, true, false, false})},
        {"hardening\\valid24.tga", testing::MakeTga(pattern4x3, {24, false, true, false})},
        {"hardening\\grey8.tga", testing::MakeTga(pattern4x3, {8, false, false, false})},
        {"hardening\\valid.png", testing::MakeWithStb(pattern4x3, testing::StbFormat::Png, 4)},
        {"hardening\\valid.bmp", testing::MakeWithStb(pattern4x3, testing::StbFormat::Bmp, 3)},
        {"hardening\\valid.jpg", testing::MakeWithStb(pattern4x3, testing::StbFormat::Jpg, 3)},
        {"hardening\\wide.tga", testing::MakeTga(Solid(300, 2, 0x80FFFFFFu), {32, false, false, false})},
        // Malformed: each must be refused.
        {"hardening\\empty.tga", {}},
        {"hardening\\truncated.tga", TgaDeclaring(64, 64, 32, 100)},
        {"hardening\\huge.tga", TgaDeclaring(65535, 65535, 32, 64)},
        {"hardening\\zero.tga", TgaDeclaring(0, 0, 32, 16)},
        {"hardening\\depth7.tga", TgaDeclaring(4, 4, 7, 64)},
        {"hardening\\signature.png", testing::PngSignature()},
        {"hardening\\bmp_header.bmp", testing::BmpHeaderOnly(64, -64)},
        {"hardening\\soi.jpg", {0xFF, 0xD8, 0xFF}},
    };
    {
        // Goes straight from the header chunk to the end chunk, with no image data for the 100000
        // x 100000 pixels declared.
        Bytes png = testing::PngSignature();
        testing::AppendPngChunk(png, "IHDR", testing::PngHeaderBody(100000, 100000), 13);
        testing::AppendPngChunk(png, "IEND", {}, 0);
        files.push_back({"hardening\\no_pixels.png", png});
        // The 4 x 4 size is harmless here; the chunk length is what is wrong, since a PNG header
        // chunk has 13 bytes.
        Bytes lying = testing::PngSignature();
        testing::AppendPngChunk(lying, "IHDR", testing::PngHeaderBody(4, 4), 0x7FFFFFFFu);
        files.push_back({"hardening\\chunk_length.png", lying});
    }
    const image::Image builtIn = Solid(8, 8, 0xC0FFFFFFu);
    for (const char* name : kPreloadTextureFiles)
        files.push_back({name, testing::MakeTga(builtIn, {32, false, false, false})});

    for (const std::string& folder : {complete_, withoutSmoke_}) {
        for (const File& file : files) {
            // The table is shared by both folders and still lists this texture as Good, which
            // holds for the complete folder only.
            if (folder == withoutSmoke_ && file.name == kPreloadTextureFiles[1]) continue;
            if (!WriteBytes(OnDisk(folder, file.name), file.bytes)) {
                error_ = "cannot write " + OnDisk(folder, file.name).string();
                return false;
            }
        }
        // A directory with an image's name: the path exists but cannot be read as a file.
        std::error_code failure;
        fs::create_directories(OnDisk(folder, "hardening\\folder.tga"), failure);
    }

    const std::string absoluteGood = OnDisk(complete_, "hardening\\valid32_rle.tga").string();
    // Must be complete before the table below takes pointers into it; changing or growing it later
    // would leave those pointers dangling.
    storage_ = {absoluteGood, std::string(10000, 'a'), std::string(10000, '\\'),
                std::string(300, 'n') + ".tga", "hardening\\" + std::string(9990, 'x')};
    // Recorded steps store a String argument as an index into this list, so inserting or
    // reordering entries changes what an earlier recording replays.
    names_ = {
        {nullptr, FileKind::Refused},
        {"", FileKind::Refused},
        {"hardening\\valid32_rle.tga", FileKind::Good, 4, 3},
        {"hardening/valid32_rle.tga", FileKind::Good, 4, 3},
        {"HARDENING\\VALID32_RLE.TGA", FileKind::Good, 4, 3},
        {storage_[0].c_str(), FileKind::Good, 4, 3},
        {"hardening\\valid24.tga", FileKind::Good, 4, 3},
        {"hardening\\grey8.tga", FileKind::Good, 4, 3},
        {"hardening\\valid.png", FileKind::Good, 4, 3},
        {"hardening\\valid.bmp", FileKind::Good, 4, 3},
        {"hardening\\valid.jpg", FileKind::Good, 4, 3},
        {"hardening\\wide.tga", FileKind::Good, 300, 2},
        {"hardening\\empty.tga", FileKind::Refused},
        {"hardening\\truncated.tga", FileKind::Refused},
        {"hardening\\huge.tga", FileKind::Refused},
        {"hardening\\zero.tga", FileKind::Refused},
        {"hardening\\depth7.tga", FileKind::Refused},
        {"hardening\\signature.png", FileKind::Refused},
        {"hardening\\bmp_header.bmp", FileKind::Refused},
        {"hardening\\soi.jpg", FileKind::Refused},
        {"hardening\\no_pixels.png", FileKind::Refused},
        {"hardening\\chunk_length.png", FileKind::Refused},
        {"hardening\\folder.tga", FileKind::Refused},
        {"hardening\\missing.tga", FileKind::Refused},
        {"hardening\\valid32_rle.tga\\inside.tga", FileKind::Refused},
        {"DATA\\TEXTURES\\TGA\\", FileKind::Refused},
        {"C:\\Windows\\missing.tga", FileKind::Refused},
        {"\\\\server\\share\\missing.tga", FileKind::Refused},
        {"..\\..\\..\\..\\..\\..\\etc\\passwd", FileKind::Unchecked},
        {"%s%n%d%x.tga", FileKind::Refused},
        {"caf\xC3\xA9\xFF\x01.tga", FileKind::Refused},
        {storage_[1].c_str(), FileKind::Refused},
        {storage_[2].c_str(), FileKind::Refused},
        {storage_[3].c_str(), FileKind::Refused},
        {storage_[4].c_str(), FileKind::Refused},
        {"DATA\\TEXTURES\\TGA\\smoke.TGA", FileKind::Good, 8, 8},
        {"DATA/TEXTURES/TGA/Dust.tga", FileKind::Good, 8, 8},
    };
    for (const char* name : kPreloadTextureFiles) names_.push_back({name, FileKind::Good, 8, 8});
    return true;
}

}  // namespace pgfx::hardening
