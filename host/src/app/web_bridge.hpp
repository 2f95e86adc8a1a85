#pragma once
// Joins the pages to the command table: a shim on window.__ORVELLA_HOST__ injected before any page script,
// and a script message handler with reply named "orvella" per window.
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "app/windows.hpp"
#include "bridge/dispatcher.hpp"

namespace orvella::host {

class WebBridge {
 public:
  WebBridge(const CommandTable& commands, HostWindows& windows);
  ~WebBridge();
  WebKitUserContentManager* contentFor(const std::string& label);

 private:
  struct Binding {
    WebBridge* self;
    std::string label;
  };
  static gboolean onMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer binding);

  const CommandTable& commands_;
  HostWindows& windows_;
  std::vector<std::unique_ptr<Binding>> bindings_;
};

}  // namespace orvella::host
