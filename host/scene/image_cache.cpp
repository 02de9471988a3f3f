#include "scene/image_cache.h"

namespace pgfx::host {

namespace {

// What an image holds in memory: its pixels and the record around them.
std::size_t BytesOf(const image::Image& image) {
    return image.argb.size() * sizeof(std::uint32_t) + sizeof(image::Image);
}

}  // namespace

void ImageCache::Forget(std::list<Entry>::iterator entry) {
    bytes_ -= entry->bytes;
    byFile_.erase(Key{entry->identity.volume, entry->identity.file});
    entries_.erase(entry);
}

std::shared_ptr<const image::Image> ImageCache::Load(const std::string& path, std::string* why) {
    FileIdentity identity;
    if (!IdentifyFile(path, identity, nullptr)) {
        // No file to tell apart: the loader says why, in the words it uses on every system.
        auto decoded = std::make_shared<image::Image>();
        if (!image::LoadImageFile(path, *decoded, why)) return nullptr;
        return decoded;
    }
    const Key key{identity.volume, identity.file};
    auto known = byFile_.find(key);
    if (known != byFile_.end()) {
        if (known->second->identity == identity) {
            entries_.splice(entries_.begin(), entries_, known->second);
            return entries_.front().image;
        }
        Forget(known->second);  // written since: decoded again below
    }

    auto decoded = std::make_shared<image::Image>();
    if (!image::LoadImageFile(path, *decoded, why)) return nullptr;
    const std::size_t bytes = BytesOf(*decoded);
    if (bytes > maxBytes_) return decoded;  // shown, never kept
    while (!entries_.empty() && bytes_ + bytes > maxBytes_) Forget(std::prev(entries_.end()));
    entries_.push_front(Entry{identity, decoded, bytes});
    byFile_[key] = entries_.begin();
    bytes_ += bytes;
    return decoded;
}

}  // namespace pgfx::host
