#include "common/analytics/usage_ping.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/gl/gl_context.h"
#include "common/internet/http_transport.h"
#include "common/internet/tests/FakeHttpTransport.h"
#include "common/internet/vellomar_dat_file.h"
#include "common/login/login_manager.h"
#include "common/prefs/preferences.h"
#include "common/serialization/version_info.h"
#include "common/utils/language_settings.h"
#include "common/utils/support_files.h"
#include "testsupport/NullDrawingHelper.h"
#include "testsupport/TestSupport.h"
#include "testsupport/LoopbackSoupServer.h"

namespace mirova::analytics {
namespace {

// A context that never talks to a driver: it only carries the driver's texts.
class DriverTextContext final : public gl::IGLContext {
 public:
  explicit DriverTextContext(const gl::GLDriverInfo& info) { MutableDriverInfo() = info; }
  bool Activate() override { return true; }
  bool IsCurrent() override { return true; }
  void SwapBuffers() override {}
  const gl::PixelFormatConfig* GetPixelFormatInfo() override { return nullptr; }
  bool Create(int) override { return true; }
  bool Destroy() override { return true; }
  int GetDrawingHelperType(int) override { return 1; }
};

class ContextHelper final : public testing::NullDrawingHelper {
 public:
  gl::IGLContext* GetGLContext() const override { return context; }
  gl::IGLContext* context = nullptr;
};

const char16_t* const kAllExtensions[] = {
    u"GL_ARB_framebuffer_object",      u"GL_EXT_framebuffer_object",   u"GL_EXT_framebuffer_blit",
    u"GL_EXT_framebuffer_multisample", u"GL_EXT_packed_depth_stencil", u"GL_EXT_bgra",
    u"GL_ARB_shadow",
};

// What python3 makes of the text as a query value.
std::string PythonQuotePlus(const std::string& text) {
  const auto out = testing::RunPython(
      "import sys, urllib.parse\n"
      "sys.stdout.write(urllib.parse.quote_plus(sys.stdin.buffer.read().decode('utf-8'), safe=\"-_.!~*'()\"))\n",
      text);
  EXPECT_TRUE(out.has_value());
  return out.value_or("");
}

// Fixed inputs for every parameter: preferences in memory, a German user
// running the program in French, a drawing helper whose context names its
// driver, a signed-in user when asked, and a scratch support folder.
class UsagePingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prefs::SetPaths({}, {}, {});
    prefs::Destroy();
    utils::LanguageSettings::DestroyInstance();
    utils::LanguageSettings::GetInstance().SetRequestedLanguage(u"fr");
    utils::SetSupportFolder(mirova_ustring(dir_.path().string()));
    internet::DestroyVellomarDatFile();
    SignIn(u"");
    info_.version = u"4.5 (Compatibility Profile) Mesa 22.3.6";
    info_.vendor = u"Mesa";
    info_.renderer = u"llvmpipe (LLVM 15.0.6, 256 bits)";
    info_.extensions.insert(std::begin(kAllExtensions), std::end(kAllExtensions));
    UseDriver(true, true);
  }
  void TearDown() override {
    CActivationPing::ReleaseInstance();
    gl::SetDrawingHelper(nullptr);
    login::SetLoginManager(nullptr);
    internet::DestroyVellomarDatFile();
    internet::SetHttpTransport(nullptr);
    utils::SetSupportFolder({});
    utils::LanguageSettings::DestroyInstance();
    prefs::Destroy();
  }

  static void SignIn(const mirova_ustring& uid) {
    auto session = std::make_shared<login::SessionModel>(nullptr);
    if (!uid.empty()) session->Set(u"uid", uid);
    login::SetLoginManager(login::CreateLoginManagerForSession(session));
  }
  // The helper and its context as they are now in info_.
  void UseDriver(bool helper, bool context) {
    context_ = std::make_unique<DriverTextContext>(info_);
    helper_.context = context ? context_.get() : nullptr;
    gl::SetDrawingHelper(helper ? &helper_ : nullptr);
  }
  void WriteDatFile(const std::string& text) {
    std::filesystem::create_directories(dir_ / "Support");
    ASSERT_TRUE(testing::WriteFile(dir_ / "Support" / "Vellomar.dat", text));
    internet::DestroyVellomarDatFile();
  }
  static std::string Version() {
    return "p" + std::to_string(CVersionInfo::kRunningMajor) + "." + std::to_string(CVersionInfo::kRunningMinor) +
           "." + std::to_string(CVersionInfo::kRunningBuild);
  }
  // Every pair up to "gldx" for the fixed inputs.
  std::string FixedPairs() const {
    return "cid=0a1b2c3d-0001-00ff-8899-aabbccddeeff&cv=" + Version() + "&ctyp=sv&zr_bits=64&os_bits=64&zrhl=de"
           "&hl=fr&os=win&osv=Unknown+OS+Version"
           "&glvr=4.5+(Compatibility+Profile)+Mesa+22.3.6&glvn=Mesa&glr=llvmpipe+(LLVM+15.0.6%2C+256+bits)"
           "&gldx=0001-0000007f";
  }
  static void SetClientId() { prefs::Get().SetString(u"Application", u"CID", u"0a1b2c3d-0001-00ff-8899-aabbccddeeff"); }

