/*
 * Serves HTTP/1.0 on a loopback port that the kernel picks. The constructor binds the socket and
 * starts an accept thread, which starts one worker thread per connection. Each worker reads the
 * request head, records it, and looks up the scripted response for the path part of the target. It
 * then writes that response with the chosen pacing, cut and ending. Routes, served counters,
 * recorded requests and the worker list are shared under `mutex_`. Every loop polls in 50 ms steps
 * and rechecks `stopping_`, so the destructor can join all threads.
 */
#include "loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace tomeferry::testing {
namespace {

// The four-iterator `std::equal` returns false when the lengths differ, so "Host" and "Hos" never
// match. Bytes are lowered as unsigned char, which keeps `tolower` defined for bytes above 0x7F.
bool sameIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// Gives up when `stopping` is set, so a client that stops reading cannot hold the server.
bool sendAll(int fd, std::string_view bytes, const std::atomic<bool>& stopping) {
  while (!bytes.empty()) {
    if (stopping.load()) return false;
    pollfd p{fd, POLLOUT, 0};
    // Polls for writability in 50 ms steps so `stopping` is rechecked even while the client's
    // receive window stays full.
    if (::poll(&p, 1, 50) <= 0) continue;
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE. A partial send
    // only drops the bytes it wrote, and the loop sends the rest.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return std::string(s);
}

}  // namespace

// An empty result means either no such header or an empty value; use `hasHeader` to tell them
// apart.
std::string RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (sameIgnoringCase(key, name)) return value;
  }
  return {};
}

bool RecordedRequest::hasHeader(std::string_view name) const {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return sameIgnoringCase(h.first, name); });
}

LoopbackServer::LoopbackServer() {
  // Port 0 lets the kernel choose a free port, which `getsockname` then reads back into `port_`.
  // The acceptor thread starts last, once the socket is listening.
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) throw std::runtime_error("socket");
  const int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 64) != 0) {
    throw std::runtime_error("bind/listen");
  }
  socklen_t len = sizeof addr;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

// The acceptor is joined first so no worker can be added after the swap. The workers are joined
// outside the lock, because `handle` takes `mutex_` itself and would otherwise block for ever.
LoopbackServer::~LoopbackServer() {
  stopping_ = true;
  acceptor_.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    workers.swap(workers_);
  }
  for (auto& t : workers) t.join();
  ::close(listenFd_);
}

std::string LoopbackServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void LoopbackServer::serve(const std::string& path, Response response) { serveInTurn(path, {std::move(response)}); }

void LoopbackServer::serveInTurn(const std::string& path, std::vector<Response> responses) {
  std::lock_guard lock(mutex_);
  routes_[path] = std::move(responses);
  // Resetting the counter makes a replaced route start again from its first response.
  served_[path] = 0;
}

std::vector<RecordedRequest> LoopbackServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t LoopbackServer::requestCount(std::string_view path) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::count_if(requests_.begin(), requests_.end(), [&](const auto& r) {
    // Only the part before '?' is compared; `find` returning npos keeps the whole target. So
    // "/x?a=1" counts for "/x".
    return r.target.substr(0, r.target.find('?')) == path;
  }));
}

// Binding to port 0 makes the kernel assign a free loopback port, and that number is returned.
int LoopbackServer::closedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);  // bound but never listening: connections to it are refused
  return ntohs(addr.sin_port);
}

