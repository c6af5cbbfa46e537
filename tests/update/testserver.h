/*
 * Reads one request per connection, records it, passes it to the test's handler and sends the
 * handler's body back with status 200. The constructor binds the socket and starts a thread
 * running serve(), which accepts a connection and lets handle() finish with it before taking the
 * next. The test's thread looks at the traffic through lastRequest() and requestCount(), which
 * share a mutex-guarded copy and an atomic counter with the server thread. Reads and delays are
 * cut into short slices that check the stop flag, so the destructor need not wait out a long
 * delay.
 */
#pragma once
// A tiny HTTP/1.1 server for the update client's tests. It listens on 127.0.0.1 only, on a port
// the system picks, answers each request from a handler on its own thread, and stops by itself
// when destroyed or after a minute at the latest.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

struct TestHttpRequest {
    std::string method;
    std::string path;
    std::string headers;  // the raw header lines
    std::string body;
    std::string header(const std::string& name) const
    {
        std::string lower = toLower(headers);
        // The leading line break makes the name match only at the start of a line, and the search
        // text gets one too so that the first header is found.
        std::string key = "\r\n" + toLower(name) + ":";
        size_t at = ("\r\n" + lower).find(key);
        if (at == std::string::npos) return std::string();
        // The 2 takes off the line break put before the search text. In "Host: x\r\nAccept: y" the
        // key for Accept is 9 long and found at 9, so the value starts at 16.
        size_t start = at + key.size() - 2;
        size_t end = headers.find("\r\n", start);
        std::string v = headers.substr(start, end - start);
        size_t a = v.find_first_not_of(' ');
        return a == std::string::npos ? std::string() : v.substr(a);
    }
    static std::string toLower(std::string s)
    {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }
};

struct TestHttpResponse {
    std::string body;
    int delayMs = 0;  // wait this long before answering
};

class TestHttpServer {
public:
    using Handler = std::function<TestHttpResponse(const TestHttpRequest&)>;

    explicit TestHttpServer(Handler handler) : m_handler(std::move(handler))
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // On failure no thread runs and the port stays 0.
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listen, 8) != 0)
            return;
        // Port 0 asked the system to choose, so the real number has to be read back. Connections
        // made before the thread runs wait in the listen queue.
        socklen_t len = sizeof addr;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~TestHttpServer()
    {
        m_stop = true;
        // Joining comes before the close, because the thread still polls the listening socket
        // until it sees the flag.
        if (m_thread.joinable()) m_thread.join();
        if (m_listen >= 0) ::close(m_listen);
    }

    int port() const { return m_port; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }
    int requestCount() const { return m_count.load(); }
    TestHttpRequest lastRequest()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_last;
    }

private:
    void serve()
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!m_stop && std::chrono::steady_clock::now() < deadline) {
            pollfd p{m_listen, POLLIN, 0};
            // The 50 ms limit lets the loop look at the stop flag while no client connects.
            if (::poll(&p, 1, 50) <= 0) continue;
            int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            handle(fd);
            ::close(fd);
        }
    }

    // Appends what has arrived, at most 4096 bytes a call. False means a closed or failed
    // connection, a stop, or about 5 seconds of silence.
    bool readSome(int fd, std::string& into)
    {
        pollfd p{fd, POLLIN, 0};
        for (int waited = 0; waited < 5000 && !m_stop; waited += 50) {
            if (::poll(&p, 1, 50) > 0) {
                char buf[4096];
                ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0) return false;
                into.append(buf, static_cast<size_t>(n));
                return true;
            }
        }
        return false;
    }

    void handle(int fd)
    {
        std::string data;
        size_t headerEnd;
        while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos)
            if (!readSome(fd, data)) return;
        TestHttpRequest req;
        std::string head = data.substr(0, headerEnd);
        size_t lineEnd = head.find("\r\n");
        std::string requestLine = head.substr(0, lineEnd);
        req.headers = lineEnd == std::string::npos ? std::string() : head.substr(lineEnd + 2);
        size_t sp1 = requestLine.find(' '), sp2 = requestLine.find(' ', sp1 + 1);
        req.method = requestLine.substr(0, sp1);
        req.path = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
        // Without the header this is 0, so the body stays empty.
        size_t length = std::strtoul(req.header("Content-Length").c_str(), nullptr, 10);
        // Body bytes may have arrived together with the headers, so they are kept before more is
        // read.
        std::string body = data.substr(headerEnd + 4);
        while (body.size() < length)
            if (!readSome(fd, body)) return;
        req.body = body.substr(0, length);
        {
            // The request is stored before the count goes up and before the reply is sent, so a
            // client that has its reply finds both up to date.
            std::lock_guard<std::mutex> lock(m_lock);
            m_last = req;
        }
        ++m_count;
        TestHttpResponse resp = m_handler(req);
        for (int waited = 0; waited < resp.delayMs && !m_stop; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::string out = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                          std::to_string(resp.body.size()) + "\r\n\r\n" + resp.body;
        size_t sent = 0;
        while (sent < out.size() && !m_stop) {
            // A client that timed out may have closed its end; MSG_NOSIGNAL turns that into an
            // error return instead of a signal that would end the test process.
            ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
    }

    Handler m_handler;
    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_count{0};
    std::mutex m_lock;
    TestHttpRequest m_last;
};
