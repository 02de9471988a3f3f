// The images a scene shows on the engine's layers (host.background,
// host.objects, host.gui), decoded once per file however the scene names it,
// and kept within a number of bytes: the least recently used image goes first
// when a new one would pass the bound. An image that is still shown stays
// alive through the session's own reference after the cache lets it go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "base/file_identity.h"
#include "image/image.h"

namespace pgfx::host {

class ImageCache {
public:
    // 256 MiB: four 4096 x 4096 images, or some two hundred of 640 x 480.
    static constexpr std::size_t kDefaultBytes = std::size_t{256} << 20;

    explicit ImageCache(std::size_t maxBytes = kDefaultBytes) : maxBytes_(maxBytes) {}

    // The decoded image of the file `path` names: the one kept for that file
    // when it has not been written since, else decoded now and kept (unless
    // it alone is larger than the bound). Null with *why when it will not load.
    std::shared_ptr<const image::Image> Load(const std::string& path, std::string* why);

    std::size_t bytes() const { return bytes_; }
    std::size_t images() const { return entries_.size(); }

private:
    struct Entry {
        FileIdentity identity;
        std::shared_ptr<const image::Image> image;
        std::size_t bytes = 0;
    };
    using Key = std::pair<std::uint64_t, std::uint64_t>;  // volume, file

    void Forget(std::list<Entry>::iterator entry);

    std::size_t maxBytes_;
    std::size_t bytes_ = 0;
    std::list<Entry> entries_;  // most recently used first
    std::map<Key, std::list<Entry>::iterator> byFile_;
};

}  // namespace pgfx::host
