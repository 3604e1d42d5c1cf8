/*
 * Runs a DTLS connection through OpenSSL with no socket, turning datagrams and timer calls into
 * plaintext records, events and outgoing datagrams. Receive checks the record headers, puts the
 * datagram in in_, then drives the handshake or reads records depending on state_, which moves
 * from Idle through Handshaking to Open and ends at Done. What OpenSSL writes collects in out_,
 * with the lengths kept beside it in out_lengths_, so the owner should drain PollDatagram after
 * calls that may produce output, Close included. Failures end in Fail, which queues an event
 * instead of throwing.
 */
#include "net/dtls/DtlsSession.h"

#include <openssl/err.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <stdexcept>

#include "net/dtls/DtlsError.h"

namespace talver::net {
namespace {

constexpr size_t kRecordHeader = 13;      // type, version, epoch, sequence, length
constexpr uint8_t kApplicationData = 23;  // record content type

// Holds the session's configuration, keyed by its SSL object.
int TimerIndex() {
    // The static local reserves the index once for the process, so Attach and TimerCallback use
    // the same slot for all sessions.
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

unsigned TimerCallback(SSL* ssl, unsigned previous_us) {
    const auto* config = static_cast<const DtlsSessionConfig*>(SSL_get_ex_data(ssl, TimerIndex()));
    return DtlsSession::NextRetransmitUs(previous_us, config->initial_retransmit,
                                         config->longest_retransmit);
}

unsigned Microseconds(Duration d) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(d).count();
    // The lower bound is 1 because NextRetransmitUs takes 0 to mean that no wait has passed yet.
    // The upper bound, ten minutes, leaves room to double a value without overflowing unsigned.
    return static_cast<unsigned>(std::clamp<int64_t>(us, 1, 600'000'000));
}

// Returns the number of application-data records in `datagram`, or -1 when it is not a
// sequence of well-formed DTLS record headers.
int ApplicationRecords(std::span<const uint8_t> datagram) {
    // Walks from header to header without decrypting anything. A 53-byte datagram of type 23 whose
    // length bytes are 0 and 40 spans 13 + 40 bytes and counts as one record; with one byte
    // missing, the whole datagram gives -1.
    if (datagram.empty()) return -1;
    int records = 0;
    size_t offset = 0;
    while (offset < datagram.size()) {
        if (datagram.size() - offset < kRecordHeader) return -1;
        const uint8_t type = datagram[offset];
        if (type < 20 || type > 24 || datagram[offset + 1] != 0xFE) return -1;
        // The length is big-endian: bytes 0x01 and 0x2C give 300.
        const size_t length = size_t{datagram[offset + 11]} << 8 | datagram[offset + 12];
        offset += kRecordHeader;
        if (datagram.size() - offset < length) return -1;
        offset += length;
        if (type == kApplicationData) ++records;
    }
    return records;
}

}  // namespace

DtlsSession::DtlsSession(const DtlsContext& context, DtlsSessionConfig config)
    : config_(std::move(config)) {
    if (!context.IsServer() && config_.host_name.empty()) {
        throw std::invalid_argument("DtlsSession: a client needs the server's host name");
    }
    ERR_clear_error();
    ssl_.reset(SSL_new(context.Get()));
    if (!ssl_) throw DtlsError(WithOpenSslErrors("cannot create a DTLS session"));
    Attach();
    if (context.IsServer()) {
        SSL_set_accept_state(ssl_.get());
        return;
    }
    SSL_set_connect_state(ssl_.get());
    // The first call makes certificate verification check the name, the second sends it as SNI so
    // the server can choose its certificate.
    if (SSL_set1_host(ssl_.get(), config_.host_name.c_str()) != 1 ||
        SSL_set_tlsext_host_name(ssl_.get(), config_.host_name.c_str()) != 1) {
        throw DtlsError(WithOpenSslErrors("cannot set the expected host name"));
    }
}

DtlsSession::DtlsSession(SslPtr accepted, DtlsSessionConfig config)
    : config_(std::move(config)), ssl_(std::move(accepted)), adopted_(true) {
    if (!ssl_ || !SSL_is_server(ssl_.get())) {
        throw std::invalid_argument("DtlsSession: not an accepted server connection");
    }
    ERR_clear_error();
    Attach();
}

// Gives the connection its own memory BIOs (freeing any it had) and the session's settings.
void DtlsSession::Attach() {
    // BioPtr owns both BIOs until the two allocations have succeeded, so a throw leaks neither.
    // After release(), SSL_set_bio makes ssl_ the owner and in_ and out_ are plain borrowed
    // pointers.
    BioPtr in(BIO_new(BIO_s_mem()));
    BioPtr out(BIO_new(BIO_s_mem()));
    if (!in || !out) throw DtlsError(WithOpenSslErrors("cannot create a DTLS session"));
    BIO_set_mem_eof_return(in.get(), -1);
    BIO_set_mem_eof_return(out.get(), -1);
    BIO_set_callback_ex(out.get(), &DtlsSession::OnWrite);
    // The raw pointer stays valid because a session can be neither copied nor moved; the same
    // holds for &config_ below.
    BIO_set_callback_arg(out.get(), reinterpret_cast<char*>(this));
    in_ = in.release();
    out_ = out.release();
    SSL_set_bio(ssl_.get(), in_, out_);
    SSL_set_options(ssl_.get(), SSL_OP_NO_QUERY_MTU);
    SSL_set_mode(ssl_.get(), SSL_MODE_RELEASE_BUFFERS);
    DTLS_set_link_mtu(ssl_.get(), config_.link_mtu);
    SSL_set_ex_data(ssl_.get(), TimerIndex(), &config_);
    DTLS_set_timer_cb(ssl_.get(), &TimerCallback);
}

unsigned DtlsSession::NextRetransmitUs(unsigned previous_us, Duration initial, Duration longest) {
    const unsigned first = Microseconds(initial);
    const unsigned most = std::max(first, Microseconds(longest));
    if (previous_us == 0) return first;
    // With 1 s and 60 s the waits run 1, 2, 4, 8, 16, 32, 60: 32 s is past half of 60 s, so the
    // limit is returned instead of 64. Comparing with half also keeps the doubling from
    // overflowing. A longest wait below the initial one gives a constant wait.
    return previous_us >= most / 2 ? most : previous_us * 2;
}

DtlsSession::~DtlsSession() {
    ssl_.reset();
}  // before the members its BIO callback uses

long DtlsSession::OnWrite(BIO* bio, int operation, const char*, size_t, int, long, int ret,
                          size_t* processed) {
    // OpenSSL calls this before and after each BIO operation; only a finished write counts. The
    // reads PollDatagram makes on out_ come through here too and must add no length.
    if (operation == (BIO_CB_WRITE | BIO_CB_RETURN) && ret > 0 && processed && *processed > 0) {
        auto* self = reinterpret_cast<DtlsSession*>(BIO_get_callback_arg(bio));
        self->out_lengths_.push_back(*processed);
    }
    return ret;
}

void DtlsSession::Start(TimePoint now) {
    if (state_ != State::Idle) return;
    state_ = State::Handshaking;
    // An accepted connection already holds the client's hello, so it must go on to Handshake;
    // waiting would leave that hello unanswered.
    if (SSL_is_server(ssl_.get()) && !adopted_) return;
    Handshake(now);
}

void DtlsSession::Receive(std::span<const uint8_t> datagram, TimePoint now) {
    ++stats_.datagrams_in;
    stats_.bytes_in += datagram.size();
    const int app_records = ApplicationRecords(datagram);
    if (app_records < 0) {
        ++stats_.refused_malformed;
        return;
    }
    if (state_ == State::Done) return;
    if (state_ == State::Idle) state_ = State::Handshaking;  // a server's first ClientHello
    (void)BIO_reset(in_);
    // The reset before this drops whatever OpenSSL left unread, so bytes of two datagrams never
    // join in in_.
    BIO_write(in_, datagram.data(), static_cast<int>(datagram.size()));
    const uint64_t before = stats_.records_in;
    if (state_ == State::Handshaking) Handshake(now);
    // Tested afresh rather than as an else, because the datagram that completes the handshake may
    // also carry application data.
    if (state_ == State::Open) ReadRecords(datagram.size(), app_records);
    const uint64_t read = stats_.records_in - before;
    // Three application records of which two were read add one refusal. While handshaking nothing
    // is counted, since OpenSSL may hold early records back and deliver them later.
    if (state_ != State::Handshaking && read < static_cast<uint64_t>(app_records)) {
        stats_.refused_records += app_records - read;
    }
    UpdateDeadline(now);
}

void DtlsSession::Handshake(TimePoint now) {
    // SSL_get_error also looks at the thread's error queue, so an old entry left by another
    // connection could make a plain "want read" look fatal. The other calls into OpenSSL clear it
    // for the same reason.
    ERR_clear_error();
    const int result = SSL_do_handshake(ssl_.get());
    if (result == 1) {
        state_ = State::Open;
        events_.push_back({DtlsEventKind::HandshakeDone, ""});
    } else {
        const int error = SSL_get_error(ssl_.get(), result);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
            Fail(DtlsEventKind::HandshakeFailed, FailureReason());
        }
    }
    UpdateDeadline(now);
}

