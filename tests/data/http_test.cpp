// The HTTP client against a small HTTP server on the loopback interface:
// the http built-ins, their event maps, the thread limit with waiting
// requests, bodies and header maps, growth of the receive buffer, failures
// and the URL rules. Never the network.
#include "ds_support.h"
#include "routine_call.h"

#include "core/command_line.h"
#include "core/event_dispatch.h"
#include "core/game_data.h"
#include "core/paths.h"
#include "data/async_request.h"
#include "data/buffer_registry.h"
#include "data/http.h"
#include "data/sandbox.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// --- a loopback HTTP server: one thread per connection -----------------------------------------
struct SeenRequest {
    std::string method, target;
    std::vector<std::string> headerLines;
    std::string body;

    std::optional<std::string> Header(const std::string& name) const
    {
        for (const std::string& line : headerLines)
            if (line.size() > name.size() && line[name.size()] == ':' &&
                strncasecmp(line.c_str(), name.c_str(), name.size()) == 0)
                return line.substr(name.size() + 2);
        return std::nullopt;
    }
};

std::string Response(const std::string& body, const std::string& headers = "", bool withLength = true,
                     const char* status = "200 OK")
{
    return std::string("HTTP/1.1 ") + status + "\r\n" + headers +
           (withLength ? "Content-Length: " + std::to_string(body.size()) + "\r\n" : "") +
           "Connection: close\r\n\r\n" + body;
}

class TestServer {
public:
    using Handler = std::function<std::string(const SeenRequest&, TestServer&)>;

    explicit TestServer(Handler handler) : handler_(std::move(handler))
    {
        listen_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(bind(listen_, reinterpret_cast<sockaddr*>(&address), length), 0);
        EXPECT_EQ(listen(listen_, 32), 0);
        getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { AcceptLoop(); });
    }
    ~TestServer()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        gate_.notify_all();
        shutdown(listen_, SHUT_RDWR);
        acceptor_.join();
        close(listen_);
        for (std::thread& t : connections_)
            t.join();
    }

    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    std::vector<SeenRequest> Requests()
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // Handlers wait here until the test lets them through, one per permit.
    void Gate()
    {
        std::unique_lock lock(mutex_);
        gate_.wait(lock, [this] { return permits_ > 0 || stopping_; });
        if (permits_ > 0)
            --permits_;
    }
    void Release(int n)
    {
        {
            std::lock_guard lock(mutex_);
            permits_ += n;
        }
        gate_.notify_all();
    }

private:
    void AcceptLoop()
    {
        for (;;) {
            const int fd = accept(listen_, nullptr, nullptr);
            if (fd < 0)
                return;
            connections_.emplace_back([this, fd] { Serve(fd); });
        }
    }

    void Serve(int fd)
    {
        std::string in;
        char chunk[4096];
        size_t headEnd;
        while ((headEnd = in.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                return (void)close(fd);
            in.append(chunk, size_t(n));
        }
        SeenRequest r;
        const std::string head = in.substr(0, headEnd);
        size_t lineEnd = head.find("\r\n");
        const std::string requestLine = head.substr(0, lineEnd);
        r.method = requestLine.substr(0, requestLine.find(' '));
        r.target = requestLine.substr(r.method.size() + 1, requestLine.rfind(' ') - r.method.size() - 1);
        while (lineEnd != std::string::npos && lineEnd < head.size()) {
            const size_t next = head.find("\r\n", lineEnd + 2);
            r.headerLines.push_back(head.substr(lineEnd + 2, next == std::string::npos ? std::string::npos
                                                                                    : next - lineEnd - 2));
            lineEnd = next;
        }
        const size_t length = std::strtoul(r.Header("Content-Length").value_or("0").c_str(), nullptr, 10);
        r.body = in.substr(headEnd + 4);
        while (r.body.size() < length) {
            const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            r.body.append(chunk, size_t(n));
        }
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(r);
        }
        const std::string out = handler_(r, *this);
        for (size_t sent = 0; sent < out.size();) {
            const ssize_t n = send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += size_t(n);
        }
        close(fd);
    }

    Handler handler_;
    int listen_ = -1;
    int port_ = 0;
    std::thread acceptor_;
    std::vector<std::thread> connections_; // the acceptor's alone until it has ended
    std::mutex mutex_;
    std::condition_variable gate_;
    int permits_ = 0;
    bool stopping_ = false;
    std::vector<SeenRequest> requests_;
};

