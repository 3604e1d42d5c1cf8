#pragma once
// Textures of the map drawn once and reused from frame to frame, by key, with a byte budget: the
// least recently used entries go first, never one used in the current frame and never a pinned
// one. Lives in the scene graph's thread, with the window that creates the textures.

#include <QImage>
#include <cstdint>
#include <unordered_map>

class QQuickWindow;
class QSGTexture;

namespace talver {

class TextureCache {
  public:
    // What a texture shows (`look`) and at how many pixels per map unit (`scale`).
    struct Key {
        uint64_t look = 0;
        float scale = 0;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const;
    };

    TextureCache(QQuickWindow& window, qint64 budgetBytes);
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // Starts a frame: what is found or added from now on counts as used in it.
    void BeginFrame() { ++frame_; }
    // The texture of a key, marked used; nullptr when it is not cached.
    QSGTexture* Find(Key key);
    // The texture of the same look at the scale nearest to `scale` (a finer one before a
    // coarser one as near), marked used; nullptr when the look is not cached at any scale.
    QSGTexture* FindNearest(uint64_t look, float scale);
    // Makes a texture of the picture under the key (replacing one there) and returns it.
    QSGTexture* Add(Key key, const QImage& image, bool pinned = false);
    // Drops least recently used entries until the cache fits its budget.
    void Trim();

    qint64 Bytes() const { return bytes_; }
    std::size_t Count() const { return entries_.size(); }

  private:
    struct Entry {
        QSGTexture* texture = nullptr;
        qint64 bytes = 0;
        uint64_t lastFrame = 0;
        bool pinned = false;
    };
    using Map = std::unordered_map<Key, Entry, KeyHash>;
    void Drop(Map::iterator it);

    QQuickWindow& window_;
    qint64 budget_;
    qint64 bytes_ = 0;
    uint64_t frame_ = 1;
    Map entries_;
};

}  // namespace talver
