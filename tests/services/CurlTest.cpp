// Transfers from scripts against real servers on loopback (HTTP, HTTPS with a certificate made
// for the run, FTP), through the script bindings, the worker and the frame's dispatch.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
}

#include "script/LuaHost.h"
#include "script/ScriptTestSupport.h"
#include "services/Curl.h"
#include "support/TempFiles.h"

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The tests run inside the build folder, below the source tree.
std::string ServerScript()
{
    for (auto folder = std::filesystem::current_path(); folder != folder.parent_path(); folder = folder.parent_path()) {
        const auto candidate = folder / "tests/support/loopback_servers.py";
        if (std::filesystem::exists(candidate))
            return candidate.string();
    }
    return "tests/support/loopback_servers.py";
}

// The three servers of tests/support/loopback_servers.py, stopped when the object goes.
class LoopbackServers {
public:
    explicit LoopbackServers(const std::string& folder) : folder_(folder)
    {
        int in[2];
        if (pipe(in) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            close(in[1]);
            const std::string script = ServerScript();
            execl("/usr/bin/python3", "python3", script.c_str(), folder.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        stdin_ = in[1];
        for (int i = 0; i < 200 && http == 0; ++i) {
            std::istringstream line(ReadAll(folder + "/ports"));
            std::string word;
            line >> word >> http >> word >> https >> word >> ftp;
            if (http == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~LoopbackServers()
    {
        if (stdin_ >= 0)
            close(stdin_);  // the servers leave when their input closes
        if (pid_ > 0) {
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    int http = 0, https = 0, ftp = 0;

private:
    std::string folder_;
    pid_t pid_ = -1;
    int stdin_ = -1;
};

// Each case: the Lua that fills request `r`, then what its response must say.
struct TransferCase {
    const char* name;
    const char* fill;
    int success;
    int code;
    const char* body;   // exact body (nullptr: not checked)
    const char* error;  // a text the error must hold ("" : must be empty)
};

TEST(Transfers, ScriptRequestsAgainstLoopbackServers)
{
    TempFolder dir;
    ASSERT_TRUE(dir.ok());
    LoopbackServers servers(dir.path());
    ASSERT_NE(servers.http, 0) << "loopback servers did not start";
    {
        std::ofstream(dir / "upload.txt") << "uploaded bytes";
        std::ofstream(dir / "ftp/remote.txt") << "remote bytes";
    }

    const TransferCase cases[] = {
        {"get", "r.nRequestType = eRequestGet; r.url = HTTP .. '/ok'", 1, 200, nullptr, ""},
        {"redirect", "r.nRequestType = eRequestGet; r.url = HTTP .. '/redirect'", 1, 200, nullptr, ""},
        {"missing page", "r.nRequestType = eRequestGet; r.url = HTTP .. '/gone'", 0, 404, "no such page", "404"},
        {"post", "r.nRequestType = eRequestPost; r.url = HTTP .. '/echo'; r.data = 'a\\0b\\0c'", 1, 200, nullptr, ""},
        {"header", "r.nRequestType = eRequestGet; r.url = HTTP .. '/header'; r:addHeader('X-Kvq-Test: yes')", 1, 200, "yes", ""},
        {"unknown kind", "r.nRequestType = 9; r.url = HTTP .. '/ok'", 1, -1, "", ""},
        {"default function", "r.nRequestType = eRequestUnknow; r.func = ''", 1, -1, "", ""},
        {"refused", "r.nRequestType = eRequestGet; r.url = 'http://127.0.0.1:1/'", 0, -1, "", "onnect"},
        {"timeout", "r.nRequestType = eRequestGet; r.url = HTTP .. '/slow'", 0, -1, nullptr, "timed out"},
        {"https without ca", "r.nRequestType = eRequestGet; r.url = HTTPS .. '/ok'", 0, -1, "", "certificate"},
        {"https with ca", "r.nRequestType = eRequestGet; r.url = HTTPS .. '/ok'; r.ca = DIR .. '/cert.pem'", 1, 200, nullptr, ""},
        {"ftp upload", "r.nRequestType = eRequestUploadFile; r.url = FTP .. '/part.txt'; r.strFtpUploadLocalFile = DIR .. '/upload.txt'; "
                       "r.strFtpUploadAsFile = 'part.txt'; r.strFtpRenameToFile = 'done.txt'", 1, -1, "", ""},
        {"ftp upload missing file", "r.nRequestType = eRequestUploadFile; r.url = FTP .. '/x.txt'; r.strFtpUploadLocalFile = DIR .. '/none.txt'",
         0, -1, "", "Couldnt open"},
        {"ftp download", "r.nRequestType = eRequestDownloadFile; r.url = FTP .. '/remote.txt'; r.strFtpDownloadAsFile = DIR .. '/got.txt'; "
                         "r.strFtpDownloadRenameFile = DIR .. '/copy.txt'", 1, -1, "", ""},
        {"ftp download same name", "r.nRequestType = eRequestDownloadFile; r.url = FTP .. '/remote.txt'; r.strFtpDownloadAsFile = DIR .. '/same.txt'; "
                                   "r.strFtpDownloadRenameFile = DIR .. '/same.txt'", 1, -1, "", ""},
        {"ftp download missing", "r.nRequestType = eRequestDownloadFile; r.url = FTP .. '/none.txt'; r.strFtpDownloadAsFile = DIR .. '/n.txt'", 0, -1, "", "does not exist"},
    };
    const int count = static_cast<int>(std::size(cases));

    CKVQLuaHost& host = InitScriptHost();
    lua_State* L = host.GetState();
    std::ostringstream script;
    script << "HTTP = 'http://127.0.0.1:" << servers.http << "'\n"
           << "HTTPS = 'https://127.0.0.1:" << servers.https << "'\n"
           << "FTP = 'ftp://kvq:kvq@127.0.0.1:" << servers.ftp << "'\n"
           << "DIR = '" << dir.path() << "'\n"
           << "order = {}\n"
           << "function Record(res)\n"
           << "  local req = res:getRequest()\n"
           << "  order[#order + 1] = {tag = req.tag, ok = res.IsSuccess, code = res.nResponseCode,\n"
           << "                       body = res:getResponseData(), err = res:getError(), data = req.data}\n"
           << "end\n"
           << "xxxURLResponeFunc = Record\n"
           << "local client = CKVQCurl.Instance()\n"
           << "assert(rawequal(client, CKVQCurl:Instance()))\n"
           << "client:setTimeout(2); client:setConnectTimeout(2)\n"
           << "assert(client:getTimeout() == 2 and client:getConnectTimeout() == 2)\n";
    for (int i = 0; i < count; ++i) {
        script << "do local r = _urlRequest.new(); r.tag = '" << i << "'; r.func = 'Record'; " << cases[i].fill
               << "; client:send(r) end\n";
    }
    ASSERT_TRUE(host.DoBuffer(script.str().c_str(), script.str().size())) << host.GetLastErrorText();

    CKVQCurl& client = CKVQCurl::Instance();
    for (int i = 0; i < 400 && client.PendingResponses() < static_cast<size_t>(count); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_EQ(client.PendingResponses(), static_cast<size_t>(count)) << "the worker stalled between requests";
    for (int frame = 1; frame <= count; ++frame) {
        ASSERT_TRUE(client.Dispatch(33));
        lua_getglobal(L, "order");
        ASSERT_EQ(static_cast<int>(lua_objlen(L, -1)), frame) << "one response per frame";
        lua_pop(L, 1);
    }
    EXPECT_FALSE(client.Dispatch(33));

    for (int i = 0; i < count; ++i) {
        const TransferCase& c = cases[i];
        SCOPED_TRACE(c.name);
        lua_getglobal(L, "order");
        lua_rawgeti(L, -1, i + 1);
        auto field = [&](const char* name) {
            lua_getfield(L, -1, name);
            size_t length = 0;
            const char* text = lua_tolstring(L, -1, &length);
            std::string value = text ? std::string(text, length) : std::string("nil");
            lua_pop(L, 1);
            return value;
        };
        EXPECT_EQ(field("tag"), std::to_string(i)) << "answered in the order sent";
        EXPECT_EQ(field("ok"), std::to_string(c.success));
        EXPECT_EQ(field("code"), std::to_string(c.code));
        if (c.body != nullptr) {
            EXPECT_EQ(field("body"), c.body);
        }
        if (c.error[0] == 0) {
            EXPECT_EQ(field("err"), "");
        } else {
            EXPECT_NE(field("err").find(c.error), std::string::npos) << field("err");
        }
        if (std::string(c.name) == "get" || std::string(c.name) == "redirect") {
            EXPECT_EQ(field("body"), std::string("hello\0world", 11)) << "the whole body, zero byte included";
        }
        if (std::string(c.name) == "post") {
            EXPECT_EQ(field("body"), std::string("a\0b\0c", 5)) << "the whole POST body, zero bytes included";
        }
        lua_pop(L, 2);
    }
    EXPECT_EQ(ReadAll(dir / "ftp/done.txt"), "uploaded bytes") << "uploaded and renamed";
    EXPECT_EQ(ReadAll(dir / "copy.txt"), "remote bytes");
    EXPECT_EQ(ReadAll(dir / "got.txt"), "remote bytes") << "the download stays beside its copy";
    EXPECT_EQ(ReadAll(dir / "same.txt"), "remote bytes");
    client.Shutdown();
    ShutdownScriptHost();
}

// Stopping the worker cancels the transfer under way and drops what is queued, without waiting
// for the transfers' own limits.
TEST(Transfers, ShutdownCancelsAndDropsQueuedRequests)
{
    TempFolder dir;
    LoopbackServers servers(dir.path());
    ASSERT_NE(servers.http, 0);
    CKVQCurl& client = CKVQCurl::Instance();
    client.setTimeout(60);
    int answered = 0;
    for (int i = 0; i < 3; ++i) {
        auto* request = new _urlRequest();
        request->nRequestType = eRequestGet;
        request->url = "http://127.0.0.1:" + std::to_string(servers.http) + "/slow";
        request->onComplete = [&](_urlResponse&) { ++answered; };
        client.send(request);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = std::chrono::steady_clock::now();
    client.Shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_FALSE(client.Dispatch(33));
    EXPECT_EQ(answered, 0);
    client.setTimeout(CKVQCurl::kDefaultTimeout);
}

}  // namespace

namespace {

// Requests that need no server: misuse from scripts stays a script matter, and each response
// handed to a named function gives back the registry reference it took.
TEST(Transfers, ScriptMisuseAndReleasedReferences)
{
    CKVQLuaHost& host = InitScriptHost();
    lua_State* L = host.GetState();
    const char* script =
        "answers = 0\n"
        "function Count(res) answers = answers + 1; kept = res end\n"
        "local client = CKVQCurl:Instance()\n"
        "client:send(nil); client:send(5); client.send(); CKVQCurl.send(client, {})\n"
        "local r = _urlRequest.new()\n"
        "assert(r.nRequestType == eRequestUnknow and r.data == '' and r.url == '')\n"
        "r.data = 7; assert(r.data == '', 'a number is no body')\n"
        "r.func = 'Count'; client:send(r)\n"
        "sentUse = pcall(function() return r.tag end)\n"
        "local d = _urlRequest.new(); d:delete()\n"
        "deletedTwice = pcall(function() d:delete() end) or pcall(function() client:send(d) end) and false\n"
        "for i = 1, 4 do local q = _urlRequest.new(); q.func = 'Count'; client:send(q) end\n";
    ASSERT_TRUE(host.DoBuffer(script, std::strlen(script))) << host.GetLastErrorText();
    EXPECT_FALSE(LuaGlobalIsTrue(L, "sentUse")) << "a sent request is no longer the script's";
    EXPECT_FALSE(LuaGlobalIsTrue(L, "deletedTwice")) << "an unsent request is deleted once";

    CKVQCurl& client = CKVQCurl::Instance();
    for (int i = 0; i < 200 && client.PendingResponses() < 5; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(client.PendingResponses(), 5u);
    const int before = luaL_ref(L, LUA_REGISTRYINDEX);
    luaL_unref(L, LUA_REGISTRYINDEX, before);
    while (client.Dispatch(33)) {
    }
    EXPECT_EQ(LuaGlobal(L, "answers"), "5");
    lua_pushnil(L);
    const int after = luaL_ref(L, LUA_REGISTRYINDEX);
    EXPECT_EQ(after, before) << "the name references were released";
    luaL_unref(L, LUA_REGISTRYINDEX, after);

    const char* late = "lateUse = pcall(function() return kept.nResponseCode end)";
    ASSERT_TRUE(host.DoBuffer(late, std::strlen(late)));
    EXPECT_FALSE(LuaGlobalIsTrue(L, "lateUse")) << "a dispatched response is gone";
    client.Shutdown();
    ShutdownScriptHost();
}

}  // namespace