// The routes every test's server knows.
std::string Route(const SeenRequest& r, TestServer& server)
{
    if (r.target == "/text")
        return Response("hello", "X-Test: yes\r\nX-Test: again\r\n");
    if (r.target == "/empty")
        return Response("");
    if (r.target == "/echo")
        return Response(r.body);
    if (r.target == "/slow") {
        server.Gate();
        return Response("ok");
    }
    if (r.target == "/unannounced")
        return Response(std::string(140000, 'u'), "", false);
    if (r.target == "/announced")
        return Response(std::string(1000000, 'a'));
    if (r.target == "/huge")
        return "HTTP/1.1 200 OK\r\nContent-Length: 300000000\r\nConnection: close\r\n\r\nabc";
    if (r.target == "/redirect")
        return Response("", "Location: /text\r\n", true, "302 Found");
    if (r.target == "/to-file")
        return Response("", "Location: file:///etc/passwd\r\n", true, "302 Found");
    return Response("missing", "", true, "404 Not Found");
}

// --- the asynchronous phase as scripts see it ----------------------------------------------------
struct Event {
    std::map<std::string, DsValue> values;
    std::map<std::string, std::string> headers; // the response_headers map while the event ran

    double Real(const char* key) const { return values.count(key) ? values.at(key).Real() : -12345; }
    std::string Text(const char* key) const { return values.count(key) ? values.at(key).Text() : "<missing>"; }
    bool Final() const { return Real("status") != 1; }
};
std::vector<Event> g_Events;

void CaptureEvent(int32_t type, int32_t subtype)
{
    if (type != EVENT_OTHER || subtype != kHttpEventSubtype)
        return;
    Event e;
    if (CDS_Map* map = g_DSMaps.Get(g_AsyncLoad))
        map->ForEach([&e](const DS_MapEntry& entry) { e.values[RValue_StringText(&entry.key)] = DsValue(entry.value); });
    if (e.values.count("response_headers"))
        if (CDS_Map* headers = g_DSMaps.Get(static_cast<int>(e.Real("response_headers"))))
            headers->ForEach([&e](const DS_MapEntry& entry) {
                e.headers[RValue_StringText(&entry.key)] = RValue_StringText(&entry.value);
            });
    g_Events.push_back(std::move(e));
}

class Http : public DsTest {
protected:
    Http()
    {
        g_Events.clear();
        g_HttpErrorFlag = false;
        g_AsyncQueueHooks = {};
        AsyncRequest_Init();
        g_AsyncQueueHooks.httpPoll = Http_Poll;
        g_AsyncQueueHooks.sequencesPerformEvent = CaptureEvent;
    }
    ~Http() override
    {
        Http_Shutdown();
        // Records nobody delivered (the test ended first) go with the test.
        NamedLockGuard lock(HttpMutex_Get());
        while (HTTP_REQ_CONTEXT* r = g_pHttpHead) {
            g_pHttpHead = r->next;
            if (r->cleanup != nullptr)
                r->cleanup(r);
            delete r;
        }
        g_AsyncQueueHooks = {};
        g_HttpErrorFlag = false;
        Buffer_DeleteAll();
    }

