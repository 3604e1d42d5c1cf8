/*
 * Speaks enough TURN over one UDP socket to set up an allocation and pass channel data through it.
 * Each request goes through Transact, which builds and sends the message and waits for the answer
 * with the same transaction ID; Parse keeps the realm and nonce it finds there, and later requests
 * sign with them. Allocate therefore has to succeed first, and the peer address given to the other
 * requests is the other client's relayed(). Nothing is locked, so one thread drives a client.
 */
#pragma once
// Benchmark helper: the smallest TURN client (RFC 8656) that relays a loop through coturn:
// Allocate with long-term credentials (the 401 challenge, then MESSAGE-INTEGRITY), then
// CreatePermission and ChannelBind towards a peer address, then ChannelData. IPv4 on loopback
// only, one request at a time, no retransmission beyond a simple retry.

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>

#include "net/testsupport/LoopbackSocket.h"

namespace talver::services::bench {

// An IPv4 address and port, host order.
struct TurnAddress {
    uint32_t ip = 0;
    uint16_t port = 0;
};

class TurnClient {
  public:
    TurnClient(uint16_t server_port, std::string user, std::string password)
        : socket_(server_port), user_(std::move(user)), password_(std::move(password)) {}

    // Allocates a relayed address (relayed()); returns false when the server never agrees.
    bool Allocate() {
        // The first attempt carries no credentials, because the realm and nonce to sign with come
        // from the server's refusal. Silence and error answers each use up one attempt.
        for (int attempt = 0; attempt < 40; ++attempt) {
            auto answer = Transact(
                kAllocate, [](Message&) {}, attempt == 0 ? false : !nonce_.empty());
            if (!answer) continue;
            // Success is 0x0003 + 0x0100 = 0x0103; a refusal such as 0x0113 goes round again with
            // the nonce just learned.
            if (answer->type == kAllocate + kSuccess) {
                relayed_ = answer->xor_address;
                // Port 0 means the answer carried no usable relayed address.
                return relayed_.port != 0;
            }
        }
        return false;
    }
    // Lets `peer` send to this allocation.
    bool CreatePermission(const TurnAddress& peer) {
        // TURN permissions match on the IP address alone, so the port sent here does not narrow
        // them.
        return Request(kCreatePermission, [&](Message& m) { m.XorAddress(kXorPeer, peer); });
    }
    // Binds `channel` (0x4000..0x7FFF) to `peer`.
    bool ChannelBind(uint16_t channel, const TurnAddress& peer) {
        return Request(kChannelBind, [&](Message& m) {
            // The channel takes two bytes and two reserved zeros follow: 0x4000 goes out as 40 00
            // 00 00.
            m.Attribute(kChannelNumber,
                        {static_cast<uint8_t>(channel >> 8), static_cast<uint8_t>(channel), 0, 0});
            m.XorAddress(kXorPeer, peer);
        });
    }
    // Sends `data` on `channel`.
    void SendChannelData(uint16_t channel, std::span<const uint8_t> data) {
        // Four-byte header, channel then payload length, high byte first: 64 bytes on 0x4000 start
        // with 40 00 00 40. The length has 16 bits, which bounds `data`.
        std::vector<uint8_t> d = {static_cast<uint8_t>(channel >> 8), static_cast<uint8_t>(channel),
                                  static_cast<uint8_t>(data.size() >> 8),
                                  static_cast<uint8_t>(data.size())};
        d.insert(d.end(), data.begin(), data.end());
        socket_.Send(d);
    }
    // Spins until ChannelData arrives; returns its payload (empty after about a second).
    std::vector<uint8_t> AwaitChannelData() {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (std::chrono::steady_clock::now() < give_up) {
            auto d = socket_.Receive(0);
            // The top two bits are 01 for channel data and 00 for STUN messages, so a late answer
            // to a request is skipped. The channel number itself is not compared.
            if (!d || d->size() < 4 || ((*d)[0] & 0xC0) != 0x40) continue;
            const size_t length = size_t{(*d)[2]} << 8 | (*d)[3];
            // A datagram shorter than its header claims is dropped; bytes beyond the claimed
            // length, such as padding, are cut off.
            if (d->size() < 4 + length) continue;
            return {d->begin() + 4, d->begin() + 4 + static_cast<long>(length)};
        }
        return {};
    }

    // Port 0 until Allocate has succeeded.
    const TurnAddress& relayed() const { return relayed_; }

  private:
    // Class bits and method bits do not overlap, so adding kSuccess to a method gives the type of
    // its success answer.
    static constexpr uint16_t kAllocate = 0x0003, kCreatePermission = 0x0008, kChannelBind = 0x0009,
                              kSuccess = 0x0100, kError = 0x0110;
    static constexpr uint16_t kUsername = 0x0006, kIntegrity = 0x0008, kErrorCode = 0x0009,
                              kChannelNumber = 0x000C, kXorPeer = 0x0012, kRealm = 0x0014,
                              kNonce = 0x0015, kXorRelayed = 0x0016, kTransport = 0x0019;
    static constexpr uint32_t kMagic = 0x2112A442;

