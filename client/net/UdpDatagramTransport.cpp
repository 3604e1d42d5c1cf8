/*
 * Carries datagrams between a QUdpSocket and the owner's callbacks. Send runs a copy through the
 * fault plan, and each planned copy goes to Write at once or waits in delayed_ until the timer
 * flushes it. ReadPending drains the socket into OnDatagram, and on a host an accepted datagram's
 * sender becomes the peer that Write addresses, so a host can send nothing before it has accepted
 * something. The owner may call Close from inside its callbacks, which is why socket_ is tested
 * again after them and a closed socket is kept until the event loop runs.
 */
#include "client/net/UdpDatagramTransport.h"

#include <QHostInfo>
#include <QNetworkDatagram>

namespace talver {

namespace {

// The address named by `text`: a literal, or the first address a lookup gives (IPv4 first).
std::optional<QHostAddress> Resolve(const std::string& text) {
    QHostAddress address;
    if (address.setAddress(QString::fromStdString(text))) return address;
    const QHostInfo info = QHostInfo::fromName(QString::fromStdString(text));
    std::optional<QHostAddress> found;
    // With an IPv6 address listed before an IPv4 one, the IPv4 one is returned; with IPv6 only,
    // the first stands. A failed lookup lists nothing and gives nullopt.
    for (const QHostAddress& a : info.addresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol) return a;
        if (!found) found = a;
    }
    return found;
}

}  // namespace

UdpDatagramTransport::UdpDatagramTransport(FaultConfig faults) : faults_(faults) {
    // One timer serves all delayed datagrams: it fires once and ArmDelayed sets it for the next
    // due time.
    delayTimer_.setSingleShot(true);
    delayTimer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&delayTimer_, &QTimer::timeout, [this] { FlushDelayed(); });
    clock_.start();
}

UdpDatagramTransport::~UdpDatagramTransport() {
    Close();
}

std::optional<std::string> UdpDatagramTransport::Open(Role role, const std::string& address,
                                                      uint16_t port) {
    // Closing first means that a failed Open leaves the transport closed, with the delayed
    // datagrams of the earlier session gone.
    Close();
    const auto resolved = Resolve(address);
    if (!resolved) return "неизвестный адрес " + address;
    auto socket = std::make_unique<QUdpSocket>();
    const bool v6 = resolved->protocol() == QAbstractSocket::IPv6Protocol;
    // A client's socket must be of the peer's address family to reach it; port 0 lets the system
    // choose a free one.
    const bool bound = role == Role::Host
                           ? socket->bind(*resolved, port)
                           : socket->bind(v6 ? QHostAddress::AnyIPv6 : QHostAddress::AnyIPv4, 0);
    if (!bound) {
        return "не удалось занять порт " + (role == Role::Host ? std::to_string(port) : "клиента") +
               ": " + socket->errorString().toStdString();
    }
    // Members change only once the bind has succeeded; until then the socket is local and goes
    // away on the error return.
    role_ = role;
    peer_ = role == Role::Client ? *resolved : QHostAddress();
    peerPort_ = role == Role::Client ? port : 0;
    socket_ = std::move(socket);
    QObject::connect(socket_.get(), &QUdpSocket::readyRead, socket_.get(),
                     [this] { ReadPending(); });
    return std::nullopt;
}

void UdpDatagramTransport::Close() {
    delayTimer_.stop();
    delayed_.clear();
    if (!socket_) return;
    socket_->disconnect();
    socket_->close();
    // The socket may be the sender of the signal being handled: it goes once the loop is back.
    retired_.push_back(std::move(socket_));
    // With delayTimer_ as context, the call is dropped if the transport is destroyed first;
    // retired_ then frees the sockets itself.
    QTimer::singleShot(0, &delayTimer_, [this] { retired_.clear(); });
    peerPort_ = 0;
}

uint16_t UdpDatagramTransport::LocalPort() const {
    return socket_ ? socket_->localPort() : 0;
}