    // Runs asynchronous phases until n final events have come (or a generous wait has passed).
    static void Pump(size_t n)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (Finals() < n && std::chrono::steady_clock::now() < until) {
            Async_DispatchQueue();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_GE(Finals(), n);
    }
    static size_t Finals()
    {
        return size_t(std::count_if(g_Events.begin(), g_Events.end(), [](const Event& e) { return e.Final(); }));
    }
    static const Event& Final(int id)
    {
        static const Event none;
        for (const Event& e : g_Events)
            if (e.Final() && e.Real("id") == id)
                return e;
        return none;
    }
    static HTTP_REQ_CONTEXT* RecordOf(int id)
    {
        for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r != nullptr; r = r->next)
            if (r->id == id)
                return r;
        return nullptr;
    }
    static int Get(const std::string& url) { return static_cast<int>(Run(F_HttpGet, {url.c_str()}).Real()); }
    static DsValue Run(TRoutine routine, std::initializer_list<DsValue> args) { return CallRoutine(routine, args); }

    TestServer server_{Route};
};

TEST_F(Http, GetDeliversTextStatusAndHeaders)
{
    const std::string url = server_.Url("/text");
    const int id = Get(url);
    ASSERT_GE(id, 0);
    Pump(1);
    const Event& e = Final(id);
    EXPECT_EQ(e.Text("result"), "hello");
    EXPECT_EQ(e.Text("url"), url);
    EXPECT_EQ(e.Real("status"), 0);
    EXPECT_EQ(e.Real("http_status"), 200);
    EXPECT_EQ(e.headers.at("X-Test"), "yes"); // a repeated header keeps its first value
    EXPECT_EQ(e.headers.at("Content-Length"), "5");
    EXPECT_EQ(e.headers.count("HTTP/1.1 200 OK"), 0u);
    // The header map belongs to the record: gone with it.
    EXPECT_EQ(g_DSMaps.Get(static_cast<int>(e.Real("response_headers"))), nullptr);
    EXPECT_EQ(g_pHttpHead, nullptr);

    ASSERT_EQ(server_.Requests().size(), 1u);
    const SeenRequest seen = server_.Requests()[0];
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.target, "/text");
    EXPECT_EQ(seen.Header("User-Agent"), "Orvane HTTP");
    EXPECT_EQ(seen.Header("Accept"), std::nullopt);

    // A second request gets the next id.
    EXPECT_EQ(Get(url), id + 1);
    Pump(2);
}

TEST_F(Http, UrlsOutsideHttpMakeNoRequest)
{
    for (const char* url : {"ftp://127.0.0.1/x", "HTTP://127.0.0.1/x", "Https://127.0.0.1/x", "", "file:///etc/passwd",
                            " http://127.0.0.1/x"}) {
        EXPECT_EQ(Run(F_HttpGet, {url}).Real(), -1) << url;
        EXPECT_EQ(Run(F_HttpGetFile, {url, "f.txt"}).Real(), -1) << url;
        EXPECT_EQ(Run(F_HttpPostString, {url, "a"}).Real(), -1) << url;
        EXPECT_EQ(Run(F_HttpRequest, {url, "GET", -1, ""}).Real(), -1) << url;
    }
    EXPECT_EQ(g_pHttpHead, nullptr);
    EXPECT_EQ(Run(F_HttpGetRequestCrossorigin, {}).Text(), "");
    Pump(0);
    EXPECT_TRUE(g_Events.empty());
}

TEST_F(Http, NinthRequestWaitsForAFreeThread)
{
    std::vector<int> ids;
    for (int i = 0; i < 9; ++i)
        ids.push_back(Get(server_.Url("/slow")));
    for (int i = 0; i < 8; ++i)
        EXPECT_NE(RecordOf(ids[size_t(i)])->state, HTTP_STATE_WAIT_GET) << i;
    EXPECT_EQ(RecordOf(ids[8])->state, HTTP_STATE_WAIT_GET);

    // One ends: in the pass that delivers it, the waiting request starts.
    server_.Release(1);
    Pump(1);
    ASSERT_NE(RecordOf(ids[8]), nullptr);
    EXPECT_NE(RecordOf(ids[8])->state, HTTP_STATE_WAIT_GET);

    server_.Release(8);
    Pump(9);
    std::set<int> delivered;
    for (const Event& e : g_Events)
        if (e.Final()) {
            EXPECT_EQ(e.Text("result"), "ok");
            delivered.insert(static_cast<int>(e.Real("id")));
        }
    EXPECT_EQ(delivered, std::set<int>(ids.begin(), ids.end()));
}

