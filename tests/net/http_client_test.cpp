#include "net/http_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <random>
#include <thread>

#include "net/url.h"
#include "net_test_util.h"
#include "settings/settings.h"
#include "support/net_servers.h"

namespace vocarta {
namespace {

using test::ServerProcess;

std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& b : bytes) b = char(random());
    return bytes;
}

// One plain and one TLS server over a shared folder, and a CONNECT proxy.
class HttpClientTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        root_ = new test::TempDir("vocarta-http");
        ASSERT_TRUE(test::WriteFile(root_->File("x"), RandomBytes(300000, 1)));
        std::string error;
        ASSERT_FALSE(test::TestCertFolder(&error).empty()) << error;
        plain_ = new ServerProcess;
        ASSERT_TRUE(plain_->StartScript({"http", "--root", root_->Path()}, &error)) << error;
        tls_ = new ServerProcess;
        ASSERT_TRUE(tls_->StartScript({"http", "--root", root_->Path(), "--tls",
                                       test::TestCert("good"), test::TestKey("good")},
                                      &error))
            << error;
    }
    static void TearDownTestSuite() {
        delete plain_;
        delete tls_;
        delete root_;
    }

    static std::string Plain(const std::string& target) {
        return "http://127.0.0.1:" + std::to_string(plain_->Port()) + target;
    }
    static std::string Secure(const std::string& target) {
        return "https://localhost:" + std::to_string(tls_->Port()) + target;
    }

    static test::TempDir* root_;
    static ServerProcess* plain_;
    static ServerProcess* tls_;
};

test::TempDir* HttpClientTest::root_ = nullptr;
ServerProcess* HttpClientTest::plain_ = nullptr;
ServerProcess* HttpClientTest::tls_ = nullptr;

// The body of a GET, or "ERROR <message>".
std::string Body(const std::string& url, const HttpOptions& options = {}) {
    auto reply = HttpGet(url, options);
    return reply ? reply.Value().body : "ERROR " + reply.Error().Message();
}

// Bodies framed by length, by chunks and by the end of the connection, after
// an interim reply, over http and https; redirects absolute and relative.
TEST_F(HttpClientTest, GetReadsEveryFramingAndFollowsRedirects) {
    const std::string file = test::ReadFile(root_->File("x"));
    const std::string chunked = "Hello, chunked world! 0123456789";
    EXPECT_TRUE(Body(Plain("/files/x")) == file);
    EXPECT_TRUE(Body(Secure("/files/x")) == file);
    EXPECT_EQ(Body(Plain("/chunked")), chunked);
    EXPECT_EQ(Body(Secure("/to-end")), std::string(100000, 'z'));
    EXPECT_EQ(Body(Plain("/interim")), "ok");
    EXPECT_NE(Body(Plain("/headers")).find("Host: 127.0.0.1:" + std::to_string(plain_->Port())),
              std::string::npos);
    // An absolute path, then "../files/x" against /redirect/301.
    auto reply = HttpGet(Secure("/redirect/302?to=/redirect/301?to=../files/x"));
    ASSERT_TRUE(reply) << reply.Error().Message();
    EXPECT_TRUE(reply.Value().body == file);
    EXPECT_EQ(reply.Value().url, Secure("/files/x"));
    // From https to another server by absolute URL.
    EXPECT_EQ(Body(Secure("/redirect/307?to=" + Plain("/chunked"))), chunked);

    HttpOptions options;
    options.maxRedirects = 1;
    EXPECT_EQ(Body(Plain("/redirect/302?to=/redirect/302?to=/files/x"), options),
              "ERROR more than 1 redirects from 127.0.0.1");
    options.followRedirects = false;
    options.acceptAnyStatus = true;
    reply = HttpGet(Plain("/redirect/302?to=/files/x"), options);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply.Value().status, 302);
    EXPECT_EQ(reply.Value().Header("location").value_or(""), "/files/x");
    reply = HttpGet(Plain("/status/404"));
    EXPECT_EQ(reply ? LErrorCode{} : reply.Error().Code(), LErrorCode::kProtocol);
    EXPECT_EQ(Body(Plain("/status/404")), "ERROR 127.0.0.1 answered 404 Not Found");
    EXPECT_EQ(Body(Plain("/status/404"), options), "status body");
}

// A hostile server cannot make the reader grow without bound or take a cut
// reply for a whole one.
TEST_F(HttpClientTest, HostileRepliesAreErrors) {
    HttpOptions small;
    small.maxBodyBytes = 1000;
    const std::pair<std::string, std::string> cases[] = {
        {"/huge-header", "127.0.0.1: the reply's header is longer than 65536 bytes"},
        {"/unended", "127.0.0.1 closed the connection in the middle of the reply's header"},
        {"/short", "the reply from 127.0.0.1 ended after 10 of 1000 bytes"},
        {"/files/x", "the reply from 127.0.0.1 is larger than 1000 bytes"}};
    for (const auto& [target, message] : cases) {
        auto reply = HttpGet(Plain(target), small);
        ASSERT_FALSE(reply) << target;
        EXPECT_EQ(reply.Error().Code(), LErrorCode::kProtocol);
        EXPECT_EQ(reply.Error().Message(), message);
    }
    EXPECT_NE(test::ErrorLogText().find("HttpExchange GET http://127.0.0.1:" +
                                        std::to_string(plain_->Port()) + "/files/x FAILED"),
              std::string::npos);
    std::atomic<bool> stop{false};
    HttpOptions stoppable;
    stoppable.stop = StopFlag::FromFlag(stop);
    test::StopLater stopper(300, [&] { stop = true; });
    auto reply = HttpGet(Secure("/stall"), stoppable);
    EXPECT_TRUE(!reply && reply.Error().IsCancelled());
    EXPECT_LT(stopper.MsSinceStop(), 260);
}