  testing::ScopedEnvironment language_{"LC_ALL", "de_DE.UTF-8"};
  testing::TempDir dir_;
  gl::GLDriverInfo info_;
  std::unique_ptr<DriverTextContext> context_;
  ContextHelper helper_;
};

TEST_F(UsagePingTest, BuildsTheWholeAddress) {
  SetClientId();
  CActivationPing* ping = CActivationPing::GetInstance();
  EXPECT_EQ(ping, CActivationPing::GetInstance());
  // No user: "tid" leaves only its separator.
  EXPECT_EQ(ping->BuildUrl(u"https://dash.test/p", false).ToUtf8(),
            "https://dash.test/p/?" + FixedPairs() + "&nrp=0&");
  EXPECT_EQ(ping->BuildUrl(u"https://dash.test/p", true).ToUtf8(),
            "https://dash.test/p/?importexport=1&" + FixedPairs() + "&nrp=0&");

  // Extra parameters follow in key order, encoded, an empty value as "key=".
  ping->SetParameter(u"", u"extra");
  ping->SetParameter(u"x y", u"k&");
  ping->SetParameter(u"gone", u"removed");
  ping->RemoveParameter(u"removed");
  EXPECT_EQ(ping->GetParameter(u"k&"), u"x y");
  EXPECT_EQ(ping->GetParameter(u"removed"), u"");
  EXPECT_EQ(ping->BuildUrl(u"b", false).ToUtf8(), "b/?" + FixedPairs() + "&nrp=0&&extra=&k%26=x+y");
  ping->ClearParameters();
  EXPECT_EQ(ping->BuildUrl(u"b", false).ToUtf8(), "b/?" + FixedPairs() + "&nrp=0&");

  // The map keeps what the last fill put there.
  const WStringMap& map = GetUsagePingParameterMap();
  EXPECT_EQ(map.FindOrEmpty(u"cv").ToUtf8(), Version());
  EXPECT_EQ(map.FindOrEmpty(u"tid"), u"");
  EXPECT_EQ(map.FindOrEmpty(u"no such key"), u"");
  EXPECT_EQ(map.size(), GetUsagePingQueryKeys().size());
}

TEST_F(UsagePingTest, EveryValueIsEncodedOnce) {
  SetClientId();
  const std::string uid = "a&b=c#d \xC3\xA9+%";
  SignIn(mirova_ustring(uid));
  const std::string url = CActivationPing::GetInstance()->BuildUrl(u"b", false).ToUtf8();
  const std::string encoded = PythonQuotePlus(uid);
  EXPECT_EQ(url, "b/?" + FixedPairs() + "&nrp=0&tid=" + encoded);
  EXPECT_EQ(encoded, "a%26b%3Dc%23d+%C3%A9%2B%25");
}