TEST_F(Http, PostStringSendsTheFormBody)
{
    const int id = static_cast<int>(Run(F_HttpPostString, {server_.Url("/echo").c_str(), "a=1&b=x y"}).Real());
    Pump(1);
    EXPECT_EQ(Final(id).Text("result"), "a=1&b=x y");
    const SeenRequest seen = server_.Requests().at(0);
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(seen.body, "a=1&b=x y");
}

TEST_F(Http, RequestHeaderMapLimitsTheBufferBody)
{
    const struct {
        const char* key;
        int value;
        size_t sent;
        const char* line;
    } cases[] = {
        {"content-length", 10, 10, "content-length: 10"}, // its own spelling and value
        {"Content-Length", 50, 50, "Content-Length: 50"},
        {"Content-Length", 500, 100, "Content-Length: 100"}, // the limit is the used size
    };
    std::string bytes(100, '\0');
    for (int i = 0; i < 100; ++i)
        bytes[size_t(i)] = char('a' + i % 26);
    const int buffer = Buffer_Create(100, BUFFER_GROW, 1);
    Buffer_Get(buffer)->Write(bytes.data(), 1, 100);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const int map = static_cast<int>(Call("ds_map_create").Real());
        Call("ds_map_add", {map, c.key, c.value});
        Call("ds_map_add", {map, "X-Name", "v"});
        Call("ds_map_add", {map, "X-Bad", "a\r\nInjected: 1"});
        const int id = static_cast<int>(Run(F_HttpRequest, {server_.Url("/echo").c_str(), "PUT", map, buffer}).Real());
        Pump(i + 1);
        EXPECT_EQ(Final(id).Text("result"), bytes.substr(0, c.sent)) << c.line;
        const SeenRequest seen = server_.Requests().at(i);
        EXPECT_EQ(seen.method, "PUT");
        EXPECT_EQ(seen.body.size(), c.sent) << c.line;
        EXPECT_NE(std::find(seen.headerLines.begin(), seen.headerLines.end(), c.line), seen.headerLines.end())
            << c.line;
        EXPECT_EQ(seen.Header("X-Name"), "v");
        EXPECT_EQ(seen.Header("X-Bad"), std::nullopt);
        EXPECT_EQ(seen.Header("Injected"), std::nullopt);
        EXPECT_EQ(seen.Header("Content-Type"), std::nullopt); // the transfer adds none of its own
    }
}

TEST_F(Http, RequestTextBodyAndNoBody)
{
    const int withText = static_cast<int>(Run(F_HttpRequest, {server_.Url("/echo").c_str(), "POST", -1, "abc"}).Real());
    Pump(1);
    // An empty text is no body; the response comes as text.
    const int withNone = static_cast<int>(Run(F_HttpRequest, {server_.Url("/text").c_str(), "GET", -1, ""}).Real());
    Pump(2);
    EXPECT_EQ(Final(withText).Text("result"), "abc");
    EXPECT_EQ(Final(withNone).Text("result"), "hello");
    const std::vector<SeenRequest> seen = server_.Requests();
    EXPECT_EQ(seen.at(0).method, "POST");
    EXPECT_EQ(seen.at(0).body, "abc");
    EXPECT_EQ(seen.at(1).method, "GET");
    EXPECT_EQ(seen.at(1).Header("Content-Length"), std::nullopt);
}

