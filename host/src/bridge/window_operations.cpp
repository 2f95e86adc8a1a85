/*
 * Turns page commands into calls on the windows port and the port's answers into JSON. The
 * single-value reads and the argument-free actions come from two tables looped over at
 * registration, while commands that check numbers or return lists are added one by one. A command
 * about a window first settles its label in `targetLabel`, which throws before the port is asked
 * to do anything to that window. The handlers keep a reference to the port, so it must outlive the
 * command table.
 */
#include "bridge/window_operations.hpp"

#include <boost/json/array.hpp>

namespace orvella::host {

namespace json = boost::json;

namespace {

// Without a `label` argument the command applies to the window in the call context. The existence
// check turns an unknown label into an error for the page, so the port's window methods get a
// label that existed a moment before.
std::string targetLabel(WindowsPort& w, const std::string& command, const CallContext& ctx, const json::object& args) {
  std::string label = optionalText(command, args, "label").value_or(ctx.window);
  if (!w.exists(label)) throw BridgeError("window `" + label + "` not found");
  return label;
}

// No monitor becomes JSON null rather than an error, so pages must handle null from the primary,
// current and from-point queries.
json::value monitorJson(const std::optional<MonitorInfo>& m) {
  if (!m) return nullptr;
  return json::object{{"name", m->name},
                      {"position", json::object{{"x", m->x}, {"y", m->y}}},
                      {"size", json::object{{"width", m->width}, {"height", m->height}}},
                      {"scaleFactor", m->scaleFactor}};
}

json::value xy(int x, int y) { return json::object{{"x", x}, {"y", y}}; }
json::value wh(int w, int h) { return json::object{{"width", w}, {"height", h}}; }

}  // namespace

void addWindowCommands(CommandTable& table, WindowsPort& w) {
  using Reader = json::value (*)(const WindowInfo&);
  // The lambdas capture nothing, which lets them convert to the plain function pointer `Reader`.
  // Those that return a bare field spell out json::value, since the conversion needs exactly that
  // return type.
  const std::pair<const char*, Reader> readers[] = {
      {"window_scale_factor", [](const WindowInfo& i) -> json::value { return i.scaleFactor; }},
      {"window_inner_position", [](const WindowInfo& i) { return xy(i.innerX, i.innerY); }},
      {"window_outer_position", [](const WindowInfo& i) { return xy(i.outerX, i.outerY); }},
      {"window_inner_size", [](const WindowInfo& i) { return wh(i.innerWidth, i.innerHeight); }},
      {"window_outer_size", [](const WindowInfo& i) { return wh(i.outerWidth, i.outerHeight); }},
      {"window_title", [](const WindowInfo& i) -> json::value { return json::value(i.title); }},
      {"window_theme", [](const WindowInfo& i) -> json::value { return json::value(i.theme); }},
      {"window_is_fullscreen", [](const WindowInfo& i) -> json::value { return i.fullscreen; }},
      {"window_is_minimized", [](const WindowInfo& i) -> json::value { return i.minimized; }},
      {"window_is_maximized", [](const WindowInfo& i) -> json::value { return i.maximized; }},
      {"window_is_focused", [](const WindowInfo& i) -> json::value { return i.focused; }},
      {"window_is_decorated", [](const WindowInfo& i) -> json::value { return i.decorated; }},
      {"window_is_resizable", [](const WindowInfo& i) -> json::value { return i.resizable; }},
      {"window_is_maximizable", [](const WindowInfo& i) -> json::value { return i.maximizable; }},
      {"window_is_minimizable", [](const WindowInfo& i) -> json::value { return i.minimizable; }},
      {"window_is_closable", [](const WindowInfo& i) -> json::value { return i.closable; }},
      {"window_is_visible", [](const WindowInfo& i) -> json::value { return i.visible; }},
      {"window_is_enabled", [](const WindowInfo& i) -> json::value { return i.enabled; }},
      {"window_is_always_on_top", [](const WindowInfo& i) -> json::value { return i.alwaysOnTop; }},
  };
  for (const auto& [name, read] : readers) {
    std::string command = name;
    // `command` and `read` are copied because the handler outlives this loop and the local table;
    // `w` is held by reference.
    table.add(command, [&w, command, read](const CallContext& ctx, const json::object& args) {
      // Fetches a fresh snapshot for each call and uses one field of it, so a position and a size
      // read by two commands may come from different moments.
      return read(w.info(targetLabel(w, command, ctx, args)));
    });
  }

  using Action = void (WindowsPort::*)(const std::string&);
  // Actions take nothing but the label. A new one needs just a row here if its port method has the
  // `Action` signature.
  const std::pair<const char*, Action> actions[] = {
      {"window_show", &WindowsPort::show},           {"window_hide", &WindowsPort::hide},
      {"window_close", &WindowsPort::close},         {"window_center", &WindowsPort::center},
      {"window_minimize", &WindowsPort::minimize},   {"window_unminimize", &WindowsPort::unminimize},
      {"window_maximize", &WindowsPort::maximize},   {"window_toggle_maximize", &WindowsPort::toggleMaximize},
      {"window_set_focus", &WindowsPort::setFocus},  {"window_start_dragging", &WindowsPort::startDragging},
  };
  for (const auto& [name, act] : actions) {
    std::string command = name;
    table.add(command, [&w, command, act](const CallContext& ctx, const json::object& args) -> json::value {
      (w.*act)(targetLabel(w, command, ctx, args));
      return nullptr;
    });
  }

  table.add("window_set_size", [&w](const CallContext& ctx, const json::object& args) -> json::value {
    // The label is settled first, so an unknown window is reported ahead of a bad width or height.
    auto label = targetLabel(w, "window_set_size", ctx, args);
    double width = requireNumber("window_set_size", args, "width");
    double height = requireNumber("window_set_size", args, "height");
    // Checked on the doubles, before the casts drop the fraction: 0.5 is refused, 1 and 100000
    // pass, and 800.9 passes and becomes 800.
    if (width < 1 || height < 1 || width > 100000 || height > 100000)
      throw BridgeError("invalid args for command `window_set_size`: width and height must be positive");
    w.setSize(label, static_cast<int>(width), static_cast<int>(height));
    return nullptr;
  });
  table.add("window_set_position", [&w](const CallContext& ctx, const json::object& args) -> json::value {
    auto label = targetLabel(w, "window_set_position", ctx, args);
    double x = requireNumber("window_set_position", args, "x");
    double y = requireNumber("window_set_position", args, "y");
    // Negative positions are allowed because a monitor can lie left of or above the origin. Both
    // limits themselves pass, and the cast cuts towards zero, so -10.7 becomes -10.
    if (x < -100000 || y < -100000 || x > 100000 || y > 100000)
      throw BridgeError("invalid args for command `window_set_position`: position out of range");
    w.setPosition(label, static_cast<int>(x), static_cast<int>(y));
    return nullptr;
  });
  table.add("window_list", [&w](const CallContext&, const json::object&) -> json::value {
    json::array out;
    for (auto& l : w.labels()) out.emplace_back(l);
    return out;
  });
  table.add("monitor_available", [&w](const CallContext&, const json::object&) -> json::value {
    // With no monitors the page gets an empty array, not null.
    json::array out;
    for (auto& m : w.monitors()) out.push_back(monitorJson(m));
    return out;
  });
  table.add("monitor_primary", [&w](const CallContext&, const json::object&) { return monitorJson(w.primaryMonitor()); });
  table.add("monitor_current", [&w](const CallContext& ctx, const json::object& args) {
    return monitorJson(w.currentMonitor(targetLabel(w, "monitor_current", ctx, args)));
  });
  table.add("monitor_from_point", [&w](const CallContext&, const json::object& args) {
    return monitorJson(w.monitorAt(static_cast<int>(requireNumber("monitor_from_point", args, "x")),
                                   static_cast<int>(requireNumber("monitor_from_point", args, "y"))));
  });
  table.add("cursor_position", [&w](const CallContext&, const json::object&) {
    auto [x, y] = w.cursorPosition();
    return xy(x, y);
  });
}

}  // namespace orvella::host
