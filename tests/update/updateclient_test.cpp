// The update client against a real HTTP server on 127.0.0.1, and the reading of replies.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <cctype>

#include <cstdlib>

#include "buildinfo.h"
#include "testserver.h"
#include "update/updateclient.h"

namespace {

// Short time-outs so the slow-server case ends quickly; restored afterwards.
class UpdateClient : public ::testing::Test {
protected:
    // These settings are set through free functions and outlive the fixture object, so whatever is
    // changed here has to be put back in TearDown.
    void SetUp() override
    {
        HttpClientSettings quick;
        quick.connectTimeoutMs = 2000;
        quick.sendTimeoutMs = 300;
        // Far below the 3000 ms delay of the "too slow" case, yet ample for a reply over loopback.
        quick.receiveTimeoutMs = 300;
        setHttpClientDefaults(quick);
        resetHttpClientSettings();
        setUpdateAllowLoopbackHttp(true);  // the test server speaks plain http on 127.0.0.1
    }
    void TearDown() override
    {
        setHttpClientDefaults(HttpClientSettings{});
        resetHttpClientSettings();
        // An empty override means none, so the usual choice of address applies again.
        setUpdateServiceUrlOverride("");
        setUpdateAllowLoopbackHttp(false);
    }
};

// Checks the request as the server received it: method, path, headers and the exact body bytes.
TEST_F(UpdateClient, QuerySendsTheFormWithItsZeroByte)
{
    TestHttpServer server([](const TestHttpRequest&) { return TestHttpResponse{"{}"}; });
    // The address ends in a slash, and the path must still arrive as /api/updates without a
    // doubled one.
    setUpdateServiceUrlOverride(server.url());
    QueryUpdate("Kestrune_1_KTM01_KESTRUNE_1", 0x0105, true);
    // Stops the test if no request came, since lastRequest() would then return an empty one.
    ASSERT_EQ(server.requestCount(), 1);
    TestHttpRequest req = server.lastRequest();
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.path, "/api/updates");
    // The text has 47 characters; the length of 48 takes in the literal's closing zero, which the
    // client sends as part of the body. The version 0x0105 goes out in hex without its leading
    // zero.
    EXPECT_EQ(req.body, std::string("app_key=Kestrune_1_KTM01_KESTRUNE_1&version=105", 48));
    EXPECT_EQ(req.body.back(), '\0');
    EXPECT_EQ(req.header("Content-Length"), "48");
    EXPECT_EQ(req.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(req.header("Accept"), "application/prs.Morvel.v1+json");
    EXPECT_EQ(req.header("User-Agent"), "WinHTTP Client/1.0");
}

// Test names from the case descriptions ("not JSON" -> not_JSON).
std::string serverCaseName(const char* what)
{
    std::string name(what);
    // The cast matters because isalnum is undefined for negative char values.
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// One server reply and the result expected from it. installed is the version passed to the query,
// and hex tells whether versions are read and shown in base 16, as for firmware, or in base 10, as
// for the application.
struct ServerCase {
    const char* what;
    std::string reply;
    int delayMs;
    int installed;
    bool hex;
    int status;
    std::string name;
    std::string displayVersion;
    std::string installedText;
};

// Takes the time-outs and loopback permission from UpdateClient and adds the table of cases.
class UpdateServerReplies : public UpdateClient, public ::testing::WithParamInterface<ServerCase> {};

TEST_P(UpdateServerReplies, GiveTheExpectedResult)
{
    const ServerCase& c = GetParam();
    // The handler runs on the server's thread and holds c by reference; that works because the
    // parameter outlives the server, which is destroyed when the test body ends.
    TestHttpServer server([&c](const TestHttpRequest&) { return TestHttpResponse{c.reply, c.delayMs}; });
    setUpdateServiceUrlOverride(server.url());
    UpdateResult r = QueryUpdate("KEY", c.installed, c.hex);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.name, c.name) << c.what;
    EXPECT_EQ(r.displayVersion, c.displayVersion) << c.what;
    EXPECT_EQ(r.installedVersionText, c.installedText) << c.what;
}

// The version is text and is read in the base the caller names: 0106 in hex is above 0x0105. The
// field tests further down use this reply too.
const std::string kNewer =
    R"({"version":"0106","name":"Mouse","path":"https://example.invalid/m.exe","version_name":"1.06","device_id":5})";
// Has no path or device_id, so it also shows that a reply may leave members out.
const std::string kSame = R"({"version":"0105","name":"Mouse","version_name":"1.05"})";

// Firmware rows show the version member with a V in front, while the application shows
// version_name as it is. A reply that is not JSON leaves the name empty because the server did
// answer; an empty or late reply counts as no link to the server. Apart from the two newer
// versions, the status is 7.
INSTANTIATE_TEST_SUITE_P(
    Update, UpdateServerReplies,
    ::testing::Values(ServerCase{"newer firmware", kNewer, 0, 0x0105, true, 1, "Mouse", "V0106", "V0105"},
                      ServerCase{"same firmware", kSame, 0, 0x0105, true, 7, "Mouse", "V0105", "V0105"},
                      ServerCase{"newer application", R"({"version":"101","name":"AP","version_name":"1.0.1"})", 0, 100,
                                 false, 1, "AP", "1.0.1", "V100"},
                      ServerCase{"not JSON", "<html>busy</html>", 0, 0x0105, true, 7, "", "", ""},
                      ServerCase{"empty reply", "", 0, 0x0105, true, 7, kNoLinkServer, "", ""},
                      ServerCase{"too slow", kNewer, 3000, 0x0105, true, 7, kNoLinkServer, "", ""}),
    [](const ::testing::TestParamInfo<ServerCase>& info) { return serverCaseName(info.param.what); });

// The server sends 250000 bytes, more than the cap. The call returns the number of bytes kept, not
// the number sent.
TEST_F(UpdateClient, ReplyLongerThanTheCapIsCut)
{
    TestHttpServer server([](const TestHttpRequest&) { return TestHttpResponse{std::string(250000, 'x')}; });
    std::string reply;
    EXPECT_EQ(SendHttpRequest("POST", server.url() + "api/updates", nullptr, 0, reply),
              static_cast<int>(kUpdateReplyCapacity));
    EXPECT_EQ(reply.size(), kUpdateReplyCapacity);
    // The same oversized reply through QueryUpdate is no JSON, so the name stays empty and no
    // update is offered.
    setUpdateServiceUrlOverride(server.url());
    UpdateResult r = QueryUpdate("KEY", 1, true);
    EXPECT_EQ(r.name, "");
    EXPECT_EQ(r.status, 7);
}

// With no server behind the address, the result carries the no-link name and leaves its other
// texts empty, including the installed version.
TEST_F(UpdateClient, NothingListeningIsNoLinkServer)
{
    int port;
    {
        // This server exists only to obtain a free port. It is gone at the closing brace, so a
        // connection to that port is refused.
        TestHttpServer gone([](const TestHttpRequest&) { return TestHttpResponse{}; });
        port = gone.port();
    }
    // No trailing slash here, unlike url(), so the client has to cope with both forms.
    setUpdateServiceUrlOverride("http://127.0.0.1:" + std::to_string(port));
    UpdateResult r = QueryUpdate("KEY", 0x0105, true);
    EXPECT_EQ(r.name, kNoLinkServer);
    EXPECT_EQ(r.downloadPath, "");
    EXPECT_EQ(r.versionName, "");
    EXPECT_EQ(r.displayVersion, "");
    EXPECT_EQ(r.installedVersionText, "");
    EXPECT_EQ(LastHttpError(), CURLE_COULDNT_CONNECT);
}

// A bad method or an empty address is refused with -1 and an empty reply. A request that fails
// later returns 0 and puts the no-link text in the reply. Methods are case-sensitive, so "post" is
// refused.
TEST_F(UpdateClient, SendRejectsBadArguments)
{
    struct Case {
        const char* method;
        const char* url;
        int result;
        long error;
        const char* reply;
    };
    for (Case c :
         {Case{"PUT", "http://127.0.0.1:1/", -1, kHttpErrorBadMethod, ""},
          Case{"post", "http://127.0.0.1:1/", -1, kHttpErrorBadMethod, ""}, Case{"GET", "", -1, kHttpErrorNoUrl, ""},
          Case{"GET", "file:///etc/passwd", 0, CURLE_UNSUPPORTED_PROTOCOL, kNoLinkServer},
          Case{"POST", "not a url", 0, -2, kNoLinkServer}}) {
        resetHttpClientSettings();
        // Old text in the buffer shows that a failed call overwrites the reply too.
        std::string reply = "stale";
        EXPECT_EQ(SendHttpRequest(c.method, c.url, nullptr, 0, reply), c.result) << c.method << " " << c.url;
        // -2 marks a case whose error code is not checked.
        if (c.error != -2) {
            EXPECT_EQ(LastHttpError(), c.error) << c.url;
        }
        EXPECT_EQ(reply, c.reply) << c.url;
    }
}

// Calls the parser directly, without a server: first the plain members, then the comparison that
// decides between status 1 and 7.
TEST(UpdateReply, FieldsAndVersionComparison)
{
    UpdateResult r = parseUpdateReply(kNewer, 0x0105, true);
    EXPECT_EQ(r.downloadPath, "https://example.invalid/m.exe");
    EXPECT_EQ(r.versionName, "1.06");
    EXPECT_EQ(r.deviceId, 5);

    struct Case {
        const char* version;
        bool hex;
        int installed;
        int status;
    };
    // The base decides the outcome: 10a in hex is 266, above 0x109, which is 265. A 0x prefix is
    // accepted, and in base 10 reading stops at the first letter, so 101abc counts as 101. Empty
    // text and a number too large for 32 bits are not newer.
    for (Case c : {Case{"0106", true, 0x0105, 1}, Case{"0105", true, 0x0105, 7}, Case{"0x0106", true, 0x105, 1},
                   Case{"10a", true, 0x109, 1}, Case{"99", false, 100, 7}, Case{"101abc", false, 100, 1},
                   Case{"", true, 0, 7}, Case{"FFFFFFFF", true, 5, 7},  // reads as -1 when compared signed
                   Case{"123456789012", false, 5, 7}}) {
        std::string reply = std::string(R"({"version":")") + c.version + "\"}";
        EXPECT_EQ(parseUpdateReply(reply, c.installed, c.hex).status, c.status) << c.version;
    }
}

// Members of the wrong type, and replies that are not objects, must give empty or zero fields and
// status 7 instead of an exception. The last check passes a length of 15 because a plain literal
// would end at its inner zero byte; the brace behind that zero would otherwise spoil the JSON.
TEST(UpdateReply, OddShapesLeaveFieldsEmpty)
{
    // 1e300 is a valid JSON number but fits no integer, so the device ID stays 0.
    for (const char* reply : {"[1,2]", "\"text\"", "null", R"({"name":{"a":1},"path":[1],"device_id":"x"})",
                              R"({"device_id":1e300,"version":true})", "{\"name\":\"A\"\0garbage"}) {
        UpdateResult r = parseUpdateReply(reply, 1, true);
        EXPECT_EQ(r.deviceId, 0) << reply;
        EXPECT_EQ(r.downloadPath, "") << reply;
        EXPECT_EQ(r.status, 7) << reply;
    }
    // Text after a zero byte is not part of the reply.
    EXPECT_EQ(parseUpdateReply(std::string("{\"name\":\"A\"}\0{", 15), 1, true).name, "A");
}

// The query sends a hex version without padding, while the row text pads it to four digits: 0x0105
// gives 105 and V0105. Longer numbers are not cut.
TEST(UpdateQuery, BodyAndVersionTexts)
{
    EXPECT_EQ(updateQueryBody("K", 0x0105, true), "app_key=K&version=105");
    EXPECT_EQ(updateQueryBody("K", 2302, false), "app_key=K&version=2302");
    EXPECT_EQ(installedVersionText(0x0105, true), "V0105");
    EXPECT_EQ(installedVersionText(0x12345, true), "V12345");
    EXPECT_EQ(installedVersionText(2302, false), "V2302");
    // The dots drop out and the digits form one decimal number. Text without a number gives 0, for
    // which buildUpdateItems adds no application row.
    EXPECT_EQ(versionNumberFromText("2.3.0.2"), 2302);
    EXPECT_EQ(versionNumberFromText("1.0.0"), 100);
    EXPECT_EQ(versionNumberFromText("beta"), 0);
    EXPECT_EQ(InstalledAppVersion(), versionNumberFromText(KESTRUNE_VERSION));
}

TEST(UpdateSettings, ServerAddressPrecedence)
{
    // Only the key in the [Update] section counts; the same key in another section or before the
    // first section is ignored. Spaces around the key and value are dropped.
    EXPECT_EQ(updateServerFromIni("[General]\nServerUrl=http://wrong/\n[Update]\n ServerUrl = http://a:1/x \n"),
              "http://a:1/x");
    EXPECT_EQ(updateServerFromIni("ServerUrl=http://nosection/\n"), "");
    EXPECT_EQ(updateServerFromIni(""), "");

    const char* old = std::getenv("KESTRUNE_UPDATE_URL");
    // Saved as a string before setenv, which may invalidate the old pointer.
    std::string saved = old ? old : "";
    setenv("KESTRUNE_UPDATE_URL", "http://env.example:8080", 1);
    // The address gains its missing slash at the end.
    EXPECT_EQ(updateServiceBaseUrl(), "http://env.example:8080/");
    // The override wins while the environment variable is still set.
    setUpdateServiceUrlOverride("http://override/");
    EXPECT_EQ(updateServiceBaseUrl(), "http://override/");
    setUpdateServiceUrlOverride("");
    // The pointer, not the saved text, tells an unset variable from an empty one, so each is
    // restored as it was.
    if (old)
        setenv("KESTRUNE_UPDATE_URL", saved.c_str(), 1);
    else
        unsetenv("KESTRUNE_UPDATE_URL");
}

}  // namespace