TEST_F(Http, RequestIntoAnEmptyBuffer)
{
    const int buffer = Buffer_Create(2, BUFFER_GROW, 1);
    Buffer_Get(buffer)->Seek(0, 0);
    const int id = static_cast<int>(Run(F_HttpRequest, {server_.Url("/text").c_str(), "GET", -1, buffer}).Real());
    EXPECT_EQ(Buffer_Get(buffer)->useCount, 1);
    Pump(1);
    const Event& e = Final(id);
    EXPECT_EQ(e.Real("result"), 5); // the position after the bytes
    EXPECT_EQ(e.Real("contentLength"), 5);
    EXPECT_EQ(e.Real("sizeDownloaded"), 5);
    EXPECT_EQ(e.Real("status"), 0);
    Buffer_Standard* b = Buffer_Get(buffer);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b->data), 5), "hello");
    EXPECT_EQ(b->useCount, 0);

    // A buffer deleted while its request runs is left alone.
    const int gone = Buffer_Create(2, BUFFER_GROW, 1);
    const int id2 = static_cast<int>(Run(F_HttpRequest, {server_.Url("/text").c_str(), "GET", -1, gone}).Real());
    Buffer_Delete(gone);
    Pump(2);
    EXPECT_EQ(Final(id2).Real("result"), -1);
}

TEST_F(Http, EmptyResponseIsAFailureAsTextButAFileAsFile)
{
    char pattern[] = "/tmp/http_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    const std::string keptXdg = oldXdg != nullptr ? oldXdg : "";
    setenv("XDG_DATA_HOME", root.c_str(), 1);
    const auto oldGameFile = g_CommandLine.gameFile;
    const std::string oldName = g_GameData.gameName;
    g_CommandLine.gameFile = root + "/game/data.win";
    g_GameData.gameName = "HttpGame";
    Paths_ResetRun();

    const int text = Get(server_.Url("/empty"));
    const int file = static_cast<int>(Run(F_HttpGetFile, {server_.Url("/empty").c_str(), "down/x.bin"}).Real());
    Pump(2);
    EXPECT_EQ(Final(text).Real("status"), -1);
    EXPECT_EQ(Final(text).Text("result"), "");
    EXPECT_EQ(Final(text).Real("http_status"), 200);
    const std::string path = root + "/HttpGame/down/x.bin";
    EXPECT_EQ(Final(file).Real("status"), 0);
    EXPECT_EQ(Final(file).Text("result"), path);
    struct stat st{};
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);

    // A name outside the save area is refused: the event reports the failure.
    const int refused = static_cast<int>(Run(F_HttpGetFile, {server_.Url("/text").c_str(), "/etc/x.bin"}).Real());
    Pump(3);
    EXPECT_EQ(Final(refused).Real("status"), -1);

    if (oldXdg != nullptr)
        setenv("XDG_DATA_HOME", keptXdg.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    g_CommandLine.gameFile = oldGameFile;
    g_GameData.gameName = oldName;
    Paths_ResetRun();
    std::system(("rm -rf '" + root + "'").c_str());
}

// Completion of the native interface: what the record held when it finished.
struct Seen {
    int32_t dataSize = 0, bytes = 0, contentLength = 0;
};
Seen g_SeenProgress;
int32_t SeeRecord(HTTP_REQ_CONTEXT* r, void*, int32_t*)
{
    g_SeenProgress = {r->dataSize, r->bytesReceived, r->contentLength};
    g_Events.push_back(Event{{{"status", DsValue(0)}}, {}});
    return 0; // below 60: no event runs
}

