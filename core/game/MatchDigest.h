#pragma once
// The comparison of the two devices' match content after every settled order. Each device
// counts the orders of the match it has settled - applied, failed or refused - by the device
// that gave them, and keeps the content hash of its match at each point (host's orders,
// client's orders) it passed. The two devices pass the same points in the same epoch whatever
// the order in which crossing orders arrived, so a point both passed must carry the same hash;
// a different one means the matches have split. An epoch begins with every match file opened
// here (at the start, or taken from the host).

#include <map>
#include <string>
#include <utility>

namespace talver {

class MatchDigest {
  public:
    struct Point {
        int epoch = 0;
        int hostOrders = 0;
        int clientOrders = 0;
        std::string hash;
    };

    // A match file is open: counting starts afresh in `epoch` at the content `hash`.
    Point Begin(int epoch, std::string hash);
    // One more order settled here, given by the host's player or the client's; returns this
    // device's new point. Differed() then tells whether the other device's hash at that point,
    // received earlier, was another.
    Point Settled(bool byHost, std::string hash);
    // The other device's point: true when this device passed it with another hash. A point not
    // reached yet is kept until it is; one passed by another way is not compared.
    bool Differs(const Point& theirs);
    // Whether the last Settled() found the other device's hash at that point different.
    bool Differed() const { return differed_; }

    int Epoch() const { return epoch_; }

  private:
    using Key = std::pair<int, int>;  // host's orders, client's orders

    int epoch_ = 0;
    Key now_{0, 0};
    std::map<Key, std::string> passed_;   // this device's hash at every point of the epoch
    std::map<Key, std::string> pending_;  // the other's points this device has not reached yet
    bool differed_ = false;
};

}  // namespace talver