// The form body arrives as sent; a 20 MB file arrives byte-exact as the part
// "file", with its name, type and progress that only rises.
TEST_F(HttpClientTest, FormAndFilePostsArriveExactly) {
    const std::string form = FormEncode({{"name", "take 1"}, {"q", "a&b=c/ü"}});
    EXPECT_EQ(form, "name=take+1&q=a%26b%3Dc%2F%C3%BC");
    auto reply = HttpPostForm(Secure("/form"), form);
    ASSERT_TRUE(reply && reply.Value().body == form);
    EXPECT_EQ(reply.Value().Header("X-Content-Type").value_or(""),
              "application/x-www-form-urlencoded");

    test::TempDir local("vocarta-upload");
    const std::string path = local.File("take 1.wav");
    const std::string content = RandomBytes(20 * 1024 * 1024, 7);
    ASSERT_TRUE(test::WriteFile(path, content));
    std::vector<uint64_t> progress;
    HttpOptions options;
    options.onProgress = [&](uint64_t done, uint64_t total) {
        EXPECT_EQ(total, content.size());
        progress.push_back(done);
    };
    reply = HttpPostFile(Plain("/upload"), path, "audio/wav", options);
    ASSERT_TRUE(reply) << reply.Error().Message();
    EXPECT_EQ(reply.Value().body, "take 1.wav audio/wav 20971520");
    EXPECT_TRUE(test::ReadFile(root_->File("uploads/take 1.wav")) == content);
    ASSERT_EQ(progress.size(), content.size() / 4096 + 1);
    EXPECT_EQ(progress.front(), 0u);
    EXPECT_EQ(progress.back(), content.size());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

    // Over TLS, with a name that would break the part's header.
    const std::string odd = local.File("say \"hi\".mp3");
    ASSERT_TRUE(test::WriteFile(odd, "ID3 small"));
    reply = HttpPostFile(Secure("/upload"), odd, "audio/mpeg");
    EXPECT_EQ(reply ? reply.Value().body : "", "say %22hi%22.mp3 audio/mpeg 9");
    reply = HttpPostFile(Plain("/upload"), local.File("missing.wav"), "audio/wav");
    EXPECT_TRUE(!reply && reply.Error().Code() == LErrorCode::kNotFound);
}

// Through a CONNECT tunnel, with and without the proxy's own login; the proxy
// is also found in the settings and the environment.
TEST_F(HttpClientTest, ProxyTunnelAndProxyChoice) {
    test::TempDir logs("vocarta-proxy");
    ServerProcess open, guarded;
    std::string error;
    ASSERT_TRUE(open.StartScript({"proxy", "--log", logs.File("open.log")}, &error)) << error;
    ASSERT_TRUE(guarded.StartScript(
        {"proxy", "--auth", "rec:pa ss", "--log", logs.File("guarded.log")}, &error))
        << error;
    HttpOptions options;
    options.proxy = HttpProxy{"127.0.0.1", open.Port(), "", ""};
    EXPECT_EQ(Body(Secure("/chunked"), options), "Hello, chunked world! 0123456789");
    auto reply = HttpPostForm(Plain("/form"), "a=1", options);
    EXPECT_EQ(reply ? reply.Value().body : "", "a=1");
    EXPECT_EQ(test::ReadFile(logs.File("open.log")),
              "CONNECT localhost:" + std::to_string(tls_->Port()) + " HTTP/1.0\n" +
                  "CONNECT 127.0.0.1:" + std::to_string(plain_->Port()) + " HTTP/1.0\n");

    options.proxy = HttpProxy{"127.0.0.1", guarded.Port(), "", ""};
    EXPECT_NE(
        Body(Secure("/chunked"), options)
            .find("refused the connection to localhost:" + std::to_string(tls_->Port()) + ": 407"),
        std::string::npos);
    options.proxy = HttpProxy{"127.0.0.1", guarded.Port(), "rec", "pa ss"};
    EXPECT_EQ(Body(Secure("/chunked"), options), "Hello, chunked world! 0123456789");

    // Where the proxy comes from when none is given.
    auto far = ParseHttpUrl("https://cloud.example.com/upload");
    auto inside = ParseHttpUrl("https://files.corp.example/x");
    auto local = ParseHttpUrl("https://localhost:8443/x");
    ASSERT_TRUE(far && inside && local);
    setenv("https_proxy", "http://u:p%40ss@proxy.example:3128/", 1);
    setenv("no_proxy", ".corp.example, other.example", 1);
    auto proxy = ProxyFor(far.Value());
    ASSERT_TRUE(proxy);
    EXPECT_EQ(proxy.Value().host + " " + std::to_string(proxy.Value().port) + " " +
                  proxy.Value().user + " " + proxy.Value().password,
              "proxy.example 3128 u p@ss");
    EXPECT_FALSE(ProxyFor(inside.Value()).Value().IsSet());
    EXPECT_FALSE(ProxyFor(local.Value()).Value().IsSet());
    ASSERT_TRUE(SetSettingString(kProxySection, kProxyServerKey, "gate.example:8080"));
    EXPECT_EQ(ProxyFor(far.Value()).Value().host, "gate.example");
    ASSERT_TRUE(SetSettingString(kProxySection, kProxyServerKey, "socks5://gate.example"));
    EXPECT_FALSE(ProxyFor(far.Value()));
    DeleteSetting(kProxySection, kProxyServerKey);
    unsetenv("https_proxy");
    unsetenv("no_proxy");
    EXPECT_FALSE(ProxyFor(far.Value()).Value().IsSet());
}

}  // namespace
}  // namespace vocarta