TEST_F(Http, ReceiveBufferGrowth)
{
    const struct {
        const char* path;
        Seen expected;
    } cases[] = {
        {"/unannounced", {196608, 140000, -1}}, // 131,072 grown by half once
        {"/announced", {1000001, 1000000, 1000000}},
        {"/text", {kHttpDataSize, 5, 5}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        g_SeenProgress = {};
        Http_Get(server_.Url(cases[i].path).c_str(), SeeRecord, nullptr, nullptr);
        Pump(i + 1);
        EXPECT_EQ(g_SeenProgress.dataSize, cases[i].expected.dataSize) << cases[i].path;
        EXPECT_EQ(g_SeenProgress.bytes, cases[i].expected.bytes) << cases[i].path;
        EXPECT_EQ(g_SeenProgress.contentLength, cases[i].expected.contentLength) << cases[i].path;
    }
}

TEST_F(Http, ProgressEventsWhileTheBodyArrives)
{
    const int id = Get(server_.Url("/announced"));
    Pump(1);
    for (const Event& e : g_Events)
        if (!e.Final()) {
            EXPECT_EQ(e.Real("id"), id);
            EXPECT_EQ(e.Real("contentLength"), 1000000);
            EXPECT_LE(e.Real("sizeDownloaded"), 1000000);
        }
    EXPECT_EQ(Final(id).Text("result").size(), 1000000u);
}

TEST_F(Http, FailuresStillDeliverAnEvent)
{
    // A port nobody listens on.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(probe, reinterpret_cast<sockaddr*>(&address), length);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    const std::string closed = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x";

    const struct {
        std::string url;
        const char* method;
        const char* error;
        double httpStatus;
    } cases[] = {
        {closed, "GET", "HttpError:HttpSendRequest: ", 200}, // before any response: the status stays 200
        {server_.Url("/huge"), "GET", "HttpError:InternetReadFile: ", 200},
        {server_.Url("/to-file"), "GET", "HttpError:HttpSendRequest: ", 200},
        {server_.Url("/text"), "GET / HTTP/1.1\r\nX: y", "HttpError:HttpOpenRequest: ", 200},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        ConsoleCapture console;
        const int id = static_cast<int>(Run(F_HttpRequest, {c.url.c_str(), c.method, -1, ""}).Real());
        Pump(i + 1);
        EXPECT_EQ(Final(id).Real("status"), -1) << c.url;
        EXPECT_EQ(Final(id).Text("result"), "") << c.url;
        EXPECT_EQ(Final(id).Real("http_status"), c.httpStatus) << c.url;
        EXPECT_NE(console.Text().find(c.error), std::string::npos) << c.url << ": " << console.Text();
    }
    // The bad method never reached the server.
    for (const SeenRequest& seen : server_.Requests())
        EXPECT_EQ(seen.method, "GET");
}

TEST_F(Http, RedirectsAreFollowed)
{
    const int id = Get(server_.Url("/redirect"));
    Pump(1);
    EXPECT_EQ(Final(id).Text("result"), "hello");
    EXPECT_EQ(Final(id).Real("http_status"), 200);
    EXPECT_EQ(Final(id).headers.count("Location"), 0u); // the final response's headers
}

TEST(HttpUrl, CanonicalForm)
{
    const struct {
        const char* url;
        const char* scheme;
        const char* host;
        const char* user;
        const char* path;
        int port;
        bool secure;
        const char* canonical;
    } cases[] = {
        {"https://h.example:8443/p?q=1#f", "https", "h.example", "", "/p?q=1", 8443, true,
         "https://h.example:8443/p?q=1"},
        {"http://h.example:443/x", "https", "h.example", "", "/x", 443, true, "https://h.example:443/x"},
        {"http://u:pw@h.example/x", "http", "h.example", "u", "/x", 80, false, "http://u@h.example/x"},
        {"http://h.example/a b\r\nX: 1", "http", "h.example", "", "/a%20b%0D%0AX:%201", 80, false,
         "http://h.example/a%20b%0D%0AX:%201"},
        {"https://h.example", "https", "h.example", "", "/", 443, true, "https://h.example/"},
    };
    for (const auto& c : cases) {
        UrlParts parts;
        ASSERT_TRUE(Http_CanonicalizeUrl(c.url, &parts)) << c.url;
        EXPECT_EQ(parts.scheme, c.scheme) << c.url;
        EXPECT_EQ(parts.host, c.host) << c.url;
        EXPECT_EQ(parts.user, c.user) << c.url;
        EXPECT_EQ(parts.path, c.path) << c.url;
        EXPECT_EQ(parts.port, c.port) << c.url;
        EXPECT_EQ(parts.secure, c.secure) << c.url;
        EXPECT_EQ(parts.url, c.canonical) << c.url;
    }
    UrlParts parts;
    EXPECT_FALSE(Http_CanonicalizeUrl("http://", &parts));
}

} // namespace
