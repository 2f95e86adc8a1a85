#pragma once
// The bridge's command table and message handling, free of any window system. A message from a page is
// {"kind":"invoke","command":…,"args":{…}} or {"kind":"emit","event":…,"payload":…,"target"?:…}.
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

namespace orvella::host {

// An error answer: the page's promise is rejected with this text.
struct BridgeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct CallContext {
  std::string window;  // label of the calling window
};

using CommandHandler = std::function<boost::json::value(const CallContext&, const boost::json::object& args)>;

struct BridgeAnswer {
  bool ok = true;
  boost::json::value value;  // when ok
  std::string error;         // when not
};

// Answers a call; may be called from any thread, exactly once.
using ReplyFn = std::function<void(BridgeAnswer)>;
// A command that answers later (it waits on the network or the disk): it must call `reply` once.
using AsyncCommandHandler = std::function<void(const CallContext&, const boost::json::object& args, ReplyFn reply)>;

// Delivers window-to-window events; `target` empty: every window but the sender.
using EventRelay = std::function<void(const std::string& event, const boost::json::value& payload,
                                      const std::string& target, const std::string& sender)>;

// The allowed host operations: exactly the commands added here, nothing else.
class CommandTable {
 public:
  void add(const std::string& name, CommandHandler handler);
  void addAsync(const std::string& name, AsyncCommandHandler handler);
  bool has(const std::string& name) const { return handlers_.contains(name) || asyncHandlers_.contains(name); }
  // Runs a command that answers at once; a command that answers later is an error here.
  BridgeAnswer invoke(const CallContext& ctx, const std::string& command, const boost::json::object& args) const;
  // Runs any command; `reply` gets its answer, at once or later.
  void invokeAsync(const CallContext& ctx, const std::string& command, const boost::json::object& args,
                   ReplyFn reply) const;
  std::vector<std::string> names() const;

 private:
  std::map<std::string, CommandHandler> handlers_;
  std::map<std::string, AsyncCommandHandler> asyncHandlers_;
};

// `reply` gets the answer to `message`: at once, or later for a command that waits.
void handleBridgeMessage(const CommandTable& commands, const EventRelay& relay, const CallContext& ctx,
                         const boost::json::value& message, ReplyFn reply);
// The same for messages that answer at once.
BridgeAnswer handleBridgeMessage(const CommandTable& commands, const EventRelay& relay, const CallContext& ctx,
                                 const boost::json::value& message);

// Argument readers: each throws a BridgeError naming the command and the key.
bool requireBool(const std::string& command, const boost::json::object& args, const char* key);
// Text or null; an absent key counts as null.
std::optional<std::string> optionalText(const std::string& command, const boost::json::object& args, const char* key);
std::string requireText(const std::string& command, const boost::json::object& args, const char* key);
double requireNumber(const std::string& command, const boost::json::object& args, const char* key);

}  // namespace orvella::host
