#pragma once
// The change counter of a view model: every change of what the object shows bumps its revision,
// so that a drawing layer redraws an object only when its revision moved since it last drew it,
// instead of reading every field every frame. Reads never bump it.

#include <cstdint>
#include <utility>

namespace talver {

class Revisioned {
  public:
    // Starts at 0; grows by one or more with every change, never goes back.
    uint64_t Revision() const { return revision_; }

  protected:
    // Sets field to value; bumps the revision when they differed.
    template <class T, class U>
    void Set(T& field, U&& value) {
        if (field == value) return;
        field = std::forward<U>(value);
        ++revision_;
    }
    // Bumps the revision: something shown changed.
    void Touch() { ++revision_; }

  private:
    uint64_t revision_ = 0;
};

}  // namespace talver