    // A request under construction, appended to in wire order.
    struct Message {
        std::vector<uint8_t> bytes;
        void U16(uint16_t v) { bytes.push_back(v >> 8), bytes.push_back(v & 0xFF); }
        // The length field leaves out the padding: a 5-byte value is written with length 5 and
        // three zeros, 12 bytes in all. Padding by total size works because the header is 20
        // bytes, itself a multiple of 4.
        void Attribute(uint16_t type, const std::vector<uint8_t>& value) {
            U16(type);
            U16(static_cast<uint16_t>(value.size()));
            bytes.insert(bytes.end(), value.begin(), value.end());
            while (bytes.size() % 4) bytes.push_back(0);
        }
        void Text(uint16_t type, const std::string& text) {
            Attribute(type, std::vector<uint8_t>(text.begin(), text.end()));
        }
        void XorAddress(uint16_t type, const TurnAddress& a) {
            const uint16_t port = a.port ^ (kMagic >> 16);
            const uint32_t ip = a.ip ^ kMagic;
            Attribute(type, {0, 1, static_cast<uint8_t>(port >> 8), static_cast<uint8_t>(port),
                             static_cast<uint8_t>(ip >> 24), static_cast<uint8_t>(ip >> 16),
                             static_cast<uint8_t>(ip >> 8), static_cast<uint8_t>(ip)});
        }
        // Overwrites the length in the header, so the first four bytes must already be there.
        void SetLength(size_t length) {
            bytes[2] = static_cast<uint8_t>(length >> 8), bytes[3] = static_cast<uint8_t>(length);
        }
    };

    // What Parse takes from an answer; the address is already unmasked, and zero when the answer
    // had none.
    struct Answer {
        uint16_t type = 0;
        TurnAddress xor_address;
    };

    // Calls `body` afresh for each attempt, so it must be repeatable. A refusal that brings a new
    // nonce is cured by the next attempt, which signs with it.
    bool Request(uint16_t method, const std::function<void(Message&)>& body) {
        for (int attempt = 0; attempt < 10; ++attempt) {
            auto answer = Transact(method, body, true);
            if (answer && answer->type == method + kSuccess) return true;
        }
        return false;
    }

    // Sends one request (with credentials when `authenticate`) and returns its answer.
    std::optional<Answer> Transact(uint16_t method, const std::function<void(Message&)>& body,
                                   bool authenticate) {
        Message m;
        m.U16(method);
        // Placeholder for the length, filled in once the attributes are known.
        m.U16(0);
        m.U16(kMagic >> 16), m.U16(kMagic & 0xFFFF);
        std::array<uint8_t, 12> id{};
        for (auto& b : id) b = static_cast<uint8_t>(rng_());
        m.bytes.insert(m.bytes.end(), id.begin(), id.end());
        // 17 is the IP protocol number of UDP.
        if (method == kAllocate) m.Attribute(kTransport, {17, 0, 0, 0});
        body(m);
        // Without a nonce yet, the request goes out unsigned even when `authenticate` is set.
        if (authenticate && !nonce_.empty()) {
            m.Text(kUsername, user_);
            m.Text(kRealm, realm_);
            m.Text(kNonce, nonce_);
            // The HMAC covers the header, whose length must already count the 24 bytes of the
            // integrity attribute (4 of header, 20 of digest). With 100 bytes so far it is 104,
            // the same value the final SetLength writes.
            m.SetLength(m.bytes.size() - 20 + 24);
            const std::string key_text = user_ + ":" + realm_ + ":" + password_;
            uint8_t key[16];
            unsigned key_length = 0;
            // The long-term credential key is the 16-byte MD5 of user:realm:password.
            EVP_Digest(key_text.data(), key_text.size(), key, &key_length, EVP_md5(), nullptr);
            uint8_t mac[20];
            unsigned length = 0;
            HMAC(EVP_sha1(), key, 16, m.bytes.data(), m.bytes.size(), mac, &length);
            m.Attribute(kIntegrity, std::vector<uint8_t>(mac, mac + 20));
        }
        m.SetLength(m.bytes.size() - 20);
        socket_.Send(m.bytes);
        for (;;) {
            auto d = socket_.Receive(200);
            if (!d) return std::nullopt;
            // Bytes 8 to 19 hold the transaction ID. Answers to earlier attempts and stray
            // datagrams fail the comparison, and the wait starts anew after each.
            if (d->size() < 20 || !std::equal(id.begin(), id.end(), d->begin() + 8)) continue;
            return Parse(*d);
        }
    }

    Answer Parse(const std::vector<uint8_t>& d) {
        Answer answer;
        answer.type = static_cast<uint16_t>(d[0] << 8 | d[1]);
        for (size_t at = 20; at + 4 <= d.size();) {
            const uint16_t type = static_cast<uint16_t>(d[at] << 8 | d[at + 1]);
            const size_t length = size_t{d[at + 2]} << 8 | d[at + 3];
            // An attribute that claims more bytes than remain ends the parsing; what was read
            // before it stays.
            if (at + 4 + length > d.size()) break;
            const uint8_t* v = d.data() + at + 4;
            // Assigned only when present, so an answer without a realm or nonce leaves the earlier
            // ones in use.
            if (type == kRealm) realm_.assign(reinterpret_cast<const char*>(v), length);
            if (type == kNonce) nonce_.assign(reinterpret_cast<const char*>(v), length);
            if (type == kXorRelayed && length >= 8) {
                answer.xor_address.port =
                    static_cast<uint16_t>((v[2] << 8 | v[3]) ^ (kMagic >> 16));
                answer.xor_address.ip =
                    (uint32_t{v[4]} << 24 | uint32_t{v[5]} << 16 | uint32_t{v[6]} << 8 | v[7]) ^
                    kMagic;
            }
            // Steps over the padding too: a length of 5 advances by 4 + 8 = 12.
            at += 4 + (length + 3) / 4 * 4;
        }
        (void)kError, (void)kErrorCode;
        return answer;
    }

    net::test::LoopbackSocket socket_;
    std::string user_, password_, realm_, nonce_;
    TurnAddress relayed_;
    std::mt19937 rng_{std::random_device{}()};
};

}  // namespace talver::services::bench