TEST_F(UsagePingTest, GraphicsDriverParameters) {
  const std::string renderer = [] {
    std::string text;
    while (text.size() < 150) text += "Renderer ";
    return text.substr(0, 150);
  }();
  struct Case {
    const char* name;
    bool helper;
    bool context;
    std::vector<const char16_t*> extensions;
    std::string glr;
    std::string gldx;
  };
  const Case cases[] = {
      {"all seven", true, true, {std::begin(kAllExtensions), std::end(kAllExtensions)}, "", "0001-0000007f"},
      {"none", true, true, {}, "", "0001-00000000"},
      // Exact names only: another case or a longer name does not count.
      {"bits 0 and 6", true, true, {u"GL_ARB_framebuffer_object", u"GL_ARB_shadow", u"gl_ext_bgra", u"GL_EXT_bgra2"},
       "", "0001-00000041"},
      {"no helper", false, true, {}, "unknown", "unknown"},
      {"no context", true, false, {}, "unknown", "unknown"},
  };
  const std::string encoded = PythonQuotePlus(renderer.substr(0, 100));
  EXPECT_EQ(encoded.find(' '), std::string::npos);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    info_.renderer = mirova_ustring(renderer);
    info_.extensions = {c.extensions.begin(), c.extensions.end()};
    UseDriver(c.helper, c.context);
    CActivationPing::FillParameters();
    const WStringMap& map = GetUsagePingParameterMap();
    const std::string glr = c.glr.empty() ? encoded : c.glr;
    EXPECT_EQ(map.FindOrEmpty(u"glr").ToUtf8(), glr);
    EXPECT_EQ(map.FindOrEmpty(u"gldx").ToUtf8(), c.gldx);
    EXPECT_EQ(GetGlExtensionBits().ToUtf8(), c.gldx);
    if (c.glr == "unknown") {
      EXPECT_EQ(map.FindOrEmpty(u"glvr"), u"unknown");
      EXPECT_EQ(map.FindOrEmpty(u"glvn"), u"unknown");
    }
  }
}

TEST_F(UsagePingTest, AMissingClientIdIsMadeStoredAndKept) {
  CActivationPing::FillParameters();
  const mirova_ustring cid = GetUsagePingParameterMap().FindOrEmpty(u"cid");
  EXPECT_EQ(prefs::Get().GetString(u"Application", u"CID", u""), cid);
  const auto checked = testing::RunPython(
      "import sys, uuid\n"
      "text = sys.stdin.read()\n"
      "sys.stdout.write('ok' if str(uuid.UUID(text)) == text else 'differs')\n",
      cid.ToUtf8());
  EXPECT_EQ(checked.value_or("python failed"), "ok");
  CActivationPing::FillParameters();
  EXPECT_EQ(GetUsagePingParameterMap().FindOrEmpty(u"cid"), cid);
  EXPECT_EQ(GetClientId(), cid);
}

TEST_F(UsagePingTest, NothingIsSentWithoutAConfiguredAddress) {
  auto transport = std::make_shared<internet::httptest::FakeHttpTransport>();
  internet::SetHttpTransport(transport);
  CActivationPing::GetInstance()->Send(false);  // no data file at all
  WriteDatFile("{DASHBOARD_SERVER}=https://dash.test\nOTHER={DASHBOARD_SERVER}/x\n");
  CActivationPing::GetInstance()->Send(true);  // no "DASHBOARD_PING"
  EXPECT_TRUE(transport->transfers.empty());

  // Released while its request is in flight: the late answer lands nowhere.
  WriteDatFile("DASHBOARD_PING=https://dash.test/ping\n");
  CActivationPing::GetInstance()->Send(false);
  ASSERT_EQ(transport->transfers.size(), 1u);
  CActivationPing::ReleaseInstance();
  transport->Answer(0, {});
}

// Records the first request's method, path and query; runs on the main context.
class PingServer {
 public:
  PingServer() : server_(soup_server_new(nullptr, nullptr)) {
    port_ = mirova::testing::ListenOnLoopback(server_);
    soup_server_add_handler(server_, nullptr, Handle, this, nullptr);
  }
  ~PingServer() {
    soup_server_disconnect(server_);
    g_object_unref(server_);
  }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  std::vector<std::string> seen;

 private:
  static void Handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
    GUri* uri = soup_server_message_get_uri(message);
    const char* query = g_uri_get_query(uri);
    static_cast<PingServer*>(data)->seen.push_back(std::string(soup_server_message_get_method(message)) + " " +
                                                    path + "?" + (query ? query : ""));
    soup_server_message_set_status(message, 204, nullptr);
  }

  SoupServer* server_;
  int port_ = 0;
};

bool RunMainContextUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done() && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
  return done();
}

TEST_F(UsagePingTest, SendsOneGetWithTheBuiltQuery) {
  SetClientId();
  SignIn(u"user 1");
  PingServer server;
  WriteDatFile("{DASHBOARD_SERVER}=" + server.Base() + "\nDASHBOARD_PING={DASHBOARD_SERVER}/dash\n");
  CActivationPing* ping = CActivationPing::GetInstance();
  ping->SetParameter(u"1", u"z");
  ping->Send(true);
  ASSERT_TRUE(RunMainContextUntil([&] { return !server.seen.empty(); }));
  EXPECT_EQ(server.seen.at(0), "GET /dash/?importexport=1&" + FixedPairs() + "&nrp=0&tid=user+1&z=1");
}

}  // namespace
}  // namespace mirova::analytics
