#pragma once
// The port through which the domain sends mail (invitations, confirmations, password resets); app/ plugs
// in the adapter from mail/.
#include <string>

namespace orvella::domain {

struct MailMessage {
  std::string to;
  std::string subject;
  std::string text;
};

class Mailer {
 public:
  virtual ~Mailer() = default;
  // Never throws: a mail that cannot be delivered is logged, the request that caused it still succeeds.
  virtual void send(const MailMessage& message) = 0;
};

}  // namespace orvella::domain