void LoopbackServer::acceptLoop() {
  while (!stopping()) {
    pollfd p{listenFd_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    // A failed accept is skipped. Each worker owns its fd and closes it before `handle` returns.
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    workers_.emplace_back([this, fd] { handle(fd); });
  }
}

Response LoopbackServer::responseFor(const std::string& path) {
  std::lock_guard lock(mutex_);
  const auto route = routes_.find(path);
  if (route == routes_.end() || route->second.empty()) {
    Response r;
    r.status = 404;
    r.reason = "Not Found";
    r.body = "<html><body>no such page</body></html>";
    return r;
  }
  std::size_t& n = served_[path];
  const auto& list = route->second;
  // The counter picks the next response and is clamped to the last one. With two responses,
  // requests 1, 2 and 3 get indexes 0, 1 and 1. A copy is returned, so the worker never touches
  // `routes_` after the lock is released.
  return list[std::min(n++, list.size() - 1)];
}

void LoopbackServer::handle(int fd) {
  // Waits until the server stops or the client goes away.
  const auto waitForEnd = [&] {
    char sink[512];
    while (!stopping()) {
      pollfd p{fd, POLLIN, 0};
      // A recv of 0 or less means the client closed the connection or failed. Any data it still
      // sends is discarded.
      if (::poll(&p, 1, 50) > 0 && ::recv(fd, sink, sizeof sink, 0) <= 0) return;
    }
  };

  std::string request;
  // Reads only up to the blank line that ends the head. A request body, or anything after the
  // head, is never parsed.
  while (request.find("\r\n\r\n") == std::string::npos && !stopping()) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    request.append(buf, static_cast<std::size_t>(n));
  }
  const auto headEnd = request.find("\r\n\r\n");
  // A head that never completed (client gone, or stopping) is neither recorded nor answered.
  if (headEnd == std::string::npos) {
    ::close(fd);
    return;
  }

  RecordedRequest recorded;
  std::string_view head(request.data(), headEnd);
  auto lineEnd = head.find("\r\n");
  recorded.requestLine = std::string(head.substr(0, lineEnd));
  // Each line after the request line is split at its first colon and both parts are trimmed. Lines
  // without a colon are dropped. When `find` gives npos, `substr` takes the rest of the head and
  // the loop ends.
  while (lineEnd != std::string_view::npos) {
    head.remove_prefix(lineEnd + 2);
    lineEnd = head.find("\r\n");
    const std::string_view line = head.substr(0, lineEnd);
    const auto colon = line.find(':');
    if (colon != std::string_view::npos) {
      recorded.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
    }
  }
  const auto firstBlank = recorded.requestLine.find(' ');
  const auto secondBlank = recorded.requestLine.find(' ', firstBlank + 1);
  // For "GET /x?y HTTP/1.0" the blanks are at 3 and 8, so the target is `substr(4, 4)`, "/x?y",
  // and the path is "/x".
  recorded.target = recorded.requestLine.substr(firstBlank + 1, secondBlank - firstBlank - 1);
  const std::string path = recorded.target.substr(0, recorded.target.find('?'));
  {
    std::lock_guard lock(mutex_);
    // The request is recorded before it is answered, so silent routes are counted too.
    requests_.push_back(recorded);
  }

  const Response response = responseFor(path);
  if (response.silent) {
    waitForEnd();
    ::close(fd);
    return;
  }

  std::string head_out = "HTTP/1.0 " + std::to_string(response.status) + " " + response.reason + "\r\n";
  for (const auto& [key, value] : response.headers) head_out += key + ": " + value + "\r\n";
  // With `contentLength` off, only the closing connection marks the end of the body. A streamed
  // body announces `streamLength`, because its size is not known in advance.
  if (response.contentLength) {
    const std::uint64_t length = response.stream ? response.streamLength : response.body.size();
    head_out += "Content-Length: " + std::to_string(length) + "\r\n";
  }
  head_out += "Connection: close\r\n\r\n";

  bool alive = sendAll(fd, head_out, stopping_);
  std::size_t sent = 0;
  // `sent` survives across calls, so a stream calling several times is still cut after `cutAfter`
  // bytes in total. The pause comes before each send except the very first. For example, a 10-byte
  // body with chunkSize 4 and cutAfter 9 goes out as 4, 4 and 1. The result is false once the cut
  // is reached or the client has gone, which tells a stream to stop.
  const auto sendBody = [&](std::string_view bytes) {
    while (alive && !bytes.empty() && sent < response.cutAfter) {
      std::size_t n = std::min(bytes.size(), response.cutAfter - sent);
      if (response.chunkSize > 0) n = std::min(n, response.chunkSize);
      if (sent > 0 && response.pause.count() > 0) std::this_thread::sleep_for(response.pause);
      alive = sendAll(fd, bytes.substr(0, n), stopping_);
      bytes.remove_prefix(n);
      sent += n;
    }
    return alive && sent < response.cutAfter;
  };
  if (response.stream) {
    response.stream(sendBody);
  } else {
    sendBody(response.body);
  }

  // Zero-timeout SO_LINGER makes the following close send a reset instead of an orderly end. When
  // the send already failed, the fd is simply closed.
  if (alive && response.end == Response::End::Reset) {
    const linger hard{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  } else if (alive && response.end == Response::End::Hang) {
    waitForEnd();
  } else if (alive) {
    // An orderly end: the client reads to the end before the socket goes.
    ::shutdown(fd, SHUT_WR);
    waitForEnd();
  }
  ::close(fd);
}

}  // namespace tomeferry::testing
