// Sprites made while the game runs, on a writer-made game started through
// the runner's own start-up: strips from PNG, JPEG and GIF files, downloads
// from a server on 127.0.0.1 with their Image Loaded events, sprites from
// surfaces saved and loaded again, copies and deletions, nine-slice settings.
#include "app_support.h"

#include "gfx/image_fixtures.h"

#include "draw/graphics_builtins.h"
#include "gfx/image_codec.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <map>
#include <cstdlib>
#include <thread>

namespace {

using AppSpritesTest = AppGameTest;

// Opaque RGBA samples of a strip whose thirds are red, green and blue.
std::vector<uint16_t> ThirdsStrip(int width, int height)
{
    std::vector<uint16_t> samples;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int third = x * 3 / width;
            samples.insert(samples.end(), {uint16_t(third == 0 ? 255 : 0), uint16_t(third == 1 ? 255 : 0),
                                           uint16_t(third == 2 ? 255 : 0), 255});
        }
    return samples;
}

Bytes StripPNG(int width, int height)
{
    PngFixture f;
    f.width = width, f.height = height;
    f.samples = ThirdsStrip(width, height);
    return Fixture_PNG(f);
}

// The sprite's frame drawn at the origin, read back at (x, y).
double FramePixel(double sprite, double frame, double x, double y)
{
    Call("draw_clear", Nums({0}));
    Call("draw_sprite", Nums({sprite, frame, 0, 0}));
    return Real(Call("draw_getpixel", Nums({x, y})));
}

TEST_F(AppSpritesTest, StripsFromPNGJPEGAndGIFFilesGiveTheirFrames)
{
    WriteBytes(dir_ + "strip.png", StripPNG(100, 10));
    std::vector<uint8_t> grey(64 * 16, 128);
    WriteBytes(dir_ + "strip.jpg", Fixture_JPEG(64, 16, 1, grey));
    GifFixture gif;
    gif.screenWidth = gif.width = 30, gif.screenHeight = gif.height = 10;
    gif.palette = {255, 0, 0, 0, 0, 255};
    for (int i = 0; i < 300; ++i)
        gif.indices.push_back(uint8_t(i % 30 < 15 ? 0 : 1));
    WriteBytes(dir_ + "strip.gif", Fixture_GIF(gif));
    Run(Game(), [] {
        const struct {
            const char* file;
            double frames, wantFrames, wantWidth;
        } cases[] = {{"strip.png", 3, 3, 33}, {"strip.jpg", 4, 4, 16}, {"strip.gif", 2, 2, 15}, {"strip.png", 0, 1, 100}};
        for (const auto& c : cases) {
            const double s = Real(Call("sprite_add", {Text(c.file), Num(c.frames), Num(0), Num(0), Num(0), Num(0)}));
            ASSERT_GE(s, 0) << c.file;
            EXPECT_EQ(Real(Call("sprite_get_number", Nums({s}))), c.wantFrames) << c.file;
            EXPECT_EQ(Real(Call("sprite_get_width", Nums({s}))), c.wantWidth) << c.file;
        }
        // Frame 1 of the PNG strip is its green third; the GIF's frames its two colours.
        EXPECT_EQ(FramePixel(0, 1, 5, 5), 0x00FF00);
        EXPECT_EQ(FramePixel(0, 2, 5, 5), 0xFF0000);
        EXPECT_EQ(FramePixel(2, 0, 5, 5), 0x0000FF);
        EXPECT_EQ(FramePixel(2, 1, 5, 5), 0xFF0000);
        EXPECT_EQ(Real(Call("sprite_get_height", Nums({1}))), 16);

        // A missing or undecodable file gives -1 and the slot back.
        EXPECT_EQ(Real(Call("sprite_add", {Text("nothing.png"), Num(1), Num(0), Num(0), Num(0), Num(0)})), -1);
        EXPECT_EQ(Real(Call("sprite_add", {Text("data.win"), Num(1), Num(0), Num(0), Num(0), Num(0)})), -1);
        EXPECT_EQ(Real(Call("sprite_add", {Text("strip.png"), Num(1), Num(0), Num(0), Num(0), Num(0)})), 4);
    });
}