void UdpDatagramTransport::Send(std::span<const uint8_t> datagram) {
    if (!socket_) return;
    // Plan takes a writable span, so it works on this copy and the caller's bytes stay untouched.
    QByteArray bytes(reinterpret_cast<const char*>(datagram.data()),
                     static_cast<qsizetype>(datagram.size()));
    const std::span<uint8_t> content(reinterpret_cast<uint8_t*>(bytes.data()),
                                     static_cast<size_t>(bytes.size()));
    // Each entry is one copy's delay in ms. At clock 1000, a plan of {0, 30} writes one copy now
    // and stores another under 1030; an empty plan loses the datagram.
    for (int delay : faults_.Plan(content, clock_.elapsed())) {
        if (delay <= 0) {
            Write(bytes);
        } else {
            delayed_.emplace(clock_.elapsed() + delay, bytes);
        }
    }
    ArmDelayed();
}

void UdpDatagramTransport::Reply(std::span<const uint8_t> datagram) {
    if (!socket_ || senderPort_ == 0) return;
    const QByteArray bytes(reinterpret_cast<const char*>(datagram.data()),
                           static_cast<qsizetype>(datagram.size()));
    if (socket_->writeDatagram(bytes, sender_, senderPort_) == bytes.size()) ++counters_.replies;
}

void UdpDatagramTransport::Write(const QByteArray& datagram) {
    if (!socket_ || peerPort_ == 0) {
        ++counters_.unsent;
        return;
    }
    if (socket_->writeDatagram(datagram, peer_, peerPort_) == datagram.size()) {
        ++counters_.written;
    } else {
        ++counters_.unsent;  // a full buffer or an ICMP error: the channel sends it again
    }
}

void UdpDatagramTransport::ArmDelayed() {
    if (delayed_.empty()) return;
    const qint64 wait = std::max<qint64>(0, delayed_.begin()->first - clock_.elapsed());
    // Restarts the timer only for an earlier due time: with 40 ms left, a datagram due in 15 moves
    // it to 15, one due in 60 leaves it alone.
    if (!delayTimer_.isActive() || delayTimer_.remainingTime() > wait) {
        delayTimer_.start(static_cast<int>(wait));
    }
}

void UdpDatagramTransport::FlushDelayed() {
    // Read once, so that datagrams falling due during the loop wait for the next firing and the
    // loop is bounded.
    const qint64 now = clock_.elapsed();
    while (!delayed_.empty() && delayed_.begin()->first <= now) {
        const QByteArray bytes = std::move(delayed_.begin()->second);
        delayed_.erase(delayed_.begin());
        Write(bytes);
    }
    ArmDelayed();
}

void UdpDatagramTransport::ReadPending() {
    bool any = false;
    while (socket_ && socket_->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket_->receiveDatagram(MAX_DATAGRAM);
        if (!datagram.isValid()) break;
        // A datagram cut by the outage is still read off the socket, and no counter shows it.
        if (faults_.CutsIncoming(clock_.elapsed())) continue;
        const QHostAddress sender = datagram.senderAddress();
        const auto senderPort = static_cast<quint16>(datagram.senderPort());
        // The conversion lets an IPv4 sender reported in IPv4-mapped IPv6 form match the plain
        // IPv4 peer.
        const bool fromPeer = peerPort_ != 0 && senderPort == peerPort_ &&
                              sender.isEqual(peer_, QHostAddress::ConvertV4MappedToIPv4);
        if (role_ == Role::Client && !fromPeer) {
            ++counters_.ignored;
            continue;
        }
        const QByteArray data = datagram.data();
        ++counters_.received;
        any = true;
        const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(data.constData()),
                                             static_cast<size_t>(data.size()));
        // Reply works only between these assignments and the reset of senderPort_ after the
        // callback.
        sender_ = sender;
        senderPort_ = senderPort;
        const bool accepted = OnDatagram && OnDatagram(bytes);
        senderPort_ = 0;
        // The latest accepted sender wins, so a host follows a client whose port changes. Without
        // the socket_ test, a Close inside OnDatagram would be followed by a peer being set on a
        // closed transport.
        if (accepted && role_ == Role::Host && socket_) {
            peer_ = sender;
            peerPort_ = senderPort;
        }
    }
    if (any && OnReceived) OnReceived();
}

}  // namespace talver
