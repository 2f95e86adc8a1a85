#pragma once
// Outgoing mail: SMTP when configured, otherwise an outbox folder a self-hoster (and the tests) can read.
#include <memory>
#include <string>

namespace orvella::mail {

struct Message {
  std::string to;
  std::string subject;
  std::string text;
};

class Mailer {
 public:
  virtual ~Mailer() = default;
  // Never throws: a mail that cannot be delivered is logged, the request that caused it still succeeds.
  virtual void send(const Message& message) = 0;
};

struct MailerOptions {
  std::string outboxDir;
  std::string smtpUrl;  // smtp://host:port or smtps://host:port; empty: use the outbox
  std::string smtpUser;
  std::string smtpPassword;
  std::string from = "Orvella <no-reply@localhost>";
};

std::unique_ptr<Mailer> makeMailer(const MailerOptions& options);

}  // namespace orvella::mail