void DtlsSession::ReadRecords(size_t datagram_size, int expected) {
    // No record's plaintext is longer than the datagram that carried it. Once as many records
    // as the datagram carried are read, the read that would only say "nothing more" is saved
    // (at least one read is made, for alerts and records OpenSSL held back).
    std::vector<uint8_t> buffer(std::max<size_t>(datagram_size, 1));
    for (int read = 0;;) {
        ERR_clear_error();
        const int n = SSL_read(ssl_.get(), buffer.data(), static_cast<int>(buffer.size()));
        if (n > 0) {
            plaintext_.emplace_back(buffer.begin(), buffer.begin() + n);
            ++stats_.records_in;
            // With two records expected, the second successful read returns at once; with none
            // expected, one read is still made.
            if (++read >= std::max(expected, 1)) return;
            continue;
        }
        const int error = SSL_get_error(ssl_.get(), n);
        if (error == SSL_ERROR_ZERO_RETURN) {
            // The peer's close_notify ends the session here; Receive's UpdateDeadline then clears
            // the timer. Records already in plaintext_ can still be taken with Read.
            state_ = State::Done;
            events_.push_back({DtlsEventKind::Closed, ""});
        } else if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
            Fail(DtlsEventKind::Failed, FailureReason());
        }
        return;
    }
}

