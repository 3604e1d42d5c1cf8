/*
 * Owns textures by key and keeps the total of their image bytes. Find and Add stamp an entry with
 * the current frame, and Trim uses the stamps to delete the longest unused first. Returned
 * pointers stay the cache's and end with their entry.
 */
#include "app/TextureCache.h"

#include <QQuickWindow>
#include <QSGTexture>

namespace talver {

TextureCache::TextureCache(QQuickWindow& window, qint64 budgetBytes)
    : window_(window), budget_(budgetBytes) {}

TextureCache::~TextureCache() {
    for (auto& [key, entry] : entries_) delete entry.texture;
}

QSGTexture* TextureCache::Find(uint64_t key) {
    const auto it = entries_.find(key);
    if (it == entries_.end()) return nullptr;
    it->second.lastFrame = frame_;
    return it->second.texture;
}

QSGTexture* TextureCache::Add(uint64_t key, const QImage& image, bool pinned) {
    // The old entry goes first, or its texture would leak and its bytes stay counted.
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

void TextureCache::Drop(std::unordered_map<uint64_t, Entry>::iterator it) {
    bytes_ -= it->second.bytes;
    delete it->second.texture;
    entries_.erase(it);
}

void TextureCache::Trim() {
    // With a budget of 100 and idle entries of 60, 40 and 30 bytes, last used in that order,
    // dropping the 60 leaves 70 and the loop ends.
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
