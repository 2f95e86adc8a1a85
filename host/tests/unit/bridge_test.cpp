/*
 * Sends JSON messages through the bridge's command table and checks both the answer and the effect
 * behind it. The fixture registers the commands against recording fakes for icons, widget, desktop
 * and shortcuts, and against real store files and a real sync service in a temporary folder. A
 * test passes its text to call(), which parses it, dispatches it as if from a named window and
 * returns the answer; emitted events end up in the relayed list instead. The last test needs no
 * fixture and compares shortcut spellings directly.
 */
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "bridge/app_operations.hpp"
#include "bridge/shortcut_operations.hpp"
#include "bridge/store_operations.hpp"
#include "bridge/sync_operations.hpp"
#include "bridge/timer_operations.hpp"
#include "bridge/widget_operations.hpp"
#include "bridge/window_operations.hpp"
#include "store/atomic_file.hpp"
#include "temp_dir.hpp"

namespace orvella::host {
namespace {

namespace json = boost::json;

struct FakeIcons : IconPort {
  std::vector<bool> shown;
  void showTimerRunning(bool r) override { shown.push_back(r); }
};
struct FakeWidget : WidgetPort {
  bool over = false;
  std::vector<bool> interactive;
  bool cursorOverWidget() override { return over; }
  void setWidgetInteractive(bool i) override { interactive.push_back(i); }
};
struct FakeDesktop : DesktopPort {
  std::vector<std::string> opened;
  bool openUrl(const std::string& u) override { opened.push_back(u); return true; }
  bool revealFile(const std::string&) override { return true; }
  OsInfo osInfo() override { return {"linux", "unix", "linux", "6.1", "en-GB", "x86_64"}; }
  std::string runtimeVersion() override { return "2.50"; }
  // Only "home" has a path; other names give an empty string.
  std::string directory(const std::string& n) override { return n == "home" ? "/home/u" : ""; }
};
struct FakeShortcuts : ShortcutPort {
  std::vector<std::string> registered;
  std::string registerShortcut(const std::string& text, const Combination& c, const std::string&) override {
    // Stands for a combination that is already taken: a non-empty text is the reason for refusal,
    // an empty one means success. The key arrives here in lower case although the test writes
    // "Ctrl+F13".
    if (c.key == "f13") return "the key is taken";
    registered.push_back(text);
    return {};
  }
  bool unregisterShortcut(const std::string&) override { return true; }
  void unregisterAll() override { registered.clear(); }
  bool isRegistered(const std::string& t) override {
    // Compares meaning instead of text, so a shortcut registered as "Shift+Alt+X" is also found as
    // "alt+shift+KeyX".
    for (auto& r : registered)
      if (sameCombination(r, t)) return true;
    return false;
  }
};

class BridgeTest : public ::testing::Test {
 protected:
  // Has to stay the first member: the seal key, the stores and the sync service are built from its
  // path in this order, and they are destroyed before it in reverse.
  test::TempDir dir;
  std::shared_ptr<TokenSealer> sealer = std::make_shared<TokenSealer>(loadOrCreateSealKey(dir.path(), false));
  StoreFiles stores{dir.path(), sealer};
  SyncTimings timings{std::chrono::milliseconds(100), std::chrono::milliseconds(100), [](auto) {}};
  // No transport: a configured loop ends at once, so the tests see only the configuration handling.
  SyncService sync{stores.open("sync.json"), [](auto) { return nullptr; }, nullptr, timings};
  FakeIcons icons;
  FakeWidget widget;
  FakeDesktop desktop;
  FakeShortcuts shortcuts;
  CommandTable table;
  std::vector<std::string> relayed;

