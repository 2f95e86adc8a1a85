/*
 * Connects page scripts to the host's command table. contentFor equips a window's content manager
 * with the shim script and a message handler; a posted message reaches onMessage, which checks the
 * page's address, parses the JSON and passes it to handleBridgeMessage. The answer returns through
 * a PendingReply on the main thread and settles the page's promise. The bindings made in
 * contentFor are raw signal data, so the bridge must live as long as messages can arrive.
 */
#include "app/web_bridge.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "app/app_scheme.hpp"

namespace orvella::host {

namespace json = boost::json;

namespace {

// The wire format is in docs/bridge.md.
const char* kShim = R"JS((() => {
  if (window.__ORVELLA_HOST__) return
  const handlers = new Map()
  const post = (msg) => window.webkit.messageHandlers.orvella.postMessage(msg)
  window.__ORVELLA_HOST__ = Object.freeze({
    invoke: (command, args = {}) => post({ kind: 'invoke', command, args: args ?? {} }),
    listen(event, handler) {
      if (!handlers.has(event)) handlers.set(event, new Set())
      handlers.get(event).add(handler)
      return () => handlers.get(event)?.delete(handler)
    },
    emit: (event, payload = null) => post({ kind: 'emit', event, payload: payload ?? null }),
    emitTo: (target, event, payload = null) => post({ kind: 'emit', event, target, payload: payload ?? null }),
    __dispatch(event, payload) {
      for (const h of [...(handlers.get(event) ?? [])]) { try { h(payload) } catch (e) { console.error(e) } }
    },
  })
})()
)JS";

// Carries one answer to the main thread. It owns a reference to the reply and to the script
// context, so both survive until deliver, which releases them and deletes the object.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  BridgeAnswer answer;

  static gboolean deliver(gpointer p) {
    auto* self = static_cast<PendingReply*>(p);
    if (self->answer.ok) {
      std::string out = json::serialize(self->answer.value);
      JSCValue* v = jsc_value_new_from_json(self->context, out.c_str());
      webkit_script_message_reply_return_value(self->reply, v);
      g_object_unref(v);
    } else {
      // Rejects the page's promise with the error text, where the other branch resolves it with
      // the value.
      webkit_script_message_reply_return_error_message(self->reply, self->answer.error.c_str());
    }
    webkit_script_message_reply_unref(self->reply);
    g_object_unref(self->context);
    delete self;
    return G_SOURCE_REMOVE;
  }
};

}  // namespace

WebBridge::WebBridge(const CommandTable& commands, HostWindows& windows) : commands_(commands), windows_(windows) {}

WebBridge::~WebBridge() = default;

WebKitUserContentManager* WebBridge::contentFor(const std::string& label) {
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  // Only the app's own pages get the shim.
  const gchar* allow[] = {"app://localhost/*", nullptr};
  // Injected at document start, so the host object exists before the page's own scripts run.
  WebKitUserScript* script = webkit_user_script_new(kShim, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  webkit_user_script_unref(script);
  // Allocated separately so that its address, given to the signal as user data, stays the same
  // when bindings_ grows.
  auto binding = std::make_unique<Binding>(Binding{this, label});
  g_signal_connect(ucm, "script-message-with-reply-received::orvella", G_CALLBACK(onMessage), binding.get());
  // The name must match the signal detail above and messageHandlers.orvella in the shim. The
  // signal is connected first, so no message arrives without a listener.
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "orvella", nullptr);
  bindings_.push_back(std::move(binding));
  return ucm;
}

gboolean WebBridge::onMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer p) {
  auto* b = static_cast<Binding*>(p);
  WebBridge* self = b->self;
  // A page from anywhere else than the app scheme never reaches the host.
  WebKitWebView* view = self->windows_.view(b->label);
  const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
  if (!uri || !std::string(uri).starts_with(std::string(kAppOrigin) + "/")) {
    webkit_script_message_reply_return_error_message(reply, "the host bridge is not available to this page");
    return TRUE;
  }
  gchar* text = jsc_value_to_json(message, 0);
  std::error_code ec;
  json::value msg = text ? json::parse(text, ec) : json::value();
  g_free(text);
  // The answer may come later and from another thread (a command that waits on the network): it is
  // handed back to the main thread, which alone may touch the page.
  auto* pending = new PendingReply{webkit_script_message_reply_ref(reply),
                                   JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))), {}};
  // Must be called exactly once: deliver deletes pending, so a second call would use freed memory,
  // and without a call the page's promise stays open. On the main thread deliver may run before
  // this returns.
  ReplyFn done = [pending](BridgeAnswer answer) {
    pending->answer = std::move(answer);
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, &PendingReply::deliver, pending, nullptr);
  };
  // Unreadable input is answered through the same path, so the reply is still completed and
  // pending freed.
  if (ec || !text) {
    done({false, nullptr, "bridge message is not JSON"});
  } else {
    HostWindows& windows = self->windows_;
    // An event without a target goes to the windows at large along with its sender's label; one
    // with a target goes to that window alone. The windows are captured by reference and must
    // outlive the relay.
    EventRelay relay = [&windows](const std::string& event, const json::value& payload, const std::string& target,
                                  const std::string& sender) {
      if (target.empty()) windows.dispatchAll(event, payload, sender);
      else windows.dispatch(target, event, payload);
    };
    handleBridgeMessage(self->commands_, relay, {b->label}, msg, done);
  }
  return TRUE;
}

}  // namespace orvella::host
