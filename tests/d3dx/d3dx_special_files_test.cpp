// Names of things that are not regular files (a named pipe, a socket, a
// device, a folder) are refused at once, without waiting on them. A named
// pipe with nobody writing to it used to hold the loader for ever, so each
// call runs on a thread of its own and the test gives up after a few seconds
// instead of hanging, letting the blocked reader go by opening the pipe for
// writing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <string>

#include "d3d9/software_device.h"
#include "image/image_fixtures.h"
#include "pgfx_platform.h"

namespace pgfx::testing {
namespace {

using namespace std::chrono_literals;

struct SpecialFile {
    const char* kind;
    // Makes the thing at `path` inside the scratch folder; false when this
    // system cannot (the case is then skipped).
    std::function<bool(const std::string& path)> make;
};

bool MakeFifo(const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

bool MakeSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);  // the name stays in the folder
    return bound;
}

bool MakeDeviceLink(const std::string& path) { return ::symlink("/dev/zero", path.c_str()) == 0; }

bool MakeFolder(const std::string& path) { return std::filesystem::create_directory(path); }

// Runs `call` with a deadline; on time-out unblocks a reader stuck on the
// pipe at `path` and reports the hang.
template <typename Result>
Result WithinDeadline(const std::string& path, std::function<Result()> call, bool& timedOut) {
    auto running = std::async(std::launch::async, std::move(call));
    timedOut = running.wait_for(5s) != std::future_status::ready;
    if (timedOut) {
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
    }
    return running.get();
}

class NotARegularFile : public ::testing::TestWithParam<SpecialFile> {};

TEST_P(NotARegularFile, IsRefusedWithoutWaiting) {
    TempDir dir;
    const std::string path = dir.file("thing.tga");
    if (!GetParam().make(path)) GTEST_SKIP() << "cannot make a " << GetParam().kind << " here";

    bool timedOut = false;
    const HRESULT info = WithinDeadline<HRESULT>(
        path,
        [&] {
            D3DXIMAGE_INFO details{};
            return D3DXGetImageInfoFromFileA(path.c_str(), &details);
        },
        timedOut);
    EXPECT_FALSE(timedOut) << "reading the image information waited on the " << GetParam().kind;
    EXPECT_TRUE(FAILED(info));

    sw::SoftwareDevice* device = sw::SoftwareDevice::Create(8, 8);
    ASSERT_NE(device, nullptr);
    const HRESULT created = WithinDeadline<HRESULT>(
        path,
        [&] {
            IDirect3DTexture9* texture = nullptr;
            const HRESULT hr = D3DXCreateTextureFromFileExA(device, path.c_str(), D3DX_DEFAULT_NONPOW2,
                                                            D3DX_DEFAULT_NONPOW2, 1, 0, D3DFMT_UNKNOWN,
                                                            D3DPOOL_MANAGED, D3DX_FILTER_POINT, D3DX_FILTER_POINT, 0,
                                                            nullptr, nullptr, &texture);
            if (texture) texture->Release();
            return hr;
        },
        timedOut);
    EXPECT_FALSE(timedOut) << "creating the texture waited on the " << GetParam().kind;
    EXPECT_TRUE(FAILED(created));
    device->Release();
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotARegularFile,
                         ::testing::Values(SpecialFile{"named pipe", MakeFifo}, SpecialFile{"socket", MakeSocket},
                                           SpecialFile{"device", MakeDeviceLink}, SpecialFile{"folder", MakeFolder}),
                         [](const ::testing::TestParamInfo<SpecialFile>& info) {
                             std::string name = info.param.kind;
                             for (char& c : name) {
                                 if (c == ' ') c = '_';
                             }
                             return name;
                         });

// The Windows spelling of a pipe's name is found the same way and refused too.
TEST(NotARegularFile, PipeUnderAWindowsNameIsRefusedWithoutWaiting) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("Sub"));
    const std::string path = dir.file("Sub/Pipe.tga");
    ASSERT_TRUE(MakeFifo(path));
    const std::string windowsName = dir.path() + "\\sub\\PIPE.TGA";
    bool timedOut = false;
    const HRESULT info = WithinDeadline<HRESULT>(
        path,
        [&] {
            D3DXIMAGE_INFO details{};
            return D3DXGetImageInfoFromFileA(windowsName.c_str(), &details);
        },
        timedOut);
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(FAILED(info));
}

}  // namespace
}  // namespace pgfx::testing
