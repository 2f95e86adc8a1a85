/*
 * Turns a message from a page into a command call or a relayed event and wraps the outcome in a
 * BridgeAnswer. handleBridgeMessage checks the shape of the message, then hands an invoke to the
 * CommandTable and an emit to the EventRelay. The overload with a ReplyFn also reaches commands
 * that answer later; the returning one serves the rest and words the errors for malformed
 * messages. Handlers report bad input by throwing, often through the argument readers, and the
 * table converts the exception into an error answer.
 */
#include "bridge/dispatcher.hpp"

#include <boost/json/serialize.hpp>

namespace orvella::host {

namespace json = boost::json;

// Adding a name again replaces its handler. With a name in both maps, invoke picks the immediate
// handler and invokeAsync the later one.
void CommandTable::add(const std::string& name, CommandHandler handler) { handlers_[name] = std::move(handler); }
void CommandTable::addAsync(const std::string& name, AsyncCommandHandler handler) {
  asyncHandlers_[name] = std::move(handler);
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  for (const auto& [n, _] : handlers_) out.push_back(n);
  for (const auto& [n, _] : asyncHandlers_) out.push_back(n);
  return out;
}

BridgeAnswer CommandTable::invoke(const CallContext& ctx, const std::string& command, const json::object& args) const {
  auto it = handlers_.find(command);
  if (it == handlers_.end()) {
    if (asyncHandlers_.contains(command)) return {false, nullptr, "command " + command + " answers later"};
    return {false, nullptr, "command " + command + " not found"};
  }
  try {
    return {true, it->second(ctx, args), {}};
  } catch (const BridgeError& e) {
    // BridgeError is itself a std::exception, so it must be caught first to pass its text on
    // without the `failed:` prefix.
    return {false, nullptr, e.what()};
  } catch (const std::exception& e) {
    return {false, nullptr, "command " + command + " failed: " + e.what()};
  }
}

void CommandTable::invokeAsync(const CallContext& ctx, const std::string& command, const json::object& args,
                               ReplyFn reply) const {
  auto it = asyncHandlers_.find(command);
  // Commands that answer at once run on the calling thread, and reply is called before this
  // returns.
  if (it == asyncHandlers_.end()) return reply(invoke(ctx, command, args));
  try {
    // Passes a copy of reply, since the catch blocks still need it. A handler must throw only
    // before it has replied or handed reply on, or the call is answered twice. It gets ctx and
    // args by reference and must copy what its later work needs.
    it->second(ctx, args, reply);
  } catch (const BridgeError& e) {
    reply({false, nullptr, e.what()});
  } catch (const std::exception& e) {
    reply({false, nullptr, "command " + command + " failed: " + e.what()});
  }
}

void handleBridgeMessage(const CommandTable& commands, const EventRelay& relay, const CallContext& ctx,
                         const json::value& message, ReplyFn reply) {
  const auto* msg = message.if_object();
  const json::value* kind = msg ? msg->if_contains("kind") : nullptr;
  const json::value* command = msg ? msg->if_contains("command") : nullptr;
  const json::value* args = msg ? msg->if_contains("args") : nullptr;
  // Only a well-formed invoke goes on from here; a malformed one falls through to the other
  // overload, which finds the exact error to report.
  if (kind && *kind == "invoke" && command && command->is_string() && (!args || args->is_object() || args->is_null())) {
    static const json::object kNoArgs;
    return commands.invokeAsync(ctx, std::string(command->as_string()),
                                args && args->is_object() ? args->as_object() : kNoArgs, std::move(reply));
  }
  reply(handleBridgeMessage(commands, relay, ctx, message));
}

BridgeAnswer handleBridgeMessage(const CommandTable& commands, const EventRelay& relay, const CallContext& ctx,
                                 const json::value& message) {
  const auto* msg = message.if_object();
  const json::value* kind = msg ? msg->if_contains("kind") : nullptr;
  // A message that is not an object also ends here with kind null, so msg can be dereferenced
  // below.
  if (!kind || !kind->is_string()) return {false, nullptr, "bridge message without a kind"};
  if (*kind == "invoke") {
    const auto* command = msg->if_contains("command");
    if (!command || !command->is_string()) return {false, nullptr, "invoke without a command name"};
    static const json::object kNoArgs;
    const auto* args = msg->if_contains("args");
    if (args && !args->is_object() && !args->is_null())
      return {false, nullptr, "invalid args for command " + std::string(command->as_string()) + ": expected an object"};
    return commands.invoke(ctx, std::string(command->as_string()),
                           args && args->is_object() ? args->as_object() : kNoArgs);
  }
  if (*kind == "emit") {
    const auto* event = msg->if_contains("event");
    if (!event || !event->is_string() || event->as_string().empty()) return {false, nullptr, "emit without an event name"};
    const auto* target = msg->if_contains("target");
    if (target && !target->is_string() && !target->is_null()) return {false, nullptr, "emit target must be a window label"};
    const auto* payload = msg->if_contains("payload");
    // An absent, null or empty target is relayed as empty text, meaning every window but the
    // sender. The sender is taken from ctx, not from the message. With no relay set the emit still
    // succeeds.
    if (relay)
      relay(std::string(event->as_string()), payload ? *payload : json::value(nullptr),
            target && target->is_string() ? std::string(target->as_string()) : std::string(), ctx.window);
    return {true, nullptr, {}};
  }
  return {false, nullptr, "unknown bridge message kind " + json::serialize(*kind)};
}

bool requireBool(const std::string& command, const json::object& args, const char* key) {
  const auto* v = args.if_contains(key);
  if (!v) throw BridgeError("invalid args `" + std::string(key) + "` for command `" + command + "`: missing");
  if (!v->is_bool())
    throw BridgeError("invalid args `" + std::string(key) + "` for command `" + command + "`: expected a boolean");
  return v->as_bool();
}

std::optional<std::string> optionalText(const std::string& command, const json::object& args, const char* key) {
  const auto* v = args.if_contains(key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_string())
    throw BridgeError("invalid args `" + std::string(key) + "` for command `" + command + "`: expected text or null");
  return std::string(v->as_string());
}

std::string requireText(const std::string& command, const json::object& args, const char* key) {
  const auto* v = args.if_contains(key);
  if (!v || !v->is_string())
    throw BridgeError("invalid args `" + std::string(key) + "` for command `" + command + "`: expected text");
  return std::string(v->as_string());
}

double requireNumber(const std::string& command, const json::object& args, const char* key) {
  const auto* v = args.if_contains(key);
  if (!v || !v->is_number())
    throw BridgeError("invalid args `" + std::string(key) + "` for command `" + command + "`: expected a number");
  // Accepts signed, unsigned and floating JSON numbers; whole numbers beyond 2^53 may be rounded
  // in a double.
  return v->to_number<double>();
}

}  // namespace orvella::host