std::string DtlsSession::FailureReason() const {
    const long verify = SSL_get_verify_result(ssl_.get());
    // On a client the verification result comes first, as it names the actual certificate problem
    // where the error queue has only a general handshake error.
    if (!SSL_is_server(ssl_.get()) && verify != X509_V_OK) {
        return std::string("certificate verification failed: ") +
               X509_verify_cert_error_string(verify);
    }
    const unsigned long code = ERR_peek_error();
    if (code == 0) return "DTLS error";
    const char* reason = ERR_reason_error_string(code);
    return WithOpenSslErrors(reason ? reason : "DTLS error");
}

void DtlsSession::Fail(DtlsEventKind kind, std::string reason) {
    state_ = State::Done;
    deadline_.reset();
    events_.push_back({kind, std::move(reason)});
}

void DtlsSession::UpdateDeadline(TimePoint now) {
    if (state_ != State::Handshaking && state_ != State::Open) {
        deadline_.reset();
        return;
    }
    timeval left{};
    // Any result but 1 means no handshake timer is running. With 1 s and 500,000 us left, the
    // deadline becomes now plus 1.5 s.
    if (DTLSv1_get_timeout(ssl_.get(), &left) != 1) {
        deadline_.reset();
        return;
    }
    deadline_ = now + std::chrono::seconds(left.tv_sec) + std::chrono::microseconds(left.tv_usec);
}

void DtlsSession::OnTimer(TimePoint now) {
    if (!deadline_ || now < *deadline_) return;
    ERR_clear_error();
    const int result = DTLSv1_handle_timeout(ssl_.get());
    // A positive result means the flight was written again and waits in out_; a negative one is
    // fatal, for instance after too many timeouts.
    if (result > 0) ++stats_.retransmits;
    if (result < 0) {
        Fail(state_ == State::Open ? DtlsEventKind::Failed : DtlsEventKind::HandshakeFailed,
             "no answer from the peer: " + FailureReason());
        return;
    }
    UpdateDeadline(now);
}

std::optional<std::vector<uint8_t>> DtlsSession::PollDatagram() {
    if (out_lengths_.empty()) return std::nullopt;
    // Lengths and bytes leave in the order they were written: after writes of 700 and 300 bytes,
    // out_ holds 1000 and the first call takes 700. There is no state check, so a final alert or
    // close_notify can still be fetched after Done.
    const size_t length = out_lengths_.front();
    out_lengths_.pop_front();
    std::vector<uint8_t> datagram(length);
    const int n = BIO_read(out_, datagram.data(), static_cast<int>(length));
    if (n != static_cast<int>(length)) throw std::logic_error("DtlsSession: output out of step");
    ++stats_.datagrams_out;
    stats_.bytes_out += length;
    return datagram;
}

bool DtlsSession::Write(std::span<const uint8_t> plaintext) {
    // This must come before the size check: MaxPlaintext() is 0 unless the session is open, so the
    // order decides between returning false and throwing.
    if (state_ != State::Open) return false;
    if (plaintext.size() > MaxPlaintext()) {
        throw std::length_error("DtlsSession::Write: record of " +
                                std::to_string(plaintext.size()) + " bytes exceeds " +
                                std::to_string(MaxPlaintext()));
    }
    ERR_clear_error();
    const int n = SSL_write(ssl_.get(), plaintext.data(), static_cast<int>(plaintext.size()));
    if (n <= 0) {
        Fail(DtlsEventKind::Failed, FailureReason());
        return false;
    }
    ++stats_.records_out;
    return true;
}

std::optional<std::vector<uint8_t>> DtlsSession::Read() {
    if (plaintext_.empty()) return std::nullopt;
    auto record = std::move(plaintext_.front());
    plaintext_.pop_front();
    return record;
}

std::optional<DtlsEvent> DtlsSession::PollEvent() {
    if (events_.empty()) return std::nullopt;
    DtlsEvent event = std::move(events_.front());
    events_.pop_front();
    return event;
}

void DtlsSession::Close() {
    if (state_ == State::Done) return;
    if (state_ == State::Open) {
        ERR_clear_error();
        // Only an open session sends close_notify, and the peer's reply is not awaited. No event
        // is queued, as the owner asked for the close.
        SSL_shutdown(ssl_.get());
    }
    state_ = State::Done;
    deadline_.reset();
}

size_t DtlsSession::MaxPlaintext() const {
    if (state_ != State::Open) return 0;
    // The room left for data depends on the negotiated cipher's overhead as well as link_mtu, so
    // it is known only once the handshake is done.
    return DTLS_get_data_mtu(ssl_.get());
}

}  // namespace talver::net