  void SetUp() override {
    addTimerCommands(table, icons);
    addSyncCommands(table, sync);
    addWidgetCommands(table, widget);
    addStoreCommands(table, stores);
    addAppCommands(table, desktop);
    addShortcutCommands(table, shortcuts);
  }
  // The text must be valid JSON, since json::parse throws otherwise; the refusals tested here
  // concern well-formed messages of the wrong shape. The window name is the sender that the relay
  // reports.
  BridgeAnswer call(const std::string& text, const std::string& window = "main") {
    EventRelay relay = [this](const std::string& e, const json::value& p, const std::string& target,
                              const std::string& sender) {
      // Puts a whole event into one string, for example "timer:toggle null to:main from:widget",
      // so that a single comparison covers name, payload, target and sender.
      relayed.push_back(e + " " + json::serialize(p) + " to:" + target + " from:" + sender);
    };
    return handleBridgeMessage(table, relay, {window}, json::parse(text));
  }
};

TEST_F(BridgeTest, SetTimerActiveChecksItsArgument) {
  EXPECT_EQ(call(R"({"kind":"invoke","command":"set_timer_active","args":{"active":true}})").value, json::value(nullptr));
  EXPECT_TRUE(call(R"({"kind":"invoke","command":"set_timer_active","args":{"active":false}})").ok);
  // The repeated false must reach the icons again, because the command passes on each valid call
  // without comparing it with the last one.
  EXPECT_TRUE(call(R"({"kind":"invoke","command":"set_timer_active","args":{"active":false}})").ok);
  // Covers a missing key, a string, a number and null: nothing is converted to a boolean. The
  // error has to name both the command and the argument.
  for (const char* bad : {R"({})", R"({"active":"true"})", R"({"active":1})", R"({"active":null})"}) {
    auto a = call(std::string(R"({"kind":"invoke","command":"set_timer_active","args":)") + bad + "}");
    EXPECT_FALSE(a.ok) << bad;
    EXPECT_NE(a.error.find("set_timer_active"), std::string::npos) << a.error;
    EXPECT_NE(a.error.find("active"), std::string::npos) << a.error;
  }
  EXPECT_EQ(icons.shown, (std::vector<bool>{true, false, false}));  // failed calls changed nothing
}

TEST_F(BridgeTest, SetSyncConfigAppliesSignsOutAndRejectsNonText) {
  ASSERT_TRUE(call(R"({"kind":"invoke","command":"set_sync_config","args":{"baseUrl":"http://127.0.0.1:8787/","token":"t1"}})").ok);
  ASSERT_TRUE(sync.config());
  // The trailing slash is dropped, so paths can be appended to the address without doubling it.
  EXPECT_EQ(sync.config()->baseUrl, "http://127.0.0.1:8787");
  auto saved = stores.open("sync.json")->get("config");
  ASSERT_TRUE(saved);

  // The wrong type is refused before anything is applied, so the earlier configuration has to
  // survive the failed call.
  auto bad = call(R"({"kind":"invoke","command":"set_sync_config","args":{"baseUrl":"http://x","token":5}})");
  EXPECT_FALSE(bad.ok);
  EXPECT_NE(bad.error.find("token"), std::string::npos);
  EXPECT_TRUE(sync.config());  // unchanged

  ASSERT_TRUE(call(R"({"kind":"invoke","command":"set_sync_config","args":{"baseUrl":"http://x","token":null}})").ok);
  EXPECT_FALSE(sync.config());
  EXPECT_FALSE(stores.open("sync.json")->has("config"));
  // A fresh StoreFile reads from disk, which shows that the removal was saved and not merely made
  // in the shared object checked above.
  EXPECT_FALSE(StoreFile(dir.path() / "sync.json", sealer).has("config"));
  // Configures the service again, so that the call without arguments has something to clear.
  ASSERT_TRUE(call(R"({"kind":"invoke","command":"set_sync_config","args":{"baseUrl":"http://x","token":"t"}})").ok);
  ASSERT_TRUE(call(R"({"kind":"invoke","command":"set_sync_config"})").ok);  // absent keys count as null
  EXPECT_FALSE(sync.config());
}

TEST_F(BridgeTest, WidgetCommands) {
  widget.over = true;
  EXPECT_EQ(call(R"({"kind":"invoke","command":"is_cursor_over_widget"})").value, json::value(true));
  widget.over = false;
  EXPECT_EQ(call(R"({"kind":"invoke","command":"is_cursor_over_widget"})").value, json::value(false));
  // Only a boolean false makes the widget click-through; anything else leaves it taking input.
  for (const char* args : {R"({"interactive":false})", R"({"interactive":true})", R"({"interactive":"whatever"})",
                           R"({"interactive":0})", R"({})"}) {
    auto a = call(std::string(R"({"kind":"invoke","command":"set_widget_interactive","args":)") + args + "}");
    EXPECT_TRUE(a.ok) << args;
    EXPECT_TRUE(a.value.is_null()) << args;
  }
  // One entry for each call, in order: the single false comes from the boolean false, while true,
  // a string, 0 and a missing key each give true.
  EXPECT_EQ(widget.interactive, (std::vector<bool>{false, true, true, true, true}));
}

TEST_F(BridgeTest, UnknownAndRefusedOperationsAreErrors) {
  // Names without a registered command, the empty one included, must give an error that contains
  // "not found" instead of being ignored.
  for (const char* name : {"no_such_command", "window_set_always_on_top", "window_set_ignore_cursor_events",
                           "window_unmaximize", "eval", ""}) {
    auto a = call(std::string(R"({"kind":"invoke","command":")") + name + R"("})");
    EXPECT_FALSE(a.ok) << name;
    EXPECT_NE(a.error.find("not found"), std::string::npos) << a.error;
  }
  // In turn: no kind, a message that is not an object, no command, arguments given as an array,
  // and an unknown kind. Each has to come back as a failed answer and not as an exception.
  for (const char* msg : {R"({"command":"set_timer_active"})", R"("text")", R"({"kind":"invoke"})",
                          R"({"kind":"invoke","command":"set_timer_active","args":[true]})", R"({"kind":"call"})"})
    EXPECT_FALSE(call(msg).ok) << msg;
}

TEST_F(BridgeTest, StoreCommandsRoundTripAndRefuseOtherFolders) {
  ASSERT_TRUE(call(R"({"kind":"invoke","command":"store_set","args":{"file":"auth.json","key":"token","value":"abc"}})").ok);
  EXPECT_EQ(call(R"({"kind":"invoke","command":"store_get","args":{"file":"auth.json","key":"token"}})").value, json::value("abc"));
  // Written at once, sealed.
  auto onDisk = json::parse(*readFile(dir.path() / "auth.json"));
  EXPECT_TRUE(TokenSealer::isSealed(std::string(onDisk.at("token").as_string())));
  // A key that was not stored reads as null.
  EXPECT_EQ(call(R"({"kind":"invoke","command":"store_get","args":{"file":"settings.json","key":"widgetEnabled"}})").value,
            json::value(nullptr));
  EXPECT_EQ(call(R"({"kind":"invoke","command":"store_delete","args":{"file":"auth.json","key":"token"}})").value, json::value(true));
  EXPECT_EQ(call(R"({"kind":"invoke","command":"store_length","args":{"file":"auth.json"}})").value, json::value(0));
  auto escape = call(R"({"kind":"invoke","command":"store_set","args":{"file":"../../x.json","key":"k","value":1}})");
  EXPECT_FALSE(escape.ok);
  // Leaving out the value is an error; it is not taken as a request to store null.
  EXPECT_FALSE(call(R"({"kind":"invoke","command":"store_set","args":{"file":"auth.json","key":"k"}})").ok);
}

TEST_F(BridgeTest, OpenUrlOnlyForWebAddresses) {
  EXPECT_TRUE(call(R"({"kind":"invoke","command":"open_url","args":{"url":"https://example.test/a?b=1"}})").ok);
  // Refused are other schemes, text in front of the scheme, a space inside the address and an
  // address without a host. The list of opened addresses below proves that none of them reached
  // the desktop.
  for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "-x http://a", "http://a b", "mailto:x@y", "http://"})
    EXPECT_FALSE(call(std::string(R"({"kind":"invoke","command":"open_url","args":{"url":")") + bad + R"("}})").ok) << bad;
  EXPECT_EQ(desktop.opened, (std::vector<std::string>{"https://example.test/a?b=1"}));
}

TEST_F(BridgeTest, ShortcutsReportRefusedCombinationsAndKeepTheOthers) {
  EXPECT_TRUE(call(R"({"kind":"invoke","command":"shortcut_register","args":{"shortcut":"Shift+Alt+X"}})").ok);
  auto taken = call(R"({"kind":"invoke","command":"shortcut_register","args":{"shortcut":"Ctrl+F13"}})");
  EXPECT_FALSE(taken.ok);
  // The message repeats the combination as the caller wrote it, so the user can tell which one was
  // refused.
  EXPECT_NE(taken.error.find("Ctrl+F13"), std::string::npos);
  // Modifiers without a key do not form a combination.
  EXPECT_FALSE(call(R"({"kind":"invoke","command":"shortcut_register","args":{"shortcut":"Shift+Alt"}})").ok);
  // The two refusals before this must leave the first registration in place, and it is found
  // despite another order, case and key name.
  EXPECT_EQ(call(R"({"kind":"invoke","command":"shortcut_is_registered","args":{"shortcut":"alt+shift+KeyX"}})").value,
            json::value(true));
}

TEST_F(BridgeTest, EmitIsRelayedWithItsTarget) {
  EXPECT_TRUE(call(R"({"kind":"emit","event":"timer:toggle","target":"main"})", "widget").ok);
  EXPECT_TRUE(call(R"({"kind":"emit","event":"timer:state","payload":{"isRunning":true}})").ok);
  EXPECT_FALSE(call(R"({"kind":"emit","event":""})").ok);
  EXPECT_FALSE(call(R"({"kind":"emit","event":"x","target":3})").ok);
  // A missing payload is relayed as null and a missing target as empty text. The two refused
  // messages, with an empty event name and a numeric target, leave no entry.
  EXPECT_EQ(relayed, (std::vector<std::string>{"timer:toggle null to:main from:widget",
                                               R"(timer:state {"isRunning":true} to: from:main)"}));
}

TEST(ShortcutCombination, EqualityAcrossSpellings) {
  // Order, case, spaces and aliases such as Cmd and super do not matter. Text without a key equals
  // nothing, not even itself, which is why "Shift+Alt" against "Shift+Alt" is false. With two keys
  // the later one counts, so "A+B" equals "B".
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"Shift+Alt+X", "alt+shift+x", true},     {"Shift+Alt+X", "Alt+Shift+KeyX", true},
      {"Ctrl+5", "control+Digit5", true},       {"Cmd+K", "super+k", true},
      {"Option+Y", "alt+y", true},              {"Shift+Alt+X", "Shift+X", false},
      {"Shift+Alt+X", "Shift+Alt+Y", false},    {"F5", "f5", true},
      {"Shift + Alt + X", "Shift+Alt+X", true}, {"Shift+Alt", "Shift+Alt", false},
      {"A+B", "B", true},                       {"", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(sameCombination(c.a, c.b), c.equal) << c.a << " vs " << c.b;
}

}  // namespace
}  // namespace orvella::host