// Serves each connection one fixed response chosen by the request's path.
class OneShotServer {
public:
    explicit OneShotServer(std::function<std::string(const std::string& path)> answer) : answer_(std::move(answer))
    {
        listen_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        EXPECT_EQ(bind(listen_, reinterpret_cast<sockaddr*>(&a), n), 0);
        EXPECT_EQ(listen(listen_, 8), 0);
        getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            for (int fd; (fd = accept(listen_, nullptr, nullptr)) >= 0;) {
                std::string in;
                char block[2048];
                ssize_t got;
                while (in.find("\r\n\r\n") == std::string::npos && (got = recv(fd, block, sizeof block, 0)) > 0)
                    in.append(block, size_t(got));
                const size_t from = in.find(' ') + 1;
                const std::string out = answer_(in.substr(from, in.find(' ', from) - from));
                for (size_t sent = 0; sent < out.size();) {
                    const ssize_t n = send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
                    if (n <= 0)
                        break;
                    sent += size_t(n);
                }
                close(fd);
            }
        });
    }
    ~OneShotServer()
    {
        shutdown(listen_, SHUT_RDWR);
        thread_.join();
        close(listen_);
    }
    std::string Url(const char* path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    std::function<std::string(const std::string&)> answer_;
    int listen_ = -1, port_ = 0;
    std::thread thread_;
};

