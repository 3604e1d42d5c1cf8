/*
 * Keeps one texture per key in a hash map, each entry stamped with the number of the frame that
 * last found or added it. A frame runs BeginFrame, then its lookups and additions, then Trim,
 * which uses those stamps to pick what to delete. The cache owns its textures, so a returned
 * pointer is good only until its entry is dropped or replaced.
 */
#include "app/map/TextureCache.h"

#include <QQuickWindow>
#include <QSGTexture>
#include <bit>
#include <functional>

namespace talver {

TextureCache::TextureCache(QQuickWindow& window, qint64 budgetBytes)
    : window_(window), budget_(budgetBytes) {}

std::size_t TextureCache::KeyHash::operator()(const Key& k) const {
    const uint64_t scale = std::bit_cast<uint32_t>(k.scale);
    return std::hash<uint64_t>()(k.look * 0x9e3779b97f4a7c15ull ^ scale);
}

TextureCache::~TextureCache() {
    for (auto& [key, entry] : entries_) delete entry.texture;
}

QSGTexture* TextureCache::Find(Key key) {
    const auto it = entries_.find(key);
    if (it == entries_.end()) return nullptr;
    it->second.lastFrame = frame_;
    return it->second.texture;
}

QSGTexture* TextureCache::FindNearest(uint64_t look, float scale) {
    Entry* best = nullptr;
    float bestRatio = 0;
    for (auto& [key, entry] : entries_) {
        if (key.look != look || key.scale <= 0) continue;
        // How far the picture is from the scale, as a ratio; a finer one wins a tie.
        const float ratio = key.scale >= scale ? key.scale / scale : 1.0001f * scale / key.scale;
        if (!best || ratio < bestRatio) {
            best = &entry;
            bestRatio = ratio;
        }
    }
    if (!best) return nullptr;
    best->lastFrame = frame_;
    return best->texture;
}

QSGTexture* TextureCache::Add(Key key, const QImage& image, bool pinned) {
    // The old texture is deleted here, so pointers to it die, and its bytes leave the total before
    // the new ones are counted.
    if (const auto it = entries_.find(key); it != entries_.end()) Drop(it);
    Entry entry;
    entry.texture = window_.createTextureFromImage(image);
    entry.bytes = image.sizeInBytes();
    entry.lastFrame = frame_;
    entry.pinned = pinned;
    bytes_ += entry.bytes;
    entries_[key] = entry;
    return entry.texture;
}

void TextureCache::Drop(Map::iterator it) {
    bytes_ -= it->second.bytes;
    delete it->second.texture;
    entries_.erase(it);
}

void TextureCache::Trim() {
    // Adding may overshoot the budget; only this loop brings it back, scanning the whole map for
    // each entry it drops.
    while (bytes_ > budget_) {
        auto oldest = entries_.end();
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            const Entry& e = it->second;
            if (e.pinned || e.lastFrame == frame_) continue;
            if (oldest == entries_.end() || e.lastFrame < oldest->second.lastFrame) oldest = it;
        }
        if (oldest == entries_.end()) return;  // everything left is in use
        Drop(oldest);
    }
}

}  // namespace talver