std::string Reply(const char* status, const std::string& body)
{
    return std::string("HTTP/1.1 ") + status + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// What an Image Loaded event said, with the sprite's frames and width then.
struct Seen {
    std::string filename;
    double id, status, httpStatus, frames, width;
};

// Records every Image Loaded event into `seen`.
void RecordImageLoaded(const std::shared_ptr<std::vector<Seen>>& seen)
{
    ProbeImageLoaded() = [seen](int32_t map) {
        const auto field = [map](const char* key) { return Call("ds_map_find_value", {Num(map), Text(key)}); };
        const double id = Real(field("id"));
        seen->push_back({Str(field("filename")), id, Real(field("status")), Real(field("http_status")),
                         Real(Call("sprite_get_number", Nums({id}))), Real(Call("sprite_get_width", Nums({id})))});
    };
}

// Runs frames until `count` events were seen (or a few seconds passed).
void TickUntil(const std::vector<Seen>& seen, size_t count)
{
    for (int i = 0; i < 500 && seen.size() < count; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        MainLoop_Tick();
    }
}

TEST_F(AppSpritesTest, SpriteFromAURLIsBuiltBeforeItsImageLoadedEvent)
{
    const Bytes png = StripPNG(40, 8);
    OneShotServer server([&](const std::string& path) {
        return path == "/s.png" ? Reply("200 OK", std::string(png.begin(), png.end())) : Reply("404 Not Found", "nope");
    });
    const std::string good = server.Url("/s.png"), missing = server.Url("/missing.png");
    auto seen = std::make_shared<std::vector<Seen>>();
    auto added = std::make_shared<std::vector<double>>();
    Run(
        Game(),
        [&] {
            RecordImageLoaded(seen);
            for (const std::string& url : {good, missing}) {
                added->push_back(Real(Call("sprite_add", {Text(url.c_str()), Num(2), Num(0), Num(0), Num(0), Num(0)})));
                EXPECT_EQ(Real(Call("sprite_get_number", Nums({added->back()}))), 0) << "empty until it arrives";
            }
        },
        [&] {
            TickUntil(*seen, 2);
            ASSERT_EQ(seen->size(), 2u);
            for (const Seen& s : *seen) {
                const bool ok = s.filename == good;
                EXPECT_EQ(s.id, ok ? (*added)[0] : (*added)[1]);
                EXPECT_EQ(s.status, 0) << "bytes arrived";
                EXPECT_EQ(s.httpStatus, ok ? 200 : 404);
                EXPECT_EQ(s.frames, ok ? 2 : 0) << s.filename;
            }
            EXPECT_EQ(Real(Call("sprite_get_width", Nums({(*added)[0]}))), 20);
        });
}

// sprite_add_ext gives its index at once and fills the slot just before its
// Image Loaded event, whose status tells how the load ended.
TEST_F(AppSpritesTest, SpritesAddedExtArriveWithTheirLoadStatus)
{
    WriteBytes(dir_ + "strip.png", StripPNG(90, 10));
    WriteBytes(dir_ + "noise.bin", Bytes(64, 0x5A));
    const Bytes png = StripPNG(40, 8);
    OneShotServer server([&](const std::string& path) {
        return path == "/s.png" ? Reply("200 OK", std::string(png.begin(), png.end())) : Reply("404 Not Found", "nope");
    });
    const std::string url = server.Url("/s.png"), missingUrl = server.Url("/gone.png");
    auto seen = std::make_shared<std::vector<Seen>>();
    auto added = std::make_shared<std::map<std::string, double>>();
    Run(
        Game(),
        [&] {
            RecordImageLoaded(seen);
            const auto add = [&](const std::string& name, double frames) {
                const double s = Real(Call("sprite_add_ext", {Text(name.c_str()), Num(frames), Num(0), Num(0), Num(1)}));
                (*added)[name] = s;
                return s;
            };
            EXPECT_EQ(add("missing.png", 1), -1);
            const double strip = add("strip.png", 3);
            EXPECT_EQ(strip, 0) << "a missing file took no index";
            EXPECT_EQ(Real(Call("sprite_get_number", Nums({strip}))), 0) << "empty until its event";
            add("noise.bin", 1);
            add("strip.png", 0);
            const double doomed = add("strip.png", 2);
            Call("sprite_delete", Nums({doomed}));
            add(url, 2);
            add(missingUrl, 1);
        },
        [&] {
            TickUntil(*seen, 7);
            ASSERT_EQ(seen->size(), 7u);
            // {name, status, http status, frames, frame width}, in the order they were added.
            const struct {
                std::string name;
                double status, httpStatus, frames, width;
            } want[] = {{"missing.png", -3, 0, -1, -1}, {"strip.png", 0, 200, 3, 30}, {"noise.bin", -5, 200, 0, 1},
                        {"strip.png", 0, 200, 1, 90},   {"strip.png", -2, 200, -1, -1}};
            std::vector<Seen> files, urls;
            for (const Seen& s : *seen)
                (s.filename.rfind("http", 0) == 0 ? urls : files).push_back(s);
            ASSERT_EQ(files.size(), 5u);
            for (size_t i = 0; i < files.size(); ++i) {
                EXPECT_EQ(files[i].filename, want[i].name) << i;
                EXPECT_EQ(files[i].status, want[i].status) << i;
                EXPECT_EQ(files[i].httpStatus, want[i].httpStatus) << i;
                if (want[i].frames >= 0) {
                    EXPECT_EQ(files[i].frames, want[i].frames) << i;
                    EXPECT_EQ(files[i].width, want[i].width) << i;
                }
            }
            EXPECT_EQ(files[0].id, -1);
            ASSERT_EQ(urls.size(), 2u);
            for (const Seen& s : urls) {
                const bool ok = s.filename == url;
                EXPECT_EQ(s.id, (*added)[s.filename]);
                EXPECT_EQ(s.status, ok ? 0 : -4) << s.filename;
                EXPECT_EQ(s.httpStatus, ok ? 200 : 404);
                EXPECT_EQ(s.frames, ok ? 2 : 0) << s.filename;
            }
        });
}

TEST_F(AppSpritesTest, SpritesFromSurfacesSaveLoadCopyAndDelete)
{
    const std::string save = dir_ + "save/game/";
    Run(Game(), [save] {
        // An 8 x 8 surface: green with a red 3 x 2 block at (2, 4), half-transparent blue at (7, 0).
        const double surface = Real(Call("surface_create", Nums({8, 8})));
        Call("surface_set_target", Nums({surface}));
        Call("draw_clear_alpha", Nums({0x00FF00, 1}));
        Call("draw_set_colour", Nums({0x0000FF}));
        Call("draw_rectangle", Nums({2, 4, 4, 5, 0}));
        Call("surface_reset_target");
        const double s = Real(Call("sprite_create_from_surface", Nums({surface, 0, 0, 8, 8, 0, 0, 3, 4})));
        EXPECT_EQ(Real(Call("sprite_get_width", Nums({s}))), 8);
        EXPECT_EQ(Real(Call("sprite_get_xoffset", Nums({s}))), 3);
        EXPECT_EQ(Real(Call("sprite_get_number", Nums({s}))), 1);

        Call("sprite_save", {Num(s), Num(0), Text("saved.png")});
        int w = 0, h = 0;
        const std::vector<uint32_t> saved = ReadPNGFile(save + "saved.png", &w, &h);
        ASSERT_EQ(w, 8);
        ASSERT_EQ(h, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                EXPECT_EQ(saved[size_t(y * 8 + x)],
                          uint32_t(Real(Call("surface_getpixel_ext", Nums({surface, double(x), double(y)})))))
                    << x << "," << y;
        // Loaded again from the save area, it draws the same pixels.
        const double again = Real(Call("sprite_add", {Text("saved.png"), Num(1), Num(0), Num(0), Num(0), Num(0)}));
        EXPECT_EQ(FramePixel(again, 0, 3, 4), 0x0000FF);
        EXPECT_EQ(FramePixel(again, 0, 6, 1), 0x00FF00);

        // Frames added from the surface, a strip of both, copies and deletion.
        Call("sprite_add_from_surface", Nums({s, surface, 0, 0, 8, 8, 0, 0}));
        EXPECT_EQ(Real(Call("sprite_get_number", Nums({s}))), 2);
        Call("sprite_save_strip", {Num(s), Text("strip.png")});
        ReadPNGFile(save + "strip.png", &w, &h);
        EXPECT_EQ(w, 16);
        EXPECT_EQ(h, 8);
        const double copy = Real(Call("sprite_duplicate", Nums({s})));
        EXPECT_EQ(Real(Call("sprite_get_number", Nums({copy}))), 2);
        Call("sprite_merge", Nums({copy, again}));
        EXPECT_EQ(Real(Call("sprite_get_number", Nums({copy}))), 3);
        EXPECT_EQ(Real(Call("sprite_delete", Nums({copy}))), 1);
        EXPECT_EQ(Real(Call("sprite_exists", Nums({copy}))), 0);
        EXPECT_EQ(Real(Call("sprite_get_bbox_left", Nums({copy}))), -1);
        EXPECT_EQ(Real(Call("sprite_delete", Nums({copy}))), -1);
        EXPECT_EQ(ReportOf("sprite_assign", Nums({copy, s})), "Cannot assign to or from non-existing sprite");
        const double blank = Real(Call("sprite_create_from_surface", Nums({99, 0, 0, 8, 8, 0, 0, 0, 0})));
        EXPECT_EQ(Real(Call("sprite_exists", Nums({blank}))), 1) << "a missing surface still makes the sprite";
        Call("sprite_assign", Nums({blank, s}));
        EXPECT_EQ(Real(Call("sprite_get_number", Nums({blank}))), 2);
    });
}

TEST_F(AppSpritesTest, NineSliceSettingsAreOneSharedScriptObject)
{
    Run(Game(), [] {
        const double surface = Real(Call("surface_create", Nums({8, 8})));
        const double s = Real(Call("sprite_create_from_surface", Nums({surface, 0, 0, 8, 8, 0, 0, 0, 0})));
        const RValue first = Call("sprite_get_nineslice", Nums({s}));
        const RValue second = Call("sprite_get_nineslice", Nums({s}));
        ASSERT_EQ(Kind(first), KIND_OBJECT);
        EXPECT_EQ(first.obj, second.obj);
        EXPECT_EQ(Kind(Member(Call("sprite_get_info", Nums({s})), "nineslice")), KIND_OBJECT);

        // Out-of-range modes in a whole array become stretch; one mode is taken as given.
        RValue modes{};
        const double wanted[5] = {1, 2, 9, 0, 4};
        Array_CreateFromReals(&modes, 5, wanted);
        Call("struct_set", {first, Text("tilemode"), modes});
        const RValue got = Call("struct_get", {first, Text("tilemode")});
        ASSERT_EQ(Kind(got), KIND_ARRAY);
        const double stored[5] = {1, 2, 0, 0, 4};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(Real(got.arr->items[i]), stored[i]) << i;
        Call("struct_set", {first, Text("left"), Num(3)});
        EXPECT_EQ(Real(Call("struct_get", {first, Text("left")})), 3);
        Call("struct_set", {first, Text("enabled"), Num(1)});
        const RValue enabled = Call("struct_get", {first, Text("enabled")});
        EXPECT_EQ(Kind(enabled), KIND_NUMBER);
        EXPECT_EQ(Real(enabled), 1);

        Call("sprite_set_nineslice", Nums({s, -1}));
        EXPECT_EQ(Kind(Member(Call("sprite_get_info", Nums({s})), "nineslice")), KIND_UNDEFINED);
        const RValue made = Call("sprite_nineslice_create");
        Call("sprite_set_nineslice", {Num(s), made});
        EXPECT_EQ(Call("sprite_get_nineslice", Nums({s})).obj, made.obj);
    });
}

} // namespace
